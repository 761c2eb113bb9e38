// The game process given hostile content and hostile numbers: it refuses them with an error that
// names the file or the field, and goes on (or, at start, ends with an error instead of a crash).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/ConsoleProcess.h"

using vk::test::ConsoleProcess;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The path depends on the name alone, so a file from an earlier run is found again under it;
// callers delete whatever must start fresh.
std::string Temp(const std::string& name) { return ::testing::TempDir() + "/vk_e2e_hostile_" + name; }

// A content folder holding the shipped content and a few hostile scenes.
std::string HostileContent() {
  std::string dir = Temp("content");
  // Creating a link fails where one already exists, so the folder is emptied first. Removal
  // deletes the links of an earlier run themselves and does not follow them into the shipped
  // content.
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path source = fs::path(std::getenv("VK_SOURCE_DIR")) / "content";
  // Scenes are left out here: they need a real folder, because hostile files are written into it,
  // and through a link they would land in the source tree.
  for (const char* sub : {"templates", "settings", "input"})
    fs::create_directory_symlink(source / sub, fs::path(dir) / sub);
  return dir;
}

// Needs the fresh folder from HostileContent: copying a scene onto an existing file throws.
void WriteHostileScenes(const std::string& dir) {
  fs::create_directories(dir + "/scenes");
  for (auto& e : fs::directory_iterator(fs::path(std::getenv("VK_SOURCE_DIR")) / "content/scenes"))
    fs::copy_file(e.path(), fs::path(dir) / "scenes" / e.path().filename());
  std::string deep;
  // Each round opens an object and its children array, so 20000 rounds give 40000 open brackets
  // around the leaf. The loop below closes them in reverse, array before object, which keeps the
  // file well-formed: only its depth is wrong.
  for (int i = 0; i < 20000; ++i) deep += R"({"name":"N","children":[)";
  deep += R"({"name":"Leaf"})";
  for (int i = 0; i < 20000; ++i) deep += "]}";
  std::ofstream(dir + "/scenes/deep.json") << R"({"objects":[)" << deep << "]}";
  // 1e400 is beyond even a double (about 1.8e308), so no number can be made of it.
  std::ofstream(dir + "/scenes/huge.json") << R"({"objects":[{"name":"A","position":[1e400,0,0]}]})";
  // 1e39 fits a double but not a float (about 3.4e38), so it can be read and is only refused when
  // it is stored in the field. That is why the expected message names the object and the field.
  std::ofstream(dir + "/scenes/wide.json") << R"({"objects":[{"name":"A","position":[1e39,0,0]}]})";
}

// A missing file reads as an empty string, so a process that wrote no log fails the search for the
// message.
std::string ReadAll(const std::string& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(HostileInputE2E, HostileStartSceneEndsTheProcessWithAnErrorNamingTheFile) {
  std::string content = HostileContent();
  WriteHostileScenes(content);
  struct Case {
    const char* scene;
    const char* expected;
  };
  for (const Case& c : {Case{"deep", "deep.json: nests more than 512 levels"},
                        Case{"huge", "huge.json: bad value"},
                        Case{"wide", "wide.json: /A: position: number 1e+39 does not fit a 32-bit float"}}) {
    std::string log = Temp(std::string("start_") + c.scene + ".log");
    // Without this, a message left by an earlier run could satisfy the check.
    fs::remove(log);
    ConsoleProcess p({"--content", content, "--scene", c.scene, "--prefs", Temp("prefs.db"), "--log", log});
    int status = p.Finish();
    // The exit code below means something only after a normal exit, so this check has to stop the
    // test.
    ASSERT_TRUE(WIFEXITED(status)) << c.scene << ": ended by a signal or still running (" << status << ")";
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.scene;
    EXPECT_NE(ReadAll(log).find(c.expected), std::string::npos) << c.scene << ": " << ReadAll(log);
  }
}

TEST(HostileInputE2E, ConsoleAndHostRefuseHostileScenesAndNumbersAndGoOn) {
  std::string content = HostileContent();
  WriteHostileScenes(content);
  ConsoleProcess host({"--content", content, "--scene", "damage_test", "--prefs", Temp("host.db")});
  ASSERT_EQ(host.Ask({{"cmd", "register"}, {"template", "test/damage_target"}})["ok"], true);
  ASSERT_EQ(host.Ask({{"cmd", "host"}, {"port", 0}})["ok"], true);
  // The same spawn with ordinary numbers works, so the refusal further down can only come from the
  // position.
  Json spawned = host.Ask({{"cmd", "spawn"}, {"template", "test/damage_target"}, {"position", {2, 0, 3}}});
  ASSERT_EQ(spawned["ok"], true) << spawned.dump();
  for (const char* scene : {"deep", "huge", "wide"}) {
    Json a = host.Ask({{"cmd", "load"}, {"scene", scene}});
    EXPECT_EQ(a["ok"], false) << scene;
    EXPECT_NE(a.value("error", "").find(std::string(scene) + ".json"), std::string::npos) << a.dump();
  }
  Json scenes = host.Ask({{"cmd", "scenes"}});
  EXPECT_EQ(scenes["active"], "damage_test") << "a refused load leaves the scene in place";

  // Numbers beyond a float are refused where they enter, naming the field.
  Json t = host.Ask(Json::parse(R"({"cmd":"transform","path":"/Target","position":[1e39,0,0]})"));
  EXPECT_EQ(t["ok"], false) << t.dump();
  EXPECT_NE(t.value("error", "").find("position: number 1e+39 does not fit"), std::string::npos) << t.dump();
  // A negative number, nested one level deeper, tests the lower bound too; a check of the upper
  // limit alone would let it pass.
  Json r = host.Ask(Json::parse(R"({"cmd":"transform","path":"/Target","rotation":{"euler":[0,-1e39,0]}})"));
  EXPECT_EQ(r["ok"], false) << r.dump();
  EXPECT_NE(r.value("error", "").find("rotation:"), std::string::npos) << r.dump();
  Json s = host.Ask(Json::parse(R"({"cmd":"set","path":"/Target","component":"DamageManager","field":"DeadReplaceLifeTime","value":1e39})"));
  EXPECT_EQ(s["ok"], false) << s.dump();
  EXPECT_NE(s.value("error", "").find("DamageManager.DeadReplaceLifeTime: number 1e+39"), std::string::npos) << s.dump();
  Json sp = host.Ask(Json::parse(R"({"cmd":"spawn","template":"test/damage_target","position":[0,-1e39,0]})"));
  EXPECT_EQ(sp["ok"], false) << sp.dump();
  EXPECT_NE(sp.value("error", "").find("position: number -1e+39"), std::string::npos) << sp.dump();
  // Nothing changed, and the process still answers.
  Json where = host.Ask({{"cmd", "transform"}, {"path", "/Target"}});
  ASSERT_EQ(where["ok"], true) << where.dump();
  // A loose bound, since only the size matters: 1e39, infinity and NaN all fail it, while ordinary
  // coordinates pass.
  for (const Json& v : where["position"]) EXPECT_LT(std::abs(v.get<double>()), 1e6);
  Json life = host.Ask({{"cmd", "get"}, {"path", "/Target"}, {"component", "DamageManager"}, {"field", "DeadReplaceLifeTime"}});
  EXPECT_LT(life["value"].get<double>(), 1e6);
  EXPECT_EQ(host.Ask({{"cmd", "step"}, {"frames", 2}})["ok"], true);
}

}  // namespace
