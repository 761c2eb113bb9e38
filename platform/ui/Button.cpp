/*
 * Implements the state colours, clicks and value changes of the interface controls. Toggle and
 * Slider each funnel user input and start-up through one setter, which updates the visuals first
 * and then calls the bindings, and only if the value changed.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/core/World.h"
#include "platform/ui/RectTransform.h"

namespace vk {

Graphic* Selectable::TargetGraphic() const {
  if (!targetGraphic.IsUnset()) return targetGraphic.Get();
  return Owner().GetComponent<Graphic>();
}

Color Selectable::StateColor() const {
  // The order sets the priority: disabled beats pressed, and pressed beats hovered.
  if (!interactable) return disabledColor;
  if (pressed) return pressedColor;
  if (hovered > 0) return highlightedColor;
  return normalColor;
}

void Button::Press() {
  if (!interactable || !IsActiveAndEnabled()) return;
  // The id is taken first because `this` may be gone once the bindings return.
  ObjectId self = Id();
  InvokeBindings(onClick, Owner());
  if (!ResolveObject(self)) return;  // a receiver destroyed the button
  // Iterating a copy lets a listener add another one without invalidating the loop; the new one is
  // first called on the next press.
  auto copy = listeners;
  for (auto& l : copy) l();
}

void Toggle::SetIsOn(bool v, bool notify) {
  bool changed = v != isOn;
  isOn = v;
  // Applied even when the state is unchanged, so that OnStart can bring the graphic in line with
  // the stored value.
  if (Graphic* g = graphic.Get()) g->SetEnabled(isOn);
  if (changed && notify) InvokeBindings(onValueChanged, Owner(), std::any(isOn));
}

float Slider::NormalizedValue() const {
  if (maxValue == minValue) return 0;
  return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetValue(float v, bool notify) {
  if (!std::isfinite(v)) return;
  // The bounds may be reversed, and std::clamp needs them in order.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  bool changed = v != value;
  value = v;
  // Taken after rounding, so the handle snaps too: on a 0 to 10 whole-number slider 2.5 becomes 3
  // and the handle sits at 0.3.
  float n = NormalizedValue();
  if (RectTransform* f = fillRect.Get()) {
    f->anchorMin.x = 0;
    f->anchorMax.x = n;
  }
  if (RectTransform* h = handleRect.Get()) {
    h->anchorMin.x = n;
    h->anchorMax.x = n;
  }
  if (changed && notify) InvokeBindings(onValueChanged, Owner(), std::any(value));
}

void Slider::SetFromPointer(const PointerEventData& e) {
  if (!interactable) return;
  RectTransform* rt = Owner().GetComponent<RectTransform>();
  Vector2 local;
  if (!rt || !rt->ScreenPointToLocalPoint(e.position, local)) return;
  Rect r = rt->GetRect();
  if (r.width <= 0) return;
  float n = std::clamp((local.x - r.x) / r.width, 0.0f, 1.0f);
  SetValue(minValue + (maxValue - minValue) * n);
}

void Slider::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (e.button == 0) SetFromPointer(e);
}

void Slider::OnDrag(PointerEventData& e) {
  if (e.button == 0) SetFromPointer(e);
}

}  // namespace vk
