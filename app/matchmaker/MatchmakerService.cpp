/*
 * Answers the matchmaking HTTP API: a host creates a match and keeps it alive, and players list
 * and join it. Routes binds each URL to a handler, which validates its input, reads a copy of the
 * match from the store and makes changes through Update callbacks, since other requests run on
 * pool threads at the same time. Create returns the host key that Keepalive and Destroy ask for.
 * Join returns a token whose nonce names the seat that Keepalive confirms and Drop releases.
 */
#include "app/matchmaker/MatchmakerService.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <nlohmann/json.hpp>

#include "app/matchmaker/MatchName.h"
#include "platform/log/Log.h"
#include "platform/net/JoinToken.h"
#include "platform/net/NetReader.h"

namespace vk {

using Json = nlohmann::json;

namespace {
constexpr size_t kMaxNameBytes = 64;
constexpr size_t kMaxPasswordBytes = 128;
constexpr size_t kMaxTokenBytes = 256;

void Reply(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void Fail(httplib::Response& res, int status, const std::string& why) {
  Reply(res, status, Json{{"success", false}, {"extendedInfo", why}});
}

std::string IdText(uint64_t id) { return std::to_string(id); }

// The whole text must be a number from 1 up: "12a" leaves a character over, and 20 digits beyond
// 2^64 - 1 give a range error.
bool ParseId(const std::string& text, uint64_t& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size() && out != 0;
}

bool ParseBody(const httplib::Request& req, httplib::Response& res, Json& out) {
  // The false turns off exceptions; a syntax error yields a discarded value, which fails the
  // object test just as an array does.
  out = Json::parse(req.body, nullptr, false);
  if (!out.is_object()) {
    Fail(res, 400, "body must be a JSON object");
    return false;
  }
  return true;
}

// Optional string field: absent = default; present with another type = error.
bool StringField(const Json& j, const char* key, std::string& out, size_t maxBytes, std::string& why) {
  auto it = j.find(key);
  // An explicit null counts as absent, and out keeps the default the caller put in it.
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) {
    why = std::string(key) + " must be a string";
    return false;
  }
  const std::string& s = it->get_ref<const std::string&>();
  if (s.size() > maxBytes) {
    why = std::string(key) + " is too long";
    return false;
  }
  if (!NetReader::IsValidUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size())) {
    why = std::string(key) + " is not UTF-8";
    return false;
  }
  out = s;
  return true;
}

bool IntField(const Json& j, const char* key, int& out, int lo, int hi, std::string& why) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  // Compared as 64 bits, so that 4294967297 fails the range test instead of wrapping to 1 in an
  // int.
  if (!it->is_number_integer() || it->get<int64_t>() < lo || it->get<int64_t>() > hi) {
    why = std::string(key) + " must be an integer in " + std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  out = static_cast<int>(it->get<int64_t>());
  return true;
}

// Only the four-part dotted form passes; inet_pton takes neither host names nor shortened forms.
bool IsIpv4(const std::string& s) {
  in_addr a;
  return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

std::string ClientIpv4(const httplib::Request& req) {
  std::string a = req.remote_addr;
  // A dual-stack socket shows IPv4 callers in mapped form; cutting the seven-character prefix
  // leaves the plain address.
  if (a.rfind("::ffff:", 0) == 0) a = a.substr(7);
  if (a == "::1") a = "127.0.0.1";
  // A caller with no IPv4 form gives an empty string, which Create refuses unless the body names a
  // publicAddress.
  return IsIpv4(a) ? a : std::string();
}

// The record stores only this hash; the key itself goes out in the create answer.
std::string HashKey(const std::string& key) {
  uint8_t h[crypto_generichash_BYTES];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr, 0);
  return ToHex(h, sizeof h);
}

// Only A to Z change. Other UTF-8 bytes pass through, so accented capitals still differ from their
// small letters in the name filter.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// This hex form is the key of the seat map, so the nonces a host reports must be written the same
// way.
std::string NonceHex(const JoinTokenClaims& c) { return ToHex(c.nonce.data(), c.nonce.size()); }
}  // namespace

// cfg has been moved from by the time the server and limiters are built, so they read the config
// member, which must therefore be declared ahead of them.
MatchmakerService::MatchmakerService(MatchmakerConfig cfg, std::shared_ptr<MatchStore> st)
    : config(std::move(cfg)),
      store(std::move(st)),
      server(std::make_unique<GuardedServer>(config.connections)),
      createLimiter(config.maxCreatesPerAddressPerMinute, 60),
      joinLimiter(config.maxJoinsPerAddressPerMinute, 60) {
  clock = [] { return UnixNow(); };
  CryptoReady();
  Routes();
}

// Destroying a std::thread that is still joinable ends the program, so Stop has to join it first.
MatchmakerService::~MatchmakerService() { Stop(); }

void MatchmakerService::Routes() {
  httplib::Server& s = *server;
  s.set_payload_max_length(config.maxBodyBytes);
  size_t threads = std::max<size_t>(1, config.threads);
  // The library takes ownership of the raw pointer. A setting of 0 threads still gives one worker.
  s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Timeouts and keep-alive are GuardedServer's (config.connections).
  // Method, route and status only: bodies carry passwords and tokens, queries carry names.
  s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    Log::Info("matchmaker: {} {} -> {}", req.method, req.path, res.status);
  });
  // Unknown routes, oversized bodies and the like answer in the same JSON shape as everything else.
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // The handlers fill in a JSON body for their own errors; this adds one to errors the library
    // raised without a body.
    if (!res.body.empty()) return;
    std::string why = res.status == 404   ? "no such route"
                      : res.status == 413 ? "request body too large"
                                          : "request refused";
    res.set_content(Json{{"success", false}, {"extendedInfo", why}}.dump(), "application/json");
  });
  // An exception that leaves a handler becomes a plain 500, and its text is not sent to the
  // caller.
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    Fail(res, 500, "internal error");
  });

  s.Get("/v1/health", [](const httplib::Request&, httplib::Response& res) {
    Reply(res, 200, Json{{"success", true}, {"extendedInfo", ""}});
  });
  s.Post("/v1/matches", [this](const httplib::Request& q, httplib::Response& r) { Create(q, r); });
  s.Get("/v1/matches", [this](const httplib::Request& q, httplib::Response& r) { List(q, r); });
  // Twenty digits are enough for the largest 64-bit id; ParseId refuses values that do not fit.
  s.Post(R"(/v1/matches/(\d{1,20})/join)", [this](const httplib::Request& q, httplib::Response& r) { Join(q, r); });
  s.Post(R"(/v1/matches/(\d{1,20})/drop)", [this](const httplib::Request& q, httplib::Response& r) { Drop(q, r); });
  s.Post(R"(/v1/matches/(\d{1,20})/keepalive)",
         [this](const httplib::Request& q, httplib::Response& r) { Keepalive(q, r); });
  s.Delete(R"(/v1/matches/(\d{1,20}))", [this](const httplib::Request& q, httplib::Response& r) { Destroy(q, r); });
}

int MatchmakerService::Start(const std::string& bindAddress, int port) {
  // Port 0 lets the system pick a port, and the return value tells the caller which one. A return
  // of 0 means binding failed.
  int bound = port == 0 ? server->bind_to_any_port(bindAddress) : (server->bind_to_port(bindAddress, port) ? port : -1);
  if (bound <= 0) return 0;
  server->WidenBacklog(config.connections.backlog);
  thread = std::thread([this] { server->listen_after_bind(); });
  // Waits up to about one second (500 times 2 ms) for the accept loop on the new thread to start.
  for (int i = 0; i < 500 && !server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return bound;
}

// Unlike Start, this blocks the calling thread until the server stops. onListening gets the bound
// port before connections are accepted.
bool MatchmakerService::Run(const std::string& bindAddress, int port, const std::function<void(int)>& onListening) {
  int bound = port == 0 ? server->bind_to_any_port(bindAddress) : (server->bind_to_port(bindAddress, port) ? port : -1);
  if (bound <= 0) return false;
  server->WidenBacklog(config.connections.backlog);
  if (onListening) onListening(bound);
  return server->listen_after_bind();
}

void MatchmakerService::Stop() {
  // Has to precede the join, because the thread returns from listen_after_bind only once the
  // server stops. A second call finds no thread to join.
  if (server) server->stop();
  if (thread.joinable()) thread.join();
}

bool MatchmakerService::Running() const { return server && server->is_running(); }

// Create, List and Join call this on entry, so matches whose host went silent are gone before
// those requests look at the store.
void MatchmakerService::Sweep() {
  uint64_t now = Now();
  // The test keeps the unsigned subtraction from wrapping when the clock reads less than one
  // lifetime.
  if (now > config.matchLifetimeSeconds) store->RemoveStale(now - config.matchLifetimeSeconds);
}

bool MatchmakerService::HostKeyMatches(const MatchRecord& m, const httplib::Request& req) const {
  std::string key = req.get_header_value("X-Host-Key");
  // The cap bounds how much caller-supplied text gets hashed.
  if (key.empty() || key.size() > 128) return false;
  std::string h = HashKey(key);
  // sodium_memcmp takes the same time wherever the first difference lies. It reads equal lengths
  // from both sides, hence the size test before it.
  return h.size() == m.hostKeyHash.size() && sodium_memcmp(h.data(), m.hostKeyHash.data(), h.size()) == 0;
}

void MatchmakerService::Create(const httplib::Request& req, httplib::Response& res) {
  Sweep();
  const std::string caller = ClientIpv4(req);
  // Runs ahead of parsing and password hashing, so a refused request costs little; malformed
  // requests count towards the limit too.
  if (!createLimiter.Allow(caller, Now())) return Fail(res, 429, "too many matches created from this address, try again later");
  Json j;
  if (!ParseBody(req, res, j)) return;
  std::string why, name, password, publicAddress, privateAddress;
  int size = 4, port = 7777, elo = 0, domain = 0;
  // The chain stops at the first bad field, whose message is then in why. Absent fields keep the
  // defaults above.
  if (!StringField(j, "name", name, kMaxNameBytes, why) || !StringField(j, "password", password, kMaxPasswordBytes, why) ||
      !StringField(j, "publicAddress", publicAddress, 64, why) ||
      !StringField(j, "privateAddress", privateAddress, 64, why) ||
      !IntField(j, "size", size, 1, config.maxMatchSize, why) || !IntField(j, "port", port, 0, 65535, why) ||
      !IntField(j, "eloScore", elo, -1000000, 1000000, why) || !IntField(j, "domain", domain, 0, 1000000, why))
    return Fail(res, 400, why);
  // An absent name is still empty and fails here, so the field is in effect required. StringField
  // has already checked the UTF-8 that MatchNameProblem relies on.
  if (const char* problem = MatchNameProblem(name); *problem) return Fail(res, 400, problem);
  bool advertise = true;
  if (auto it = j.find("advertise"); it != j.end() && !it->is_null()) {
    if (!it->is_boolean()) return Fail(res, 400, "advertise must be a boolean");
    advertise = it->get<bool>();
  }
  std::string address = publicAddress.empty() ? ClientIpv4(req) : publicAddress;
  if (!IsIpv4(address)) return Fail(res, 400, "publicAddress must be an IPv4 address");

  MatchRecord m;
  m.name = name;
  m.maxSize = size;
  m.currentSize = 1;
  m.advertise = advertise;
  if (!password.empty()) {
    m.passwordHash = HashPassword(password, config.passwordCost);
    sodium_memzero(password.data(), password.size());
    // An empty hash marks a public match, so a failed hash must end the request; going on would
    // open the match to everyone.
    if (m.passwordHash.empty()) return Fail(res, 503, "cannot hash the password now");
  }
  m.address = address;
  m.port = static_cast<uint16_t>(port);
  m.privateAddress = privateAddress;
  m.eloScore = elo;
  m.domain = domain;
  // lastSeen starts at creation, so a match without any keepalive gets one full lifetime before
  // Sweep drops it.
  m.createdAt = m.lastSeen = Now();
  uint8_t keyBytes[32];
  RandomBytes(keyBytes, sizeof keyBytes);
  std::string hostKey = ToHex(keyBytes, sizeof keyBytes);
  m.hostKeyHash = HashKey(hostKey);
  m.creatorAddress = caller;
  // Starting as IdTaken makes the loop run; after that only a taken id leads to another draw,
  // eight in all.
  MatchStore::InsertResult inserted = MatchStore::InsertResult::IdTaken;
  for (int attempt = 0; attempt < 8 && inserted == MatchStore::InsertResult::IdTaken; ++attempt) {
    m.id = RandomUInt64() >> 1;  // keeps ids below 2^63 for clients with signed 64-bit integers
    // ParseId refuses 0, so a match with that id could never be addressed.
    if (m.id == 0) continue;
    // Insert gets its own copy, so m stays whole for the next attempt and for the answer.
    inserted = store->Insert(m, config.maxMatchesPerAddress);
  }
  if (inserted == MatchStore::InsertResult::CreatorLimit)
    return Fail(res, 429, "too many matches from this address");
  // Covers a full store as well as eight draws without a free id.
  if (inserted != MatchStore::InsertResult::Ok) return Fail(res, 503, "no room for another match");
  Reply(res, 200,
        Json{{"success", true},
             {"extendedInfo", ""},
             {"match",
              {{"networkId", IdText(m.id)},
               {"address", m.address},
               {"port", m.port},
               {"hostSecret", MatchKeyToHex(DeriveMatchKey(config.secret, m.id))},
               {"hostKey", hostKey}}}});
}

void MatchmakerService::List(const httplib::Request& req, httplib::Response& res) {
  Sweep();
  auto intParam = [&](const char* key, int def, int lo, int hi, int& out) {
    if (!req.has_param(key)) {
      out = def;
      return true;
    }
    std::string v = req.get_param_value(key);
    int x = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    if (ec != std::errc() || p != v.data() + v.size()) return false;
    // Numbers out of range are pulled to the nearest limit instead of refused: pageSize=500 gives
    // 100.
    out = std::clamp(x, lo, hi);
    return true;
  };
  int page = 0, pageSize = 50, filterPrivate = 0;
  if (!intParam("page", 0, 0, 1 << 20, page) || !intParam("pageSize", 50, 1, 100, pageSize) ||
      !intParam("filterOutPrivate", 0, 0, 1, filterPrivate))
    return Fail(res, 400, "page, pageSize and filterOutPrivate must be integers");
  std::string filter = LowerAscii(req.has_param("name") ? req.get_param_value("name") : "");
  if (filter.size() > kMaxNameBytes) return Fail(res, 400, "name filter is too long");

  Json list = Json::array();
  // Page 2 with 50 per page skips 100 entries. The limits above keep the product at or below 2^20
  // * 100.
  size_t skip = static_cast<size_t>(page) * static_cast<size_t>(pageSize);
  const uint64_t now = Now();
  for (MatchRecord& m : store->All()) {
    m.ExpireSeats(now);  // what is shown leaves out seats that have lapsed (the store catches up on the next change)
    if (!m.advertise || (filterPrivate && m.IsPrivate())) continue;
    if (!filter.empty() && LowerAscii(m.name).find(filter) == std::string::npos) continue;
    // Skipping comes after the filters, so a page counts matching entries only.
    if (skip > 0) {
      --skip;
      continue;
    }
    if (list.size() >= static_cast<size_t>(pageSize)) break;
    list.push_back({{"networkId", IdText(m.id)},
                    {"name", m.name},
                    {"currentSize", m.currentSize},
                    {"maxSize", m.maxSize},
                    {"isPrivate", m.IsPrivate()}});
  }
  Reply(res, 200, Json{{"success", true}, {"extendedInfo", ""}, {"matches", list}});
}

// Changes the match in up to three separate updates: count a password attempt, give it back, take
// a seat. No lock is held between them, so each callback decides on the record it is given and not
// on the earlier copy m.
void MatchmakerService::Join(const httplib::Request& req, httplib::Response& res) {
  Sweep();
  uint64_t id;
  if (!ParseId(req.matches[1], id)) return Fail(res, 404, "no such match");
  Json j;
  if (!ParseBody(req, res, j)) return;
  std::string why, password;
  if (!StringField(j, "password", password, kMaxPasswordBytes, why)) return Fail(res, 400, why);
  const std::string caller = ClientIpv4(req);
  uint64_t now = Now();
  if (!joinLimiter.Allow(caller, now)) return Fail(res, 429, "too many joins from this address, try again later");
  std::optional<MatchRecord> m = store->Get(id);
  if (!m) return Fail(res, 404, "no such match");
  if (m->IsPrivate()) {
    // The attempt is counted before the (slow) check, atomically, so that concurrent guesses
    // cannot get more checks through than the limit; a right password gives it back.
    bool throttled = false;
    bool counted = store->Update(id, [&](MatchRecord& r) {
      // Old windows are swept out only when the map has passed 256 entries, which spares the usual
      // join the scan.
      if (r.passwordWindows.size() > 256)
        std::erase_if(r.passwordWindows, [&](const auto& e) { return now - e.second.start >= 60; });
      PasswordWindow& w = r.passwordWindows[caller];
      if (now < w.start || now - w.start >= 60) w = PasswordWindow{now, 0};
      if (w.attempts >= config.maxFailedJoinsPerMinute) {
        // Update returns false both for this refusal and for a vanished match; the flag tells them
        // apart.
        throttled = true;
        return false;
      }
      ++w.attempts;
      return true;
    });
    if (throttled) return Fail(res, 429, "too many wrong passwords, try again later");
    if (!counted) return Fail(res, 404, "no such match");
    // Runs between the updates, outside the store's lock, so other requests are not held up by the
    // check.
    bool ok = VerifyPassword(m->passwordHash, password);
    sodium_memzero(password.data(), password.size());
    // Returning here leaves the attempt counted, which is how wrong passwords use up the limit.
    if (!ok) return Fail(res, 403, "wrong password");
    store->Update(id, [&](MatchRecord& r) {
      auto it = r.passwordWindows.find(caller);
      // The window may have been dropped or restarted while the password was checked, so the count
      // is tested before it goes down.
      if (it == r.passwordWindows.end() || it->second.attempts == 0) return false;
      --it->second.attempts;
      return true;
    });
  }
  JoinTokenClaims claims = NewClaims(id, now + config.tokenLifetimeSeconds);
  std::string nonce = NonceHex(claims);
  enum class Refusal { None, Full, TooManyPending } refusal = Refusal::None;
  bool seated = store->Update(id, [&](MatchRecord& r) {
    // Lapsed seats are released first, so that they cannot make the match look full.
    r.ExpireSeats(now);
    if (r.currentSize >= r.maxSize) {
      refusal = Refusal::Full;
      return false;
    }
    // Counts only unconfirmed seats, so players from this address whom the host has reported do
    // not use up the allowance.
    if (r.PendingSeatsOf(caller) >= config.maxPendingSeatsPerAddress) {
      refusal = Refusal::TooManyPending;
      return false;
    }
    r.seats[nonce] = MatchSeat{caller, claims.expiresAt, false};
    // With maxSize 4, 3 players at the host and no other pending seat, this gives 4, and the next
    // join is refused until a place comes free.
    r.currentSize = r.hostPlayers + r.PendingSeats();
    return true;
  });
  if (refusal == Refusal::TooManyPending)
    return Fail(res, 429, "too many unused seats held from this address, try again later");
  // No seat and no refusal means the match was removed after the Get above.
  if (!seated) return refusal == Refusal::Full ? Fail(res, 409, "match is full") : Fail(res, 404, "no such match");
  // The key is derived from the same secret and id as the hostSecret that Create gave the host.
  // The token is issued only once its seat is held.
  std::string token = IssueJoinToken(DeriveMatchKey(config.secret, id), claims);
  Reply(res, 200,
        Json{{"success", true},
             {"extendedInfo", ""},
             {"match",
              {{"networkId", IdText(id)},
               {"address", m->address},
               {"port", m->port},
               {"joinToken", token},
               {"tokenExpiresAt", claims.expiresAt}}}});
}

void MatchmakerService::Destroy(const httplib::Request& req, httplib::Response& res) {
  uint64_t id;
  if (!ParseId(req.matches[1], id)) return Fail(res, 404, "no such match");
  std::optional<MatchRecord> m = store->Get(id);
  if (!m) return Fail(res, 404, "no such match");
  if (!HostKeyMatches(*m, req)) return Fail(res, 403, "only the host may destroy its match");
  // The result is ignored: if another request removed the match in between, the outcome is the
  // same.
  store->Remove(id);
  Reply(res, 200, Json{{"success", true}, {"extendedInfo", ""}});
}

void MatchmakerService::Drop(const httplib::Request& req, httplib::Response& res) {
  uint64_t id;
  if (!ParseId(req.matches[1], id)) return Fail(res, 404, "no such match");
  Json j;
  if (!ParseBody(req, res, j)) return;
  std::string why, token;
  if (!StringField(j, "joinToken", token, kMaxTokenBytes, why)) return Fail(res, 400, why);
  JoinTokenClaims claims;
  // Expiry does not matter here: a player may leave long after joining.
  if (VerifyJoinToken(token, DeriveMatchKey(config.secret, id), id, 0, &claims) != TokenCheck::Ok)
    return Fail(res, 403, "invalid join token");
  std::string nonce = NonceHex(claims);
  uint64_t now = Now();
  // The nonce comes from the verified token, so the caller releases the seat of that token and no
  // other. A repeated drop finds no seat and gets a 404.
  bool released = store->Update(id, [&](MatchRecord& r) {
    auto it = r.seats.find(nonce);
    if (it == r.seats.end()) return false;
    // A confirmed player is part of hostPlayers, so the count goes down by one; a pending one is
    // not, and erasing its seat is enough. The floor of 1 stands for the host.
    if (it->second.confirmed) r.hostPlayers = std::max(1, r.hostPlayers - 1);
    r.seats.erase(it);
    // Called here also for its recount of currentSize, which the lines above leave out of date.
    r.ExpireSeats(now);
    return true;
  });
  if (!released) return Fail(res, 404, "no such seat");
  Reply(res, 200, Json{{"success", true}, {"extendedInfo", ""}});
}

void MatchmakerService::Keepalive(const httplib::Request& req, httplib::Response& res) {
  uint64_t id;
  if (!ParseId(req.matches[1], id)) return Fail(res, 404, "no such match");
  std::optional<MatchRecord> m = store->Get(id);
  if (!m) return Fail(res, 404, "no such match");
  if (!HostKeyMatches(*m, req)) return Fail(res, 403, "only the host may refresh its match");
  Json j;
  if (!ParseBody(req, res, j)) return;
  std::string why;
  // Fields missing from the body keep the stored values.
  int port = m->port, current = m->hostPlayers;
  if (!IntField(j, "port", port, 0, 65535, why) || !IntField(j, "currentSize", current, 1, m->maxSize, why))
    return Fail(res, 400, why);
  // "seats": nonces of the join tokens in use at the host now. Absent: the host does not report
  // them, and seats it has not confirmed lapse with their tokens.
  std::set<std::string> inUse;
  // Tells an absent list from an empty one: an empty list releases all confirmed seats, an absent
  // one leaves them alone.
  bool reportsSeats = false;
  if (auto it = j.find("seats"); it != j.end() && !it->is_null()) {
    if (!it->is_array() || it->size() > static_cast<size_t>(m->maxSize)) return Fail(res, 400, "seats must be a list of at most size seat ids");
    for (const Json& e : *it) {
      if (!e.is_string() || e.get_ref<const std::string&>().size() != 32) return Fail(res, 400, "seats must hold seat ids");
      inUse.insert(e.get<std::string>());
    }
    reportsSeats = true;
  }
  uint64_t now = Now();
  store->Update(id, [&](MatchRecord& r) {
    r.port = static_cast<uint16_t>(port);
    r.hostPlayers = current;
    r.lastSeen = now;
    if (reportsSeats) {
      // Reported seats are in use; a confirmed seat no longer reported has left the host.
      std::erase_if(r.seats, [&](const auto& e) { return e.second.confirmed && !inUse.count(e.first); });
      // Only seats that Join created can be confirmed; a reported nonce without a seat adds
      // nothing.
      for (auto& [nonce, seat] : r.seats)
        if (inUse.count(nonce)) seat.confirmed = true;
    }
    // Must follow the confirming step: a reported seat whose token has already expired would
    // otherwise still be pending and be dropped. With 3 players at the host and 1 seat pending,
    // currentSize becomes 4.
    r.ExpireSeats(now);
    return true;
  });
  Reply(res, 200, Json{{"success", true}, {"extendedInfo", ""}});
}

}  // namespace vk
