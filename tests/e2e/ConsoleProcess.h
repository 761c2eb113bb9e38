#pragma once
// A game process driven through its automation console: started with pipes on standard input and
// output, asked one JSON line at a time. Every read has a deadline, and the process is killed if it
// has not ended a few seconds after the test lets go of it.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vk::test {

// A preference store of its own for one process (`who`) of one test file (`test`).
inline std::string PrefsFile(const std::string& test, const std::string& who) {
  return ::testing::TempDir() + "/vk_e2e_" + test + "_" + who + ".db";
}

class ConsoleProcess {
 public:
  using Json = nlohmann::json;

  // Starts `vornik --headless --control` with the extra arguments.
  explicit ConsoleProcess(std::vector<std::string> args) {
    const char* binDir = std::getenv("VK_BINARY_DIR");
    std::string bin = std::string(binDir ? binDir : ".") + "/bin/vornik";
    args.insert(args.begin(), {bin, "--headless", "--control"});
    // A process that has ended must not take the test down with it when we write to it.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0 && !std::getenv("VK_E2E_LOG")) dup2(devnull, 2);
      close(in[1]);
      close(out[0]);
      std::vector<char*> argv;
      argv.reserve(args.size() + 1);
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = out[0];
  }

  ~ConsoleProcess() {
    if (toChild >= 0) {
      std::string quit = "{\"cmd\":\"quit\"}\n";
      (void)!write(toChild, quit.data(), quit.size());
      close(toChild);
    }
    for (int i = 0; i < 50 && pid > 0; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (fromChild >= 0) close(fromChild);
  }
  ConsoleProcess(const ConsoleProcess&) = delete;
  ConsoleProcess& operator=(const ConsoleProcess&) = delete;

  // Closes standard input and waits (at most 5 s) for the process to end: its wait status, or -1
  // when it has not ended (it is then killed by the destructor).
  int Finish() {
    if (toChild >= 0) {
      close(toChild);
      toChild = -1;
    }
    for (int i = 0; i < 100 && pid > 0; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  // Sends one command and returns its answer ({"ok":false,"error":"timeout"} after 10 s).
  Json Ask(const Json& command) {
    std::string line = command.dump() + "\n";
    if (write(toChild, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return Json{{"ok", false}, {"error", "write failed"}};
    return ReadLine();
  }
  // How the process ended, as WaitForExit saw it.
  struct Exit {
    bool ended = false;      // it ended within the time allowed
    bool signalled = false;  // killed by a signal (a crash: SIGSEGV, SIGABRT, ...)
    int code = 0;            // exit code, when it ended by itself
    int signal = 0;
  };
  // Waits up to `seconds` for the process to end by itself (it is not asked to quit).
  Exit WaitForExit(double seconds) {
    Exit e;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pid > 0) {
      int status = 0;
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        pid = -1;
        e.ended = true;
        e.signalled = WIFSIGNALED(status);
        e.signal = e.signalled ? WTERMSIG(status) : 0;
        e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return e;
  }

  // Ends the process at once, as a crash or a pulled plug would (no goodbye to its peers).
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

  // Steps frames until `done(answer to probe)` holds or the deadline passes; true if it held.
  template <typename F>
  bool StepUntil(const Json& probe, F&& done, int maxSteps = 600) {
    for (int i = 0; i < maxSteps; ++i) {
      Json a = Ask(probe);
      if (done(a)) return true;
      Ask(Json{{"cmd", "step"}, {"frames", 1}});
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

 private:
  Json ReadLine() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
      size_t nl = buffer.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        Json j = Json::parse(line, nullptr, false);
        return j.is_discarded() ? Json{{"ok", false}, {"error", "not JSON: " + line}} : j;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Json{{"ok", false}, {"error", "timeout"}};
      pollfd p{fromChild, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = read(fromChild, buf, sizeof buf);
      if (n <= 0) return Json{{"ok", false}, {"error", "the process ended"}};
      buffer.append(buf, static_cast<size_t>(n));
    }
  }

  pid_t pid = -1;
  int toChild = -1;
  int fromChild = -1;
  std::string buffer;
};

// Steps both processes together, one frame each in turn (they exchange packets between steps).
inline void StepBoth(ConsoleProcess& a, ConsoleProcess& b, int frames) {
  for (int i = 0; i < frames; ++i) {
    a.Ask({{"cmd", "step"}, {"frames", 1}});
    b.Ask({{"cmd", "step"}, {"frames", 1}});
  }
}

// Steps both until `done()` holds or `maxFrames` have passed; true if it held.
template <typename F>
bool StepBothUntil(ConsoleProcess& a, ConsoleProcess& b, F&& done, int maxFrames = 600) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    StepBoth(a, b, 1);
  }
  return done();
}

}  // namespace vk::test
