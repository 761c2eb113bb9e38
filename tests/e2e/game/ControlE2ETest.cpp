// The control test scene as a player gets it from the game program: driven through the automation
// console's input command, the character walks, turns, crouches and switches views.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/ConsoleProcess.h"

using vk::test::ConsoleProcess;
using Json = nlohmann::json;

namespace {

// Plays a short session in one process: an input is sent, some frames are stepped, and the result
// is read back through the console. The inputs build on each other, since the process keeps its
// state throughout. Walking, turning, crouching and the view changes are checked in that order,
// and key v is expected to lead back to the first view when used twice.
TEST(ControlE2E, ConsoleInputWalksTurnsCrouchesAndSwitchesViews) {
  ConsoleProcess game({"--scene", "control_test", "--prefs", ::testing::TempDir() + "/vk_e2e_control.db"});
  auto step = [&](int frames) { return game.Ask({{"cmd", "step"}, {"frames", frames}}); };
  auto get = [&](const char* component, const char* field) {
    return game.Ask({{"cmd", "get"}, {"path", "/Player"}, {"component", component}, {"field", field}})["value"];
  };
  auto input = [&](Json c) {
    c["cmd"] = "input";
    Json answer = game.Ask(c);
    EXPECT_EQ(answer["ok"], true) << answer.dump();
  };
  step(5);
  ASSERT_EQ(get("PlayerCharacter", "IsMine"), true) << "the scene hands the player a character at once";

  input({{"key", "w"}, {"action", "press"}});
  step(60);
  input({{"key", "w"}, {"action", "release"}});
  Json t = game.Ask({{"cmd", "transform"}, {"path", "/Player"}});
  EXPECT_GT(t["position"][2].get<double>(), 1.5) << t.dump();

  input({{"mouseMove", {60, 0}}});
  step(2);
  // 60 units of mouse movement times 0.1 times 15 gives 90.
  EXPECT_NEAR(get("FPSController", "rotationX").get<double>(), 60 * 0.1 * 15, 1e-3);

  input({{"key", "c"}});
  bool crouched = false;
  // Crouching may take several frames, so it is polled for up to 120 and the loop ends as soon as
  // it shows.
  for (int i = 0; i < 120 && !crouched; ++i) {
    step(1);
    crouched = get("PlayerCharacter", "MovementIndex") == 1;
    if (!crouched) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(crouched);

  input({{"key", "v"}});
  step(3);
  EXPECT_EQ(get("PlayerView", "View"), 1) << "third person";
  // An empty list counts as hidden, and only the first object listed is looked at.
  auto bodyShown = [&] {
    Json o = game.Ask({{"cmd", "objects"}, {"under", "/Player/Body"}});
    return !o["objects"].empty() && o["objects"][0]["active"] == true;
  };
  EXPECT_TRUE(bodyShown()) << "the body shows from behind";
  input({{"key", "v"}});
  step(3);
  EXPECT_EQ(get("PlayerView", "View"), 0);
  EXPECT_FALSE(bodyShown()) << "and hides in first person";
  game.Ask({{"cmd", "quit"}});
}

}  // namespace
