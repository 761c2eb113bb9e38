/*
 * Lets a gamepad walk through the buttons and input fields below the owner and activate the
 * selected one. Each frame first replaces a selection that can no longer take input, then turns
 * the D-pad or left stick into a step, and handles A last, so a press acts on the selection just
 * made. The target list is rebuilt for every move, so controls may appear or vanish between moves.
 */
#include "ui/PadNavigator.h"

#include <algorithm>
#include <functional>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/input/InputSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"

namespace vk {

// Walks depth first, parents before children, which sets the navigation order. An inactive object
// hides its whole subtree, and the selection frame is skipped because it sits inside the selected
// control.
std::vector<Selectable*> PadNavigator::Targets() const {
  std::vector<Selectable*> out;
  std::function<void(Transform&)> walk = [&](Transform& t) {
    SceneObject& o = t.Owner();
    if (!o.ActiveInHierarchy()) return;
    if (selectionFrame.Get() && &selectionFrame.Get()->Owner() == &o) return;
    for (const auto& c : o.Components())
      if (auto* s = dynamic_cast<Selectable*>(c.get());
          s && s->interactable && s->IsActiveAndEnabled() && (dynamic_cast<Button*>(s) || dynamic_cast<InputField*>(s)))
        out.push_back(s);
    for (Transform* child : t.Children()) walk(*child);
  };
  walk(Owner().GetTransform());
  return out;
}

void PadNavigator::Move(int step) {
  std::vector<Selectable*> targets = Targets();
  if (targets.empty()) {
    selected.Reset();
    ShowFrame();
    return;
  }
  auto it = std::find(targets.begin(), targets.end(), selected.Get());
  int n = static_cast<int>(targets.size());
  int index = 0;
  // The second modulo keeps a backward step in range: from index 0 of 3, step -1 gives 2. A
  // selection missing from the list starts at index 0 whatever the step.
  if (it != targets.end()) index = ((static_cast<int>(it - targets.begin()) + step) % n + n) % n;
  selected = targets[static_cast<size_t>(index)];
  ShowFrame();
}

void PadNavigator::Activate() {
  Selectable* s = selected.Get();
  if (!s || !s->interactable || !s->IsActiveAndEnabled()) return;
  if (auto* b = dynamic_cast<Button*>(s))
    b->Press();
  else if (auto* f = dynamic_cast<InputField*>(s))
    f->ActivateInputField();
}

void PadNavigator::ShowFrame() {
  RectTransform* frame = selectionFrame.Get();
  if (!frame) return;
  Selectable* s = selected.Get();
  if (!s) {
    frame->Owner().SetActive(false);
    return;
  }
  Transform& target = s->Owner().GetTransform();
  if (frame->Owner().GetTransform().Parent() != &target) frame->Owner().GetTransform().SetParent(&target, false);
  frame->anchorMin = Vector2{0, 0};
  frame->anchorMax = Vector2{1, 1};
  frame->pivot = Vector2{0.5f, 0.5f};
  frame->anchoredPosition = Vector2{0, 0};
  // With anchors on the target's corners, 8 extra units leave a border of 4 on each side.
  frame->sizeDelta = Vector2{8, 8};
  frame->blocksRaycasts = false;
  frame->Owner().SetActive(true);
}

void PadNavigator::FrameUpdate() {
  // A selection that can no longer take input (hidden, disabled) moves on to the next one.
  if (Selectable* s = selected.Get(); s && (!s->interactable || !s->IsActiveAndEnabled())) {
    // With nothing selected, Move picks the first target in walk order.
    selected.Reset();
    Move(0);
  }
  if (!selected.Get()) {
    if (RectTransform* frame = selectionFrame.Get(); frame && frame->Owner().ActiveSelf())
      frame->Owner().SetActive(false);
  }
  auto* input = GetWorld().GetSystem<InputSystem>();
  if (!input) return;
  const InputState& st = input->State();
  int push = 0;
  float y = st.PadAxis(GamepadAxis::LeftY), x = st.PadAxis(GamepadAxis::LeftX);
  if (y > kStickPush || x < -kStickPush) push = -1;
  if (y < -kStickPush || x > kStickPush) push = 1;
  // Only a change of direction counts, so a held stick moves the selection once.
  bool stickMoved = push != 0 && push != stickHeld;
  stickHeld = push;
  if (st.PadButtonDown(GamepadButton::DPadDown) || st.PadButtonDown(GamepadButton::DPadRight) ||
      (stickMoved && push > 0))
    Move(selected.Get() ? 1 : 0);
  else if (st.PadButtonDown(GamepadButton::DPadUp) || st.PadButtonDown(GamepadButton::DPadLeft) ||
           (stickMoved && push < 0))
    Move(selected.Get() ? -1 : 0);
  if (st.PadButtonDown(GamepadButton::A)) Activate();
}

}  // namespace vk
