// Interest management over real UDP on 127.0.0.1: how often a client hears about objects at
// different distances from its player, what it hears when one comes back into range, and that
// exempt objects and connections without a player hear everything.
#include <gtest/gtest.h>

#include "tests/net/NetTestSupport.h"

namespace vk::test {
namespace {

class NetInterestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTestNetTypes(); }

  void SetUp() override {
    NetInterestSettings s;
    s.enabled = true;
    s.fullRateDistance = 20;
    s.range = 100;
    s.farInterval = 1.0f;
    host.net->SetInterest(s);
    ASSERT_TRUE(host.net->StartHost(LoopbackServer()));
    ASSERT_TRUE(ConnectReady(host, client));
    conn = host.net->Connections().back();
  }

  void GivePlayer() {
    SceneObject* p = host.world->Instantiate("test/player", Vector3{0, 0, 0}, Quaternion::Identity());
    ASSERT_TRUE(p && host.net->AddPlayerForConnection(*conn, *p));
    ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return client.net->ClientConnection()->PlayerObject(0) != nullptr; }));
  }

  // An item on the host at x metres from the origin, and its copy on the client.
  struct Item {
    TestPlayer* onHost;
    uint32_t netId;
  };
  Item Place(float x, bool alwaysRelevant = false) {
    SceneObject* o = host.Spawn("test/item");
    o->GetTransform().SetPosition(Vector3{x, 0, 0});
    o->GetComponent<NetworkIdentity>()->SetAlwaysRelevant(alwaysRelevant);
    return Item{o->GetComponent<TestPlayer>(), o->GetComponent<NetworkIdentity>()->NetId()};
  }
  TestPlayer* OnClient(const Item& i) { return client.Player(i.netId); }

  // Changes every item's health and sends a channel-1 call from each, every frame, for `frames`
  // frames of 1/60 s.
  void Churn(std::vector<Item>& items, int frames) {
    for (int f = 0; f < frames; ++f) {
      ++tick;
      for (Item& i : items) {
        i.onHost->SetSyncVar(&TestPlayer::health, 1000 + tick);
        i.onHost->SendRpc(&TestPlayer::RpcMove, Vector3{static_cast<float>(tick), 0, 0});
      }
      host.world->Frame();
      client.world->Frame();
    }
  }
  void Settle() { PumpFor({&host, &client}, 0.2); }

  Peer host, client;
  NetworkConnection* conn = nullptr;
  int tick = 0;
};

TEST_F(NetInterestTest, UpdatesAndCallsFallOffWithDistanceAndStopBeyondTheRange) {
  GivePlayer();
  std::vector<Item> items{Place(10), Place(60), Place(95), Place(300), Place(300, true)};
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] {
    for (Item& i : items)
      if (!OnClient(i)) return false;
    return true;
  }));
  Churn(items, 240);  // 4 s of game time, 40 send intervals
  Settle();
  auto updates = [&](int k) { return static_cast<int>(OnClient(items[k])->healthHooks.size()); };
  auto calls = [&](int k) { return static_cast<int>(OnClient(items[k])->moves.size()); };
  // Near: every send interval, and every call.
  EXPECT_GE(updates(0), 38);
  EXPECT_GE(calls(0), 200);
  // 60 m: every 0.5 s; 95 m: every 0.94 s (and a call as often).
  EXPECT_GE(updates(1), 7);
  EXPECT_LE(updates(1), 10);
  EXPECT_GE(updates(2), 3);
  EXPECT_LE(updates(2), 6);
  EXPECT_LE(calls(1), 12);
  EXPECT_LE(calls(2), 8);
  EXPECT_GT(calls(2), 0);
  // Beyond the range: nothing at all, yet the same distance marked always relevant hears it all.
  EXPECT_EQ(updates(3), 0);
  EXPECT_EQ(calls(3), 0);
  EXPECT_EQ(OnClient(items[3])->health, 100);
  EXPECT_GE(updates(4), 38);
  EXPECT_GE(calls(4), 200);
  // Nothing that changed is lost in range: the latest value arrives, sooner or later.
  PumpFor({&host, &client}, 1.2);
  for (int k : {0, 1, 2, 4}) EXPECT_EQ(OnClient(items[k])->health, 1000 + tick) << k;
  // A held call's latest value arrives too, by the stream's reliable tail.
  EXPECT_EQ(OnClient(items[2])->moves.back().x, static_cast<float>(tick));
}

TEST_F(NetInterestTest, ComingBackIntoRangeBringsTheFullStateFirst) {
  GivePlayer();
  Item far = Place(500);
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return OnClient(far) != nullptr; }));
  std::vector<Item> items{far};
  Churn(items, 60);
  // Changed while out of range: no hook ran on the client, nothing arrived.
  far.onHost->SetSyncVar(&TestPlayer::label, std::string("moved"));
  Churn(items, 12);
  EXPECT_TRUE(OnClient(far)->healthHooks.empty());
  EXPECT_EQ(OnClient(far)->label, "");
  // Into range: one update with every variable, then the usual rate.
  far.onHost->GetTransform().SetPosition(Vector3{5, 0, 0});
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return OnClient(far)->label == "moved"; }));
  EXPECT_EQ(OnClient(far)->health, far.onHost->health);
  Churn(items, 60);
  Settle();
  EXPECT_GE(OnClient(far)->healthHooks.size(), 9u);
  EXPECT_EQ(OnClient(far)->health, 1000 + tick);
}

TEST_F(NetInterestTest, AConnectionWithoutAPlayerAndInterestOffHearEverything) {
  // No player yet: no viewpoint, so no distance to hold anything back.
  std::vector<Item> items{Place(10), Place(1000)};
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return OnClient(items[0]) && OnClient(items[1]); }));
  Churn(items, 60);
  Settle();
  EXPECT_GE(OnClient(items[1])->healthHooks.size(), 9u);
  EXPECT_GE(OnClient(items[1])->moves.size(), 50u);
  // With a player but interest off (the default), far objects are heard at the full rate as well.
  GivePlayer();
  host.net->SetInterest(NetInterestSettings{});
  size_t before = OnClient(items[1])->healthHooks.size();
  Churn(items, 60);
  Settle();
  EXPECT_GE(OnClient(items[1])->healthHooks.size() - before, 9u);
}

// With still repeats skipped, a channel-1 value an object that has not moved already sent is not
// sent again; anything new (another value, a move, a connection that arrives) still goes out, and
// the stream's reliable tail makes sure the last value arrives.
TEST_F(NetInterestTest, RepeatsFromObjectsStandingStillAreNotSentAgain) {
  host.net->SetSkipStillRepeats(true);
  std::vector<Item> items{Place(5), Place(8)};
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return OnClient(items[0]) && OnClient(items[1]); }));
  TestPlayer* still = items[0].onHost;
  TestPlayer* walker = items[1].onHost;
  const Vector3 v{1, 2, 3};
  auto frames = [&](int n, const Vector3& value, bool walk) {
    for (int f = 0; f < n; ++f) {
      still->SendRpc(&TestPlayer::RpcMove, value);
      // A write of the same pose still counts as a move.
      if (walk) walker->GetTransform().SetPosition(walker->GetTransform().Position());
      walker->SendRpc(&TestPlayer::RpcMove, value);
      host.world->Frame();
      client.world->Frame();
    }
    Settle();
  };
  const uint64_t skipped0 = host.net->StillRepeatsSkipped();
  frames(60, v, true);
  // The first value, and at most its reliable tail (the same value once more).
  EXPECT_GE(OnClient(items[0])->moves.size(), 1u);
  EXPECT_LE(OnClient(items[0])->moves.size(), 2u);
  EXPECT_EQ(OnClient(items[0])->moves.back(), v);
  EXPECT_EQ(host.net->StillRepeatsSkipped() - skipped0, 59u) << "only the object standing still";
  EXPECT_GE(OnClient(items[1])->moves.size(), 55u) << "moved every frame: every call sent";

  // A new value from the object still standing still is sent, once.
  const Vector3 w{4, 5, 6};
  size_t before = OnClient(items[0])->moves.size();
  frames(30, w, false);
  EXPECT_GE(OnClient(items[0])->moves.size() - before, 1u);
  EXPECT_LE(OnClient(items[0])->moves.size() - before, 2u);
  EXPECT_EQ(OnClient(items[0])->moves.back(), w);
  // Moved, the same value is sent again.
  before = OnClient(items[0])->moves.size();
  still->GetTransform().SetPosition(Vector3{6, 0, 0});
  frames(1, w, false);
  EXPECT_GE(OnClient(items[0])->moves.size() - before, 1u);

  // A connection that arrives now gets the value of the object standing still.
  Peer late;
  ASSERT_TRUE(ConnectReady(host, late, {&client}));
  ASSERT_TRUE(PumpUntil({&host, &client, &late}, [&] { return late.Player(items[0].netId) != nullptr; }));
  for (int f = 0; f < 30; ++f) {
    still->SendRpc(&TestPlayer::RpcMove, w);
    for (Peer* p : {&host, &client, &late}) p->world->Frame();
  }
  PumpFor({&host, &client, &late}, 0.5);
  ASSERT_FALSE(late.Player(items[0].netId)->moves.empty());
  EXPECT_EQ(late.Player(items[0].netId)->moves.back(), w);
  EXPECT_LE(late.Player(items[0].netId)->moves.size(), 2u);

  // Off (the default), every repeat goes out.
  host.net->SetSkipStillRepeats(false);
  before = OnClient(items[0])->moves.size();
  frames(30, w, false);
  EXPECT_GE(OnClient(items[0])->moves.size() - before, 28u);
}

}  // namespace
}  // namespace vk::test
