// The matchmaking service against callers who abuse a public service, over real TCP on loopback,
// each caller a different 127.x address: slow and idle connections, anonymous creates and joins
// that would fill the directory or a match, password guessing, and names made to mislead.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "app/matchmaker/MatchmakerService.h"
#include "platform/net/JoinToken.h"
#include "platform/net/MatchmakerClient.h"
#include "tests/net/LoopbackHttp.h"

namespace vk::test {
namespace {

using Json = nlohmann::json;
constexpr const char* kAbusePassword = "correct horse";

class MatchmakerAbuseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    now = UnixNow();
    config.secret = "abuse test secret";
    config.passwordCost = PasswordCost::Minimum;
    // Short enough for a quick test, the same mechanisms as the defaults.
    config.connections.firstByteSeconds = 1;
    config.connections.requestSeconds = 1.5;
    config.connections.keepAliveSeconds = 1;
  }
  void StartService() {
    store = std::make_shared<InMemoryMatchStore>(100000);
    service = std::make_unique<MatchmakerService>(config, store);
    service->SetClock([this] { return now.load(); });
    port = service->Start("127.0.0.1", 0);
    ASSERT_GT(port, 0);
  }
  void TearDown() override {
    if (service) service->Stop();
  }
  RawAnswer Post(const std::string& from, const std::string& path, const Json& body, const std::string& headers = "") {
    return RawRequest(from, port, "POST", path, body.dump(), headers);
  }
  RawAnswer CreateFrom(const std::string& from, const std::string& name, const std::string& password = "", int size = 4) {
    return Post(from, "/v1/matches", Json{{"name", name}, {"password", password}, {"size", size}});
  }
  RawAnswer JoinFrom(const std::string& from, const std::string& id, const std::string& password = "") {
    return Post(from, "/v1/matches/" + id + "/join", Json{{"password", password}});
  }
  int ListedSize(const std::string& id) {
    RawAnswer a = RawRequest("127.0.0.1", port, "GET", "/v1/matches?pageSize=100");
    for (const Json& m : a.body["matches"])
      if (m["networkId"] == id) return m["currentSize"].get<int>();
    return -1;
  }
  static std::string Reason(const RawAnswer& a) {
    return a.body.is_object() ? a.body.value("extendedInfo", std::string()) : std::string();
  }

  MatchmakerConfig config;
  std::atomic<uint64_t> now{0};
  std::shared_ptr<InMemoryMatchStore> store;
  std::unique_ptr<MatchmakerService> service;
  int port = 0;
};

// 100 connections that never finish a request, or sit idle, from four addresses, reopened as soon
// as the service closes them: an honest client whose requests give up after one second is still
// answered every time.
TEST_F(MatchmakerAbuseTest, SlowAndIdleConnectionsLeaveHonestClientsAnswered) {
  StartService();
  enum Kind { Idle, SlowHeader, KeptAlive };
  struct Attacker {
    int fd = -1;
    Kind kind;
    std::string source;
  };
  auto open = [&](Attacker& a) {
    a.fd = ConnectFrom(a.source, port);
    if (a.fd < 0) return;
    if (a.kind == SlowHeader) SendAll(a.fd, "GET /v1/health HTTP/1.1\r\nHost: x\r\n");
    if (a.kind == KeptAlive) SendAll(a.fd, "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n");
  };
  std::vector<Attacker> attackers(100);
  for (size_t i = 0; i < attackers.size(); ++i) {
    attackers[i].kind = static_cast<Kind>(i % 3);
    attackers[i].source = "127.0.0." + std::to_string(2 + i % 4);
    open(attackers[i]);
    ASSERT_GE(attackers[i].fd, 0);
  }
  std::atomic<bool> stop{false};
  std::atomic<int> reopened{0};
  std::thread pressure([&] {
    while (!stop) {
      for (Attacker& a : attackers) {
        pollfd p{a.fd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
          char buf[512];
          if (recv(a.fd, buf, sizeof buf, MSG_DONTWAIT) == 0 || (p.revents & (POLLHUP | POLLERR))) {
            close(a.fd);
            open(a);
            ++reopened;
            continue;
          }
        }
        if (a.kind == SlowHeader) SendAll(a.fd, "a");  // one byte of a header line at a time
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  MatchmakerClient honest("http://127.0.0.1:" + std::to_string(port));
  honest.SetTimeouts(1, 1);
  auto wait = [&](bool& done) {
    for (int i = 0; i < 1000 && !done; ++i) {
      honest.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  CreateMatchRequest create;
  create.name = "honest";
  MatchInfo created;
  bool done = false, ok = false;
  honest.CreateMatch(create, [&](bool success, const std::string&, const MatchInfo& m) {
    ok = success;
    created = m;
    done = true;
  });
  wait(done);
  ASSERT_TRUE(ok) << "create answered within its one-second limit";
  // Rounds over about four seconds, through the service cutting and the attackers reopening.
  for (int round = 0; round < 8; ++round) {
    done = ok = false;
    size_t listed = 0;
    honest.ListMatches(0, 50, "", false, [&](bool success, const std::string& info, const std::vector<MatchSummary>& l) {
      ok = success;
      listed = l.size();
      done = true;
      EXPECT_TRUE(success) << "round " << round << ": " << info;
    });
    wait(done);
    EXPECT_TRUE(ok && listed == 1) << "list, round " << round;
    if (round % 2 == 0) {
      done = ok = false;
      MatchInfo seat;
      honest.JoinMatch(created.networkId, "", [&](bool success, const std::string& info, const MatchInfo& m) {
        ok = success;
        seat = m;
        done = true;
        EXPECT_TRUE(success) << "round " << round << ": " << info;
      });
      wait(done);
      EXPECT_TRUE(ok) << "join, round " << round;
      done = ok = false;
      honest.DropConnection(created.networkId, seat.joinToken, [&](bool success, const std::string&) {
        ok = success;
        done = true;
      });
      wait(done);
      EXPECT_TRUE(ok) << "drop, round " << round;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  stop = true;
  pressure.join();
  EXPECT_GT(reopened.load(), 50) << "the service closed held connections (refused over the cap, or timed out)";
  for (Attacker& a : attackers) close(a.fd);
}

TEST_F(MatchmakerAbuseTest, ConnectionsBeyondTheCapOfAnAddressAreRefusedAndSlowOnesCut) {
  config.connections.maxConnectionsPerAddress = 4;
  StartService();
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) held.push_back(ConnectFrom("127.0.0.9", port));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // taken up by workers
  int extra = ConnectFrom("127.0.0.9", port);
  bool closed = false;
  std::string answer = ReadUntilClosed(extra, 2000, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
  EXPECT_NE(answer.find("too many connections from this address"), std::string::npos);
  close(extra);
  // Another address is served meanwhile.
  EXPECT_EQ(RawRequest("127.0.0.10", port, "GET", "/v1/health").status, 200);

  // A request trickling in byte by byte is cut at its deadline; an idle one at its first-byte limit.
  int slow = ConnectFrom("127.0.0.11", port);
  SendAll(slow, "GET /v1/health HTTP/1.1\r\n");
  auto start = std::chrono::steady_clock::now();
  closed = false;
  while (!closed && std::chrono::steady_clock::now() - start < std::chrono::seconds(6)) {
    SendAll(slow, "X");
    ReadUntilClosed(slow, 200, &closed);
  }
  EXPECT_TRUE(closed) << "a slow request is not allowed to hold its worker";
  close(slow);
  for (int fd : held) {
    closed = false;
    ReadUntilClosed(fd, 4000, &closed);
    EXPECT_TRUE(closed) << "an idle connection is closed";
    close(fd);
  }
}

TEST_F(MatchmakerAbuseTest, AnonymousCreatesCannotFillTheDirectory) {
  StartService();
  int created = 0, refused = 0;
  for (int i = 0; i < 20; ++i) {
    RawAnswer a = CreateFrom("127.0.0.2", "spam " + std::to_string(i));
    if (a.status == 200) ++created;
    if (a.status == 429) {
      ++refused;
      EXPECT_NE(Reason(a).find("too many matches"), std::string::npos) << Reason(a);
    }
  }
  EXPECT_EQ(created, 8) << "live matches per address";
  EXPECT_EQ(refused, 12);
  EXPECT_EQ(store->Size(), 8u);
  // Creating and destroying at once is limited by the create rate.
  int rate = 0;
  for (int i = 0; i < 12; ++i) {
    RawAnswer a = CreateFrom("127.0.0.3", "churn");
    if (a.status != 200) {
      EXPECT_EQ(a.status, 429);
      EXPECT_NE(Reason(a).find("created from this address"), std::string::npos) << Reason(a);
      break;
    }
    ++rate;
    std::string id = a.body["match"]["networkId"], key = a.body["match"]["hostKey"];
    EXPECT_EQ(RawRequest("127.0.0.3", port, "DELETE", "/v1/matches/" + id, "", "X-Host-Key: " + key + "\r\n").status, 200);
  }
  EXPECT_EQ(rate, 10) << "creates per minute per address";
  now += 61;
  EXPECT_EQ(CreateFrom("127.0.0.3", "later").status, 200) << "a minute later";
  // Everyone else still creates, and sees their match listed.
  RawAnswer mine = CreateFrom("127.0.0.1", "honest");
  ASSERT_EQ(mine.status, 200);
  EXPECT_EQ(ListedSize(mine.body["match"]["networkId"]), 1);
}

TEST_F(MatchmakerAbuseTest, SeatsTakenByAnonymousJoinsLapseUnlessTheHostUsesThem) {
  StartService();
  RawAnswer match = CreateFrom("127.0.0.1", "four", "", 4);
  ASSERT_EQ(match.status, 200);
  std::string id = match.body["match"]["networkId"], hostKey = match.body["match"]["hostKey"];
  MatchKey key;
  ASSERT_TRUE(MatchKeyFromHex(match.body["match"]["hostSecret"].get<std::string>(), key));

  EXPECT_EQ(JoinFrom("127.0.0.2", id).status, 200);
  EXPECT_EQ(JoinFrom("127.0.0.2", id).status, 200);
  RawAnswer third = JoinFrom("127.0.0.2", id);
  EXPECT_EQ(third.status, 429) << "one address holds at most two unused seats";
  EXPECT_NE(Reason(third).find("unused seats"), std::string::npos) << Reason(third);
  RawAnswer honest = JoinFrom("127.0.0.3", id);
  ASSERT_EQ(honest.status, 200);
  EXPECT_EQ(ListedSize(id), 4);
  EXPECT_EQ(JoinFrom("127.0.0.4", id).status, 409) << "full for now";

  // The honest player reaches the host, which reports the seat in use.
  JoinTokenClaims claims;
  ASSERT_EQ(VerifyJoinToken(honest.body["match"]["joinToken"].get<std::string>(), key, std::stoull(id), now, &claims),
            TokenCheck::Ok);
  std::string nonce = ToHex(claims.nonce.data(), claims.nonce.size());
  RawAnswer alive = Post("127.0.0.1", "/v1/matches/" + id + "/keepalive",
                         Json{{"port", 7777}, {"currentSize", 2}, {"seats", {nonce}}}, "X-Host-Key: " + hostKey + "\r\n");
  ASSERT_EQ(alive.status, 200) << alive.body.dump();
  EXPECT_EQ(ListedSize(id), 4) << "two at the host, two seats still pending";

  // The tokens handed to 127.0.0.2 lapse unused: their seats come back; the used one stays.
  now += config.tokenLifetimeSeconds + 1;
  EXPECT_EQ(ListedSize(id), 2);
  EXPECT_EQ(JoinFrom("127.0.0.4", id).status, 200);
  EXPECT_EQ(JoinFrom("127.0.0.5", id).status, 200);
  EXPECT_EQ(JoinFrom("127.0.0.6", id).status, 409);
  auto stored = store->Get(std::stoull(id));
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->seats.count(nonce));
  EXPECT_TRUE(stored->seats.at(nonce).confirmed);

  // A player who left: the host no longer reports the seat, and it is freed.
  Post("127.0.0.1", "/v1/matches/" + id + "/keepalive", Json{{"port", 7777}, {"currentSize", 1}, {"seats", Json::array()}},
       "X-Host-Key: " + hostKey + "\r\n");
  EXPECT_FALSE(store->Get(std::stoull(id))->seats.count(nonce));
  EXPECT_EQ(ListedSize(id), 3);

  // Joins per minute per address, whatever they aim at.
  int answered = 0;
  for (int i = 0; i < 40; ++i) {
    RawAnswer a = JoinFrom("127.0.0.7", "12345");
    if (a.status == 404) ++answered;
    else EXPECT_EQ(a.status, 429);
  }
  EXPECT_EQ(answered, 30);
}

TEST_F(MatchmakerAbuseTest, AGuesserLocksOutOnlyItselfAndConcurrentGuessesGetNoExtraChecks) {
  StartService();
  RawAnswer match = CreateFrom("127.0.0.1", "private", kAbusePassword);
  ASSERT_EQ(match.status, 200);
  std::string id = match.body["match"]["networkId"];
  for (int i = 0; i < 5; ++i) EXPECT_EQ(JoinFrom("127.0.0.2", id, "guess").status, 403);
  RawAnswer locked = JoinFrom("127.0.0.2", id, kAbusePassword);
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(Reason(locked), "too many wrong passwords, try again later");
  EXPECT_EQ(JoinFrom("127.0.0.3", id, kAbusePassword).status, 200)
      << "the right password still works for everyone else";

  // 64 guesses at once from one address: exactly as many checks as the limit.
  std::vector<int> statuses(64);
  std::vector<std::thread> burst;
  for (size_t i = 0; i < statuses.size(); ++i)
    burst.emplace_back([&, i] { statuses[i] = JoinFrom("127.0.0.4", id, "guess " + std::to_string(i)).status; });
  for (auto& t : burst) t.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 403), 5);
  // The rest: throttled, or (over the connection cap of the address) refused before any check.
  for (int s : statuses) EXPECT_TRUE(s == 403 || s == 429 || s == 503) << s;
  EXPECT_EQ(JoinFrom("127.0.0.4", id, kAbusePassword).status, 429);

  now += 61;
  EXPECT_EQ(JoinFrom("127.0.0.2", id, kAbusePassword).status, 200) << "the window passes";
}

TEST_F(MatchmakerAbuseTest, NamesThatMisleadOrHideAreRefused) {
  StartService();
  struct Case {
    const char* name;
    int status;
  };
  const Case cases[] = {
      {"Friday night", 200},
      {"Ünïcödé ✓ 火", 200},
      {"👩‍👩‍👧 family", 200},  // joiners inside a visible sequence are fine
      {"tab\there", 400},
      {"del\x7f", 400},
      {"next\xc2\x85line", 400},       // U+0085, C1
      {"csi\xc2\x9b" "31m", 400},      // U+009B, C1
      {"admin\xe2\x80\xae" "gpj", 400},  // U+202E right-to-left override
      {"\xe2\x81\xa6isolate", 400},    // U+2066
      {"mark\xe2\x80\x8f", 400},       // U+200F
      {"line\xe2\x80\xa8sep", 400},    // U+2028
      {"     ", 400},
      {"\xe2\x80\x8b\xe2\x80\x8b", 400},            // zero-width spaces only
      {"\xc2\xa0\xe3\x80\x80\xef\xbb\xbf", 400},    // no-break, ideographic space, BOM
      {"\xe3\x85\xa4", 400},                        // Hangul filler
  };
  for (const Case& c : cases) {
    RawAnswer a = CreateFrom("127.0.0." + std::to_string(20 + (&c - cases) / 4), c.name);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body.dump();
    if (c.status == 400) EXPECT_NE(Reason(a).find("name"), std::string::npos) << Reason(a);
  }
}

}  // namespace
}  // namespace vk::test
