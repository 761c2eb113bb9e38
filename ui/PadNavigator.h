#pragma once
// Gamepad use of a screen: the widgets under this object that can take input (active, enabled and
// interactable buttons and text fields, in tree order) form one list. The d-pad or the left stick
// (pushed past half-way) moves the selection down / right to the next widget and up / left to the
// previous one, wrapping around; A presses the selected button or gives the selected text field the
// keyboard. The selection is shown by `selectionFrame`, a node laid over the selected widget
// (stretched over it, leaving no hit target of its own); it is hidden while nothing is selected.
// Mouse and touch keep working beside it.
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/TypeBuilder.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

namespace vk {

class PadNavigator : public Behaviour {
  VK_COMPONENT(PadNavigator, Behaviour)
 public:
  // Stick deflection that counts as a push.
  static constexpr float kStickPush = 0.5f;

  Ref<RectTransform> selectionFrame;

  static void Reflect(TypeBuilder<PadNavigator>& t) { t.Field("selectionFrame", &PadNavigator::selectionFrame); }

  // The widgets that can take input now, in tree order.
  std::vector<Selectable*> Targets() const;
  Selectable* Selected() const { return selected.Get(); }
  // Moves the selection by `step` places (wrapping); selects the first widget when none is.
  void Move(int step);
  // Presses the selected button, or focuses the selected text field.
  void Activate();

  void FrameUpdate() override;

 private:
  void ShowFrame();
  Ref<Selectable> selected;
  int stickHeld = 0;  // the stick's last push (-1 up, 1 down, 0 none), so one push moves once
};

}  // namespace vk
