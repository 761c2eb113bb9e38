// Frame timers: every phase and system of World::Frame is measured into the timers handed to the
// world. The timers read a manual clock that the test's systems and components advance, so each
// phase's "work" has an exact, known cost.
#include <gtest/gtest.h>

#include "platform/core/FrameTimers.h"
#include "platform/time/Clock.h"
#include "tests/core/TestComponents.h"

using namespace vk;
using namespace vk::test;

namespace {

// Manual clocks count in seconds, so a cost given in milliseconds is scaled before Advance: 7 *
// kMs moves the clock by 0.007.
constexpr double kMs = 1e-3;

// Costs, in milliseconds of the timers' clock, of each frame hook.
class CostlySystem final : public WorldSystem {
 public:
  explicit CostlySystem(ManualClock& cost) : cost(cost) {}
  void DispatchMessages(World&) override { cost.Advance(1 * kMs); }
  // Runs once per fixed step, so its cost in a frame follows the step count: 4 ms for two steps, 6
  // ms for three.
  void SimulateFixedStep(World&, float) override { cost.Advance(2 * kMs); }
  void SampleInput(World&) override { cost.Advance(3 * kMs); }
  void Animate(World&) override { cost.Advance(4 * kMs); }
  void Render(World&) override { cost.Advance(5 * kMs); }
  void EndFrame(World&) override { cost.Advance(6 * kMs); }

 private:
  ManualClock& cost;
};

// Overrides Name(), so the timers list it as "Sky", while CostlySystem appears under its type
// name. Both spend time in Render, which shows that a phase sums its systems.
class NamedRenderer final : public WorldSystem {
 public:
  explicit NamedRenderer(ManualClock& cost) : cost(cost) {}
  std::string_view Name() const override { return "Sky"; }
  void Render(World&) override { cost.Advance(10 * kMs); }

 private:
  ManualClock& cost;
};

// Keeps two clocks apart: the world runs on worldClock with a fixed frame time, while the timers
// read cost, which moves only when a hook advances it. The machine's real speed therefore never
// reaches the figures. The timers start detached, and each test attaches them itself.
class FrameTimersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestTypes();
    world.SetClock(&worldClock);
    world.SetFixedFrameTime(0.05f);  // 0.02 s steps: 2 or 3 fixed steps a frame
    world.AddSystem<CostlySystem>(cost);
    world.AddSystem<NamedRenderer>(cost);
    Recorder& r = world.CreateObject("worker").AddComponent<Recorder>();
    // updateMs is read through this on each call, so a test can change the price of the next
    // update between frames.
    r.onUpdate = [this](Recorder&) { cost.Advance(updateMs * kMs); };
  }
  // The clocks are declared before the world and so are destroyed after it; the systems in the
  // world hold a reference to cost.
  ManualClock worldClock;
  ManualClock cost;
  double updateMs = 7;
  World world;
  FrameTimers timers{&cost};
};

// With two fixed steps the phases add up to 1 + 4 + 3 + 7 + 4 + 0 + 15 + 6 = 40 ms. The same 40 ms
// is 23 from CostlySystem, 10 from Sky and 7 from the Recorder's update.
TEST_F(FrameTimersTest, EveryPhaseAndSystemGetsExactlyItsOwnCost) {
  world.SetFrameTimers(&timers);
  for (int frame = 0; frame < 5; ++frame) {
    uint64_t stepsBefore = world.Time().fixedStepCount;
    world.Frame();
    double steps = static_cast<double>(world.Time().fixedStepCount - stepsBefore);
    ASSERT_GE(steps, 2.0);
    struct Row {
      FramePhase phase;
      double ms;
    };
    // Render is 5 + 10 from the two systems. LateUpdate is 0 because Recorder::LateUpdate only
    // writes to the journal and leaves the cost clock alone.
    const Row rows[] = {
        {FramePhase::Dispatch, 1}, {FramePhase::FixedSteps, 2 * steps},
        {FramePhase::Input, 3},    {FramePhase::Update, 7},
        {FramePhase::Animate, 4},  {FramePhase::LateUpdate, 0},
        {FramePhase::Render, 15},  {FramePhase::EndOfFrame, 6},
    };
    for (const Row& row : rows)
      EXPECT_NEAR(timers.Phase(row.phase).last, row.ms * kMs, 1e-9) << FramePhaseName(row.phase) << " frame " << frame;
    EXPECT_NEAR(timers.Frame().last, (36 + 2 * steps) * kMs, 1e-9);
    EXPECT_NEAR(timers.System("CostlySystem").last, (19 + 2 * steps) * kMs, 1e-9);
    EXPECT_NEAR(timers.System("Sky").last, 10 * kMs, 1e-9);
  }
  EXPECT_EQ(timers.Frames(), 5u);
  EXPECT_EQ(timers.SystemNames(), (std::vector<std::string>{"CostlySystem", "Sky"}));
  EXPECT_FALSE(timers.HasSystem("NamedRenderer"));  // listed under its own name only
  EXPECT_EQ(timers.System("NoSuchSystem").last, 0.0);
}

TEST_F(FrameTimersTest, RollingAverageCoversTheWindowWhileMeanAndMaxCoverTheRun) {
  timers.SetWindow(4);
  world.SetFrameTimers(&timers);
  for (double ms : {1.0, 2.0, 9.0, 3.0, 4.0, 5.0}) {
    updateMs = ms;
    world.Frame();
  }
  TimerFigures update = timers.Phase(FramePhase::Update);
  EXPECT_NEAR(update.last, 5 * kMs, 1e-9);
  // After six frames the window of four holds 9, 3, 4 and 5, which average 5.25 ms, while the mean
  // over all six is 24 / 6 = 4 ms.
  EXPECT_NEAR(update.average, (9.0 + 3 + 4 + 5) / 4 * kMs, 1e-9);
  EXPECT_NEAR(update.mean, (1.0 + 2 + 9 + 3 + 4 + 5) / 6 * kMs, 1e-9);
  EXPECT_NEAR(update.max, 9 * kMs, 1e-9);
  // One more frame pushes the 9 ms frame out of the window but not out of the maximum.
  updateMs = 1;
  world.Frame();
  // The window now holds 3, 4, 5 and 1, so the average drops to 3.25 ms.
  EXPECT_NEAR(timers.Phase(FramePhase::Update).average, (3.0 + 4 + 5 + 1) / 4 * kMs, 1e-9);
  EXPECT_NEAR(timers.Phase(FramePhase::Update).max, 9 * kMs, 1e-9);
}

TEST_F(FrameTimersTest, NothingIsMeasuredWhileOffAndDetachingStopsTheCount) {
  world.Frames(3);  // no timers yet
  EXPECT_EQ(timers.Frames(), 0u);
  EXPECT_EQ(timers.Frame().max, 0.0);
  EXPECT_TRUE(timers.SystemNames().empty());

  world.SetFrameTimers(&timers);
  world.Frames(2);
  EXPECT_EQ(timers.Frames(), 2u);
  TimerFigures before = timers.Phase(FramePhase::Update);

  world.SetFrameTimers(nullptr);
  // If a frame were still measured after detaching, the maximum would jump from 7 ms to 50 ms.
  updateMs = 50;
  world.Frames(2);
  EXPECT_EQ(timers.Frames(), 2u);
  EXPECT_EQ(timers.Phase(FramePhase::Update).max, before.max);
  EXPECT_EQ(world.GetFrameTimers(), nullptr);
}

TEST_F(FrameTimersTest, TimersSetDuringAFrameStartWithTheNextOne) {
  // Attached from inside an update: the half-measured frame must not count as a frame.
  bool attached = false;
  Recorder& r = world.CreateObject("attacher").AddComponent<Recorder>();
  r.onUpdate = [&](Recorder&) {
    // The fixture's worker was created first, so its 7 ms are already spent when this hook
    // attaches the timers in the middle of the Update phase.
    if (!attached) world.SetFrameTimers(&timers);
    attached = true;
  };
  world.Frame();
  EXPECT_EQ(timers.Frames(), 0u);
  world.Frame();
  EXPECT_EQ(timers.Frames(), 1u);
  EXPECT_NEAR(timers.Phase(FramePhase::Update).last, 7 * kMs, 1e-9);
}

TEST_F(FrameTimersTest, RowsAndTableListEveryPhaseTheFrameAndEverySystem) {
  world.SetFrameTimers(&timers);
  world.Frame();
  std::vector<TimerRow> rows = timers.Rows();
  // One row per phase, one for the total, then one for each of the two systems; Sky was added
  // second, so it sits at kFramePhaseCount + 2.
  ASSERT_EQ(rows.size(), kFramePhaseCount + 1 + 2);
  for (size_t i = 0; i < kFramePhaseCount; ++i) {
    EXPECT_STREQ(rows[i].kind, "phase");
    EXPECT_EQ(rows[i].name, FramePhaseName(static_cast<FramePhase>(i)));
    EXPECT_EQ(rows[i].figures.last, timers.Phase(static_cast<FramePhase>(i)).last);
  }
  EXPECT_STREQ(rows[kFramePhaseCount].kind, "total");
  EXPECT_EQ(rows[kFramePhaseCount].figures.last, timers.Frame().last);
  EXPECT_EQ(rows[kFramePhaseCount + 2].name, "Sky");
  EXPECT_NEAR(rows[kFramePhaseCount + 2].figures.last, 10 * kMs, 1e-9);

  // The searches below include padding and three decimals, so they depend on the exact column
  // layout. After a single frame the last, average, mean and maximum figures coincide.
  std::string table = timers.Table();
  for (size_t i = 0; i < kFramePhaseCount; ++i)
    EXPECT_NE(table.find(FramePhaseName(static_cast<FramePhase>(i))), std::string::npos) << table;
  // Render: 5 ms from CostlySystem and 10 ms from Sky, as last, average, mean and max.
  EXPECT_NE(table.find("Render                     15.000     15.000     15.000     15.000"), std::string::npos)
      << table;
  EXPECT_NE(table.find("Sky                        10.000"), std::string::npos) << table;
  EXPECT_NE(table.find("CostlySystem"), std::string::npos) << table;
  EXPECT_NE(table.find("over 1 frames"), std::string::npos) << table;
}

}  // namespace
