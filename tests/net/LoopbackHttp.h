#pragma once
// Raw HTTP over TCP from a chosen loopback source address (any 127.x.y.z is this machine), for
// tests that play several callers, slow senders and idle connections against a local service.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

namespace vk::test {

// A TCP connection from `source` to 127.0.0.1:port; -1 when it cannot be made.
inline int ConnectFrom(const std::string& source, int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads until the peer closes or `timeoutMs` passes; what arrived.
inline std::string ReadUntilClosed(int fd, int timeoutMs, bool* closed = nullptr) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  if (closed) *closed = false;
  while (true) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) return out;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      return out;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

struct RawAnswer {
  int status = 0;  // 0: no answer
  nlohmann::json body;
};

// One request on its own connection (Connection: close) from `source`.
inline RawAnswer RawRequest(const std::string& source, int port, const std::string& method, const std::string& path,
                            const std::string& body = "", const std::string& extraHeaders = "", int timeoutMs = 3000) {
  RawAnswer a;
  int fd = ConnectFrom(source, port);
  if (fd < 0) return a;
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders +
                        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body;
  if (SendAll(fd, request)) {
    std::string text = ReadUntilClosed(fd, timeoutMs);
    if (text.rfind("HTTP/1.1 ", 0) == 0) a.status = std::atoi(text.c_str() + 9);
    size_t split = text.find("\r\n\r\n");
    if (split != std::string::npos) a.body = nlohmann::json::parse(text.substr(split + 4), nullptr, false);
  }
  close(fd);
  return a;
}

}  // namespace vk::test
