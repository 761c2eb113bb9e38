// Two matchmaking instances on one Redis server (started by the test) see one match list: a match
// created through one is listed, joined, throttled and destroyed through the other; the store's
// read-modify-write stays atomic across connections; expiry removes only stale matches.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/matchmaker/RedisMatchStore.h"
#include "platform/net/MatchmakerClient.h"
#include "tests/e2e/LoopbackSupport.h"
#include "tests/e2e/net/PeerProcess.h"

using Json = nlohmann::json;
using vk::test::PollUntil;

namespace {

struct RedisServer {
  RedisServer()
      : port(vk::test::FreeLoopbackPort(SOCK_STREAM)),
        process("redis", {"/usr/bin/redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "",
                          "--appendonly", "no"}) {
    url = "redis://127.0.0.1:" + std::to_string(port);
    for (int i = 0; i < 200 && !store; ++i) {
      store = vk::RedisMatchStore::Connect(url, 100);
      if (!store) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  int port;
  vk::e2e::PeerProcess process;
  std::string url;
  std::unique_ptr<vk::RedisMatchStore> store;  // a direct connection, for checks
};

struct Instance {
  Instance(const std::string& redis)
      : process("matchmaker",
                {vk::e2e::BinaryPath("vornik-matchmaker"), "--port", "0", "--password-cost", "min", "--secret",
                 "shared secret of both instances", "--redis", redis, "--max-seconds", "60"}) {
    Json listening = Json::parse(process.ReadLine(5.0), nullptr, false);
    if (listening.is_object() && listening["listening"] == true)
      client =
          std::make_unique<vk::MatchmakerClient>("http://127.0.0.1:" + std::to_string(listening["port"].get<int>()));
  }
  std::vector<vk::MatchSummary> List() {
    bool done = false;
    std::vector<vk::MatchSummary> out;
    client->ListMatches(0, 50, "", false, [&](bool, const std::string&, const std::vector<vk::MatchSummary>& l) {
      out = l;
      done = true;
    });
    PollUntil(*client, [&] { return done; });
    return out;
  }
  bool Join(uint64_t id, const std::string& password, vk::MatchInfo* seat = nullptr) {
    bool done = false, ok = false;
    client->JoinMatch(id, password, [&](bool success, const std::string&, const vk::MatchInfo& m) {
      ok = success;
      if (seat) *seat = m;
      done = true;
    });
    PollUntil(*client, [&] { return done; });
    return ok;
  }
  vk::MatchInfo Create(const std::string& name, const std::string& password) {
    vk::CreateMatchRequest req;
    req.name = name;
    req.password = password;
    req.publicAddress = "127.0.0.1";
    req.port = 7777;
    bool done = false;
    vk::MatchInfo info;
    client->CreateMatch(req, [&](bool ok, const std::string&, const vk::MatchInfo& m) {
      if (ok) info = m;
      done = true;
    });
    PollUntil(*client, [&] { return done; });
    return info;
  }
  vk::e2e::PeerProcess process;
  std::unique_ptr<vk::MatchmakerClient> client;
};

TEST(MatchmakerRedisE2E, TwoInstancesShareOneMatchList) {
  RedisServer redis;
  ASSERT_TRUE(redis.store) << "redis-server did not start";
  Instance a(redis.url), b(redis.url);
  ASSERT_TRUE(a.client && b.client) << a.process.Stderr() << b.process.Stderr();

  vk::MatchInfo shared = a.Create("shared", "pw");
  ASSERT_NE(shared.networkId, 0u);
  std::vector<vk::MatchSummary> seen = b.List();
  ASSERT_EQ(seen.size(), 1u) << "the match made through A is listed by B";
  EXPECT_EQ(seen[0].name, "shared");
  EXPECT_TRUE(seen[0].isPrivate);
  EXPECT_EQ(seen[0].currentSize, 1);

  EXPECT_FALSE(b.Join(shared.networkId, "wrong"));
  vk::MatchInfo seat;
  ASSERT_TRUE(b.Join(shared.networkId, "pw", &seat)) << "B checks the password A stored";
  EXPECT_EQ(seat.port, 7777);
  EXPECT_FALSE(seat.joinToken.empty());
  EXPECT_EQ(a.List().at(0).currentSize, 2) << "the seat taken through B counts on A";

  // The wrong-password throttle counts attempts through both instances.
  vk::MatchInfo guarded = a.Create("guarded", "right");
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(a.Join(guarded.networkId, "no"));
    EXPECT_FALSE(b.Join(guarded.networkId, "no"));
  }
  EXPECT_FALSE(b.Join(guarded.networkId, "right")) << "six wrong guesses across A and B close the match to joins";

  // Destroyed through B with the host's key: gone on A.
  bool destroyed = false, ok = false;
  b.client->DestroyMatch(shared.networkId, shared.hostKey, [&](bool s, const std::string&) {
    ok = s;
    destroyed = true;
  });
  ASSERT_TRUE(PollUntil(*b.client, [&] { return destroyed; }));
  EXPECT_TRUE(ok);
  std::vector<vk::MatchSummary> left = a.List();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, "guarded");
  EXPECT_EQ(a.process.Stderr().find("pw\""), std::string::npos);
}

TEST(MatchmakerRedisE2E, UpdatesStayAtomicAcrossConnectionsAndExpiryTakesOnlyStaleMatches) {
  RedisServer redis;
  ASSERT_TRUE(redis.store);
  auto other = vk::RedisMatchStore::Connect(redis.url, 100);
  ASSERT_TRUE(other);
  vk::MatchRecord r;
  r.id = 42;
  r.name = "counter";
  r.maxSize = 64;
  r.currentSize = 0;
  r.lastSeen = 100;
  r.creatorAddress = "10.0.0.1";
  r.seats = {{"a1", vk::MatchSeat{"10.0.0.2", 900, true}}, {"b2", vk::MatchSeat{"10.0.0.3", 901, false}}};
  r.passwordWindows = {{"10.0.0.4", vk::PasswordWindow{77, 3}}};
  using Result = vk::MatchStore::InsertResult;
  ASSERT_EQ(redis.store->Insert(r, 2), Result::Ok);
  EXPECT_EQ(other->Insert(r), Result::IdTaken) << "an id is taken once, whichever instance asks";

  constexpr int kEach = 150;
  auto bump = [](vk::RedisMatchStore& s) {
    for (int i = 0; i < kEach; ++i) s.Update(42, [](vk::MatchRecord& m) { return ++m.currentSize, true; });
  };
  std::thread t1([&] { bump(*redis.store); }), t2([&] { bump(*other); });
  t1.join();
  t2.join();
  std::optional<vk::MatchRecord> after = other->Get(42);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->currentSize, 2 * kEach) << "no increment lost between the two connections";
  ASSERT_EQ(after->seats.size(), 2u);
  EXPECT_EQ(after->seats.at("b2").address, "10.0.0.3");
  EXPECT_EQ(after->seats.at("b2").expiresAt, 901u);
  EXPECT_TRUE(after->seats.at("a1").confirmed);
  EXPECT_EQ(after->passwordWindows.at("10.0.0.4").attempts, 3);
  EXPECT_EQ(after->creatorAddress, "10.0.0.1");
  EXPECT_FALSE(redis.store->Update(42, [](vk::MatchRecord& m) { return m.currentSize = -5, false; }));
  EXPECT_EQ(other->Get(42)->currentSize, 2 * kEach) << "a refused change is not kept";
  EXPECT_FALSE(redis.store->Update(7, [](vk::MatchRecord&) { return true; })) << "no such match";

  vk::MatchRecord fresh = r;
  fresh.id = 43;
  fresh.lastSeen = 500;
  ASSERT_EQ(other->Insert(fresh, 2), Result::Ok);
  vk::MatchRecord third = fresh;
  third.id = 44;
  EXPECT_EQ(redis.store->Insert(third, 2), Result::CreatorLimit) << "the per-creator limit counts both instances";
  EXPECT_EQ(redis.store->RemoveStale(300), 1u);
  EXPECT_FALSE(other->Get(42));
  EXPECT_TRUE(other->Get(43));
  ASSERT_EQ(redis.store->All().size(), 1u);
  EXPECT_EQ(redis.store->Size(), 1u);
  EXPECT_TRUE(redis.store->Remove(43));
  EXPECT_EQ(other->Size(), 0u);
}

TEST(MatchmakerRedisE2E, AnUnreachableOrMalformedAddressIsRefused) {
  std::string why;
  for (const char* url : {"redis://127.0.0.1:1", "http://127.0.0.1:6379", "redis://:6379", "redis://host:0",
                          "redis://127.0.0.1:6379/x"}) {
    why.clear();
    EXPECT_EQ(vk::RedisMatchStore::Connect(url, 10, &why), nullptr) << url;
    EXPECT_FALSE(why.empty()) << url;
  }
  vk::e2e::PeerProcess mm("matchmaker", {vk::e2e::BinaryPath("vornik-matchmaker"), "--port", "0", "--redis",
                                         "redis://127.0.0.1:1", "--max-seconds", "5"});
  EXPECT_EQ(mm.ReadLine(5.0), "") << "no listening line: the service does not start without its store";
}

}  // namespace
