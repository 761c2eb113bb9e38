// The matchmaking service over real HTTP with the client the lobby manager uses: create, list,
// join, destroy and drop; password handling; tokens a host can check; and a lobby manager that
// hosts and joins a private match through it.
#include <gtest/gtest.h>

#include <httplib.h>

#include "app/matchmaker/MatchmakerService.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkManager.h"
#include "tests/net/NetTestSupport.h"

namespace vk::test {
namespace {

// Distinctive enough that a search of the captured log lines or of the stored hash for it can't
// match by accident.
constexpr const char* kPassword = "hunter2-correct-horse";

class MatchmakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    now = UnixNow();  // hosts check token expiry against the real clock
    MatchmakerConfig config;
    config.secret = "test secret";
    config.passwordCost = PasswordCost::Minimum;
    config.threads = 2;
    store = std::make_shared<InMemoryMatchStore>(16);
    service = std::make_unique<MatchmakerService>(config, store);
    // The lambda reads now at each call, so a test moves the service's time by adding to it,
    // without sleeping. now is a plain integer read by the service: change it only between
    // finished requests, as the tests do after Wait has returned.
    service->SetClock([this] { return now; });
    // Port 0 lets the system pick a free port. Start returns the real one, which the client's URL
    // needs, so the service has to start before the client is made.
    port = service->Start("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    client = std::make_unique<MatchmakerClient>("http://127.0.0.1:" + std::to_string(port));
  }
  void TearDown() override {
    // The client goes first, so that it isn't left talking to a stopped service. gtest runs
    // TearDown even after a fatal failure in SetUp; the client may then still be null, which reset
    // accepts.
    client.reset();
    service->Stop();
  }
  // Runs Poll until the callback has run.
  template <typename F>
  void Wait(F&& ran) {
    // 2000 turns of 2 ms give a callback at least four seconds. The fatal assertion below leaves
    // only Wait, not the test: after a timeout the calling helper carries on and returns its
    // default value, with the failure already recorded.
    for (int i = 0; i < 2000 && !ran(); ++i) {
      client->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(ran());
  }
  MatchInfo Create(const std::string& name, const std::string& password = "", int size = 4, bool advertise = true) {
    CreateMatchRequest r;
    r.name = name;
    r.password = password;
    r.size = size;
    r.advertise = advertise;
    // Nothing has to listen here. The service hands the number back in its create and join answers
    // until a keepalive reports another port.
    r.port = 7777;
    bool done = false;
    MatchInfo out;
    client->CreateMatch(r, [&](bool ok, const std::string& info, const MatchInfo& m) {
      EXPECT_TRUE(ok) << info;
      out = m;
      done = true;
    });
    Wait([&] { return done; });
    return out;
  }
  // Unlike Create and List, this doesn't expect success, because many tests want the refusal and
  // its text. If info is given, it is overwritten on a refusal too.
  std::pair<bool, std::string> Join(uint64_t id, const std::string& password, MatchInfo* info = nullptr) {
    bool done = false;
    std::pair<bool, std::string> out;
    client->JoinMatch(id, password, [&](bool ok, const std::string& text, const MatchInfo& m) {
      out = {ok, text};
      if (info) *info = m;
      done = true;
    });
    Wait([&] { return done; });
    return out;
  }
  std::vector<MatchSummary> List(int page, int pageSize, const std::string& filter, bool noPrivate = false) {
    bool done = false;
    std::vector<MatchSummary> out;
    client->ListMatches(page, pageSize, filter, noPrivate, [&](bool ok, const std::string& info, const auto& l) {
      EXPECT_TRUE(ok) << info;
      out = l;
      done = true;
    });
    Wait([&] { return done; });
    return out;
  }

  uint64_t now = 0;
  std::shared_ptr<InMemoryMatchStore> store;
  std::unique_ptr<MatchmakerService> service;
  std::unique_ptr<MatchmakerClient> client;
  int port = 0;
};

TEST_F(MatchmakerTest, CreateAnswersWithTheHostsKeysAndTheMatchIsListed) {
  MatchInfo m = Create("default");
  EXPECT_NE(m.networkId, 0u);
  EXPECT_EQ(m.address, "127.0.0.1") << "the address the request came from";
  EXPECT_EQ(m.port, 7777);
  MatchKey key;
  ASSERT_TRUE(MatchKeyFromHex(m.hostSecret, key));
  // The expected key is derived here from the secret given in SetUp and the match id. A change to
  // either input or to the derivation makes the host's key and the service's tokens disagree.
  EXPECT_EQ(key, DeriveMatchKey("test secret", m.networkId)) << "the host's secret checks this match's tokens";
  EXPECT_EQ(m.hostKey.size(), 64u);
  auto list = List(0, 50, "");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].networkId, m.networkId);
  EXPECT_EQ(list[0].name, "default");
  // The host counts as a player, so a new match starts at 1, not 0.
  EXPECT_EQ(list[0].currentSize, 1);
  EXPECT_EQ(list[0].maxSize, 4);
  EXPECT_FALSE(list[0].isPrivate);
}

TEST_F(MatchmakerTest, ListingFiltersByNamePagesAndHidesUnadvertisedMatches) {
  for (const char* n : {"Alpha", "beta", "alphabet", "gamma"}) Create(n);
  Create("alpha-private", "pw");
  // Left out of every expected list below, even where the filter fits its name.
  Create("alpha-hidden", "", 4, false);
  struct Case {
    int page, size;
    std::string filter;
    bool noPrivate;
    std::vector<std::string> names;
  };
  // Names are compared in order, so advertised matches must come back in order of creation. Pages
  // count from 0 and are cut after hidden matches are dropped: with five listed and two a page,
  // page 1 skips "Alpha" and "beta" and gives "alphabet" and "gamma". A page past the end is an
  // empty success, not an error. The filter ignores case.
  const Case cases[] = {
      {0, 50, "", false, {"Alpha", "beta", "alphabet", "gamma", "alpha-private"}},
      {0, 50, "ALPHA", false, {"Alpha", "alphabet", "alpha-private"}},
      {0, 50, "alpha", true, {"Alpha", "alphabet"}},
      {0, 2, "", false, {"Alpha", "beta"}},
      {1, 2, "", false, {"alphabet", "gamma"}},
      {9, 2, "", false, {}},
      {0, 50, "zeta", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (auto& s : List(c.page, c.size, c.filter, c.noPrivate)) got.push_back(s.name);
    EXPECT_EQ(got, c.names) << "page " << c.page << " size " << c.size << " filter '" << c.filter << "'";
  }
  EXPECT_TRUE(List(0, 50, "alpha-private")[0].isPrivate);
}

TEST_F(MatchmakerTest, JoiningAPrivateMatchChecksThePasswordAndNeverLogsIt) {
  // Capturing starts before the match is created, so the lines logged while the password is first
  // handled are searched as well.
  LogCapture log;
  MatchInfo m = Create("private", kPassword);
  auto stored = store->Get(m.networkId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->passwordHash.rfind("$argon2id$", 0), 0u) << "a salted Argon2id hash";
  EXPECT_EQ(stored->passwordHash.find(kPassword), std::string::npos);
  MatchInfo twin = Create("twin", kPassword);
  EXPECT_NE(store->Get(twin.networkId)->passwordHash, stored->passwordHash) << "salted: equal passwords differ";

  auto wrong = Join(m.networkId, "guess");
  EXPECT_FALSE(wrong.first);
  EXPECT_EQ(wrong.second, "wrong password");
  EXPECT_FALSE(Join(m.networkId, "").first);

  MatchInfo joined;
  ASSERT_TRUE(Join(m.networkId, kPassword, &joined).first);
  EXPECT_EQ(joined.address, "127.0.0.1");
  EXPECT_EQ(joined.port, 7777);
  EXPECT_GT(joined.tokenExpiresAt, now);
  EXPECT_LE(joined.tokenExpiresAt, now + 60) << "short-lived";
  MatchKey key;
  ASSERT_TRUE(MatchKeyFromHex(m.hostSecret, key));
  EXPECT_EQ(VerifyJoinToken(joined.joinToken, key, m.networkId, now), TokenCheck::Ok);
  // The expiry second itself is already too late: a token is good only while the time is below
  // tokenExpiresAt.
  EXPECT_EQ(VerifyJoinToken(joined.joinToken, key, m.networkId, joined.tokenExpiresAt), TokenCheck::Expired);
  EXPECT_TRUE(joined.hostSecret.empty() && joined.hostKey.empty()) << "a joiner never learns the host's keys";
  // The host plus one successful join. The two refused attempts above must not have taken seats,
  // or this would be 4.
  EXPECT_EQ(List(0, 50, "private")[0].currentSize, 2);

  for (const LogLine& line : log.Lines()) {
    EXPECT_EQ(line.text.find(kPassword), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(joined.joinToken), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(m.hostSecret), std::string::npos) << line.text;
  }
}

TEST_F(MatchmakerTest, RepeatedWrongPasswordsAreThrottledPerMatch) {
  MatchInfo m = Create("guarded", kPassword);
  // Five wrong guesses use up the allowance, so the sixth attempt is refused even with the right
  // password. Everything here comes from one address and aims at one match, so this test alone
  // doesn't show which of the two the count belongs to.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Join(m.networkId, "nope").second, "wrong password");
  EXPECT_EQ(Join(m.networkId, kPassword).second, "too many wrong passwords, try again later");
  now += 61;
  EXPECT_TRUE(Join(m.networkId, kPassword).first) << "the window passes";
}

TEST_F(MatchmakerTest, SeatsRunOutAndDropGivesOneBack) {
  // Size 2 includes the host, which leaves a single seat to join.
  MatchInfo m = Create("duo", "", 2);
  MatchInfo seat;
  ASSERT_TRUE(Join(m.networkId, "", &seat).first);
  auto full = Join(m.networkId, "");
  EXPECT_FALSE(full.first);
  EXPECT_EQ(full.second, "match is full");

  auto drop = [&](const std::string& token) {
    bool done = false, ok = false;
    client->DropConnection(m.networkId, token, [&](bool success, const std::string&) {
      ok = success;
      done = true;
    });
    Wait([&] { return done; });
    return ok;
  };
  EXPECT_FALSE(drop("not a token"));
  EXPECT_TRUE(drop(seat.joinToken));
  // The token still names the same seat, but that seat is gone. If a repeat were accepted, one
  // player could lower the count again and again and let in more players than the match holds.
  EXPECT_FALSE(drop(seat.joinToken)) << "a seat is given back once";
  EXPECT_TRUE(Join(m.networkId, "").first);
}

TEST_F(MatchmakerTest, OnlyTheHostMayDestroyOrRefreshItsMatch) {
  MatchInfo m = Create("mine");
  // Each caller passes a lambda that picks the client method and its arguments; call supplies the
  // completion callback, waits for it and returns the success flag.
  auto call = [&](auto method) {
    bool done = false, ok = false;
    method([&](bool success, const std::string&) {
      ok = success;
      done = true;
    });
    Wait([&] { return done; });
    return ok;
  };
  EXPECT_FALSE(call([&](auto cb) { client->DestroyMatch(m.networkId, "", cb); }));
  // As long as a real host key, so the refusal has to come from the value and not from the length.
  EXPECT_FALSE(call([&](auto cb) { client->DestroyMatch(m.networkId, std::string(64, 'a'), cb); }));
  EXPECT_FALSE(call([&](auto cb) { client->Keepalive(m.networkId, "bad", 9000, 2, cb); }));
  EXPECT_TRUE(call([&](auto cb) { client->Keepalive(m.networkId, m.hostKey, 9000, 3, cb); }));
  // The host's reported count replaces the service's own: 1 becomes 3, and the refused keepalive
  // with 2 left no trace. With size 4, one seat remains for the join below.
  EXPECT_EQ(List(0, 50, "mine")[0].currentSize, 3);
  MatchInfo seat;
  ASSERT_TRUE(Join(m.networkId, "", &seat).first);
  EXPECT_EQ(seat.port, 9000) << "keepalive reports the host's real port";
  EXPECT_TRUE(call([&](auto cb) { client->DestroyMatch(m.networkId, m.hostKey, cb); }));
  EXPECT_TRUE(List(0, 50, "").empty());
  EXPECT_FALSE(Join(m.networkId, "").first);
}

TEST_F(MatchmakerTest, MatchesWithoutKeepaliveExpire) {
  Create("stale");
  // Create sends no keepalive afterwards, so 601 seconds on the service's clock is enough for the
  // match to vanish from the next listing.
  now += 601;
  EXPECT_TRUE(List(0, 50, "").empty());
}

TEST_F(MatchmakerTest, MalformedRequestsGetAClearRefusal) {
  // A plain HTTP client sends bodies exactly as written, including ones the typed request can't
  // express, such as a size given as a string.
  httplib::Client raw("127.0.0.1", port);
  struct Case {
    const char* path;
    std::string body;
    int status;
  };
  // The \n in the raw string is a JSON escape, so the service sees a real line break in the name.
  // Match 123 doesn't exist, yet a numeric password gives 400 rather than 404: the body's types
  // are checked before the match is looked up. An id too large for 64 bits is answered like an
  // unknown one.
  const Case cases[] = {
      {"/v1/matches", "not json", 400},
      {"/v1/matches", R"([1,2])", 400},
      {"/v1/matches", R"({"name":""})", 400},
      {"/v1/matches", R"({"name":"x","size":0})", 400},
      {"/v1/matches", R"({"name":"x","size":"4"})", 400},
      {"/v1/matches", R"({"name":"a\nb"})", 400},
      {"/v1/matches", R"({"name":"x","publicAddress":"../etc"})", 400},
      {"/v1/matches", R"({"name":")" + std::string(65, 'n') + R"("})", 400},
      {"/v1/matches/123/join", R"({"password":""})", 404},
      {"/v1/matches/123/join", R"({"password":5})", 400},
      {"/v1/matches/99999999999999999999999/join", "{}", 404},
  };
  for (const Case& c : cases) {
    auto r = raw.Post(c.path, c.body, "application/json");
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path << " " << c.body;
    // With exceptions off, a body that isn't JSON becomes a discarded value. is_object is then
    // false and the check below stops before it indexes into it.
    auto j = nlohmann::json::parse(r->body, nullptr, false);
    EXPECT_TRUE(j.is_object() && j["success"] == false && j["extendedInfo"].is_string()) << r->body;
  }
  auto big = raw.Post("/v1/matches", std::string(64 * 1024, ' '), "application/json");
  ASSERT_TRUE(big);
  // The body is blank, so 413 instead of 400 shows that the size is judged before any parsing.
  EXPECT_EQ(big->status, 413);
  EXPECT_NE(big->body.find("too large"), std::string::npos);
  EXPECT_EQ(store->Size(), 0u);
}

TEST_F(MatchmakerTest, TheClientReportsAnUnreachableServiceAsAFailure) {
  MatchmakerClient nowhere("http://127.0.0.1:1");
  nowhere.SetTimeouts(1, 1);
  bool done = false;
  nowhere.ListMatches(0, 50, "", false, [&](bool ok, const std::string& info, const auto& list) {
    EXPECT_FALSE(ok);
    EXPECT_NE(info.find("unreachable"), std::string::npos) << info;
    EXPECT_TRUE(list.empty());
    done = true;
  });
  // Wait polls the fixture's client, so this separate one needs its own loop. At least five
  // seconds leaves room for the one-second timeouts.
  for (int i = 0; i < 1000 && !done; ++i) {
    nowhere.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(done);
}

TEST(MatchmakerAnswers, ParsersRefuseAnswersOfTheWrongShape) {
  // In order: no JSON, an array at the top, a match that isn't an object, a missing port, an id
  // with a letter in it, and a port above 65535.
  const char* bad[] = {
      "", "[]", R"({"match":5})", R"({"match":{"networkId":"12","address":"a"}})",
      R"({"match":{"networkId":"x12","address":"a","port":1}})", R"({"match":{"networkId":"1","address":"a","port":70000}})",
  };
  for (const char* b : bad) {
    MatchInfo m;
    std::string e;
    EXPECT_FALSE(MatchmakerClient::ParseMatchInfo(b, m, e)) << b;
    EXPECT_FALSE(e.empty());
  }
  std::vector<MatchSummary> l;
  std::string e;
  EXPECT_FALSE(MatchmakerClient::ParseMatchList(R"({"matches":[{"networkId":"1","name":3}]})", l, e));
  // The id is the largest 64-bit value. It travels as a string because a reader that keeps JSON
  // numbers as doubles would round it.
  EXPECT_TRUE(MatchmakerClient::ParseMatchList(
      R"({"matches":[{"networkId":"18446744073709551615","name":"n","currentSize":1,"maxSize":4,"isPrivate":true}]})", l, e));
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].networkId, 18446744073709551615ull);
}

// The lobby manager's own matchmaking flow: create -> host, join -> connect with the token.
class ManagerFlow : public NetworkManager {
  VK_COMPONENT(ManagerFlow, NetworkManager)
 public:
  std::vector<std::pair<bool, std::string>> joins;
  std::vector<MatchSummary> listed;
  void OnMatchJoined(bool ok, const std::string& info, const MatchInfo& m) override {
    joins.emplace_back(ok, info);
    // The base class goes on to connect with the token, so without this call the join would be
    // recorded but no player would appear.
    NetworkManager::OnMatchJoined(ok, info, m);
  }
  void OnMatchList(bool, const std::string&, const std::vector<MatchSummary>& l) override { listed = l; }
};

TEST_F(MatchmakerTest, APrivateMatchIsEnteredThroughTheServiceOnly) {
  RegisterTestNetTypes();
  TypeRegistry::Add<ManagerFlow>();
  Peer host, joiner, intruder;
  auto makeManager = [&](Peer& p) -> ManagerFlow& {
    auto& m = p.world->CreateObject("GameManager").AddComponent<ManagerFlow>();
    m.matchHost = "127.0.0.1";
    m.matchPort = port;
    // The system picks the port, so it is known only once the server listens, and the host has to
    // report it to the service afterwards.
    m.networkPort = 0;
    m.serverBindAddress = "127.0.0.1";
    m.playerPrefab = TemplateRef{"test/player"};
    m.StartMatchMaker();
    return m;
  };
  ManagerFlow& hm = makeManager(host);
  hm.CreateMatch("secret room", 4, true, kPassword);
  ASSERT_TRUE(PumpUntil({&host}, [&] { return host.net->ServerActive(); }));
  // Joining before this holds could hand the joiner a port on which the host isn't listening.
  ASSERT_TRUE(PumpUntil({&host}, [&] { return store->All().size() == 1 && store->All()[0].port == host.net->ServerPort(); }))
      << "the host reports its real port";

  ManagerFlow& jm = makeManager(joiner);
  jm.ListMatches(0, 50, "secret");
  ASSERT_TRUE(PumpUntil({&host, &joiner}, [&] { return jm.listed.size() == 1; }));
  EXPECT_TRUE(jm.listed[0].isPrivate);
  jm.JoinMatch(jm.listed[0].networkId, "wrong");
  ASSERT_TRUE(PumpUntil({&host, &joiner}, [&] { return jm.joins.size() == 1; }));
  EXPECT_FALSE(jm.joins[0].first);
  // A refused join must not even start a connection to the host.
  EXPECT_FALSE(joiner.net->ClientActive());
  jm.JoinMatch(jm.listed[0].networkId, kPassword);
  ASSERT_TRUE(PumpUntil({&host, &joiner}, [&] { return joiner.net->LocalPlayerCount() == 1; }));
  // The host tells the service the seat is in use, so it does not lapse with the token.
  ASSERT_TRUE(PumpUntil({&host, &joiner}, [&] {
    MatchRecord m = store->All()[0];
    // hostPlayers is 2 for the host's own player and the joiner, while seats holds only the
    // joiner's.
    return m.seats.size() == 1 && m.seats.begin()->second.confirmed && m.hostPlayers == 2;
  }));

  // Straight to the host's address, without the service: refused.
  NetClientConfig direct = ClientTo(host);
  ASSERT_TRUE(intruder.net->StartClient(direct));
  ASSERT_TRUE(PumpUntil({&host, &joiner, &intruder}, [&] { return !intruder.net->ClientActive(); }));
  EXPECT_EQ(intruder.Last(NetEventType::ClientError)->code, static_cast<int>(NetCloseReason::TokenRequired));
  EXPECT_EQ(host.net->Connections().size(), 2u);

  // The joiner leaves: the host gives its seat back.
  joiner.net->StopClient();
  // Only the host is pumped here, so the seat has to come back through the host noticing the
  // departure, not through the joiner.
  ASSERT_TRUE(PumpUntil({&host}, [&] { return store->All()[0].currentSize == 1; }));
}

}  // namespace
}  // namespace vk::test
