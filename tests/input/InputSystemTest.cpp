// Named axes and buttons as a table: a script of scripted-device actions per frame, and the values
// the game must read after each frame.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/input/InputSystem.h"

namespace vk {
namespace {

// Plays scripted device actions into an InputSystem and checks what the game would read. An action
// only changes the scripted source; a call to Frame then turns it into axis values and button
// states, so each test acts first, runs a frame and reads last. The table test does this through
// RunScript, one Step per frame. The others use the same fixture for raw values, focus loss,
// console commands, the cursor and replacing the map.
class InputFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    world.SetFixedFrameTime(0.1f);  // keyboard axes move 0.3 per frame at sensitivity 3
    input = &world.AddSystem<InputSystem>();
  }
  ScriptedInput& S() { return input->Scripted(); }
  World world;
  InputSystem* input = nullptr;
};

// One frame of a script: what the device does before it and what must be read after it. An empty
// act means the device does nothing new, so held keys stay held.
struct Step {
  std::function<void(ScriptedInput&)> act;
  const char* name;  // axis or button to read
  float axis;        // expected GetAxis (buttons: ignored)
  int held, down, up;  // expected button state (-1 = not a button check)
};

struct Script {
  const char* title;
  std::vector<Step> steps;
};

// Runs exactly one frame per step, even for steps without an action, because the ramps and the
// one-frame down and up states depend on the count. A negative held value selects the axis check;
// otherwise all three button states are compared.
void RunScript(World& world, InputSystem& input, const Script& s) {
  int frame = 0;
  for (const Step& st : s.steps) {
    if (st.act) st.act(input.Scripted());
    world.Frame();
    if (st.held < 0) {
      EXPECT_NEAR(input.GetAxis(st.name), st.axis, 1e-4) << s.title << ", frame " << frame << ", axis " << st.name;
    } else {
      EXPECT_EQ(input.GetButton(st.name), st.held == 1) << s.title << ", frame " << frame << ", held " << st.name;
      EXPECT_EQ(input.GetButtonDown(st.name), st.down == 1) << s.title << ", frame " << frame << ", down " << st.name;
      EXPECT_EQ(input.GetButtonUp(st.name), st.up == 1) << s.title << ", frame " << frame << ", up " << st.name;
    }
    ++frame;
  }
}

// A button with several sources acts as one. When Ctrl joins the mouse button on Fire1 there is no
// second down, and up comes only when the last of the two is released.
TEST_F(InputFixture, EventsGiveTheseAxisAndButtonValues) {
  // The returned function keeps only the pointer to the name, which is fine for the string
  // literals used in the table.
  auto press = [](const char* k) { return [k](ScriptedInput& s) { s.PressKey(std::string_view(k)); }; };
  auto release = [](const char* k) { return [k](ScriptedInput& s) { s.ReleaseKey(std::string_view(k)); }; };
  // At 3 per second and 0.1 s a frame, an axis moves 0.3 per frame and stops at its limit: 0.3,
  // 0.6, 0.9, then 1.0 and not 1.2. Pressing the opposite key at 0.6 snaps to 0 first, which gives
  // -0.3 instead of 0.3. Mouse movement is scaled by 0.1, so 10 units read 1.0, and it does not
  // carry over to the next frame.
  const Script scripts[] = {
      {"keyboard axis ramps up, holds at 1, falls back by gravity",
       {{press("d"), "Horizontal", 0.3f, -1, -1, -1},
        {nullptr, "Horizontal", 0.6f, -1, -1, -1},
        {nullptr, "Horizontal", 0.9f, -1, -1, -1},
        {nullptr, "Horizontal", 1.0f, -1, -1, -1},
        {release("d"), "Horizontal", 0.7f, -1, -1, -1},
        {nullptr, "Horizontal", 0.4f, -1, -1, -1},
        {nullptr, "Horizontal", 0.1f, -1, -1, -1},
        {nullptr, "Horizontal", 0.0f, -1, -1, -1}}},
      {"opposite key snaps through zero",
       {{press("right"), "Horizontal", 0.3f, -1, -1, -1},
        {nullptr, "Horizontal", 0.6f, -1, -1, -1},
        {[](ScriptedInput& s) { s.ReleaseKey(KeyCode::RightArrow); s.PressKey(KeyCode::LeftArrow); }, "Horizontal", -0.3f, -1, -1, -1},
        {release("left"), "Horizontal", 0.0f, -1, -1, -1}}},
      {"both directions cancel",
       {{[](ScriptedInput& s) { s.PressKey(Letter('w')); s.PressKey(Letter('s')); }, "Vertical", 0.0f, -1, -1, -1},
        {[](ScriptedInput& s) { s.ReleaseKey(Letter('s')); }, "Vertical", 0.3f, -1, -1, -1}}},
      {"mouse movement is per frame, y up",
       {{[](ScriptedInput& s) { s.MoveMouse({10, -5}); }, "Mouse X", 1.0f, -1, -1, -1},
        {[](ScriptedInput& s) { s.MoveMouse({0, -5}); }, "Mouse Y", -0.5f, -1, -1, -1},
        {nullptr, "Mouse X", 0.0f, -1, -1, -1}}},
      {"a key button: down, held, up",
       {{press("space"), "Jump", 0, 1, 1, 0},
        {nullptr, "Jump", 0, 1, 0, 0},
        {release("space"), "Jump", 0, 0, 0, 1},
        {nullptr, "Jump", 0, 0, 0, 0}}},
      {"a tap lasts one frame but is seen",
       {{[](ScriptedInput& s) { s.TapKey(KeyCode::Return); }, "Submit", 0, 1, 1, 0},
        {nullptr, "Submit", 0, 0, 0, 1}}},
      {"mouse button and key share Fire1",
       {{[](ScriptedInput& s) { s.PressMouseButton(0); }, "Fire1", 0, 1, 1, 0},
        {press("left ctrl"), "Fire1", 0, 1, 0, 0},
        {[](ScriptedInput& s) { s.ReleaseMouseButton(0); }, "Fire1", 0, 1, 0, 0},
        {release("left ctrl"), "Fire1", 0, 0, 0, 1}}},
      {"scripted named buttons and axes",
       {{[](ScriptedInput& s) { s.PressButton("Touch Fire1"); }, "Touch Fire1", 0, 1, 1, 0},
        {[](ScriptedInput& s) { s.SetAxis("Touch X", -0.75f); }, "Touch X", -0.75f, -1, -1, -1},
        {[](ScriptedInput& s) { s.ReleaseButton("Touch Fire1"); }, "Touch Fire1", 0, 0, 0, 1},
        {[](ScriptedInput& s) { s.ClearAxis("Touch X"); }, "Touch X", 0, -1, -1, -1}}},
      {"the strongest source of an axis wins",
       {{[](ScriptedInput& s) { s.PressKey(Letter('a')); s.SetAxis("Horizontal", 0.2f); }, "Horizontal", -0.3f, -1, -1, -1},
        {nullptr, "Horizontal", -0.6f, -1, -1, -1},
        {[](ScriptedInput& s) { s.SetAxis("Horizontal", 0.95f); }, "Horizontal", 0.95f, -1, -1, -1}}},
  };
  for (const Script& s : scripts) {
    // The scripts share one world, so all that the last one held is let go. A full axis needs four
    // frames to fall to rest (0.7, 0.4, 0.1, 0), so 12 are ample.
    S().ReleaseAll();
    world.Frames(12);  // settle every ramp back to rest
    RunScript(world, *input, s);
  }
}

TEST_F(InputFixture, RawAxesSkipTheRampAndKeysReadByNameAndCode) {
  S().PressKey(Letter('d'));
  world.Frame();
  // The raw value jumps to 1 in the frame of the press, while the smoothed one has made only its
  // first step of 0.3.
  EXPECT_FLOAT_EQ(input->GetAxisRaw("Horizontal"), 1);
  EXPECT_NEAR(input->GetAxis("Horizontal"), 0.3f, 1e-5);
  EXPECT_TRUE(input->GetKey("D"));
  EXPECT_TRUE(input->GetKeyDown(Letter('d')));
  world.Frame();
  EXPECT_TRUE(input->GetKey(Letter('d')));
  // Down is true only in the frame of the press; the key itself still reads as held.
  EXPECT_FALSE(input->GetKeyDown("d"));
  EXPECT_FALSE(input->GetKey("no such key"));
  // The static facade reads the running world's system.
  world.Frame();
  EXPECT_EQ(World::Current(), &world);
  EXPECT_TRUE(Input::GetKey(Letter('d')));
  // This is the third frame with the key held, so the axis stands at about 0.9.
  EXPECT_GT(Input::GetAxis("Horizontal"), 0.8f);
}

TEST_F(InputFixture, FocusLossReleasesEverythingHeld) {
  S().PressKey(KeyCode::Space);
  S().PressMouseButton(1);
  world.Frame();
  ASSERT_TRUE(input->GetButton("Jump"));
  // No release event follows for keys let go while another window has the focus, so losing it must
  // release them. The game still sees a normal up, as the check below shows.
  S().LoseFocus();
  world.Frame();
  EXPECT_FALSE(input->GetButton("Jump"));
  EXPECT_TRUE(input->GetButtonUp("Jump"));
  EXPECT_FALSE(input->GetMouseButton(1));
}

TEST_F(InputFixture, ConsoleCommandsDriveTheSameStateAndRefuseBadInput) {
  using J = Json;
  EXPECT_EQ(input->ApplyCommand(J{{"key", "space"}, {"action", "press"}}), "");
  EXPECT_EQ(input->ApplyCommand(J{{"axis", "Vertical"}, {"value", 0.5}}), "");
  EXPECT_EQ(input->ApplyCommand(J{{"mouseMove", {20, 0}}}), "");
  // Here u and v are fractions of the screen. The expected 640 and 180 are 0.5 of a width of 1280
  // and 0.25 of a height of 720.
  EXPECT_EQ(input->ApplyCommand(J{{"touch", {{"id", 2}, {"phase", "began"}, {"u", 0.5}, {"v", 0.25}}}}), "");
  world.Frame();
  EXPECT_TRUE(input->GetButtonDown("Jump"));
  EXPECT_FLOAT_EQ(input->GetAxis("Vertical"), 0.5f);
  EXPECT_FLOAT_EQ(input->GetAxis("Mouse X"), 2);
  ASSERT_EQ(input->TouchCount(), 1);
  EXPECT_FLOAT_EQ(input->Touches()[0].position.x, 640);
  EXPECT_FLOAT_EQ(input->Touches()[0].position.y, 180);
  // Clears the scripted axis value as well as the held key, so Vertical is back at 0 after one
  // frame.
  EXPECT_EQ(input->ApplyCommand(J{{"releaseAll", true}}), "");
  world.Frame();
  EXPECT_FALSE(input->GetButton("Jump"));
  EXPECT_FLOAT_EQ(input->GetAxis("Vertical"), 0);

  // Each command breaks one rule, and the expected text is the part of the error that tells the
  // user what was wrong.
  struct Bad {
    Json cmd;
    const char* expected;
  } bad[] = {
      {J{{"key", "nokey"}}, "unknown key"},
      {J{{"key", 5}}, "key name"},
      {J{{"key", "a"}, {"action", "smash"}}, "unknown action"},
      {J{{"axis", "H"}, {"value", "fast"}}, "finite number"},
      {J{{"mouseButton", 9}}, "0, 1 or 2"},
      {J{{"mouseMove", {1}}}, "[x, y]"},
      {J{{"touch", {{"id", 99}, {"phase", "began"}, {"x", 1}, {"y", 1}}}}, "0 to 63"},
      {J{{"touch", {{"id", 1}, {"phase", "hover"}, {"x", 1}, {"y", 1}}}}, "phase"},
      {J{{"touch", {{"id", 1}, {"phase", "began"}}}}, "needs \"x\""},
      {J{{"cmd", "input"}}, "needs one of"},
      {J::array(), "must be an object"},
  };
  for (const Bad& b : bad) {
    std::string e = input->ApplyCommand(b.cmd);
    EXPECT_NE(e.find(b.expected), std::string::npos) << b.cmd.dump() << " gave \"" << e << "\"";
  }
}

TEST_F(InputFixture, CursorLockAndVisibilityAreKeptHeadless) {
  EXPECT_FALSE(input->CursorLocked());
  // The wish is stored in the input system, so code that asks for the cursor state gets the same
  // answer without a window. It must also survive a frame and be visible through the static
  // facade.
  input->SetCursorLocked(true);
  input->SetCursorVisible(false);
  EXPECT_TRUE(input->CursorLocked());
  EXPECT_FALSE(input->CursorVisible());
  world.Frame();
  EXPECT_TRUE(Input::CursorLocked());
}

TEST_F(InputFixture, MapFromFileKeepsTheOldMapWhenRefused) {
  std::string error;
  // A file that cannot be read must leave the current map working, just as a refused parse does.
  EXPECT_FALSE(input->LoadMap("/no/such/inputmap.json", &error));
  EXPECT_TRUE(input->Map().HasAxis("Horizontal"));
  InputMap custom;
  ASSERT_TRUE(custom.Parse(R"({"buttons": [{"name": "Dance", "keys": ["k"]}]})", &error)) << error;
  // Replaces the whole map and merges nothing. Horizontal no longer exists afterwards, and reading
  // it gives 0 instead of failing.
  input->SetMap(custom);
  S().PressKey(Letter('k'));
  world.Frame();
  EXPECT_TRUE(input->GetButton("Dance"));
  EXPECT_FALSE(input->Map().HasAxis("Horizontal"));
  EXPECT_EQ(input->GetAxis("Horizontal"), 0);
}

}  // namespace
}  // namespace vk
