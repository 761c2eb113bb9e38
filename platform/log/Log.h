#pragma once
// The engine log: three levels, one stream. Lines go to standard error, to an optional log file and
// to any capture that is installed (tests). Thread-safe; formatting uses fmt.
#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

const char* LogLevelName(LogLevel level);

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void Write(LogLevel level, std::string_view text);

  template <typename... Args>
  static void Info(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
  }
  template <typename... Args>
  static void Warning(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
  }
  template <typename... Args>
  static void Error(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
  }

  // Appends every line to this file as well (empty path: stop). Returns false if it cannot be opened.
  static bool SetFile(const std::string& path);
  // Lines below this level are dropped everywhere (default Info).
  static void SetMinimumLevel(LogLevel level);
  // Standard error output can be silenced (the automation console keeps stdout for answers anyway).
  static void SetStderr(bool enabled);

  using Sink = std::function<void(const LogLine&)>;
  // Adds a sink; returns a token for RemoveSink.
  static int AddSink(Sink sink);
  static void RemoveSink(int token);
};

// Collects every log line written while it lives. For tests.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  // True when some line at this level contains the text.
  bool Contains(std::string_view text, LogLevel level) const;
  bool Contains(std::string_view text) const;
  size_t Count(std::string_view text) const;
  void Clear();

 private:
  int token;
  struct State;
  State* state;
};

}  // namespace vk
