// vornik --bake-nav SCENE as a real process: it writes the mesh beside the scene, and the game
// then loads that file as current instead of baking again; bad scene names and scenes without a
// NavMeshSurface fail with a reason.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/RegisterAllTypes.h"
#include "platform/core/World.h"
#include "platform/nav/NavMeshFile.h"
#include "platform/nav/NavSystem.h"
#include "platform/physics/PhysicsSystem.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

struct ProcessRun {
  int code = -1;
  std::string output;  // stdout and stderr
};

ProcessRun Bake(const std::string& scene, const std::string& content) {
  std::string bin = std::string(std::getenv("VK_BINARY_DIR")) + "/bin/vornik";
  std::string cmd = bin + " --bake-nav " + scene + " --content " + content + " 2>&1";
  ProcessRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) r.output += buf;
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class NavBakeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / ("vk_bake_nav_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    fs::copy_file(fs::path(std::getenv("VK_SOURCE_DIR")) / "content/scenes/nav_test.json", dir / "scenes/nav_test.json");
    std::ofstream(dir / "scenes/bare.json")
        << R"({"objects":[{"name":"Floor","scale":[10,1,10],"components":[{"type":"BoxCollider"}]}]})";
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(NavBakeCommandTest, WritesTheMeshThatTheGameThenLoadsAsCurrent) {
  ProcessRun r = Bake("nav_test", dir.string());
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("Baked the navigation mesh of \"nav_test\""), std::string::npos) << r.output;
  std::string file = (dir / "scenes/nav_test.navmesh").string();
  NavMeshData data;
  std::string error;
  ASSERT_TRUE(NavMeshFile::Read(file, data, &error)) << error;
  EXPECT_FALSE(data.tiles.empty());

  // The game computes the same inputs hash at load, so it uses the file as it is.
  RegisterAllTypes();
  World world;
  world.AddSystem<PhysicsSystem>();
  NavSystem& nav = NavSystem::Of(world);
  world.Content().SetRoot(dir.string());
  ASSERT_TRUE(world.LoadScene("nav_test"));
  EXPECT_EQ(nav.LastLoad().source, NavSystem::MeshSource::File) << nav.LastLoad().message;
  ASSERT_NE(nav.Mesh(), nullptr);
  EXPECT_EQ(nav.Mesh()->InputsHash(), data.inputsHash);
}

TEST_F(NavBakeCommandTest, UnknownScenesAndScenesWithoutASurfaceFail) {
  ProcessRun unknown = Bake("nowhere", dir.string());
  EXPECT_EQ(unknown.code, 1);
  EXPECT_NE(unknown.output.find("there is no scene \"nowhere\""), std::string::npos) << unknown.output;
  ProcessRun bare = Bake("bare", dir.string());
  EXPECT_EQ(bare.code, 1);
  EXPECT_NE(bare.output.find("has no NavMeshSurface"), std::string::npos) << bare.output;
  EXPECT_FALSE(fs::exists(dir / "scenes/bare.navmesh"));
}

}  // namespace
}  // namespace vk
