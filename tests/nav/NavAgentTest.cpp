// Agents on the nav_test scene: reaching destinations round the wall and the block with local
// avoidance, destinations off the mesh, path state, stopping, warps, and switching an agent off.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/log/Log.h"
#include "platform/nav/NavMeshAgent.h"
#include "tests/nav/NavTestWorld.h"

namespace vk::test {
namespace {

// Each test gets its own content folder and a world loaded from it. content is declared before w,
// so it is destroyed after the world that was loaded from its root. A failed load is a fatal
// failure in SetUp, which makes gtest skip the test body.
class NavAgentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(w.Load(content.Root())) << w.error; }
  Vector3 Pos(NavMeshAgent& a) { return a.Owner().GetTransform().Position(); }

  TempContent content;
  NavWorld w;
};

// Sends eight agents on crossing trips at once and checks every frame that none enters an obstacle
// or leaves the ground, then that all have arrived. The frame loop is fixed in length, so agents
// that arrive early stand about as further obstacles for the others.
TEST_F(NavAgentTest, CrowdReachesItsDestinationsWithoutEnteringBlockedAreasOrEachOther) {
  struct Trip {
    Vector3 from, to;
  };
  // The order matters: entries 6 and 7 are the head-on pair whose distance is tracked by index
  // further down.
  const Trip trips[] = {
      {{-6, 0, -2}, {6, 0, -2}},       {{6, 0, 2}, {-6, 0, 2}},        // round the wall's two ends
      {{4, 0, 10}, {16, 0, 10}},       {{16, 0, 10.5f}, {4, 0, 10.5f}},  // through the block, both ways
      {{10, 0, 4}, {10, 0, 16}},       {{10, 0, 16}, {10, 0, 4}},
      {{-3, 0, -11}, {3, 0, -11}},     {{3, 0, -11.2f}, {-3, 0, -11.2f}},  // head on, in the open
  };
  std::vector<NavMeshAgent*> agents;
  for (const Trip& t : trips) {
    NavMeshAgent& a = w.Agent("Agent" + std::to_string(agents.size()), t.from);
    agents.push_back(&a);
  }
  w.Frames(1);
  for (size_t i = 0; i < agents.size(); ++i) ASSERT_TRUE(agents[i]->SetDestination(trips[i].to)) << i;
  // Starts larger than any distance in the scene, so the first frame replaces it.
  float closestHeadOn = 1e9f;
  for (int frame = 0; frame < 1000; ++frame) {
    w.Frames(1);
    for (size_t i = 0; i < agents.size(); ++i) {
      Vector3 p = Pos(*agents[i]);
      // Fatal checks end the test at the first bad frame instead of repeating the same failure for
      // the frames that follow.
      ASSERT_FALSE(InsideFootprint(p, kWallCenter, kWallSize, 0.3f)) << "agent " << i << " in the wall, frame " << frame;
      ASSERT_FALSE(InsideFootprint(p, kBlockCenter, kBlockSize, 0.3f)) << "agent " << i << " in the block, frame " << frame;
      ASSERT_LT(p.y, 0.3f) << "agent " << i << " left the ground";
    }
    // Measured after both agents have moved in the same frame, so the two positions belong
    // together.
    closestHeadOn = std::min(closestHeadOn, Flat(Pos(*agents[6]), Pos(*agents[7])));
  }
  for (size_t i = 0; i < agents.size(); ++i) {
    EXPECT_LT(Flat(Pos(*agents[i]), trips[i].to), 0.6f) << "agent " << i << " did not arrive";
    EXPECT_LT(agents[i]->RemainingDistance(), 0.6f) << i;
  }
  EXPECT_GT(closestHeadOn, 0.6f) << "the two agents meeting head on walked through each other";
}

TEST_F(NavAgentTest, DestinationsOffTheMeshAreSnappedWithinTheSearchRadiusOrRefused) {
  NavMeshAgent& a = w.Agent("Bot", {-6, 0, -4});
  w.Frames(1);
  struct Case {
    const char* what;
    Vector3 target;
    bool accepted;
  };
  // The accepted targets lie off the mesh but within the search radius of it; the refused ones are
  // tens of metres away, sideways or downwards.
  const Case cases[] = {
      {"inside the wall", {0, 0, 3}, true},
      {"3 m above the ground", {5, 3, -5}, true},
      {"30 m beyond the ground's edge", {50, 0, 0}, false},
      {"far below the ground", {5, -20, -5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(a.SetDestination({-6, 0, 6}));  // a known destination to fall back to
    // Reads back the stored destination, which may have been snapped, rather than the point asked
    // for. That is what a refused call must leave exactly as it was.
    Vector3 before = a.Destination();
    EXPECT_EQ(a.SetDestination(c.target), c.accepted);
    if (c.accepted) {
      EXPECT_LE(Vector3::Distance(a.Destination(), c.target), a.destinationSearchRadius);
      EXPECT_NEAR(a.Destination().y, 0.0f, 0.15f) << "on the ground";
      EXPECT_FALSE(InsideFootprint(a.Destination(), kWallCenter, kWallSize, 0.4f));
    } else {
      EXPECT_TRUE(a.Destination().ExactlyEquals(before)) << "a refused destination leaves the old one";
    }
  }
  // A refused destination keeps the agent going where it went.
  ASSERT_TRUE(a.SetDestination({-6, 0, 6}));
  EXPECT_FALSE(a.SetDestination({50, 0, 0}));
  // The goal is 10 m away, so getting within 0.6 m in 5 s takes an average of about 1.9 m/s. An
  // agent stopped by the refusal would not get there.
  w.Seconds(5);
  EXPECT_LT(Flat(Pos(a), {-6, 0, 6}), 0.6f);
}

TEST_F(NavAgentTest, UnreachableDestinationGivesAPartialPathToTheBlocksFoot) {
  NavMeshAgent& a = w.Agent("Bot", {10, 0, 3});
  w.Frames(1);
  // Accepted because the target has mesh right beside it. That no route leads up there shows only
  // in the path status, so callers cannot read success here as reachable.
  ASSERT_TRUE(a.SetDestination({10, 2, 10})) << "the block's top is mesh, only not connected";
  w.Seconds(6);
  EXPECT_EQ(a.PathStatus(), NavPathStatus::Partial);
  Vector3 p = Pos(a);
  EXPECT_LT(p.y, 0.3f) << "never climbs the block";
  // Detour ends a partial path at the explored polygon it judges nearest: somewhere along the
  // block's foot, closer to the goal than the start was.
  EXPECT_TRUE(InsideFootprint(p, kBlockCenter, kBlockSize, 0.8f)) << "waits at the block's foot";
  // The start is 7 m from the goal in plan, so the agent must end nearer than that.
  EXPECT_LT(Flat(p, {10, 0, 10}), Flat({10, 0, 3}, {10, 0, 10}));
}

TEST_F(NavAgentTest, PathStateRemainingDistanceStoppingAndIsStopped) {
  NavMeshAgent& a = w.Agent("Bot", {-6, 0, -4});
  w.Frames(1);
  EXPECT_FALSE(a.HasPath());
  EXPECT_FALSE(a.PathPending());
  EXPECT_EQ(a.RemainingDistance(), NavMeshAgent::kInfinity);
  ASSERT_TRUE(a.SetDestination({6, 0, -4}));
  // Setting a destination only requests a path. Until a later frame delivers it the path is
  // pending and HasPath stays false, so code that reads path state straight after SetDestination
  // sees neither corners nor a distance.
  EXPECT_TRUE(a.PathPending());
  EXPECT_FALSE(a.HasPath());
  w.Frames(3);
  ASSERT_TRUE(a.HasPath());
  EXPECT_FALSE(a.PathPending());
  std::vector<Vector3> corners;
  // Plans the same trip directly on the mesh from where the agent now stands, to get a length that
  // does not depend on the agent's own bookkeeping.
  ASSERT_EQ(w.nav->Mesh()->CalculatePath(Pos(a), {6, 0, -4}, corners), NavPathStatus::Complete);
  float planned = 0;
  for (size_t i = 1; i < corners.size(); ++i) planned += Vector3::Distance(corners[i - 1], corners[i]);
  float start = a.RemainingDistance();
  EXPECT_NEAR(start, planned, 0.5f);
  w.Seconds(1);
  // The drop in remaining distance over one second is the ground covered, so it cannot exceed the
  // speed by more than rounding and path slack.
  float walked = start - a.RemainingDistance();
  EXPECT_GT(walked, 2.0f);
  EXPECT_LT(walked, a.speed + 0.1f);

  // isStopped holds the agent (after braking) and keeps the path.
  a.isStopped = true;
  // Gives the agent a second to brake before its position is taken; read at once, the braking
  // distance would count as drift.
  w.Seconds(1);
  Vector3 held = Pos(a);
  w.Seconds(2);
  EXPECT_LT(Flat(Pos(a), held), 0.05f);
  EXPECT_TRUE(a.HasPath());
  a.isStopped = false;

  // A stopping distance halts it that far from the goal along the path.
  a.stoppingDistance = 2.0f;
  // With the hold released it walks on and should halt about 2 m short. The upper bound is the
  // stopping distance plus 5 cm, the lower one leaves 0.8 m for running on while braking, and the
  // low velocity shows it is standing, not passing through.
  w.Seconds(8);
  EXPECT_GT(a.RemainingDistance(), 1.2f);
  EXPECT_LE(a.RemainingDistance(), 2.05f);
  EXPECT_LT(a.Velocity().Magnitude(), 0.1f);

  a.ResetPath();
  EXPECT_FALSE(a.HasPath());
  EXPECT_EQ(a.RemainingDistance(), NavMeshAgent::kInfinity);
}

TEST_F(NavAgentTest, WarpAndTeleportsByGameCodeCarryOnFromTheNewPlace) {
  NavMeshAgent& a = w.Agent("Bot", {-6, 0, -4});
  w.Frames(1);
  // Set once and not repeated: the agent must still reach this point at the end, after a refused
  // warp, an accepted one and a move by game code.
  ASSERT_TRUE(a.SetDestination({6, 0, 12}));
  w.Seconds(0.5f);
  Vector3 before = Pos(a);
  EXPECT_FALSE(a.Warp({50, 0, 50})) << "nowhere near the mesh";
  EXPECT_TRUE(Pos(a).ExactlyEquals(before));

  ASSERT_TRUE(a.Warp({4, 0.5f, 9}));
  // The warp was asked for 0.5 m up, so landing near height 0 shows it was put on the mesh and not
  // at the raw point.
  EXPECT_LT(Flat(Pos(a), {4, 0, 9}), 0.05f) << "on the mesh point under the warp";
  EXPECT_NEAR(Pos(a).y, 0.0f, 0.15f);
  w.Frames(1);
  // One frame at full speed covers speed * kFrame, so a larger gap would mean the agent was pulled
  // back towards its old place.
  EXPECT_LT(Flat(Pos(a), {4, 0, 9}), a.speed * kFrame + 0.01f) << "walks on from there";

  // Game code moving the object counts as a teleport, not as a drift to undo.
  a.Owner().GetTransform().SetPosition({-15, 0, 12});
  w.Frames(1);
  EXPECT_LT(Flat(Pos(a), {-15, 0, 12}), a.speed * kFrame + 0.01f);
  // At least 21 m remain from x = -15 to x = 6, hence the long wait.
  w.Seconds(12);
  EXPECT_LT(Flat(Pos(a), {6, 0, 12}), 0.6f);
}

TEST_F(NavAgentTest, DisabledAgentStandsStillAndCarriesOnWhenEnabled) {
  NavMeshAgent& a = w.Agent("Bot", {-6, 0, 10});
  w.Frames(1);
  ASSERT_TRUE(a.SetDestination({-6, 0, 16}));
  w.Seconds(0.5f);
  a.SetEnabled(false);
  Vector3 held = Pos(a);
  w.Seconds(2);
  EXPECT_TRUE(Pos(a).ExactlyEquals(held));
  // The path is dropped while disabled but the destination is not: after enabling, the agent
  // finishes the trip without another SetDestination.
  EXPECT_FALSE(a.HasPath());
  a.SetEnabled(true);
  w.Seconds(4);
  EXPECT_LT(Flat(Pos(a), {-6, 0, 16}), 0.6f);
}

}  // namespace
}  // namespace vk::test

namespace vk::test {
namespace {

// Two agents meeting head on: the less important one (higher number) is the one that gives way.
TEST_F(NavAgentTest, TheLessImportantAgentGivesWayMore) {
  struct Pair {
    int priorityA, priorityB;
  };
  // Both orders are run so that the outcome cannot come from which agent was created first or
  // which way it walks.
  for (const Pair& pr : {Pair{0, 99}, Pair{99, 0}}) {
    SCOPED_TRACE(::testing::Message() << "priorities " << pr.priorityA << " and " << pr.priorityB);
    // A fresh world for each pair keeps positions and priorities from carrying over; the fixture's
    // own world stays idle.
    NavWorld world;
    ASSERT_TRUE(world.Load(content.Root()));
    NavMeshAgent& a = world.Agent("A", {-6, 0, -12});
    NavMeshAgent& b = world.Agent("B", {6, 0, -12});
    a.avoidancePriority = pr.priorityA;
    b.avoidancePriority = pr.priorityB;
    world.Frames(1);
    ASSERT_TRUE(a.SetDestination({6, 0, -12}));
    ASSERT_TRUE(b.SetDestination({-6, 0, -12}));
    // Both walk along z = -12, so z + 12 is the sideways departure from that line. The largest
    // value over the run is kept, since they return to the line after passing.
    float swerveA = 0, swerveB = 0;
    for (int f = 0; f < 300; ++f) {
      world.Frames(1);
      swerveA = std::max(swerveA, std::abs(a.Owner().GetTransform().Position().z + 12));
      swerveB = std::max(swerveB, std::abs(b.Owner().GetTransform().Position().z + 12));
    }
    float important = pr.priorityA < pr.priorityB ? swerveA : swerveB;
    float yielding = pr.priorityA < pr.priorityB ? swerveB : swerveA;
    // The ratio alone would pass on tiny wobbles, such as 0.01 against 0.004, so the sum below
    // also demands a real sidestep.
    EXPECT_GT(yielding, important * 2.0f) << "important " << important << ", yielding " << yielding;
    EXPECT_GT(important + yielding, 0.5f) << "they passed each other";
  }
}

}  // namespace
}  // namespace vk::test

namespace vk::test {
namespace {

// Scene loads: agents of the new scene file and agents kept across loads are put on the new mesh;
// in a scene without a mesh they stand and say so once.
TEST(NavSceneChangeTest, AgentsArePlacedOnEachNewScenesMesh) {
  TempContent content;
  NavWorld w;
  ASSERT_TRUE(w.Load(content.Root())) << w.error;
  NavMeshAgent& kept = w.Agent("Kept", {-6, 0, -4});
  // Marked before any load, so the object outlives the scene changes and the reference stays
  // usable to the end.
  w.world->KeepAcrossSceneLoads(kept.Owner());
  w.Frames(1);
  ASSERT_TRUE(kept.SetDestination({-6, 0, 6}));

  // A 20 m floor with a surface and an agent of its own.
  nlohmann::json flat = {{"objects",
                          {{{"name", "Navigation"}, {"components", {{{"type", "NavMeshSurface"}}}}},
                           {{"name", "Floor"}, {"position", {0, -0.5, 0}}, {"scale", {20, 1, 20}},
                            {"components", {{{"type", "BoxCollider"}}}}},
                           {{"name", "Local"}, {"position", {4, 0, 4}}, {"components", {{{"type", "NavMeshAgent"}}}}}}}};
  w.world->Content().AddSceneJson("flat", flat);
  // This scene has a floor but no NavMeshSurface, so loading it leaves the world without a mesh.
  nlohmann::json bare = {{"objects", {{{"name", "Floor"}, {"scale", {20, 1, 20}}, {"components", {{{"type", "BoxCollider"}}}}}}}};
  w.world->Content().AddSceneJson("bare", bare);

  {
    // The capture covers just the load. The kept agent passes from one mesh to the next here and
    // must not complain in between.
    LogCapture log;
    ASSERT_TRUE(w.world->LoadScene("flat"));
    for (const LogLine& l : log.Lines()) EXPECT_EQ(l.text.find("no navigation mesh"), std::string::npos) << l.text;
  }
  NavMeshAgent* local = w.world->FindFirst<NavMeshAgent>();
  // The kept agent is in this world too, so the scene's own agent is picked by name and not by
  // search order.
  for (NavMeshAgent* a : w.world->FindAll<NavMeshAgent>())
    if (a->Owner().Name() == "Local") local = a;
  ASSERT_NE(local, nullptr);
  w.Frames(1);
  EXPECT_TRUE(local->IsOnNavMesh());
  EXPECT_TRUE(kept.IsOnNavMesh());
  ASSERT_TRUE(local->SetDestination({-4, 0, 4}));
  ASSERT_TRUE(kept.SetDestination({-6, 0, 6}));
  w.Seconds(4);
  EXPECT_LT(Flat(local->Owner().GetTransform().Position(), {-4, 0, 4}), 0.6f);
  EXPECT_LT(Flat(kept.Owner().GetTransform().Position(), {-6, 0, 6}), 0.6f);

  ASSERT_TRUE(w.world->LoadScene("bare"));
  EXPECT_EQ(w.nav->Mesh(), nullptr);
  // Starts after the load, so the count covers only the two refused calls below. Both have cause
  // to warn, yet one line is expected.
  LogCapture log;
  EXPECT_FALSE(kept.SetDestination({0, 0, 0}));
  EXPECT_FALSE(kept.Warp({0, 0, 0}));
  int warnings = 0;
  for (const LogLine& l : log.Lines()) warnings += l.text.find("has no navigation mesh") != std::string::npos;
  EXPECT_EQ(warnings, 1) << "said once";
  Vector3 held = kept.Owner().GetTransform().Position();
  w.Seconds(1);
  EXPECT_TRUE(kept.Owner().GetTransform().Position().ExactlyEquals(held));
}

}  // namespace
}  // namespace vk::test
