#pragma once
// A child process driven through JSON lines on its standard input and output (the test peer and
// the matchmaking service). Its standard error goes to a file, shown when a test fails. The child
// is ended by its own pid when the object goes: first politely ("quit" / SIGTERM), then SIGKILL.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vk::e2e {

using Json = nlohmann::json;

inline std::string BinaryPath(const std::string& name) {
  const char* dir = std::getenv("VK_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/bin/" + name;
}

class PeerProcess {
 public:
  PeerProcess(const std::string& name, const std::vector<std::string>& args) : name(name) {
    // A peer that has already ended must not take the test down when we write to it.
    signal(SIGPIPE, SIG_IGN);
    char tmpl[] = "/tmp/vk-e2e-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    errPath = tmpl;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(args[0].c_str()));
    for (size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    if (rc != 0) {
      pid = -1;
      throw std::runtime_error("cannot start " + args[0]);
    }
  }
  ~PeerProcess() {
    if (pid > 0) {
      std::string quit = "{\"cmd\":\"quit\"}\n";
      (void)!write(toChild, quit.data(), quit.size());
      close(toChild);
      if (!WaitExit(2.0)) {
        kill(pid, SIGTERM);
        if (!WaitExit(2.0) && pid > 0) {
          kill(pid, SIGKILL);
          waitpid(pid, nullptr, 0);
        }
      }
    } else if (toChild >= 0) {
      close(toChild);
    }
    close(fromChild);
    std::remove(errPath.c_str());
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // One line from the child's standard output, or "" after `timeout` seconds.
  std::string ReadLine(double timeout) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    for (;;) {
      size_t nl = buffer.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd p{fromChild, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[65536];
      ssize_t n = read(fromChild, buf, sizeof buf);
      if (n <= 0) return {};
      buffer.append(buf, static_cast<size_t>(n));
    }
  }

  Json Ask(const Json& command, double timeout = 5.0) {
    std::string line = command.dump() + "\n";
    if (write(toChild, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return Json{{"ok", false}, {"error", name + " is gone"}};
    std::string answer = ReadLine(timeout);
    Json j = Json::parse(answer, nullptr, false);
    return j.is_object() ? j : Json{{"ok", false}, {"error", name + " did not answer: " + answer}};
  }

  Json State() { return Ask({{"cmd", "state"}}); }

  // Polls the state until `pred` holds; returns the last state seen.
  template <typename Pred>
  bool WaitFor(Pred pred, double timeout = 8.0, Json* last = nullptr) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    Json s;
    do {
      s = State();
      if (last) *last = s;
      if (s.value("ok", false) && pred(s)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  std::string Stderr() const {
    std::ifstream f(errPath);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string s = ss.str();
    return s.size() > 4000 ? s.substr(s.size() - 4000) : s;
  }
  const std::string& Name() const { return name; }
  // Everything the child wrote to its standard error so far.
  std::string FullStderr() const {
    std::ifstream f(errPath);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // Ends the child at once, as a crash or a pulled cable would (its own pid only).
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

  // Waits up to `seconds` for the process to end by itself; true once it has ended.
  bool WaitExit(double seconds) {
    if (pid <= 0) return true;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string name;
  std::string errPath;
  pid_t pid = -1;
  int toChild = -1, fromChild = -1;
  std::string buffer;
};

// A `vornik-nettest` peer that gives up after 90 s.
inline std::unique_ptr<PeerProcess> StartNetTestPeer(const std::string& name) {
  return std::make_unique<PeerProcess>(name,
                                       std::vector<std::string>{BinaryPath("vornik-nettest"), "--max-seconds", "90"});
}

}  // namespace vk::e2e
