/*
 * Sends each log line to standard error, an optional file and the registered sinks, all configured
 * through one process-wide state behind a mutex. Write filters by level and prints under that
 * mutex, then calls the sinks after releasing it. LogCapture is built on top as a sink that stores
 * lines in its own separately locked list.
 */
#include "platform/log/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace vk {
namespace {

struct LogState {
  std::mutex mutex;
  FILE* file = nullptr;
  LogLevel minimum = LogLevel::Info;
  bool toStderr = true;
  int nextToken = 1;
  std::vector<std::pair<int, Log::Sink>> sinks;
};

LogState& State() {
  static LogState* state = new LogState();  // never destroyed: logging may happen during exit
  return *state;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  std::vector<Sink> sinks;
  {
    std::lock_guard lock(s.mutex);
    if (level < s.minimum) return;
    if (s.toStderr) {
      // The explicit length is needed because a string_view need not end in a null character.
      std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()), text.data());
    }
    if (s.file) {
      std::fprintf(s.file, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()), text.data());
      // Flushed per line so that the last lines are not left in the stdio buffer if the process
      // dies.
      std::fflush(s.file);
    }
    for (auto& [token, sink] : s.sinks) sinks.push_back(sink);
  }
  LogLine line{level, std::string(text)};
  // Called without the lock, so a sink may itself log or change the sink list; the mutex is not
  // recursive and would otherwise deadlock.
  for (auto& sink : sinks) sink(line);
}

// The old file is closed before the new one is opened, so a failed open leaves file logging off.
bool Log::SetFile(const std::string& path) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
  if (path.empty()) return true;
  s.file = std::fopen(path.c_str(), "a");
  return s.file != nullptr;
}

void Log::SetMinimumLevel(LogLevel level) {
  std::lock_guard lock(State().mutex);
  State().minimum = level;
}

void Log::SetStderr(bool enabled) {
  std::lock_guard lock(State().mutex);
  State().toStderr = enabled;
}

int Log::AddSink(Sink sink) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  int token = s.nextToken++;
  s.sinks.emplace_back(token, std::move(sink));
  return token;
}

void Log::RemoveSink(int token) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [token](const auto& p) { return p.first == token; });
}

struct LogCapture::State {
  mutable std::mutex mutex;
  std::vector<LogLine> lines;
};

LogCapture::LogCapture() : state(new State()) {
  // The sink captures the state pointer rather than the LogCapture.
  token = Log::AddSink([s = state](const LogLine& line) {
    std::lock_guard lock(s->mutex);
    s->lines.push_back(line);
  });
}

LogCapture::~LogCapture() {
  Log::RemoveSink(token);
  delete state;
}

std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard lock(state->mutex);
  return state->lines;
}

bool LogCapture::Contains(std::string_view text, LogLevel level) const {
  std::lock_guard lock(state->mutex);
  return std::any_of(state->lines.begin(), state->lines.end(), [&](const LogLine& l) {
    return l.level == level && l.text.find(text) != std::string::npos;
  });
}

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

// Counts matching lines, not occurrences: a line holding the text twice adds one. Matching is
// case-sensitive.
size_t LogCapture::Count(std::string_view text) const {
  std::lock_guard lock(state->mutex);
  return static_cast<size_t>(std::count_if(state->lines.begin(), state->lines.end(), [&](const LogLine& l) {
    return l.text.find(text) != std::string::npos;
  }));
}

void LogCapture::Clear() {
  std::lock_guard lock(state->mutex);
  state->lines.clear();
}

}  // namespace vk
