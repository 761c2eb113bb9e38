// Gamepads: the standard layout mapped onto the game's named axes and buttons (scripted pads in a
// table), and a pad plugged in and pulled out while the game runs (SDL's virtual joystick driver
// standing in for the device).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <functional>

#include "platform/core/World.h"
#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/input/SdlInputSource.h"

namespace vk {
namespace {

using Json = nlohmann::json;

// Feeds gamepad input in at two levels and checks what comes out. The fixture tests send JSON
// commands to an InputSystem, run a frame and read the game's named axes and buttons, because
// commands take effect only with the next frame. The hot-plug test goes below that: it drives a
// virtual SDL pad, polls SdlInputSource for events and applies them to an InputState by hand.
// Frames last 0.1 s in the fixture, which the expected rates and ramps rely on.
class GamepadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    world.SetFixedFrameTime(0.1f);
    input = &world.AddSystem<InputSystem>();
  }
  void Do(const Json& command) { ASSERT_EQ(input->ApplyCommand(command), "") << command.dump(); }
  World world;
  InputSystem* input = nullptr;
};

TEST_F(GamepadFixture, SticksTriggersAndFaceButtonsGiveTheGamesNames) {
  struct Case {
    const char* what;
    std::vector<Json> commands;
    std::function<void(InputSystem&)> check;
  } cases[] = {
      {"left stick moves",
       {{{"gamepadAxis", "leftx"}, {"value", 0.5}}, {{"gamepadAxis", "lefty"}, {"value", -1}}},
       [](InputSystem& i) {
         EXPECT_FLOAT_EQ(i.GetAxis("Horizontal"), 0.5f);
         EXPECT_FLOAT_EQ(i.GetAxis("Vertical"), -1.0f);
       }},
      {"inside the dead zone reads rest",
       {{{"gamepadAxis", "leftx"}, {"value", 0.1}}, {{"gamepadAxis", "righty"}, {"value", -0.12}}},
       [](InputSystem& i) {
         // Exactly 0 is expected, not a small number: 0.1 and -0.12 both lie inside the dead zone.
         EXPECT_EQ(i.GetAxis("Horizontal"), 0);
         EXPECT_EQ(i.GetAxis("Mouse Y"), 0);
       }},
      {"right stick looks at a rate (12 per second, 0.1 s frames)",
       {{{"gamepadAxis", "rightx"}, {"value", 0.5}}, {{"gamepadAxis", "righty"}, {"value", 1}}},
       [](InputSystem& i) {
         // Half deflection gives 0.5 * 12 * 0.1 = 0.6 for this frame. A held stick keeps turning
         // the view, and the frame time keeps its speed independent of the frame rate.
         EXPECT_NEAR(i.GetAxis("Mouse X"), 0.5f * 12 * 0.1f, 1e-5f);
         EXPECT_NEAR(i.GetAxis("Mouse Y"), 1.0f * 12 * 0.1f, 1e-5f);
       }},
      {"triggers fire and aim past halfway",
       {{{"gamepadAxis", "righttrigger"}, {"value", 0.8}}, {{"gamepadAxis", "lefttrigger"}, {"value", 0.3}}},
       [](InputSystem& i) {
         EXPECT_TRUE(i.GetButtonDown("Fire1"));
         EXPECT_FALSE(i.GetButton("Fire2"));
       }},
      {"face buttons",
       {{{"gamepadButton", "a"}, {"action", "press"}},
        {{"gamepadButton", "b"}, {"action", "press"}},
        {{"gamepadButton", "x"}},
        {{"gamepadButton", "y"}, {"action", "press"}},
        {{"gamepadButton", "back"}, {"action", "press"}}},
       [](InputSystem& i) {
         EXPECT_TRUE(i.GetButtonDown("Jump"));
         EXPECT_TRUE(i.GetButtonDown("Crouch"));
         EXPECT_TRUE(i.GetButtonDown("Interact")) << "a tap within one frame still reads down";
         EXPECT_TRUE(i.GetButtonDown("Reload"));
         EXPECT_TRUE(i.GetButtonDown("View"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own world, because a stick or button set by one case stays set until
    // something releases it.
    World fresh;
    fresh.SetFixedFrameTime(0.1f);
    InputSystem& in = fresh.AddSystem<InputSystem>();
    for (const Json& command : c.commands) ASSERT_EQ(in.ApplyCommand(command), "") << command.dump();
    fresh.Frame();
    c.check(in);
  }
}

TEST_F(GamepadFixture, StickAndKeyboardCombineByTheStrongerAndTriggersReleaseTheirButton) {
  Do({{"key", "d"}, {"action", "press"}});
  Do({{"gamepadAxis", "leftx"}, {"value", -0.9}});
  world.Frame();  // the key axis has ramped to 0.3 only
  // The stronger source wins by size, whatever its sign, and the two are not added: 0.3 from the
  // key and -0.9 from the stick give -0.9, not -0.6.
  EXPECT_FLOAT_EQ(input->GetAxis("Horizontal"), -0.9f);
  Do({{"gamepadAxis", "righttrigger"}, {"value", 1}});
  world.Frame();
  EXPECT_TRUE(input->GetButton("Fire1"));
  // At 0.2 the trigger is not at rest but is below halfway, which is enough to release the button.
  Do({{"gamepadAxis", "righttrigger"}, {"value", 0.2}});
  world.Frame();
  EXPECT_FALSE(input->GetButton("Fire1"));
  EXPECT_TRUE(input->GetButtonUp("Fire1"));
}

TEST_F(GamepadFixture, ConsoleRefusesBadGamepadCommands) {
  // The cases are an unknown axis, a value out of range, a missing value, an unknown button and an
  // axis name used as a button.
  for (const Json& bad : {Json{{"gamepadAxis", "leftz"}, {"value", 0}}, Json{{"gamepadAxis", "leftx"}, {"value", 2}},
                          Json{{"gamepadAxis", "leftx"}}, Json{{"gamepadButton", "z"}},
                          Json{{"gamepadButton", "righttrigger"}}}) {
    EXPECT_NE(input->ApplyCommand(bad), "") << bad.dump();
  }
  world.Frame();
  EXPECT_EQ(input->GetAxis("Horizontal"), 0);
}

// A pad plugged in during play is opened and read; pulled out, everything it held lets go.
TEST(GamepadHotPlug, PadPluggedInDuringPlayIsReadAndReleasedWhenPulledOut) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  SdlInputSource source(nullptr);
  InputState state;
  std::vector<InputEvent> events;
  // Does one frame of input by hand. BeginFrame must come before the new events are applied, so
  // that they belong to the new frame.
  auto pump = [&] {
    state.BeginFrame();
    events.clear();
    source.Poll(events);
    for (const InputEvent& e : events) state.Apply(e);
  };
  // Expects no pad before the virtual one is attached, so a real pad connected to the machine
  // makes the test fail here.
  pump();
  ASSERT_EQ(source.GamepadCount(), 0);

  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  // This handle is the test's own, used to move the virtual pad; the source opens the device
  // separately when it polls.
  SDL_Joystick* stick = SDL_JoystickOpen(device);
  ASSERT_NE(stick, nullptr) << SDL_GetError();
  pump();
  ASSERT_EQ(source.GamepadCount(), 1) << "the new pad is opened";

  // SDL counts a stick's Y axis positive towards the player, so full forward is its lowest value,
  // and the source must turn the sign round to report +1.
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed forward
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
  // Makes SDL take over the values set above, so that the next poll can find them.
  SDL_JoystickUpdate();
  pump();
  EXPECT_NEAR(state.PadAxis(GamepadAxis::LeftY), 1.0f, 1e-3f) << "forward reads +1";
  EXPECT_TRUE(state.PadButton(GamepadButton::A));

  SDL_JoystickClose(stick);
  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
  // Nobody let go of the button or the stick, so the source has to produce the releases itself
  // when the device disappears.
  pump();
  EXPECT_EQ(source.GamepadCount(), 0);
  EXPECT_FALSE(state.PadButton(GamepadButton::A)) << "a pulled pad releases its buttons";
  EXPECT_EQ(state.PadAxis(GamepadAxis::LeftY), 0) << "and its sticks rest";
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

}  // namespace
}  // namespace vk
