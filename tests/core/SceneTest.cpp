// Scenes, finds, handles and the transform hierarchy.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/log/Log.h"
#include "platform/time/Clock.h"
#include "tests/core/TestComponents.h"

using namespace vk;
using namespace vk::test;

namespace {

// Registers two small scenes from JSON held in memory. Components are named by type, so
// RegisterTestTypes comes first, and the label field is already set when OnCreate runs, as entries
// such as "first.create" show.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestTypes();
    Journal().clear();
    world.SetClock(&clock);
    world.SetFixedFrameTime(0.1f);
    world.Content().AddSceneJson("menu", Json::parse(R"({"objects":[
      {"name":"Menu","components":[{"type":"Recorder","fields":{"label":"menu"}}]},
      {"name":"Session","components":[{"type":"Recorder","fields":{"label":"session"}}]}]})"));
    world.Content().AddSceneJson("play", Json::parse(R"({"objects":[
      {"name":"First","components":[{"type":"Recorder","fields":{"label":"first"}}]},
      {"name":"Second","components":[{"type":"Recorder","fields":{"label":"second"}}]}]})"));
  }
  ManualClock clock;
  World world;
};

TEST_F(SceneTest, SynchronousLoadReplacesAndKeepsSurvivors) {
  std::vector<std::string> loaded;
  // The token identifies this listener for the removal further down.
  int token = world.AddSceneLoadedListener([&](Scene& s) { loaded.push_back(s.Name()); });
  ASSERT_TRUE(world.LoadScene("menu"));
  // Moves Session out of the reach of the next load. It is then counted under PersistentScene()
  // and not among the loaded scenes.
  world.KeepAcrossSceneLoads(*world.FindByName("Session"));
  world.Frames(3);
  // Three frames of 0.1 s since the load; the next load sets this back to zero.
  EXPECT_NEAR(world.Time().timeSinceSceneLoad, 0.3, 1e-6);
  Journal().clear();
  ASSERT_TRUE(world.LoadScene("play"));
  EXPECT_EQ(world.ActiveSceneName(), "play");
  EXPECT_EQ(world.FindByName("Menu"), nullptr);
  ASSERT_NE(world.FindByName("Session"), nullptr);
  EXPECT_EQ(world.Time().timeSinceSceneLoad, 0.0);
  // The old scene is torn down, then the new one wakes in file order.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"menu.disable", "menu.destroy", "first.create", "first.enable",
                                                 "second.create", "second.enable"}));
  EXPECT_EQ(loaded, (std::vector<std::string>{"menu", "play"}));
  auto scenes = world.LoadedScenes();
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0]->Name(), "play");
  EXPECT_EQ(world.PersistentScene().RootObjects().size(), 1u);
  world.RemoveSceneLoadedListener(token);
  ASSERT_TRUE(world.LoadScene("menu"));
  // The load above succeeded, but the removed listener no longer hears of it.
  EXPECT_EQ(loaded.size(), 2u);
}

TEST_F(SceneTest, AsynchronousLoadReportsProgressAndCompletes) {
  ASSERT_TRUE(world.LoadScene("menu"));
  std::vector<std::string> loaded;
  world.AddSceneLoadedListener([&](Scene& s) { loaded.push_back(s.Name()); });
  auto op = world.LoadSceneAsync("play");
  EXPECT_FALSE(op->IsDone());
  EXPECT_EQ(op->Progress(), 0.0f);
  std::vector<float> progress;
  // The limit of ten frames makes a load that never completes fail the assertion after the loop
  // instead of hanging the test.
  while (!op->IsDone() && progress.size() < 10) {
    world.Frame();
    progress.push_back(op->Progress());
    if (!op->IsDone()) {
      EXPECT_NE(world.FindByName("Menu"), nullptr) << "the old scene stays until the load completes";
    }
  }
  ASSERT_TRUE(op->IsDone());
  EXPECT_FALSE(op->Failed());
  // Progress may stand still between frames but must not go backwards.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 1.0f);
  EXPECT_EQ(world.ActiveSceneName(), "play");
  EXPECT_EQ(loaded, (std::vector<std::string>{"play"}));

  // An unknown scene fails at once, with no frame run: the operation is both done and failed, and
  // the active scene stays as it was.
  auto bad = world.LoadSceneAsync("nowhere");
  EXPECT_TRUE(bad->IsDone());
  EXPECT_TRUE(bad->Failed());
  EXPECT_EQ(world.ActiveSceneName(), "play");
}

TEST_F(SceneTest, LoadRequestedFromAnUpdateHappensAtTheNextFrameStart) {
  ASSERT_TRUE(world.LoadScene("menu"));
  auto* menu = world.FindByName("Menu")->GetComponent<Recorder>();
  bool asked = false;
  // A load asked for inside an update is only queued. LoadScene already returns true, but the
  // switch waits for the start of the next frame, because replacing the scene here would destroy
  // the component whose hook is running.
  menu->onUpdate = [&](Recorder& self) {
    if (asked) return;
    asked = true;
    EXPECT_TRUE(world.LoadScene("play"));
    self.hp = 1;  // the caller is still alive after asking
  };
  world.Frame();
  EXPECT_EQ(world.ActiveSceneName(), "menu");
  world.Frame();
  EXPECT_EQ(world.ActiveSceneName(), "play");
}

TEST_F(SceneTest, FindsAreInCreationOrderAndSkipInactiveUnlessAsked) {
  SceneObject& a = world.CreateObject("Item");
  a.SetTag("Loot");
  SceneObject& b = world.CreateObject("Item");
  b.SetTag("Loot");
  SceneObject& c = world.CreateObject("Other", &a);
  c.SetTag("Loot");
  auto& ra = a.AddComponent<Recorder>();
  auto& sb = b.AddComponent<SubRecorder>();
  auto& rc = c.AddComponent<Recorder>();
  // A search by base type also finds the derived sb, in its place in creation order.
  EXPECT_EQ(world.FindAll<Recorder>(), (std::vector<Recorder*>{&ra, &sb, &rc}));
  EXPECT_EQ(world.FindAll<SubRecorder>(), (std::vector<SubRecorder*>{&sb}));
  EXPECT_EQ(world.FindByName("Item"), &a);
  EXPECT_EQ(world.FindAllWithTag("Loot"), (std::vector<SceneObject*>{&a, &b, &c}));
  a.SetActive(false);
  // Turning off a hides its child c as well, which leaves only sb.
  EXPECT_EQ(world.FindAll<Recorder>(), (std::vector<Recorder*>{&sb}));
  EXPECT_EQ(world.FindAll<Recorder>(true).size(), 3u);
  EXPECT_EQ(world.FindByName("Item"), &b);
  EXPECT_EQ(world.FindFirst<Recorder>(), &sb);
  EXPECT_EQ(world.FindByPath("/Item/Other"), &c) << "paths reach inactive objects";
  // Lookups on one object and its relatives.
  a.SetActive(true);
  EXPECT_EQ(a.GetComponentInChildren<Recorder>(), &ra) << "self first";
  EXPECT_EQ(c.GetComponentInParent<Recorder>(), &rc);
  EXPECT_EQ(c.Root().Name(), "Item");
  c.SetActive(false);
  // The search includes the object itself, so ra is found while the inactive c is passed over
  // unless asked for.
  EXPECT_EQ(a.GetComponentsInChildren<Recorder>().size(), 1u);
  EXPECT_EQ(a.GetComponentsInChildren<Recorder>(true).size(), 2u);
}

TEST_F(SceneTest, HandlesReadNullAfterDestructionEvenWhenTheSlotIsReused) {
  SceneObject& a = world.CreateObject("A");
  Ref<SceneObject> ra(&a);
  Ref<Recorder> rr(&a.AddComponent<Recorder>());
  ObjectId oldId = a.Id();
  // Destroying the object also ends its component, so both handles read null right away.
  world.Destroy(a);
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rr);
  SceneObject& b = world.CreateObject("B");  // takes a freed slot
  // The ids differ even though the slot is shared, so a handle to the old object cannot resolve to
  // the new one.
  EXPECT_NE(b.Id(), oldId);
  EXPECT_EQ(ra.Get(), nullptr);
  Ref<SceneObject> rb(&b);
  {
    // Destroyed at the closing brace, while rb still refers to an object in it.
    World other;  // a reference outliving its world reads null too
    rb = Ref<SceneObject>(&other.CreateObject("X"));
    EXPECT_TRUE(rb);
  }
  EXPECT_FALSE(rb);
}

TEST_F(SceneTest, TransformsComposeThroughTheHierarchy) {
  SceneObject& parent = world.CreateObject("P");
  parent.GetTransform().SetPosition(Vector3(10, 0, 0));
  parent.GetTransform().SetRotation(Quaternion::Euler(0, 90, 0));
  parent.GetTransform().SetLocalScale(Vector3(2, 2, 2));
  SceneObject& child = world.CreateObject("C", &parent);
  child.GetTransform().SetLocalPosition(Vector3(0, 0, 1));
  // Scale, then rotation, then position: (0, 0, 1) doubles to (0, 0, 2), turns 90 degrees about y
  // into (2, 0, 0) and moves by 10 to (12, 0, 0).
  EXPECT_EQ(child.GetTransform().Position(), Vector3(12, 0, 0));
  EXPECT_EQ(child.GetTransform().Forward(), Vector3::Right());
  EXPECT_EQ(parent.GetTransform().InverseTransformPoint(Vector3(12, 0, 0)), Vector3(0, 0, 1));
  EXPECT_EQ(parent.GetTransform().LocalToWorldMatrix().MultiplyPoint3x4(Vector3(0, 0, 1)), Vector3(12, 0, 0));
  // Detaching keeps the world pose.
  child.GetTransform().SetParent(nullptr);
  EXPECT_EQ(child.GetTransform().Position(), Vector3(12, 0, 0));
  // Once detached, the child has to carry the parent's scale of 2 itself to keep its world size.
  EXPECT_EQ(child.GetTransform().LossyScale(), Vector3(2, 2, 2));
  // Re-attaching without keeping it takes the local pose as is.
  child.GetTransform().SetParent(&parent.GetTransform(), false);
  // local (12,0,0) under a parent at x=10, turned 90 degrees, scaled 2: 10 + (0, 0, -24).
  EXPECT_EQ(child.GetTransform().Position(), Vector3(10, 0, -24));
  // Sibling order.
  SceneObject& second = world.CreateObject("S", &parent);
  // The child was re-attached first and holds index 0, so the new object gets 1 until the child is
  // moved to the end.
  EXPECT_EQ(second.GetTransform().SiblingIndex(), 1);
  child.GetTransform().SetAsLastSibling();
  EXPECT_EQ(parent.GetTransform().GetChild(0), &second.GetTransform());
  EXPECT_EQ(parent.GetTransform().Find("C"), &child.GetTransform());
  // An index past the last child gives null rather than an error.
  EXPECT_EQ(parent.GetTransform().GetChild(5), nullptr);
}

TEST(LogTest, LinesReachCaptureAndFile) {
  std::string path = ::testing::TempDir() + "/vk_log_test.log";
  // A file left by an earlier run could already contain the lines searched for below.
  std::remove(path.c_str());
  ASSERT_TRUE(Log::SetFile(path));
  LogCapture capture;
  Log::Info("hello {}", 1);
  Log::Warning("careful");
  Log::Error("broken {}", "thing");
  Log::SetFile("");
  EXPECT_TRUE(capture.Contains("hello 1", LogLevel::Info));
  EXPECT_TRUE(capture.Contains("careful", LogLevel::Warning));
  EXPECT_TRUE(capture.Contains("broken thing", LogLevel::Error));
  // The level is part of the match, so the same text at another level does not count.
  EXPECT_FALSE(capture.Contains("broken thing", LogLevel::Info));
  std::ifstream f(path);
  // The extra parentheses around the first iterator make this a variable; without them the line
  // would declare a function.
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("[warning] careful"), std::string::npos);
  EXPECT_NE(all.find("[error] broken thing"), std::string::npos);
}

}  // namespace
