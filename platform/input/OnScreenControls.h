#pragma once
// On-screen touch controls: a stick, a touch pad and buttons that turn touches into the same named
// axes and buttons the keyboard and mouse give ("Horizontal", "Touch X", "Jump", "Touch Fire1", ...).
// They are components on scene objects (on the phone HUD, children of "Controles-Mobile"): a control
// works while its object is active and the component enabled, so hiding the root hides them all.
//
// `rect` is the control's touch area as fractions of the screen (x, y, width, height; origin lower
// left). A touch that begins inside a free control belongs to it until the finger lifts, even if it
// slides out. Where controls overlap, the one created last (drawn on top) takes the touch.
#include <string>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector4.h"

namespace vk {

class InputSystem;
struct Touch;

class OnScreenControl : public Component {
  VK_COMPONENT(OnScreenControl, Component)
 public:
  Vector4 rect{0, 0, 0.25f, 0.25f};

  bool Contains(Vector2 pixel, int screenWidth, int screenHeight) const;
  bool HasFinger() const { return fingerId >= 0; }
  int FingerId() const { return fingerId; }

  // Called by the input system each frame, in order: Claim (a new touch in the rect), Track (the
  // claimed touch's state, or null when it is gone), then Publish (write the axes / buttons).
  virtual void Claim(const Touch& touch, int screenWidth, int screenHeight);
  virtual void Track(const Touch* touch, int screenWidth, int screenHeight) = 0;
  virtual void Publish(InputSystem& input) = 0;
  // The control lost its object or was disabled: let go of the finger and rest.
  virtual void Reset() { fingerId = -1; }
  void OnDisable() override { Reset(); }

  static void Reflect(TypeBuilder<OnScreenControl>& t) { t.Field("rect", &OnScreenControl::rect); }

 protected:
  int fingerId = -1;
};

// A virtual joystick. The stick's centre is where the finger came down (or the rect's centre when
// `floating` is false); the finger's offset divided by `radius` (a fraction of the screen's shorter
// side) and clamped to the unit circle gives the two axes.
class OnScreenStick : public OnScreenControl {
  VK_COMPONENT(OnScreenStick, OnScreenControl)
 public:
  std::string horizontalAxis = "Horizontal";
  std::string verticalAxis = "Vertical";
  float radius = 0.1f;
  bool floating = true;

  Vector2 Value() const { return value; }
  // Centre of the stick in pixels (y up) while a finger holds it.
  Vector2 Origin() const { return origin; }
  void Claim(const Touch& touch, int w, int h) override;
  void Track(const Touch* touch, int w, int h) override;
  void Publish(InputSystem& input) override;
  void Reset() override {
    OnScreenControl::Reset();
    value = {};
  }

  static void Reflect(TypeBuilder<OnScreenStick>& t) {
    t.Field("horizontalAxis", &OnScreenStick::horizontalAxis)
        .Field("verticalAxis", &OnScreenStick::verticalAxis)
        .Field("radius", &OnScreenStick::radius)
        .Field("floating", &OnScreenStick::floating);
  }

 private:
  Vector2 origin;
  Vector2 value;
};

// A look pad: the finger's movement this frame times `sensitivity` (units per pixel) gives the axes,
// like mouse movement. `button` (optional) is held while the pad is touched.
class OnScreenTouchPad : public OnScreenControl {
  VK_COMPONENT(OnScreenTouchPad, OnScreenControl)
 public:
  std::string horizontalAxis = "Touch X";
  std::string verticalAxis = "Touch Y";
  std::string button;
  float sensitivity = 0.1f;

  Vector2 Value() const { return value; }
  void Track(const Touch* touch, int w, int h) override;
  void Publish(InputSystem& input) override;
  void Reset() override {
    OnScreenControl::Reset();
    value = {};
  }

  static void Reflect(TypeBuilder<OnScreenTouchPad>& t) {
    t.Field("horizontalAxis", &OnScreenTouchPad::horizontalAxis)
        .Field("verticalAxis", &OnScreenTouchPad::verticalAxis)
        .Field("button", &OnScreenTouchPad::button)
        .Field("sensitivity", &OnScreenTouchPad::sensitivity);
  }

 private:
  Vector2 value;
};

// A button held while a finger that came down on it stays down.
class OnScreenButton : public OnScreenControl {
  VK_COMPONENT(OnScreenButton, OnScreenControl)
 public:
  std::string button = "Jump";

  bool Pressed() const { return HasFinger(); }
  void Track(const Touch* touch, int w, int h) override;
  void Publish(InputSystem& input) override;

  static void Reflect(TypeBuilder<OnScreenButton>& t) { t.Field("button", &OnScreenButton::button); }
};

}  // namespace vk
