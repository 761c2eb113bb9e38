// Named messages, delayed and repeating calls, routines.
#include <gtest/gtest.h>

#include "platform/core/Messages.h"
#include "platform/log/Log.h"
#include "platform/time/Clock.h"
#include "tests/core/TestComponents.h"

using namespace vk;
using namespace vk::test;

namespace {

// Frame time and fixed step are both 0.1 s, so each frame runs one fixed step and n frames after
// the start the game time is n / 10 seconds.
class CallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestTypes();
    Journal().clear();
    world.SetClock(&clock);
    world.SetFixedFrameTime(0.1f);
    world.SetFixedDeltaTime(0.1f);
  }
  ManualClock clock;
  World world;
};

TEST_F(CallsTest, AMessageThatNoRegisteredTypeReceivesIsReportedOnce) {
  // The answer comes from the methods that registered types list in Reflect, so RegisterTestTypes
  // must have run first.
  EXPECT_TRUE(AnyTypeReceives("Damage"));
  EXPECT_TRUE(AnyTypeReceives("Ping")) << "inherited by SubRecorder, declared by Recorder";
  EXPECT_FALSE(AnyTypeReceives("NoComponentTakesThis"));
  SceneObject& root = world.CreateObject("Root");
  world.CreateObject("Leaf", &root);
  root.AddComponent<Recorder>();
  LogCapture log;
  // The return value is the number of components that took the message, so 0 means that nobody
  // did.
  EXPECT_EQ(SendMessage(root, "NoComponentTakesThis"), 0);
  EXPECT_EQ(BroadcastMessage(root, "NoComponentTakesThis"), 0);
  EXPECT_EQ(SendMessageUpwards(root, "NoComponentTakesThis"), 0);
  EXPECT_EQ(SendMessage(root, "Damage", 1), 1);
#ifndef NDEBUG
  EXPECT_EQ(log.Count("\"NoComponentTakesThis\" is sent, but no registered component type receives it"), 1u)
      << "once per name, however it is sent";
#else
  EXPECT_EQ(log.Count("no registered component type receives it"), 0u) << "release builds do not look";
#endif
  EXPECT_EQ(log.Count("\"Damage\""), 0u) << "a receivable message is never reported";
}

TEST_F(CallsTest, MessagesReachEveryReceiverWithOrWithoutArgument) {
  SceneObject& root = world.CreateObject("Root");
  SceneObject& mid = world.CreateObject("Mid", &root);
  SceneObject& leaf = world.CreateObject("Leaf", &mid);
  auto& r1 = root.AddComponent<Recorder>();
  auto& m1 = mid.AddComponent<Recorder>();
  auto& m2 = mid.AddComponent<SubRecorder>();
  auto& l1 = leaf.AddComponent<Recorder>();
  mid.AddComponent<Holder>();  // no such method: silently not a receiver

  // Reaches the two recorders on mid itself, not those on its parent or child; both go from 10 to
  // 7.
  EXPECT_EQ(SendMessage(mid, "Damage", 3), 2);
  EXPECT_EQ(m1.hp, 7);
  EXPECT_EQ(m2.hp, 7);
  EXPECT_EQ(r1.hp, 10);
  // An int parameter defaults to 0 here, so hp stays at 7. The next call converts 2.0f to 2, which
  // gives the 5 checked below.
  EXPECT_EQ(SendMessage(mid, "Damage"), 2) << "no argument: the parameter's default";
  EXPECT_EQ(SendMessage(mid, "Damage", 2.0f), 2) << "numbers convert";
  EXPECT_EQ(m1.hp, 5);
  EXPECT_EQ(SendMessage(mid, "NoSuchMessage"), 0);

  // Counts l1 on the leaf, m1 and m2 on mid, and r1 on the root.
  EXPECT_EQ(SendMessageUpwards(leaf, "Ping"), 4);
  EXPECT_EQ(r1.received.back(), "Ping");
  EXPECT_EQ(l1.received.back(), "Ping");

  EXPECT_EQ(BroadcastMessage(root, "Rename", std::string("x")), 4);
  EXPECT_EQ(l1.label, "x");

  LogCapture log;
  // A Vector3 cannot become the string that Rename takes, so the method is not called, the count
  // stays 0 and the error names the receiver's path.
  EXPECT_EQ(SendMessage(leaf, "Rename", Vector3{1, 2, 3}), 0);
  EXPECT_TRUE(log.Contains("Message \"Rename\" to Recorder on \"/Root/Mid/Leaf\": the argument has the wrong type"));
  leaf.SetActive(false);
  EXPECT_EQ(BroadcastMessage(root, "Ping"), 3) << "broadcast skips inactive objects";
}

TEST_F(CallsTest, MessageToAnObjectDestroyedDuringTheFrameStillDeliversSafely) {
  SceneObject& o = world.CreateObject("O");
  auto& a = o.AddComponent<Recorder>();
  auto& b = o.AddComponent<Recorder>();
  // A distinct label lets the last check tell a Ping on b from one on a.
  b.label = "b";
  a.onUpdate = [&](Recorder& self) {
    world.Destroy(self.Owner());
    // Both components still exist in memory at this point, since teardown waits for the pass to
    // end, yet neither counts as a receiver.
    EXPECT_EQ(SendMessage(self.Owner(), "Ping"), 0) << "components being destroyed receive nothing";
  };
  world.Frame();
  EXPECT_EQ(world.FindByName("O"), nullptr);
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "b.Ping"), 0);
}

TEST_F(CallsTest, DelayedAndRepeatingCallsByName) {
  SceneObject& o = world.CreateObject("O");
  auto& r = o.AddComponent<Recorder>();
  // With 0.1 s frames a call due at 0.25 s is made by the first frame to reach that time, the
  // third.
  r.Invoke("Ping", 0.25f);
  EXPECT_TRUE(r.IsInvoking("Ping"));
  world.Frames(2);  // t = 0.2
  EXPECT_TRUE(r.received.empty());
  world.Frames(1);  // t = 0.3
  EXPECT_EQ(r.received.size(), 1u);
  EXPECT_FALSE(r.IsInvoking("Ping"));

  r.received.clear();
  r.InvokeRepeating("Ping", 1.0f, 0.5f);
  world.Frames(10);  // t = 1.3: the first call falls due at 0.3 + 1.0
  EXPECT_EQ(r.received.size(), 1u);
  world.Frames(10);  // t = 2.3: further calls at 1.8, 2.3
  EXPECT_EQ(r.received.size(), 3u);
  // Without the cancel, the ten frames up to 3.3 s would add calls at 2.8 and 3.3.
  r.CancelInvoke("Ping");
  world.Frames(10);
  EXPECT_EQ(r.received.size(), 3u);

  LogCapture log;
  // An unknown name is reported by Invoke itself, before any frame runs.
  r.Invoke("Missing", 0);
  EXPECT_TRUE(log.Contains("Recorder has no method \"Missing\" to call", LogLevel::Error));
  // Calls die with their component.
  SceneObject& other = world.CreateObject("Other");
  auto& watcher = other.AddComponent<Recorder>();
  watcher.InvokeRepeating("Ping", 0, 0.1f);
  // Destroyed before its first repeat is due, so the frames that follow must run without calling
  // into the dead component.
  world.Destroy(watcher);
  world.Frames(3);
  EXPECT_EQ(world.FindAll<Recorder>().size(), 1u);
}

// Logs a letter and the frame number after each kind of wait. Both parameters are references, and
// the coroutine keeps only those references, so the log and the world must outlive the routine.
Routine Steps(std::vector<std::string>& log, World& w) {
  log.push_back("a@" + std::to_string(w.Time().frameCount));
  co_await NextFrame{};
  log.push_back("b@" + std::to_string(w.Time().frameCount));
  co_await WaitSeconds{0.3f};
  log.push_back("c@" + std::to_string(w.Time().frameCount));
  // The end of the frame comes later in the same frame, so d carries the same number as c. The
  // fixed step after that belongs to the next frame, which gives e@6.
  co_await EndOfFrame{};
  log.push_back("d@" + std::to_string(w.Time().frameCount));
  co_await NextFixedStep{};
  log.push_back("e@" + std::to_string(w.Time().frameCount));
}

TEST_F(CallsTest, RoutinesResumeAtTheirWaits) {
  SceneObject& o = world.CreateObject("O");
  auto& r = o.AddComponent<Recorder>();
  std::vector<std::string> log;
  world.Frame();  // frame 1
  RoutineHandle h = r.StartRoutine(Steps(log, world));
  EXPECT_EQ(log, (std::vector<std::string>{"a@1"})) << "runs at once to its first wait";
  world.Frame();  // frame 2, t=0.2
  EXPECT_EQ(log.back(), "b@2");
  world.Frames(2);  // t = 0.4
  EXPECT_EQ(log.back(), "b@2");
  world.Frame();  // frame 5, t = 0.5 >= 0.2 + 0.3
  EXPECT_EQ(log, (std::vector<std::string>{"a@1", "b@2", "c@5", "d@5"}));
  world.Frame();
  EXPECT_EQ(log.back(), "e@6");
  EXPECT_FALSE(world.Routines().IsRunning(h));
}

// Counts once when started and once per frame after that, so a routine started before n frames
// reads n + 1. The counter is held by reference and must outlive the routine.
Routine Forever(int& count) {
  while (true) {
    ++count;
    co_await NextFrame{};
  }
}

Routine Inner(std::vector<int>& out) {
  out.push_back(1);
  co_await NextFrame{};
  out.push_back(2);
}

// Awaiting another routine runs it at once up to its first wait, so 0 and 1 appear on start. When
// Inner finishes, Outer carries on in the same frame, so 2 and 3 appear together.
Routine Outer(std::vector<int>& out) {
  out.push_back(0);
  co_await Inner(out);
  out.push_back(3);
}

TEST_F(CallsTest, RoutinesStopWithTheirOwner) {
  SceneObject& o = world.CreateObject("O");
  auto& r = o.AddComponent<Recorder>();
  int a = 0, b = 0;
  RoutineHandle ha = r.StartRoutine(Forever(a));
  r.StartRoutine(Forever(b));
  world.Frames(2);
  // One count at the start and one for each of the two frames.
  EXPECT_EQ(a, 3);
  // Stops only the routine behind this handle; the other one goes on to 1 + 4 = 5.
  r.StopRoutine(ha);
  world.Frames(2);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 5);
  r.SetEnabled(false);  // disabling stops them
  world.Frames(2);
  EXPECT_EQ(b, 5);
  r.SetEnabled(true);
  EXPECT_FALSE(r.StartRoutine(Routine{}).id) << "an empty routine gives a null handle";
  int c = 0;
  r.StartRoutine(Forever(c));
  o.SetActive(false);  // so does deactivating the object
  world.Frames(2);
  // The single count is from the start; deactivating the object stopped the routine before its
  // first resume.
  EXPECT_EQ(c, 1);
  o.SetActive(true);
  int d = 0;
  r.StartRoutine(Forever(d));
  world.Destroy(o);
  world.Frames(2);
  EXPECT_EQ(d, 1);
  // Covers every routine started above: stopped by handle, by disabling, by deactivation and by
  // destruction.
  EXPECT_EQ(world.Routines().Count(), 0u);
}

TEST_F(CallsTest, RoutineCanAwaitAnotherAndStopItself) {
  SceneObject& o = world.CreateObject("O");
  auto& r = o.AddComponent<Recorder>();
  std::vector<int> out;
  r.StartRoutine(Outer(out));
  EXPECT_EQ(out, (std::vector<int>{0, 1}));
  world.Frame();
  EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3}));

  // Captures nothing and takes its data as parameters, because a coroutine's frame keeps its
  // parameters but not the captures of the lambda that created it.
  auto selfStop = [](Recorder& owner, int& n) -> Routine {
    ++n;
    // Stopping itself does not cut the routine short here: it runs on to its next wait and is then
    // never resumed, so n stays 1.
    owner.StopAllRoutines();
    co_await NextFrame{};
    ++n;  // never reached
  };
  int n = 0;
  r.StartRoutine(selfStop(r, n));
  world.Frames(2);
  EXPECT_EQ(n, 1);

  // Throws on its first resume, inside world.Frames rather than in StartRoutine. The world has to
  // catch it, log the message and go on.
  auto throwing = []() -> Routine {
    co_await NextFrame{};
    throw std::runtime_error("boom");
  };
  LogCapture log;
  r.StartRoutine(throwing());
  world.Frames(2);
  EXPECT_TRUE(log.Contains("A routine stopped with an exception: boom"));
}

}  // namespace

namespace {
class EarlyStarter : public vk::Behaviour {
  VK_COMPONENT(EarlyStarter, Behaviour)
 public:
  int ticks = 0;
  vk::Routine Count() {
    while (true) {
      ++ticks;
      co_await vk::NextFrame{};
    }
  }
  // Runs inside AddComponent, before the component has been enabled, so starting a routine must
  // not require OnEnable to have happened.
  void OnCreate() override { StartRoutine(Count()); }
};

TEST(RoutineStartTest, FromCreationOnButNotOnADisabledComponent) {
  vk::World world;
  world.SetFixedFrameTime(0.1f);
  auto& early = world.CreateObject("E").AddComponent<EarlyStarter>();
  EXPECT_EQ(early.ticks, 1) << "a routine may start while its component is being created";
  world.Frames(2);
  // One tick from creation plus one for each of the two frames.
  EXPECT_EQ(early.ticks, 3);
  early.SetEnabled(false);
  vk::LogCapture log;
  // Calling Count() only builds the routine. Because the start is refused its body never runs, so
  // ticks is still 3 at the end.
  EXPECT_TRUE(early.StartRoutine(early.Count()).IsNull());
  EXPECT_TRUE(log.Contains("cannot start a routine while disabled or inactive", vk::LogLevel::Warning));
  world.Frames(2);
  EXPECT_EQ(early.ticks, 3);
}
}  // namespace
