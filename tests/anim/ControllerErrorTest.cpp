// Controllers are checked as a whole before use: every fault is refused with an error naming the
// file and the place, an animator whose controller was refused keeps working as a parameter store,
// and every controller the game ships loads.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/log/Log.h"
#include "tests/anim/AnimTestSupport.h"

namespace vk::test {
namespace {

using nlohmann::json;

// The cases below change this document by index, so its order matters: state 0 has the condition
// on Open, state 1 has the clip and the exit time, and parameter 2 is the trigger. N is used by no
// transition here and is there for the cases that need an int. The event at 0.5 sits exactly on
// the clip's end, which is allowed.
json Good() {
  return json::parse(R"({
    "parameters": [{"name": "Open", "type": "bool"}, {"name": "N", "type": "int"}, {"name": "Go", "type": "trigger"}],
    "clips": [{"name": "open", "duration": 0.5, "events": [{"time": 0.5, "method": "Closed"}],
               "curves": [{"path": "Panel", "property": "scale", "axis": "x", "keys": [[0, 0], [0.5, 1]]}]}],
    "layers": [{"name": "Base", "defaultState": "Shut", "states": [
      {"name": "Shut", "transitions": [{"to": "Opening", "conditions": [{"parameter": "Open", "mode": "if"}]}]},
      {"name": "Opening", "clip": "open", "transitions": [{"to": "Shut", "exitTime": 1}]}]}]
  })");
}

// Each case puts one fault into the valid document and looks for a part of the message that names
// the place or the rule. The 1e300 duration is finite as a double but far beyond the range of a
// float, about 3.4e38, and has to be refused as well.
TEST(ControllerErrors, EveryFaultIsRefusedWithItsPlace) {
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;
    const char* expected;  // part of the error
  } cases[] = {
      {"no layers", [](json& j) { j.erase("layers"); }, "at least one layer"},
      {"unknown top-level key", [](json& j) { j["layer"] = 1; }, "unknown key \"layer\""},
      {"layer without states", [](json& j) { j["layers"][0]["states"] = json::array(); }, "layer \"Base\": a layer needs at least one state"},
      {"unknown default state", [](json& j) { j["layers"][0]["defaultState"] = "Ajar"; }, "unknown default state \"Ajar\""},
      {"transition to nowhere", [](json& j) { j["layers"][0]["states"][1]["transitions"][0]["to"] = "Gone"; },
       "state \"Opening\": transition 0: unknown state \"Gone\""},
      {"transition with neither conditions nor exit time", [](json& j) { j["layers"][0]["states"][1]["transitions"][0].erase("exitTime"); },
       "needs conditions, an exit time or both"},
      {"negative fade", [](json& j) { j["layers"][0]["states"][1]["transitions"][0]["duration"] = -0.1; }, "\"duration\" must not be negative"},
      {"layer weight above 1", [](json& j) { j["layers"][0]["weight"] = 1.5; }, "layer \"Base\": \"weight\" must lie in 0..1"},
      {"negative exit time", [](json& j) { j["layers"][0]["states"][1]["transitions"][0]["exitTime"] = -1; }, "\"exitTime\" must not be negative"},
      {"unknown parameter", [](json& j) { j["layers"][0]["states"][0]["transitions"][0]["conditions"][0]["parameter"] = "Opened"; },
       "condition 0: unknown parameter \"Opened\""},
      {"mode that does not fit the type", [](json& j) { j["layers"][0]["states"][0]["transitions"][0]["conditions"][0]["mode"] = "greater"; },
       "mode \"greater\" does not apply to a bool parameter"},
      {"int condition without a value", [](json& j) {
         // The whole condition is replaced, not just its mode, so that equals fits the int N and
         // the absent value is the only fault.
         j["layers"][0]["states"][0]["transitions"][0]["conditions"][0] = {{"parameter", "N"}, {"mode", "equals"}}; },
       "\"value\" is missing"},
      {"unknown parameter type", [](json& j) { j["parameters"][0]["type"] = "double"; }, "parameter \"Open\": unknown type \"double\""},
      {"parameter declared twice", [](json& j) { j["parameters"].push_back({{"name", "N"}, {"type", "float"}}); }, "parameter \"N\": declared twice"},
      {"trigger with a default", [](json& j) { j["parameters"][2]["default"] = true; }, "a trigger has no default"},
      {"zero clip duration", [](json& j) { j["clips"][0]["duration"] = 0; }, "clip \"open\": \"duration\" must be greater than 0"},
      {"event after the clip's end", [](json& j) { j["clips"][0]["events"][0]["time"] = 0.75; }, "event 0: \"time\" 0.75 lies outside the clip"},
      {"event without a method", [](json& j) { j["clips"][0]["events"][0].erase("method"); }, "\"method\" is missing"},
      {"event argument of a bad kind", [](json& j) { j["clips"][0]["events"][0]["argument"] = json::array({1}); },
       "\"argument\" must be a number, a bool or a string"},
      {"unknown clip", [](json& j) { j["layers"][0]["states"][1]["clip"] = "close"; }, "unknown clip \"close\""},
      {"curve leaving the object", [](json& j) { j["clips"][0]["curves"][0]["path"] = "../Other"; }, "must lead below the animator"},
      {"curve of an unknown property", [](json& j) { j["clips"][0]["curves"][0]["property"] = "colour"; }, "unknown property \"colour\""},
      {"curve without keys", [](json& j) { j["clips"][0]["curves"][0]["keys"] = json::array(); }, "\"keys\" must be a non-empty list"},
      {"curve key that is not a number", [](json& j) { j["clips"][0]["curves"][0]["keys"][0][1] = "x"; }, "curve 0: \"keys\""},
      {"negative state speed", [](json& j) { j["layers"][0]["states"][1]["speed"] = -1; }, "\"speed\" must not be negative"},
      {"speed parameter that is not a float", [](json& j) { j["layers"][0]["states"][1]["speedParameter"] = "N"; },
       "parameter \"N\" is a int, which cannot serve here"},
      {"state declared twice", [](json& j) { j["layers"][0]["states"][1]["name"] = "Shut"; }, "state \"Shut\": declared twice"},
      {"non-finite number", [](json& j) { j["clips"][0]["duration"] = 1e300; }, "must be a finite number"},
      {"humanoid pose with run slower than walk", [](json& j) { j["layers"][0]["humanoidPose"] = {{"walkSpeed", 3}, {"runSpeed", 2}}; },
       "need 0 < walkSpeed < runSpeed"},
      {"root that is not an object", [](json& j) { j = json::array(); }, "expected an object"},
  };
  std::string error;
  // The unspoiled document must load first. Otherwise a case could be refused for something other
  // than its own fault.
  ASSERT_TRUE(AnimatorController::Parse(Good(), "good", "good.json", &error)) << error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps faults from adding up.
    json j = Good();
    c.spoil(j);
    // Clearing the text keeps a message from the case before from satisfying the checks below.
    error.clear();
    EXPECT_EQ(AnimatorController::Parse(j, "bad", "content/animation/bad.json", &error), nullptr);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // Searching backwards from position 0 can match only at the very start, so the error has to
    // begin with the file name handed to Parse.
    EXPECT_EQ(error.rfind("content/animation/bad.json: ", 0), 0u) << error;
  }
}

class ControllerFiles : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    // The process id keeps test processes that run at the same time out of each other's folders.
    root = std::filesystem::temp_directory_path() / ("vk_anim_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "animation" / "ui");
    std::filesystem::create_directories(root / "scenes");
    world.Content().SetRoot(root.string());
  }
  // Tests in one process share the same path, so files left behind would show up in the next test,
  // for example in its ValidateAll result.
  void TearDown() override { std::filesystem::remove_all(root); }
  // The path is relative to the animation folder, and its directory must already exist because
  // ofstream creates none. The temporary stream closes at the end of the statement, so the text is
  // in the file before the next call reads it.
  void Write(const std::string& rel, const std::string& text) { std::ofstream(root / "animation" / rel) << text; }
  std::filesystem::path root;
};

TEST_F(ControllerFiles, ARefusedControllerIsReportedOnceAndTheAnimatorStillHoldsParameters) {
  // The JSON is well formed and the fault is a clip that is never declared, so the refusal comes
  // from the check of the contents and not from the syntax.
  Write("ui/page.json", R"({"layers": [{"name": "Base", "states": [{"name": "A", "clip": "missing"}]}]})");
  std::vector<std::string> errors;
  int sink = Log::AddSink([&](const LogLine& l) {
    if (l.level == LogLevel::Error) errors.push_back(l.text);
  });
  animator->controller = "ui/page";
  // The animator meets the refused controller in each of the five frames, yet the error may be
  // logged only once.
  for (int i = 0; i < 5; ++i) Step(0.1);
  // The sink holds a reference to the local list, so it goes before the ASSERT below, which can
  // leave the test early.
  Log::RemoveSink(sink);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("animation/ui/page.json: layer \"Base\": state \"A\": unknown clip \"missing\""), std::string::npos)
      << errors[0];
  EXPECT_EQ(animator->Controller(), nullptr);
  EXPECT_EQ(animator->CurrentStateName(), "");
  animator->SetBool("Open", true);
  EXPECT_TRUE(animator->GetBool("Open"));
}

TEST_F(ControllerFiles, MissingFilesSyntaxErrorsAndIdsThatLeaveTheFolderAreRefused) {
  Write("broken.json", R"({"layers": [)");
  std::string a, b, c;
  AnimationSystem& sys = AnimationSystem::Of(world);
  // The id is well formed and only the file is absent, which gives a different message from the
  // malformed ids below.
  EXPECT_EQ(sys.GetController("nothing/here", &a), nullptr);
  EXPECT_NE(a.find("no file"), std::string::npos) << a;
  EXPECT_EQ(sys.GetController("broken", &b), nullptr);
  EXPECT_NE(b.find("broken.json: syntax error"), std::string::npos) << b;
  // The list covers climbing out of the folder at the start or in the middle, an absolute path, an
  // empty segment and a space. The expected message is about the id and not an absent file, so the
  // form of the id is judged first.
  for (const char* id : {"../scenes/x", "/etc/passwd", "a//b", "ui/../../x", "with space"}) {
    c.clear();
    EXPECT_EQ(sys.GetController(id, &c), nullptr) << id;
    EXPECT_NE(c.find("not a valid id"), std::string::npos) << id << ": " << c;
  }
  // ValidateAll reports on the files in the folder, so the ids refused above add nothing to its
  // list.
  std::vector<std::string> all = sys.ValidateAll();
  ASSERT_EQ(all.size(), 1u) << "only the broken file";
  EXPECT_NE(all[0].find("broken.json"), std::string::npos);
}

TEST_F(AnimFixture, EveryShippedControllerLoads) {
  // This test uses the real content tree, so a controller added there is checked without a change
  // here.
  world.Content().SetRoot(SourceDir() + "/content");
  AnimationSystem& sys = AnimationSystem::Of(world);
  std::vector<std::string> errors = sys.ValidateAll();
  // The message is built only when the check fails, so front() is never called on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
  std::string error;
  // An empty error list does not show that any file was found. Loading one known controller proves
  // that the root leads to the real ones.
  EXPECT_NE(sys.GetController("characters/humanoid", &error), nullptr) << error;
}

}  // namespace
}  // namespace vk::test
