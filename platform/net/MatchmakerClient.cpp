/*
 * Sends matchmaking requests to an HTTP service without blocking the caller. Each public request
 * turns its arguments into text on the calling thread and queues a job; Run takes jobs one at a
 * time, and a job calls Request, checks the answer and returns a closure that holds the outcome.
 * Poll later runs those closures. One mutex guards both queues, the in-flight count, the stop flag
 * and the timeouts, and it is released around network traffic and callbacks.
 */
#include "platform/net/MatchmakerClient.h"

#include <httplib.h>

#include <charconv>
#include <nlohmann/json.hpp>

namespace vk {

using Json = nlohmann::json;

namespace {
// Match ids are 64-bit; JSON carries them as decimal strings so no client loses precision.
bool ReadId(const Json& j, uint64_t& out) {
  if (j.is_string()) {
    // Twenty characters are enough for the largest 64-bit value, 18446744073709551615. from_chars
    // reports a larger number as out of range, and the end-pointer test refuses trailing text:
    // "12a" stops after 12 and fails.
    const std::string& s = j.get_ref<const std::string&>();
    if (s.empty() || s.size() > 20) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
  }
  // The parser stores non-negative integers as unsigned, so -5 is refused here.
  if (j.is_number_unsigned()) {
    out = j.get<uint64_t>();
    return true;
  }
  return false;
}

// Takes whole numbers only: 80.0 is a float to the parser and fails. An unsigned value too large
// for int64_t turns negative, which the lower bound of 0 passed by the callers refuses.
bool ReadInt(const Json& j, const char* key, int& out, int lo, int hi) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return false;
  int64_t v = it->get<int64_t>();
  if (v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// An absent optional key succeeds and leaves out as it was. A key that is present with another
// type, null included, fails even when optional.
bool ReadString(const Json& j, const char* key, std::string& out, bool required) {
  auto it = j.find(key);
  if (it == j.end()) return !required;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::string IdText(uint64_t id) { return std::to_string(id); }
}  // namespace

MatchmakerClient::MatchmakerClient(std::string endpoint) : endpoint(std::move(endpoint)) {
  // Started in the body, once the members are built, because Run uses the mutex and the queues at
  // once.
  worker = std::thread([this] { Run(); });
}

MatchmakerClient::~MatchmakerClient() {
  {
    // This lock must be released before the join, since Run needs the mutex to see stopping. A job
    // already running is not interrupted, so destruction waits for its request to end.
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    jobs.clear();
  }
  wake.notify_all();
  if (worker.joinable()) worker.join();
}

void MatchmakerClient::SetTimeouts(int connectSeconds, int readSeconds) {
  std::lock_guard<std::mutex> lock(mutex);
  connectTimeout = connectSeconds;
  readTimeout = readSeconds;
}

void MatchmakerClient::Run() {
  for (;;) {
    std::function<std::function<void()>()> job;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [this] { return stopping || !jobs.empty(); });
      if (stopping) return;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    // The job runs unlocked because Request takes the same non-recursive mutex, and because
    // callers must be able to queue and poll during a slow request.
    std::function<void()> callback = job();
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return;
    finished.push_back(std::move(callback));
  }
}

void MatchmakerClient::Enqueue(std::function<std::function<void()>()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    jobs.push_back(std::move(job));
    ++inFlight;
  }
  wake.notify_one();
}

int MatchmakerClient::Poll() {
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Taking the whole batch under the lock and running it afterwards lets a callback make a new
    // request, which locks the mutex again. With three requests in flight and two finished,
    // Pending already reads 1 inside the first callback.
    ready.swap(finished);
    inFlight -= ready.size();
  }
  for (auto& f : ready)
    if (f) f();
  return static_cast<int>(ready.size());
}

size_t MatchmakerClient::Pending() const {
  // A request counts from Enqueue until Poll collects it, so one that has finished but was not
  // polled is still included.
  std::lock_guard<std::mutex> lock(mutex);
  return inFlight;
}

MatchmakerClient::HttpResult MatchmakerClient::Request(Method method, const std::string& path,
                                                       const std::string& body,
                                                       const std::string& hostKey) const {
  HttpResult out;
  int ct, rt;
  {
    // The timeouts are copied here, so SetTimeouts also affects requests that are queued but have
    // not started.
    std::lock_guard<std::mutex> lock(mutex);
    ct = connectTimeout;
    rt = readTimeout;
  }
  httplib::Client cli(endpoint);
  if (!cli.is_valid()) {
    out.error = "invalid matchmaking endpoint";
    return out;
  }
  cli.set_connection_timeout(ct, 0);
  cli.set_read_timeout(rt, 0);
  cli.set_write_timeout(rt, 0);
  httplib::Headers headers;
  if (!hostKey.empty()) headers.emplace("X-Host-Key", hostKey);
  httplib::Result r = method == Method::Get    ? cli.Get(path, headers)
                      : method == Method::Post ? cli.Post(path, headers, body, "application/json")
                                               : cli.Delete(path, headers, body, "application/json");
  // Without an answer the status stays 0, which FailureText takes as the sign to use error instead
  // of the body.
  if (!r) {
    out.error = "matchmaking service unreachable (" + httplib::to_string(r.error()) + ")";
    return out;
  }
  out.status = r->status;
  out.body = r->body;
  return out;
}

std::string MatchmakerClient::FailureText(const HttpResult& r) {
  if (r.status == 0) return r.error;
  // With exceptions turned off, a body that is not JSON gives a discarded value, which fails
  // is_object and ends in the plain text, such as "HTTP 404".
  Json j = Json::parse(r.body, nullptr, false);
  if (j.is_object()) {
    auto it = j.find("extendedInfo");
    if (it != j.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      return it->get<std::string>();
  }
  return "HTTP " + std::to_string(r.status);
}

bool MatchmakerClient::ParseMatchInfo(const std::string& body, MatchInfo& out, std::string& error) {
  Json j = Json::parse(body, nullptr, false);
  if (!j.is_object() || !j.contains("match") || !j["match"].is_object()) {
    error = "answer without match information";
    return false;
  }
  const Json& m = j["match"];
  MatchInfo info;
  int port = 0;
  // contains has to come before the lookup: operator[] on a const object must not be given a
  // missing key.
  if (!m.contains("networkId") || !ReadId(m["networkId"], info.networkId) ||
      !ReadString(m, "address", info.address, true) || !ReadInt(m, "port", port, 0, 65535) ||
      !ReadString(m, "joinToken", info.joinToken, false) || !ReadString(m, "hostSecret", info.hostSecret, false) ||
      !ReadString(m, "hostKey", info.hostKey, false)) {
    error = "malformed match information";
    return false;
  }
  // ReadInt has already limited the port to 0..65535, so the cast loses nothing.
  info.port = static_cast<uint16_t>(port);
  if (auto it = m.find("tokenExpiresAt"); it != m.end()) {
    if (!it->is_number_unsigned()) {
      error = "malformed match information";
      return false;
    }
    info.tokenExpiresAt = it->get<uint64_t>();
  }
  // out is written only after every field has passed, so a failed parse leaves the caller's value
  // alone.
  out = std::move(info);
  return true;
}

bool MatchmakerClient::ParseMatchList(const std::string& body, std::vector<MatchSummary>& out, std::string& error) {
  Json j = Json::parse(body, nullptr, false);
  if (!j.is_object() || !j.contains("matches") || !j["matches"].is_array()) {
    error = "answer without a match list";
    return false;
  }
  std::vector<MatchSummary> list;
  // One bad entry fails the whole answer and out keeps its old contents; an empty array is a
  // success with no matches.
  for (const Json& m : j["matches"]) {
    MatchSummary s;
    if (!m.is_object() || !m.contains("networkId") || !ReadId(m["networkId"], s.networkId) ||
        !ReadString(m, "name", s.name, true) || !ReadInt(m, "currentSize", s.currentSize, 0, 1 << 20) ||
        !ReadInt(m, "maxSize", s.maxSize, 0, 1 << 20) || !m.contains("isPrivate") || !m["isPrivate"].is_boolean()) {
      error = "malformed match list entry";
      return false;
    }
    s.isPrivate = m["isPrivate"].get<bool>();
    list.push_back(std::move(s));
  }
  out = std::move(list);
  return true;
}

void MatchmakerClient::CreateMatch(const CreateMatchRequest& request, MatchCallback done) {
  Json body = {{"name", request.name},
               {"size", request.size},
               {"advertise", request.advertise},
               {"password", request.password},
               {"publicAddress", request.publicAddress},
               {"privateAddress", request.privateAddress},
               {"port", request.port},
               {"eloScore", request.eloScore},
               {"domain", request.domain}};
  std::string text = body.dump();
  // The job and the closure it returns own copies of what they use, since the caller's arguments
  // and the job itself are gone by the time Poll runs the closure.
  Enqueue([this, text = std::move(text), done = std::move(done)]() -> std::function<void()> {
    HttpResult r = Request(Method::Post, "/v1/matches", text, "");
    MatchInfo info;
    std::string error;
    // The body is parsed only for status 200; any other status, 201 included, is a failure. An
    // error from the parser survives because the next line replaces it only when the status
    // differs.
    bool ok = r.status == 200 && ParseMatchInfo(r.body, info, error);
    if (r.status != 200) error = FailureText(r);
    return [done, ok, error, info] {
      if (done) done(ok, error, info);
    };
  });
}

void MatchmakerClient::ListMatches(int page, int pageSize, const std::string& nameFilter, bool filterOutPrivate,
                                   ListCallback done) {
  std::string path = "/v1/matches?page=" + std::to_string(page) + "&pageSize=" + std::to_string(pageSize) +
                     "&filterOutPrivate=" + (filterOutPrivate ? "1" : "0");
  // Encoding keeps a character such as & in the name from starting another query parameter.
  if (!nameFilter.empty()) path += "&name=" + httplib::detail::encode_query_param(nameFilter);
  Enqueue([this, path = std::move(path), done = std::move(done)]() -> std::function<void()> {
    HttpResult r = Request(Method::Get, path, "", "");
    std::vector<MatchSummary> list;
    std::string error;
    bool ok = r.status == 200 && ParseMatchList(r.body, list, error);
    if (r.status != 200) error = FailureText(r);
    return [done, ok, error, list] {
      if (done) done(ok, error, list);
    };
  });
}

void MatchmakerClient::JoinMatch(uint64_t networkId, const std::string& password, MatchCallback done) {
  // The single inner pair with a string key makes the library build an object, not an array.
  std::string text = Json{{"password", password}}.dump();
  std::string path = "/v1/matches/" + IdText(networkId) + "/join";
  Enqueue([this, path = std::move(path), text = std::move(text), done = std::move(done)]() -> std::function<void()> {
    HttpResult r = Request(Method::Post, path, text, "");
    MatchInfo info;
    std::string error;
    bool ok = r.status == 200 && ParseMatchInfo(r.body, info, error);
    if (r.status != 200) error = FailureText(r);
    return [done, ok, error, info] {
      if (done) done(ok, error, info);
    };
  });
}

namespace {
template <typename F>
std::function<void()> Basic(int status, const std::string& failure, F done) {
  // A status of 0 fails like any other non-200 value, and failure then holds the connection error.
  bool ok = status == 200;
  std::string info = ok ? std::string() : failure;
  return [done, ok, info] {
    if (done) done(ok, info);
  };
}
}  // namespace

void MatchmakerClient::DestroyMatch(uint64_t networkId, const std::string& hostKey, BasicCallback done) {
  std::string path = "/v1/matches/" + IdText(networkId);
  Enqueue([this, path, hostKey, done = std::move(done)]() -> std::function<void()> {
    HttpResult r = Request(Method::Delete, path, "", hostKey);
    // FailureText is evaluated even on success; Basic then drops its text and reports an empty
    // info.
    return Basic(r.status, FailureText(r), done);
  });
}

void MatchmakerClient::DropConnection(uint64_t networkId, const std::string& joinToken, BasicCallback done) {
  std::string path = "/v1/matches/" + IdText(networkId) + "/drop";
  std::string text = Json{{"joinToken", joinToken}}.dump();
  Enqueue([this, path, text, done = std::move(done)]() -> std::function<void()> {
    HttpResult r = Request(Method::Post, path, text, "");
    return Basic(r.status, FailureText(r), done);
  });
}

void MatchmakerClient::Keepalive(uint64_t networkId, const std::string& hostKey, uint16_t port, int currentSize,
                                 BasicCallback done, const std::vector<std::string>& seatsInUse) {
  std::string path = "/v1/matches/" + IdText(networkId) + "/keepalive";
  // An empty seatsInUse is still sent, as an empty array.
  std::string text = Json{{"port", port}, {"currentSize", currentSize}, {"seats", seatsInUse}}.dump();
  Enqueue([this, path, text, hostKey, done = std::move(done)]() -> std::function<void()> {
    HttpResult r = Request(Method::Post, path, text, hostKey);
    return Basic(r.status, FailureText(r), done);
  });
}

}  // namespace vk
