// Timed events under the manual clock: each fires exactly once per pass of its clip over its time,
// in the frame that reaches it, however the frames fall (short, long, jumping over the event or over
// whole loops); arguments arrive; transitions inside a frame keep the order of events; a receiver
// that switches the animator off stops the rest; unanswered events are reported once.
#include <cmath>

#include "platform/log/Log.h"
#include "tests/anim/AnimTestSupport.h"

namespace vk::test {
namespace {

using nlohmann::json;

json Looping(double duration, json events, bool loop = true) {
  return {{"clips", {{{"name", "c"}, {"duration", duration}, {"loop", loop}, {"events", events}}}},
          {"layers", {{{"name", "Base"}, {"states", {{{"name", "S"}, {"clip", "c"}}}}}}}};
}

// How many times k*duration + at (k >= 0; k = 0 only without loop) lies in (from, to], or [from, to]
// for the first frame: the definition of "once per pass", counted the slow way.
int Expected(double from, double to, bool first, double duration, double at, bool loop) {
  int n = 0;
  for (int k = 0; k < (loop ? 100000 : 1); ++k) {
    double t = k * duration + at;
    if (t > to + 1e-7) break;
    if (first ? t >= from - 1e-7 : t > from + 1e-7) ++n;
  }
  return n;
}

TEST_F(AnimFixture, EachEventFiresOncePerPassWhateverTheFrameLengths) {
  struct Case {
    const char* what;
    double duration, at;
    bool loop;
    std::vector<double> frames;
  } cases[] = {
      {"short frames", 1.0, 0.3, true, std::vector<double>(40, 0.07)},
      {"one frame jumps over the event", 1.0, 0.3, false, {0.1, 0.6, 0.1, 2.0}},
      {"frames jump over several loops", 0.3, 0.1, true, {0.05, 1.0, 0.7, 0.02, 2.45, 0.3}},
      {"event at time 0 of a loop", 0.5, 0.0, true, {0.2, 0.2, 0.2, 1.1, 0.05}},
      {"event at the very end of a clip that stops", 0.5, 0.5, false, {0.2, 0.2, 0.2, 0.2, 3}},
      {"event at the end of every pass", 0.5, 0.5, true, {0.3, 0.3, 0.3, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(Looping(c.duration, {{{"time", c.at}, {"method", "Hit"}}}, c.loop), c.what);
    log->entries.clear();
    double t = 0;
    int total = 0;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      int before = log->CountOf("Hit");
      Step(c.frames[i]);
      int expected = Expected(t, t + c.frames[i], i == 0, c.duration, c.at, c.loop);
      EXPECT_EQ(log->CountOf("Hit") - before, expected) << "frame " << i << " covering " << t << ".." << t + c.frames[i];
      t += c.frames[i];
      total += expected;
    }
    EXPECT_GT(total, 0) << "the case reaches its event";
  }
}

TEST_F(AnimFixture, EventsOfOneFrameArriveInClipOrderWithTheirArguments) {
  Use(Looping(1.0, {{{"time", 0.9}, {"method", "End"}},
                    {{"time", 0.2}, {"method", "Count"}, {"argument", 7}},
                    {{"time", 0.5}, {"method", "Say"}, {"argument", "reload done"}},
                    {{"time", 0.0}, {"method", "Start"}}}));
  Step(1.4);  // into the second pass: Start, Count, Say, End, then Start and Count again
  std::vector<std::string> got;
  for (auto& e : log->entries) got.push_back(e.method + (e.arg.empty() ? "" : "(" + e.arg + ")"));
  EXPECT_EQ(got, (std::vector<std::string>{"Start", "Count(7)", "Say(reload done)", "End", "Start", "Count(7)"}));
}

TEST_F(AnimFixture, AFrameThatCrossesAnExitTimeSendsTheEndOfOneStateAndTheStartOfTheNext) {
  Use({{"clips",
        {{{"name", "reload"}, {"duration", 0.5}, {"events", {{{"time", 0.45}, {"method", "End"}}}}},
         {{"name", "idle"}, {"duration", 1}, {"loop", true}, {"events", {{{"time", 0.0}, {"method", "Start"}}, {{"time", 0.2}, {"method", "Hit"}}}}}}},
       {"layers",
        {{{"name", "Base"},
          {"states",
           {{{"name", "Reload"}, {"clip", "reload"}, {"transitions", {{{"to", "Idle"}, {"exitTime", 1}}}}},
            {{"name", "Idle"}, {"clip", "idle"}}}}}}}});
  Step(0.4);
  EXPECT_TRUE(log->entries.empty());
  Step(0.35);  // 0.75 s: Reload ends at 0.5, then 0.25 s of Idle
  std::vector<std::string> got;
  for (auto& e : log->entries) got.push_back(e.method);
  EXPECT_EQ(got, (std::vector<std::string>{"End", "Start", "Hit"}));
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  Step(0.5);
  EXPECT_EQ(log->CountOf("End"), 1) << "the reload's event belongs to the reload only";
}

TEST_F(AnimFixture, AReceiverThatSwitchesTheAnimatorOffStopsTheRestOfTheFramesEvents) {
  // A page's close animation: its "Closed" event turns the page off, later events are not sent.
  Use(Looping(0.2, {{{"time", 0.1}, {"method", "Closed"}}}));
  log->onEvent = [&](const std::string& m) {
    if (m == "Closed") object->SetActive(false);
  };
  Step(1.0);  // five passes in one frame, but the first event deactivates the object
  EXPECT_EQ(log->CountOf("Closed"), 1);
}

TEST_F(AnimFixture, AnEventWithoutAReceiverIsReportedOnce) {
  std::vector<std::string> lines;
  int sink = Log::AddSink([&](const LogLine& line) {
    if (line.level == LogLevel::Warning) lines.push_back(line.text);
  });
  Use(Looping(0.1, {{{"time", 0.05}, {"method", "Nobody"}}}));
  for (int i = 0; i < 5; ++i) Step(0.1);
  Log::RemoveSink(sink);
  int reports = 0;
  for (auto& l : lines) reports += l.find("\"Nobody\"") != std::string::npos && l.find("/Thing") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace vk::test
