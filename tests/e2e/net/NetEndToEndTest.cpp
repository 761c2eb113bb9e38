// End to end with real processes on 127.0.0.1: a host and clients started as separate programs
// (the test peer), a matchmaking service process, and a hostile client. Every process stops by
// itself after a bounded time even if this test dies.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "platform/net/MessageType.h"
#include "tests/e2e/net/PeerProcess.h"

namespace vk::e2e {
namespace {

// Objects named `name` in a state.
std::vector<Json> Objects(const Json& state, const std::string& name) {
  // The const operator[] needs the key to be there, so pass a full state reply; WaitFor helps by
  // running its predicate only on replies whose "ok" is true. The result holds copies, so it stays
  // valid after `state` is gone.
  std::vector<Json> out;
  for (const Json& o : state["objects"])
    if (o["name"] == name) out.push_back(o);
  return out;
}

// Returns a pointer into `state`, or null if no object has this id. The pointer is good only while
// that Json lives, so callers keep the state in a variable or finish with it in the same
// statement.
const Json* Object(const Json& state, uint32_t netId) {
  for (const Json& o : state["objects"])
    if (o["netId"] == netId) return &o;
  return nullptr;
}

bool Has(const Json& list, const std::string& value) {
  for (const Json& v : list)
    if (v == value) return true;
  return false;
}

// Holds the three peers that most tests share. Members are destroyed in reverse order, so the
// clients are told to quit before the host is.
class NetEndToEnd : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, which matters because each PeerProcess deletes its
  // stderr file in its destructor. Peers local to a test body have already ended by now, so their
  // output is not printed here.
  void TearDown() override {
    if (HasFailure())
      for (auto* p : {host.get(), c1.get(), c2.get()})
        if (p) std::cerr << "---- " << p->Name() << " stderr ----\n" << p->Stderr() << "\n";
  }
  // A host and two clients in the lobby scene, each with its player.
  void StartSession() {
    host = StartNetTestPeer("host");
    // Port 0 lets the system pick a free port, so parallel runs don't collide; the real one comes
    // back in the reply.
    Json h = host->Ask({{"cmd", "host"}, {"port", 0}});
    ASSERT_TRUE(h["ok"]) << h.dump();
    port = h["port"];
    // Loops over the addresses of the pointers because both are still null and get assigned here.
    for (auto* c : {&c1, &c2}) {
      *c = StartNetTestPeer(c == &c1 ? "client1" : "client2");
      ASSERT_TRUE((*c)->Ask({{"cmd", "join"}, {"address", "127.0.0.1"}, {"port", port}})["ok"]);
    }
    // Three players are the host's own and one for each client. Waiting on every peer, not just
    // the host, means the tests can look up ids and owners straight away.
    for (auto* p : {host.get(), c1.get(), c2.get()})
      ASSERT_TRUE(p->WaitFor([](const Json& s) { return Objects(s, "Player").size() == 3 && s["localPlayers"] == 1; }))
          << p->Name();
  }
  // Gives the netId of the player this peer controls, or 0 if it has none. Looping over the
  // temporary state is fine because Objects returns copies.
  uint32_t LocalPlayerId(PeerProcess& p) {
    for (const Json& o : Objects(p.State(), "Player"))
      if (o["local"]) return o["netId"];
    return 0;
  }

  std::unique_ptr<PeerProcess> host, c1, c2;
  int port = 0;
};

TEST_F(NetEndToEnd, AHostAndTwoClientsPlayASession) {
  StartSession();
  // Commands: from each client's own player, run on the host's copy.
  uint32_t p1 = LocalPlayerId(*c1), p2 = LocalPlayerId(*c2);
  ASSERT_TRUE(c1->Ask({{"cmd", "say"}, {"text", "hello from 1"}})["ok"]);
  ASSERT_TRUE(c2->Ask({{"cmd", "say"}, {"text", "hello from 2"}})["ok"]);
  // The "ok" replies come from the clients' own processes, so arrival on the host has to be polled
  // for. Each object is tested for null before it is read.
  ASSERT_TRUE(host->WaitFor([&](const Json& s) {
    return Object(s, p1) && Has((*Object(s, p1))["said"], "hello from 1") && Object(s, p2) &&
           Has((*Object(s, p2))["said"], "hello from 2");
  }));

  // Spawning, synchronised variables with hooks, client and target calls.
  Json spawned = host->Ask({{"cmd", "spawn"}, {"label", "crate"}});
  ASSERT_TRUE(spawned["ok"]);
  uint32_t item = spawned["netId"];
  ASSERT_TRUE(host->Ask({{"cmd", "set"}, {"netId", item}, {"health", 42}, {"label", "opened"}})["ok"]);
  ASSERT_TRUE(host->Ask({{"cmd", "announce"}, {"netId", item}, {"text", "to all"}})["ok"]);
  Json conns = host->State()["connections"];
  // The host's own client counts as a connection, hence three with two remote clients.
  ASSERT_EQ(conns.size(), 3u);
  // The owner of client 1's player, as the host sees it, is the connection id that "whisper"
  // takes. The number is copied out before the temporary state goes.
  int c1Conn = (*Object(host->State(), p1))["owner"];
  ASSERT_TRUE(host->Ask({{"cmd", "whisper"}, {"netId", item}, {"connection", c1Conn}, {"text", "psst"}})["ok"]);
  for (auto* c : {c1.get(), c2.get()}) {
    Json s;
    // `s` keeps the last state polled, so the checks below read the same snapshot that met the
    // condition, and a time-out can print it.
    EXPECT_TRUE(c->WaitFor(
        [&](const Json& st) {
          const Json* o = Object(st, item);
          return o && (*o)["health"] == 42 && (*o)["label"] == "opened" && Has((*o)["announced"], "to all");
        },
        8.0, &s))
        << c->Name() << ": " << s.dump();
    const Json* o = Object(s, item);
    ASSERT_NE(o, nullptr);
    // Comparing the whole array also rules out a repeated run, or one for the value the object had
    // when spawned.
    EXPECT_EQ((*o)["hooks"], Json::array({42})) << "the client's hook ran with the new value";
    EXPECT_EQ((*o)["whispers"].size(), c == c1.get() ? 1u : 0u) << c->Name();
  }

  // A scene change that both clients follow.
  ASSERT_TRUE(host->Ask({{"cmd", "scene"}, {"name", "arena"}})["ok"]);
  // The scene name alone could match before the objects have arrived, so the door and all three
  // players are required too.
  for (auto* p : {host.get(), c1.get(), c2.get()})
    EXPECT_TRUE(p->WaitFor([](const Json& s) {
      return s["scene"] == "arena" && Objects(s, "Door").size() == 1 && Objects(s, "Player").size() == 3;
    })) << p->Name();

  // A client leaves; everyone sees its player go.
  ASSERT_TRUE(c2->Ask({{"cmd", "leave"}})["ok"]);
  EXPECT_TRUE(host->WaitFor([](const Json& s) { return s["connections"].size() == 2 && Objects(s, "Player").size() == 2; }));
  EXPECT_TRUE(c1->WaitFor([](const Json& s) { return Objects(s, "Player").size() == 2; }));
  EXPECT_TRUE(c2->WaitFor([](const Json& s) { return !s["client"] && s["scene"] == "mainmenu"; }))
      << "the leaver is back in the offline scene";
}

TEST_F(NetEndToEnd, ALateJoinerReceivesTheFullState) {
  StartSession();
  uint32_t item = host->Ask({{"cmd", "spawn"}, {"label", "before"}})["netId"];
  ASSERT_TRUE(host->Ask({{"cmd", "set"}, {"netId", item}, {"health", 7}})["ok"]);
  // Once client 1 shows 7, the change has already gone out, so the late joiner should get it as
  // part of its first state and not as an update that would run the hook.
  ASSERT_TRUE(c1->WaitFor([&](const Json& s) { return Object(s, item) && (*Object(s, item))["health"] == 7; }));
  auto late = StartNetTestPeer("late");
  ASSERT_TRUE(late->Ask({{"cmd", "join"}, {"address", "127.0.0.1"}, {"port", port}})["ok"]);
  Json s;
  // Four players are the session's three plus the newcomer. This must be an ASSERT, as the pointer
  // taken from `s` below is used unchecked.
  ASSERT_TRUE(late->WaitFor(
      [&](const Json& st) { return Object(st, item) && Objects(st, "Player").size() == 4; }, 8.0, &s));
  const Json* o = Object(s, item);
  EXPECT_EQ((*o)["health"], 7);
  EXPECT_EQ((*o)["label"], "before");
  EXPECT_TRUE((*o)["hooks"].empty()) << "the full state arrives without hooks";
  EXPECT_TRUE(c2->WaitFor([](const Json& st) { return Objects(st, "Player").size() == 4; }));
}

TEST_F(NetEndToEnd, AHostileClientIsDisconnectedWhileTheOthersPlayOn) {
  StartSession();
  auto hostile = StartNetTestPeer("hostile");
  ASSERT_TRUE(hostile->Ask({{"cmd", "join"}, {"address", "127.0.0.1"}, {"port", port}})["ok"]);
  // Waits for a player first, so the garbage comes from a client that was fully let in.
  ASSERT_TRUE(hostile->WaitFor([](const Json& s) { return s["localPlayers"] == 1; }));
  // At most 20 batches of 50, 1000 in all, with fixed seeds so that every run asks for the same
  // ones.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    Json r = hostile->Ask({{"cmd", "garbage"}, {"count", 50}, {"seed", seed}});
    if (!r["ok"]) break;  // already thrown out
  }
  Json hs;
  EXPECT_TRUE(hostile->WaitFor([](const Json& s) { return !s["client"]; }, 10.0, &hs)) << hs.dump();
  // Checking the reason keeps an ordinary time-out or lost connection from passing as an
  // expulsion.
  EXPECT_EQ(hs["lastDisconnect"], static_cast<int>(NetCloseReason::ProtocolViolation));
  EXPECT_TRUE(host->WaitFor([](const Json& s) { return s["connections"].size() == 3; }));

  // The two honest clients still play.
  uint32_t p1 = LocalPlayerId(*c1);
  // Tests both directions: client 1 to the host, then the host to client 2.
  ASSERT_TRUE(c1->Ask({{"cmd", "say"}, {"text", "still here"}})["ok"]);
  EXPECT_TRUE(host->WaitFor([&](const Json& s) { return Object(s, p1) && Has((*Object(s, p1))["said"], "still here"); }));
  uint32_t item = host->Ask({{"cmd", "spawn"}, {"label", "after"}})["netId"];
  ASSERT_TRUE(host->Ask({{"cmd", "announce"}, {"netId", item}, {"text", "go on"}})["ok"]);
  EXPECT_TRUE(c2->WaitFor([&](const Json& s) { return Object(s, item) && Has((*Object(s, item))["announced"], "go on"); }));
}

TEST_F(NetEndToEnd, APrivateMatchRefusesAWrongPasswordAndADirectConnection) {
  PeerProcess service("matchmaker", {BinaryPath("vornik-matchmaker"), "--port", "0", "--password-cost", "min",
                                     "--max-seconds", "90"});
  // With exceptions off, an empty line after a time-out parses to a discarded value, so the next
  // check fails with the service's stderr instead of throwing.
  Json listening = Json::parse(service.ReadLine(5.0), nullptr, false);
  ASSERT_TRUE(listening.is_object() && listening["listening"] == true) << service.Stderr();
  std::string endpoint = "http://127.0.0.1:" + std::to_string(listening["port"].get<int>());

  host = StartNetTestPeer("host");
  ASSERT_TRUE(host->Ask({{"cmd", "matchmaker"}, {"endpoint", endpoint}})["ok"]);
  ASSERT_TRUE(host->Ask({{"cmd", "create"}, {"name", "vault"}, {"password", "open sesame"}})["ok"]);
  Json hs;
  ASSERT_TRUE(host->WaitFor([](const Json& s) { return s["server"] == true && s["localPlayers"] == 1; }, 8.0, &hs))
      << hs.dump();
  int hostPort = hs["hostPort"];

  c1 = StartNetTestPeer("client1");
  ASSERT_TRUE(c1->Ask({{"cmd", "matchmaker"}, {"endpoint", endpoint}})["ok"]);
  ASSERT_TRUE(c1->Ask({{"cmd", "list"}, {"filter", "vault"}})["ok"]);
  Json ls;
  // The service was started for this test alone and has one match, so exactly one is expected.
  ASSERT_TRUE(c1->WaitFor([](const Json& s) { return s["matches"].size() == 1; }, 8.0, &ls));
  EXPECT_TRUE(ls["matches"][0]["private"]);
  std::string id = ls["matches"][0]["id"];
  ASSERT_TRUE(c1->Ask({{"cmd", "matchjoin"}, {"id", id}, {"password", "guess"}})["ok"]);
  Json cs;
  // The "ok" above doesn't tell whether the join succeeded; that outcome is read from the peer's
  // log.
  ASSERT_TRUE(c1->WaitFor([](const Json& s) { return Has(s["log"], "MatchJoined:failed"); }, 8.0, &cs));
  EXPECT_EQ(cs["matchError"], "wrong password");
  EXPECT_FALSE(cs["client"]);
  // Reuses the same id, which shows that a wrong guess doesn't shut the client out of the match.
  ASSERT_TRUE(c1->Ask({{"cmd", "matchjoin"}, {"id", id}, {"password", "open sesame"}})["ok"]);
  EXPECT_TRUE(c1->WaitFor([](const Json& s) { return s["localPlayers"] == 1; }));

  c2 = StartNetTestPeer("intruder");
  // Goes straight to the host's port without asking the matchmaker, so it has no join token to
  // show.
  ASSERT_TRUE(c2->Ask({{"cmd", "join"}, {"address", "127.0.0.1"}, {"port", hostPort}})["ok"]);
  Json is;
  EXPECT_TRUE(c2->WaitFor([](const Json& s) { return !s["client"]; }, 8.0, &is));
  EXPECT_EQ(is["lastClientError"], static_cast<int>(NetCloseReason::TokenRequired));
  // Two remain: the host's own client and client 1.
  EXPECT_TRUE(host->WaitFor([](const Json& s) { return s["connections"].size() == 2; }));
  EXPECT_EQ(service.Stderr().find("open sesame"), std::string::npos) << "the service never logs a password";
}

}  // namespace
}  // namespace vk::e2e
