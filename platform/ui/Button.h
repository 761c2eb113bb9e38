#pragma once
// A button: a left click (mouse button 0 or a tap) on an interactable button calls its `onClick`
// bindings, then the listeners added in code.
#include <functional>
#include <vector>

#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiBinding.h"

namespace vk {

class Button : public Selectable, public IPointerClickHandler {
  VK_COMPONENT(Button, Selectable)
 public:
  std::vector<UiBinding> onClick;

  void AddClickListener(std::function<void()> listener) { listeners.push_back(std::move(listener)); }
  // Clicks as a pointer would (does nothing when not interactable).
  void Press();
  void OnPointerClick(PointerEventData& e) override {
    if (e.button == 0) Press();
  }

  static void Reflect(TypeBuilder<Button>& t) { t.Field("onClick", &Button::onClick).Method("Press", &Button::Press); }

 private:
  std::vector<std::function<void()>> listeners;
};

// An on/off switch: a click flips `isOn`, shows or hides `graphic` (the check mark) and calls
// `onValueChanged` with the new state (bool).
class Toggle : public Selectable, public IPointerClickHandler {
  VK_COMPONENT(Toggle, Selectable)
 public:
  bool isOn = true;
  Ref<Graphic> graphic;
  std::vector<UiBinding> onValueChanged;

  // Sets the state; with notify, calls the bindings when it changed.
  void SetIsOn(bool value, bool notify = true);
  void OnPointerClick(PointerEventData& e) override {
    if (e.button == 0 && interactable) SetIsOn(!isOn);
  }
  void OnStart() override { SetIsOn(isOn, false); }
  void SetOn(bool value) { SetIsOn(value); }

  static void Reflect(TypeBuilder<Toggle>& t) {
    t.Field("isOn", &Toggle::isOn)
        .Field("graphic", &Toggle::graphic)
        .Field("onValueChanged", &Toggle::onValueChanged)
        .Method("SetIsOn", &Toggle::SetOn);
  }
};

// A horizontal slider from minValue (left) to maxValue (right): pressing or dragging in its rectangle
// sets the value; `fillRect` stretches to the value and `handleRect` sits at it. `onValueChanged`
// receives the new value (float).
class Slider : public Selectable, public IDragHandler, public IBeginDragHandler {
  VK_COMPONENT(Slider, Selectable)
 public:
  float minValue = 0;
  float maxValue = 1;
  float value = 0;
  bool wholeNumbers = false;
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  std::vector<UiBinding> onValueChanged;

  void SetValue(float v, bool notify = true);
  float NormalizedValue() const;
  void OnPointerDown(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override {}
  void OnDrag(PointerEventData& e) override;
  void OnStart() override { SetValue(value, false); }
  void SetValueNotified(float v) { SetValue(v); }

  static void Reflect(TypeBuilder<Slider>& t) {
    t.Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("value", &Slider::value)
        .Field("wholeNumbers", &Slider::wholeNumbers)
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("onValueChanged", &Slider::onValueChanged)
        .Method("SetValue", &Slider::SetValueNotified);
  }

 private:
  void SetFromPointer(const PointerEventData& e);
};

}  // namespace vk
