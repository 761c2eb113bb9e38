#pragma once
// Base of the interactive widgets: a tint of the target graphic for the normal, hovered, pressed and
// disabled states, and `interactable` (a widget that is not takes no input and shows the disabled tint).
#include "platform/core/Ref.h"
#include "platform/core/TypeBuilder.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"

namespace vk {

class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler {
  VK_COMPONENT(Selectable, Component)
 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;  // unset: the graphic on the same object
  Color normalColor = Color::White();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  bool IsHovered() const { return hovered > 0; }
  bool IsPressed() const { return pressed; }
  // The tint for the current state.
  Color StateColor() const;
  Graphic* TargetGraphic() const;

  void OnPointerEnter(PointerEventData& e) override { ++hovered; }
  void OnPointerExit(PointerEventData& e) override {
    if (hovered > 0) --hovered;
  }
  void OnPointerDown(PointerEventData& e) override {
    if (e.button == 0 && interactable) pressed = true;
  }
  void OnPointerUp(PointerEventData& e) override {
    if (e.button == 0) pressed = false;
  }
  void OnDisable() override {
    hovered = 0;
    pressed = false;
  }

  static void Reflect(TypeBuilder<Selectable>& t) {
    t.Field("interactable", &Selectable::interactable)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("normalColor", &Selectable::normalColor)
        .Field("highlightedColor", &Selectable::highlightedColor)
        .Field("pressedColor", &Selectable::pressedColor)
        .Field("disabledColor", &Selectable::disabledColor);
  }

 private:
  int hovered = 0;  // pointers over it
  bool pressed = false;
};

}  // namespace vk
