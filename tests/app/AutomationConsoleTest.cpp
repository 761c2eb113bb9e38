// The automation console, in process (command handling) and as a real process (stdin/stdout).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/vornik/AutomationConsole.h"
#include "app/vornik/GameApp.h"
#include "platform/core/World.h"
#include "platform/store/Preferences.h"
#include "tests/core/TestComponents.h"

using namespace vk;
using namespace vk::test;
using Json = nlohmann::json;

namespace {

// Every test starts from the scene loaded here: /A with two Recorders (the first has hp 4, the
// second the label "second"), its inactive child /A/B with a Holder, and an empty /C. The expected
// counts, paths and values in the tests below come from this JSON, so a change to it changes them
// too.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestTypes();
    // A frame is a quarter second of game time, which a float holds exactly. That lets the step
    // test compare times without a tolerance.
    world.SetFixedFrameTime(0.25f);
    world.Content().AddSceneJson("s", Json::parse(R"({"objects":[
      {"name":"A","components":[{"type":"Recorder","fields":{"hp":4}},{"type":"Recorder","fields":{"label":"second"}}],
       "children":[{"name":"B","active":false,"components":[{"type":"Holder"}]}]},
      {"name":"C"}]})"));
    ASSERT_TRUE(world.LoadScene("s"));
  }
  // Sends one line through the same text entry point a session uses and parses the reply. A reply
  // that is not valid JSON makes the parse throw, which fails the test even where no field is
  // checked.
  Json Ask(const std::string& line) { return Json::parse(console.HandleLine(line)); }
  World world;
  // Must stay declared after world: members are initialized in declaration order and this one is
  // built from world.
  AutomationConsole console{world};
};

TEST_F(ConsoleTest, StepsFramesAndReportsGameTime) {
  Json a = Ask(R"({"cmd":"step","frames":4})");
  EXPECT_EQ(a["ok"], true);
  EXPECT_EQ(a["frame"], 4);
  // Four frames of 0.25 s give exactly 1.0 s.
  EXPECT_DOUBLE_EQ(a["time"].get<double>(), 1.0);
}

TEST_F(ConsoleTest, ListsObjectsWithFilters) {
  Json all = Ask(R"({"cmd":"objects"})");
  // The inactive /A/B is listed too, so the scene gives three entries, with a parent before its
  // child.
  ASSERT_EQ(all["objects"].size(), 3u);
  EXPECT_EQ(all["objects"][0]["path"], "/A");
  EXPECT_EQ(all["objects"][0]["components"], Json::parse(R"(["Recorder","Recorder"])"));
  EXPECT_EQ(all["objects"][1]["path"], "/A/B");
  EXPECT_EQ(all["objects"][1]["active"], false);
  Json holders = Ask(R"({"cmd":"objects","component":"Holder"})");
  ASSERT_EQ(holders["objects"].size(), 1u);
  EXPECT_EQ(holders["objects"][0]["path"], "/A/B");
  // The "under" filter includes the named object itself: /A and /A/B match, /C does not.
  Json under = Ask(R"({"cmd":"objects","under":"/A"})");
  EXPECT_EQ(under["objects"].size(), 2u);
}

TEST_F(ConsoleTest, ReadsAndWritesFieldsAndSendsMessages) {
  EXPECT_EQ(Ask(R"({"cmd":"get","path":"/A","component":"Recorder","field":"hp"})")["value"], 4);
  // "#1" picks the second component of that type, counting from zero; the plain name in the line
  // above picks the first.
  EXPECT_EQ(Ask(R"({"cmd":"get","path":"/A","component":"Recorder#1","field":"label"})")["value"], "second");
  EXPECT_EQ(Ask(R"({"cmd":"set","path":"/A","component":"Recorder","field":"hp","value":9})")["value"], 9);
  // Both Recorders on /A take the message, hence two receivers. The first had its hp set to 9 just
  // above, so 2 damage leaves 7.
  Json m = Ask(R"({"cmd":"message","path":"/A","name":"Damage","arg":2})");
  EXPECT_EQ(m["receivers"], 2);
  EXPECT_EQ(world.FindByPath("/A")->GetComponent<Recorder>()->hp, 7);
  // A message that no component handles is not an error; it reports zero receivers.
  EXPECT_EQ(Ask(R"({"cmd":"message","path":"/A","name":"Nobody"})")["receivers"], 0);
}

TEST_F(ConsoleTest, BadLinesGetErrorsAndNothingChanges) {
  struct Case {
    const char* line;
    const char* error;
  };
  // Each error is a fragment that the answer must contain, not the whole text. The number cases
  // differ in where they stop: 1e39 is a valid double but larger than the greatest 32-bit float
  // (about 3.4e38), so the field or transform refuses it, while 1e400 overflows even a double and
  // the JSON parser rejects the line.
  const Case cases[] = {
      {"{not json", "not valid JSON"},
      {"[1,2]", "a command is a JSON object"},
      {R"({"cmd":"fly"})", "unknown command \"fly\""},
      {R"({"cmd":"step","frames":-1})", "\"frames\" must be 0..10000000"},
      {R"({"cmd":"step","frames":"x"})", "\"frames\" must be an integer"},
      {R"({"cmd":"get","path":"/Nope","component":"Recorder","field":"hp"})", "no object at \"/Nope\""},
      {R"({"cmd":"get","path":"/A","component":"Holder","field":"hp"})", "\"/A\" has no Holder component"},
      {R"({"cmd":"get","path":"/A","component":"Recorder","field":"nope"})", "has no field \"nope\""},
      {R"({"cmd":"get","path":"/A","component":"Recorder#x","field":"hp"})", "has no Recorder#x component"},
      {R"({"cmd":"set","path":"/A","component":"Recorder","field":"hp","value":"ten"})", "expected an integer"},
      {R"({"cmd":"set","path":"/A","component":"Recorder","field":"hp"})", "\"value\" is missing"},
      {R"({"cmd":"set","path":"/A","component":"Recorder","field":"target","value":{"ref":"x"}})",
       "references can only be set from a content file"},
      {R"({"cmd":"message","path":"/A","name":"Damage","arg":"lots"})", "expected an integer"},
      {R"({"cmd":"load","scene":"nowhere"})", "no scene named \"nowhere\""},
      {R"({"cmd":"get","path":3})", "\"path\" must be a string"},
      {R"({"cmd":"set","path":"/A","component":"Recorder","field":"speed","value":1e39})",
       "/A: Recorder.speed: number 1e+39 does not fit a 32-bit float"},
      {R"({"cmd":"transform","path":"/A","position":[0,1e39,0]})", "position: number 1e+39 does not fit"},
      {R"({"cmd":"transform","path":"/A","rotation":[1,2,3,1e39]})", "rotation: number 1e+39 does not fit"},
      {R"({"cmd":"set","path":"/A","component":"Recorder","field":"speed","value":1e400})", "not valid JSON"},
  };
  // All cases run against the same world with no reset between them, so a bad command that changed
  // something would still show in the checks after the loop.
  for (const Case& c : cases) {
    Json a = Ask(c.line);
    EXPECT_EQ(a["ok"], false) << c.line;
    EXPECT_NE(a["error"].get<std::string>().find(c.error), std::string::npos) << c.line << " -> " << a.dump();
  }
  // These are the values from before the loop: hp 4 comes from the scene, while speed and position
  // are not given there and keep their defaults. The failed load must also leave "s" as the active
  // scene.
  EXPECT_EQ(world.FindByPath("/A")->GetComponent<Recorder>()->hp, 4);
  EXPECT_EQ(world.FindByPath("/A")->GetComponent<Recorder>()->speed, 1.5f);
  EXPECT_EQ(world.FindByPath("/A")->GetTransform().Position(), Vector3(0, 0, 0));
  EXPECT_EQ(world.ActiveSceneName(), "s");
}

// Spawned characters all share one name; the console tells them apart by index and by network id.
TEST_F(ConsoleTest, AddressesSameNamedObjectsByIndexAndNetworkId) {
  SceneObject& p0 = world.CreateObject("Player");
  SceneObject& p1 = world.CreateObject("Player");
  // The first of two Guns under the second Player, so a path to it needs an index for the parent
  // but none for itself.
  SceneObject& gun = world.CreateObject("Gun", &p1);
  world.CreateObject("Gun", &p1);
  std::map<uint32_t, SceneObject*> ids{{41, &p0}, {42, &p1}};
  // Looks the id up with count first, because operator[] on the map would insert a null entry for
  // an unknown id. Null tells the console that no object has this id.
  console.findByNetId = [&](uint32_t id) { return ids.count(id) ? ids[id] : nullptr; };
  console.netIdOf = [&](const SceneObject& o) -> uint32_t {
    for (auto& [id, obj] : ids)
      if (obj == &o) return id;
    // Zero stands for "no network id"; the listing then leaves "net" out, as the check on /A below
    // expects.
    return 0;
  };
  world.Frame();
  Json listed = Ask(R"({"cmd":"objects"})");
  std::map<std::string, Json> byRef;
  // Keys each entry by its "ref" and falls back to the path where there is none. The path alone
  // would not do, since both Players report "/Player" and one would overwrite the other.
  for (const Json& e : listed["objects"]) byRef[e.value("ref", e["path"].get<std::string>())] = e;
  ASSERT_TRUE(byRef.count("/Player") && byRef.count("/Player[1]") && byRef.count("/Player[1]/Gun[1]"))
      << listed.dump();
  EXPECT_EQ(byRef["/Player"]["net"], 41);
  EXPECT_EQ(byRef["/Player[1]"]["net"], 42);
  // The index appears only in "ref"; "path" stays the plain path.
  EXPECT_EQ(byRef["/Player[1]"]["path"], "/Player");
  EXPECT_FALSE(byRef["/A"].contains("net")) << "an object without a network id reports none";

  struct Case {
    const char* command;
    SceneObject* expected;  // null: an error answer
  };
  // A path without an index means the first match, so /Player and /Player[0] name the same object.
  // An index past the last match, a negative or non-numeric one, one too large for 32 bits, an
  // unknown id and an id given as a string must all give an error, not fall back to some object.
  const Case cases[] = {
      {R"({"cmd":"transform","path":"/Player"})", &p0},
      {R"({"cmd":"transform","path":"/Player[0]"})", &p0},
      {R"({"cmd":"transform","path":"/Player[1]"})", &p1},
      {R"({"cmd":"transform","path":"/Player[1]/Gun"})", &gun},
      {R"({"cmd":"transform","net":42})", &p1},
      {R"({"cmd":"transform","path":"/Player[2]"})", nullptr},
      {R"({"cmd":"transform","path":"/Player[x]"})", nullptr},
      {R"({"cmd":"transform","path":"/Player[-1]"})", nullptr},
      {R"({"cmd":"transform","path":"/Player[99999999999]"})", nullptr},
      {R"({"cmd":"transform","net":7})", nullptr},
      {R"({"cmd":"transform","net":-1})", nullptr},
      {R"({"cmd":"transform","net":"42"})", nullptr},
  };
  for (const Case& c : cases) {
    // Move the object the command names and see which one moved.
    Json cmd = Json::parse(c.command);
    cmd["position"] = {1, 2, 3};
    // Put all three back first, or a position left by an earlier case could pass for the result of
    // this one. The gun is reset locally because it is a child of p1 and follows it.
    p0.GetTransform().SetPosition({});
    p1.GetTransform().SetPosition({});
    gun.GetTransform().SetLocalPosition({});
    // Uses Handle, which takes the parsed command, because the position was added to the JSON
    // object after parsing.
    Json a = console.Handle(cmd);
    if (!c.expected) {
      EXPECT_EQ(a["ok"], false) << c.command;
      EXPECT_TRUE(a["error"].is_string()) << c.command;
      continue;
    }
    ASSERT_EQ(a["ok"], true) << c.command << " " << a.dump();
    EXPECT_EQ(c.expected->GetTransform().Position(), Vector3(1, 2, 3)) << c.command;
  }
  // get, set and message take the same addresses.
  EXPECT_EQ(Ask(R"({"cmd":"get","net":41,"component":"Recorder","field":"hp"})")["ok"], false);
  // The Players carry no Recorder, so the get by network id above finds its object and still
  // answers with an error. This one shows that the same command works where the component exists.
  EXPECT_EQ(Ask(R"({"cmd":"get","path":"/A","component":"Recorder","field":"hp"})")["value"], 4);
}

TEST(ShippedContent, EverySceneAndTemplateBuilds) {
  RegisterAllTypes();
  World world;
  ASSERT_TRUE(world.Content().SetRoot(SourceDir() + "/content"));
  // With no scenes found the validation below could pass without having checked any, so an empty
  // list fails here.
  EXPECT_FALSE(world.Content().SceneNames().empty());
  // Each problem becomes its own failure, so one run reports them all.
  for (const std::string& e : world.Content().ValidateAll()) ADD_FAILURE() << e;
}

// The real executable: a scripted session over pipes.
TEST(ConsoleProcess, AnswersOneLinePerCommandAndGoesOnAfterErrors) {
  std::string dir = ::testing::TempDir();
  std::string script = dir + "/vk_console_script.txt";
  {
    // The inner block closes the file, and so flushes it, before the process reads it as its
    // stdin.
    std::ofstream f(script);
    f << R"({"cmd":"scenes"})" << "\n"
      << "garbage\n"
      << R"({"cmd":"step","frames":60})" << "\n"
      << R"({"cmd":"objects","under":"/World"})" << "\n"
      << R"({"cmd":"quit"})" << "\n"
      << R"({"cmd":"step"})" << "\n";
  }
  std::string bin = std::string(std::getenv("VK_BINARY_DIR")) + "/bin/vornik";
  // stderr is dropped and only stdout is read, because every line from the pipe is parsed as JSON.
  // The session gets its own preferences file in the temporary directory.
  std::string cmd = bin + " --headless --control --scene sandbox --prefs " + dir + "/vk_console_prefs.db < " + script + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<Json> answers;
  // fgets splits a line that does not fit, and half an answer would not parse, so this must be
  // larger than the longest answer.
  char buf[65536];
  while (fgets(buf, sizeof buf, p)) answers.push_back(Json::parse(buf));
  EXPECT_EQ(pclose(p), 0);
  // Six lines go in and five answers come out: the step after quit gets none. The garbage line
  // does get one, so answers[i] belongs to script line i.
  ASSERT_EQ(answers.size(), 5u) << "nothing is read after quit";
  EXPECT_EQ(answers[0]["active"], "sandbox");
  EXPECT_EQ(answers[1]["ok"], false);
  // The garbage line before the step advanced no frame.
  EXPECT_EQ(answers[2]["frame"], 60);
  EXPECT_NEAR(answers[2]["time"].get<double>(), 1.0, 1e-4) << "console frames are 1/60 s of game time";
  EXPECT_GE(answers[3]["objects"].size(), 1u);
  EXPECT_EQ(answers[4]["ok"], true);
}

// The interface in the real (headless) executable: type a name into the demo's field and click
// "Back to top", all through the console.
TEST(ConsoleProcess, DrivesTheInterfaceDemo) {
  std::string dir = ::testing::TempDir();
  std::string script = dir + "/vk_console_ui.txt";
  {
    std::ofstream f(script);
    // Ten commands give ten answers in the same order: index 1 is the click on the field, 3 the
    // focus query, 7 the read of the echoed text and 8 the click on a missing object.
    f << R"({"cmd":"step","frames":2})" << "\n"
      << R"({"cmd":"ui","click":"/Canvas/Name"})" << "\n"
      << R"({"cmd":"step","frames":1})" << "\n"
      << R"({"cmd":"ui","focused":true})" << "\n"
      << R"({"cmd":"input","text":"Ana"})" << "\n"
      << R"({"cmd":"input","key":"return"})" << "\n"
      << R"({"cmd":"step","frames":2})" << "\n"
      << R"({"cmd":"get","path":"/Canvas/Echo","component":"Text","field":"text"})" << "\n"
      << R"({"cmd":"ui","click":"/Canvas/Nope"})" << "\n"
      << R"({"cmd":"quit"})" << "\n";
  }
  std::string bin = std::string(std::getenv("VK_BINARY_DIR")) + "/bin/vornik";
  std::string cmd = bin + " --headless --control --scene ui_demo --prefs " + dir + "/vk_console_ui.db < " + script + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<Json> answers;
  char buf[65536];
  while (fgets(buf, sizeof buf, p)) answers.push_back(Json::parse(buf));
  EXPECT_EQ(pclose(p), 0);
  ASSERT_EQ(answers.size(), 10u);
  // The click answers with the path of the object it hit; two answers later, after a frame, the
  // same path is reported as the focused field.
  EXPECT_EQ(answers[1]["hit"], "/Canvas/Name");
  EXPECT_EQ(answers[3]["field"], "/Canvas/Name");
  EXPECT_EQ(answers[7]["value"], "Ana") << answers[7].dump();
  EXPECT_EQ(answers[8]["ok"], false);
}

}  // namespace

namespace {
TEST(GameAppTest, PausingFoldsThePreferenceLogIntoTheFile) {
  std::string dir = ::testing::TempDir() + "/vk_app_prefs";
  // Files left by an earlier run would spoil the size checks on the log, so the directory goes
  // first.
  std::filesystem::remove_all(dir);
  GameOptions options;
  options.headless = true;
  options.prefsPath = dir + "/prefs.db";
  GameApp app(options);
  ASSERT_TRUE(app.Start());
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(Preferences::SetInt("k" + std::to_string(i), i));
  // Proves that the writes are still in the log, without which the check for zero after the pause
  // would mean nothing.
  ASSERT_GT(std::filesystem::file_size(options.prefsPath + "-wal"), 0u);
  app.GetWorld().SetApplicationPaused(true);
  // file_size throws if the file is missing, so the log must still exist here and be empty.
  EXPECT_EQ(std::filesystem::file_size(options.prefsPath + "-wal"), 0u);
  EXPECT_EQ(Preferences::GetInt("k49"), 49);
}
}  // namespace
