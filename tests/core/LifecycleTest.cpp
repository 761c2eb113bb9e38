/*
 * Checks when a world calls back into its components, by comparing the journal that Recorder
 * writes with expected event lists. SetUp empties that journal and fixes the frame time, then each
 * test builds objects, changes their state and runs frames by hand. Enabling, activating and
 * undelayed destruction take effect at once between frames, while destruction requested inside an
 * update waits for the pass to end. Some tests read World::Time() instead, to tie fixed steps and
 * time scale to game time.
 */
#include <gtest/gtest.h>

#include "platform/time/Clock.h"
#include "tests/core/TestComponents.h"

using namespace vk;
using namespace vk::test;

namespace {

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestTypes();
    Journal().clear();
    world.SetClock(&clock);
    world.SetFixedFrameTime(0.02f);  // one fixed step per frame
  }
  // Sets the label only after AddComponent returns. On an active object creation and enabling have
  // run by then, so they are journaled as "r.create" and "r.enable", and only later events carry
  // the given label. On an inactive object both callbacks are still to come and use the new label.
  Recorder& Add(SceneObject& o, const std::string& label) {
    auto& r = o.AddComponent<Recorder>();
    r.label = label;
    return r;
  }
  ManualClock clock;
  World world;
};

TEST_F(LifecycleTest, FullOrderFromCreationToDestruction) {
  SceneObject& o = world.CreateObject("A");
  Recorder& r = o.AddComponent<Recorder>();  // label "r": OnCreate and OnEnable run inside AddComponent
  EXPECT_EQ(Journal(), (std::vector<std::string>{"r.create", "r.enable"}));
  world.Frame();
  EXPECT_EQ(Journal(), (std::vector<std::string>{"r.create", "r.enable", "r.start", "r.fixed", "r.update", "r.late"}));
  Journal().clear();
  // The disabled frame that follows adds nothing to the journal, so the final list goes straight
  // from r.disable to r.enable.
  r.SetEnabled(false);
  world.Frame();
  r.SetEnabled(true);
  // Outside a frame the teardown happens inside this call: an enabled component is disabled first,
  // then destroyed.
  world.Destroy(o);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"r.disable", "r.enable", "r.disable", "r.destroy"}));
}

TEST_F(LifecycleTest, FramePhasesRunInOrderAcrossComponentsInCreationOrder) {
  SceneObject& a = world.CreateObject("A");
  SceneObject& b = world.CreateObject("B");
  // Components are added in the opposite order to their objects, so the list below shows that
  // callbacks follow the creation of components, not of objects. Each phase also finishes for both
  // components before the next phase begins.
  Add(b, "b");
  Add(a, "a");
  Journal().clear();
  world.Frame();
  EXPECT_EQ(Journal(), (std::vector<std::string>{"b.start", "a.start", "b.fixed", "a.fixed", "b.update", "a.update",
                                                 "b.late", "a.late"}));
}

TEST_F(LifecycleTest, ComponentCreatedDuringUpdateStartsBeforeItsFirstCallbackAndUpdatesNextFrame) {
  SceneObject& o = world.CreateObject("A");
  Recorder& spawner = Add(o, "s");
  bool spawned = false;
  spawner.onUpdate = [&](Recorder& self) {
    if (spawned) return;
    spawned = true;
    SceneObject& child = world.CreateObject("New");
    // Add sets the label before the new component starts, which is why the journal reads "n.start"
    // after "r.create" and "r.enable".
    Add(child, "n");
  };
  Journal().clear();
  world.Frame();
  // Frame 1: the new component is created and enabled inside s.update (its label is still the
  // default "r" then), starts before the late pass and gets its late update.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"s.start", "s.fixed", "s.update", "r.create", "r.enable", "n.start",
                                                 "s.late", "n.late"}));
  Journal().clear();
  world.Frame();
  EXPECT_EQ(Journal(), (std::vector<std::string>{"s.fixed", "n.fixed", "s.update", "n.update", "s.late", "n.late"}));
}

TEST_F(LifecycleTest, ComponentDestroyingItsOwnObjectDuringUpdateFinishesTheFrameSafely) {
  SceneObject& o = world.CreateObject("Doomed");
  SceneObject& other = world.CreateObject("Other");
  Recorder& d = Add(o, "d");
  Add(other, "o");
  Ref<SceneObject> handle(&o);
  Ref<Recorder> compHandle(&d);
  d.onUpdate = [&](Recorder& self) {
    world.Destroy(self.Owner());
    // Still usable until the pass ends.
    EXPECT_TRUE(self.IsPendingDestroy());
    // The write lands in a component already marked for destruction, which must stay alive until
    // the pass is over.
    self.hp = 3;
  };
  world.Frame();
  EXPECT_EQ(handle.Get(), nullptr);
  EXPECT_EQ(compHandle.Get(), nullptr);
  auto order = Journal();
  // An event that never happened reads as the journal's length. The second comparison below
  // therefore fails if d.disable is missing, since nothing can come after that position.
  auto pos = [&](const std::string& s) { return std::find(order.begin(), order.end(), s) - order.begin(); };
  EXPECT_LT(pos("o.update"), pos("d.disable"));  // teardown waits for the pass to finish
  EXPECT_LT(pos("d.disable"), pos("d.destroy"));
  EXPECT_EQ(std::count(order.begin(), order.end(), "d.late"), 0);
  EXPECT_EQ(std::count(order.begin(), order.end(), "o.late"), 1);
}

TEST_F(LifecycleTest, InactiveObjectsWakeWhenFirstActivatedAndChildrenFollowParents) {
  SceneObject& parent = world.CreateObject("P");
  parent.SetActive(false);
  SceneObject& child = world.CreateObject("C", &parent);
  // The parent is already inactive, so OnCreate is held back and later runs under the label "c".
  Add(child, "c");
  EXPECT_TRUE(Journal().empty()) << "no callbacks on an object inactive in the hierarchy";
  // The child's own flag stays true; only the combined state with its parent is false.
  EXPECT_FALSE(child.ActiveInHierarchy());
  EXPECT_TRUE(child.ActiveSelf());
  parent.SetActive(true);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"c.create", "c.enable"}));
  parent.SetActive(false);
  EXPECT_EQ(Journal().back(), "c.disable");
  world.Frame();
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "c.update"), 0);
}

TEST_F(LifecycleTest, DisabledBeforeStartStartsOnlyWhenEnabled) {
  SceneObject& o = world.CreateObject("A");
  Recorder& r = Add(o, "r");
  // Creation and enabling have already run, but the start belongs to the first frame, so disabling
  // here holds it back.
  r.SetEnabled(false);
  world.Frame();
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "r.start"), 0);
  r.SetEnabled(true);
  world.Frame();
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "r.start"), 1);
}

TEST_F(LifecycleTest, DestroyOneComponentLeavesTheObject) {
  SceneObject& o = world.CreateObject("A");
  Recorder& a = Add(o, "a");
  Add(o, "b");
  world.Destroy(a);
  EXPECT_EQ(o.GetComponents<Recorder>().size(), 1u);
  EXPECT_EQ(o.GetComponent<Recorder>()->label, "b");
  EXPECT_NE(world.Resolve(o.Id()), nullptr);
}

TEST_F(LifecycleTest, DelayedDestructionFallsDueInGameTime) {
  SceneObject& o = world.CreateObject("A");
  Ref<SceneObject> h(&o);
  // At 0.02 s a frame the delay is five frames long.
  world.Destroy(o, 0.1f);
  world.Frames(4);  // 0.08 s
  EXPECT_TRUE(h);
  world.Frames(1);  // 0.10 s
  EXPECT_FALSE(h);
}

TEST_F(LifecycleTest, FixedStepsFollowGameTimeAndDeltaReadsFixedInside) {
  world.SetFixedFrameTime(0.05f);  // 0.05 s frames, 0.02 s steps: 2 or 3 steps a frame
  SceneObject& o = world.CreateObject("A");
  Recorder& r = Add(o, "r");
  std::vector<float> deltas;
  // Sampled in the frame update, where the delta must be the 0.05 s frame and not the 0.02 s step.
  r.onUpdate = [&](Recorder&) { deltas.push_back(world.Time().deltaTime); };
  world.Frames(10);  // 0.5 s = 25 fixed steps
  // Time left over from one frame has to carry into the next: two whole steps in each of ten
  // frames would give only 20, not 25.
  EXPECT_EQ(world.Time().fixedStepCount, 25u);
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "r.fixed"), 25);
  for (float d : deltas) EXPECT_FLOAT_EQ(d, 0.05f);
  EXPECT_NEAR(world.Time().time, 0.5, 1e-6);
}

TEST_F(LifecycleTest, TimeScaleZeroFreezesGameTimeButNotRealTime) {
  // Zero turns the fixed frame time off, so the frame takes its length from the manual clock.
  world.SetFixedFrameTime(0);
  world.SetTimeScale(0);
  clock.Advance(1.0);
  world.Frame();
  EXPECT_EQ(world.Time().time, 0.0);
  EXPECT_NEAR(world.Time().realtimeSinceStartup, 1.0, 1e-9);
  world.SetTimeScale(-1);  // refused
  EXPECT_EQ(world.Time().timeScale, 0.0f);
}

TEST_F(LifecycleTest, PauseAndQuitReachLiveComponents) {
  SceneObject& o = world.CreateObject("A");
  Add(o, "r");
  SceneObject& off = world.CreateObject("Off");
  Add(off, "x");
  // x was created and enabled before this, so its absence from the list below comes from the
  // object being inactive.
  off.SetActive(false);
  Journal().clear();
  world.SetApplicationPaused(true);
  world.SetApplicationPaused(false);
  world.NotifyQuit();
  EXPECT_EQ(Journal(), (std::vector<std::string>{"r.pause", "r.resume", "r.quit"}));
}

TEST_F(LifecycleTest, ReparentUnderOwnDescendantIsRefused) {
  SceneObject& a = world.CreateObject("A");
  SceneObject& b = world.CreateObject("B", &a);
  // Accepting this would make a cycle, as b is a child of a. The refusal leaves both parent links
  // as they were.
  EXPECT_FALSE(a.GetTransform().SetParent(&b.GetTransform()));
  EXPECT_EQ(b.Parent(), &a);
  EXPECT_EQ(a.Parent(), nullptr);
}

}  // namespace
