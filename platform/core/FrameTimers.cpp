/*
 * Collects durations per phase, per system and for the whole frame, and turns them into last,
 * average, mean and maximum figures. BeginFrame zeroes the running sums, AddPhase and AddSystem
 * add to them during the frame, and EndFrame closes every series at once, so all of them share one
 * frame count. Systems are stored by name in first-seen order, with a map from address to position
 * for quick lookup. Rows gathers the figures and Table prints them.
 */
#include "platform/core/FrameTimers.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/core/WorldSystem.h"

namespace vk {

namespace {
// "vk::PhysicsSystem" -> "PhysicsSystem": the class name without its namespaces.
std::string ClassName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a buffer from malloc, so it has to be released with free and not
  // delete. If it fails, the raw type name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  if (size_t colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}
}  // namespace

const char* FramePhaseName(FramePhase phase) {
  switch (phase) {
    case FramePhase::Dispatch: return "Dispatch";
    case FramePhase::FixedSteps: return "FixedSteps";
    case FramePhase::Input: return "Input";
    case FramePhase::Update: return "Update";
    case FramePhase::Animate: return "Animate";
    case FramePhase::LateUpdate: return "LateUpdate";
    case FramePhase::Render: return "Render";
    case FramePhase::EndOfFrame: return "EndOfFrame";
  }
  // Reached only by a value outside the enumerators, which a cast can produce.
  return "?";
}

// The clock pointer may refer to this object's own member, so a memberwise copy would point into
// the original.
FrameTimers::FrameTimers(const Clock* c) : clock(c ? c : &ownClock) {}

void FrameTimers::SetClock(const Clock* c) { clock = c ? c : &ownClock; }

void FrameTimers::SetWindow(size_t n) {
  // At least 1, because Close takes a remainder by the window size. Only the rolling data is
  // cleared; last, total and maximum carry on.
  window = std::max<size_t>(1, n);
  auto clear = [](Series& s) {
    s.ring.clear();
    s.next = s.filled = 0;
    s.ringSum = 0;
  };
  for (Series& s : phases) clear(s);
  clear(frame);
  for (SystemSeries& s : systems) clear(s.series);
}

void FrameTimers::Reset() {
  for (Series& s : phases) s = Series{};
  frame = Series{};
  systems.clear();
  // The index holds positions in systems, so the two must be cleared together.
  systemIndex.clear();
  frames = 0;
  // A frame under way is abandoned: its EndFrame returns early and counts nothing. The window size
  // and clock are kept.
  inFrame = false;
}

void FrameTimers::BeginFrame() {
  // Also discards time that was added after the previous EndFrame.
  for (Series& s : phases) s.current = 0;
  for (SystemSeries& s : systems) s.series.current = 0;
  frameStart = Now();
  inFrame = true;
}

void FrameTimers::EndFrame() {
  if (!inFrame) return;
  inFrame = false;
  frame.current = Now() - frameStart;
  ++frames;
  // Every series closes each frame, even with zero time, so a system that did not run still enters
  // a 0 into its average.
  for (Series& s : phases) s.Close(window);
  frame.Close(window);
  for (SystemSeries& s : systems) s.series.Close(window);
}

void FrameTimers::AddPhase(FramePhase phase, double seconds) {
  auto i = static_cast<size_t>(phase);
  if (i < kFramePhaseCount) phases[i].current += seconds;
}

void FrameTimers::AddSystem(const WorldSystem& system, double seconds) {
  // Systems are told apart by address and class (an address may be reused by a later system).
  std::type_index type(typeid(system));
  // The map spares building the name on each call. A differing type means another system now lives
  // at this address, so its entry is looked up afresh.
  auto it = systemIndex.find(&system);
  if (it == systemIndex.end() || it->second.type != type) {
    std::string_view own = system.Name();
    std::string name = own.empty() ? ClassName(typeid(system)) : std::string(own);
    // Systems with equal names share one series, so a system that is recreated under the same name
    // continues its earlier figures.
    auto same = std::find_if(systems.begin(), systems.end(), [&](const SystemSeries& s) { return s.name == name; });
    // Taken before push_back, which may invalidate the iterator. When nothing matched, this equals
    // the current size, which is exactly where the new entry lands.
    size_t index = static_cast<size_t>(same - systems.begin());
    // A system that appears mid-run has zeros for the frames before it.
    if (same == systems.end()) systems.push_back(SystemSeries{std::move(name), Series{}});
    it = systemIndex.insert_or_assign(&system, SystemKey{type, index}).first;
  }
  // Adds instead of assigning, so several hooks of one system in a frame sum up.
  systems[it->second.index].series.current += seconds;
}

void FrameTimers::Series::Close(size_t windowSize) {
  last = current;
  total += current;
  max = std::max(max, current);
  // The ring gets its size at the first close and again after SetWindow has emptied it.
  if (ring.size() != windowSize) {
    ring.assign(windowSize, 0.0);
    next = filled = 0;
    ringSum = 0;
  }
  // Only a full ring has an old value in this slot to take out. With a window of 3 and frames 1,
  // 2, 3, 4, the sum is 6, loses 1 and gains 4, giving 9 and an average of 3.
  if (filled == windowSize) ringSum -= ring[next];
  ring[next] = current;
  ringSum += current;
  next = (next + 1) % windowSize;
  filled = std::min(filled + 1, windowSize);
  current = 0;
}

TimerFigures FrameTimers::Series::Figures(uint64_t frameCount) const {
  TimerFigures f;
  f.last = last;
  // The average divides by the frames in the ring, the mean by all frames. A system first seen in
  // frame 10 with 0.02 s has an average of 0.02 but a mean of 0.002.
  f.average = filled ? ringSum / static_cast<double>(filled) : 0;
  f.mean = frameCount ? total / static_cast<double>(frameCount) : 0;
  f.max = max;
  return f;
}

TimerFigures FrameTimers::Phase(FramePhase phase) const {
  auto i = static_cast<size_t>(phase);
  return i < kFramePhaseCount ? phases[i].Figures(frames) : TimerFigures{};
}

TimerFigures FrameTimers::Frame() const { return frame.Figures(frames); }

std::vector<std::string> FrameTimers::SystemNames() const {
  std::vector<std::string> out;
  out.reserve(systems.size());
  for (const SystemSeries& s : systems) out.push_back(s.name);
  return out;
}

bool FrameTimers::HasSystem(std::string_view name) const {
  return std::any_of(systems.begin(), systems.end(), [&](const SystemSeries& s) { return s.name == name; });
}

TimerFigures FrameTimers::System(std::string_view name) const {
  for (const SystemSeries& s : systems)
    if (s.name == name) return s.series.Figures(frames);
  return {};
}

std::vector<TimerRow> FrameTimers::Rows() const {
  std::vector<TimerRow> rows;
  rows.reserve(kFramePhaseCount + 1 + systems.size());
  for (size_t i = 0; i < kFramePhaseCount; ++i)
    rows.push_back({"phase", FramePhaseName(static_cast<FramePhase>(i)), phases[i].Figures(frames)});
  rows.push_back({"total", "Frame", frame.Figures(frames)});
  for (const SystemSeries& s : systems) rows.push_back({"system", s.name, s.series.Figures(frames)});
  return rows;
}

std::string FrameTimers::Table() const {
  std::string out;
  char line[160];
  std::snprintf(line, sizeof line, "frame timers over %llu frames (ms; average over the last %zu)\n",
                static_cast<unsigned long long>(frames), window);
  out += line;
  std::snprintf(line, sizeof line, "%-7s %-22s %10s %10s %10s %10s\n", "", "", "last", "average", "mean", "max");
  out += line;
  for (const TimerRow& r : Rows()) {
    const TimerFigures& f = r.figures;
    // Figures are seconds, so 0.0166 prints as 16.600. A line too long for the buffer is cut off,
    // not overrun.
    std::snprintf(line, sizeof line, "%-7s %-22s %10.3f %10.3f %10.3f %10.3f\n", r.kind, r.name.c_str(), f.last * 1e3,
                  f.average * 1e3, f.mean * 1e3, f.max * 1e3);
    out += line;
  }
  return out;
}

}  // namespace vk
