// The match flow on a host stepped with a fixed frame time (1/60 s), and a remote client over real
// UDP on loopback for what the players learn. Stage table of content/scenes/match_test.json:
//   countdown 10 s; stage 0: wait 5, move 4, radius 40, damage 0;
//   stage 1: wait 3, move 2, radius 20, damage 5; stage 2: wait 2, move 2, radius 10, damage 7.
#include <gtest/gtest.h>

#include <cmath>

#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Vornik.h"
#include "match/NetworkGameplayManager.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "tests/game/GamePeer.h"

using namespace vk;
using namespace vk::test;

namespace {

// Drives a match on a host world frame by frame and checks countdown, shrinking circles, zone
// damage, ranks and the win rule against times derived from the scene's stage table. The fixture
// starts a fresh host and borrows its match object; a test may then join a remote client, spawn
// characters and run the host's scene clock to a chosen moment. Host state is read directly, while
// what a client knows is read from that client's own world after both peers have been stepped long
// enough for messages to arrive. The order is therefore host, client, characters, then time.
constexpr const char* kPlayer = "test/match_player";
// All these times are seconds of host scene time. With the stage table they come to 10, 10 + 5 + 4
// = 19, 19 + 3 + 2 = 24 and 24 + 2 + 2 = 28, so a change to the scene's table must be repeated
// here.
constexpr double kBattleStart = 10.0;         // countdown
constexpr double kStage1 = kBattleStart + 9;  // stage 0's wait + movement
constexpr double kStage2 = kStage1 + 5;
constexpr double kFinal = kStage2 + 4;  // last movement finished

class MatchFlowTest : public ::testing::Test {
 protected:
  // The player prefab is registered before the host starts. Tests that loop over cases call this
  // again to get a fresh host, which also replaces the match pointer taken from the previous one.
  void SetUp() override {
    host = std::make_unique<GamePeer>("match_test");
    ASSERT_TRUE(host->loaded) << host->loadError;
    ASSERT_TRUE(host->net->RegisterSpawnable(kPlayer));
    std::string error;
    ASSERT_TRUE(StartReadyHost(*host, &error)) << error;
    match = Vornik::Of(*host->world).NetworkGameplay.Get();
    ASSERT_NE(match, nullptr);
  }
  // Needs a running host. The client loads the same scene and registers the same prefab before it
  // joins, so that characters spawned on the host can be created there too.
  void AddClient() {
    client = std::make_unique<GamePeer>("match_test");
    ASSERT_TRUE(client->loaded) << client->loadError;
    ASSERT_TRUE(client->net->RegisterSpawnable(kPlayer));
    ASSERT_TRUE(Join(*host, *client));
  }
  double Now() const { return host->world->Time().timeSinceSceneLoad; }
  // Steps every peer until the host's scene time reaches t.
  void RunTo(double t) {
    // Stops on the first frame at or past t, so the clock may overshoot by up to one frame, and a
    // t already passed steps nothing. Only the fixture's own client is stepped along; a test with
    // further peers needs its own loop.
    while (Now() < t) {
      host->world->Frame();
      if (client) client->world->Frame();
    }
  }
  // A failed spawn is recorded as a test failure and returns null. The net id is written after the
  // spawn and is independent of the owner: an id of 7 without an owner gives a character no
  // connection controls.
  CharacterSystem* AddPlayer(Vector3 at, int netId, NetworkConnection* owner = nullptr) {
    SceneObject* o = host->Spawn(kPlayer, at, owner);
    EXPECT_NE(o, nullptr);
    if (!o) return nullptr;
    auto* c = o->GetComponent<CharacterSystem>();
    c->NetID = netId;
    return c;
  }
  // Callers run past the countdown first and, where visibility matters, into stage 1.
  SceneObject* Boundary() { return match->lastDeadArea.Get(); }
  // The time is the host's scene time after the frame in which the loss was seen.
  struct Tick {
    double at;
    int lost;
  };
  // Steps to time t and records each frame in which the character lost hit points.
  std::vector<Tick> TicksUntil(CharacterSystem* c, double t) {
    std::vector<Tick> ticks;
    int hp = c->HP;
    while (Now() < t) {
      host->world->Frame();
      if (client) client->world->Frame();
      // Compares with the previous frame, so several hits within one frame appear as a single tick
      // with their sum, and a gain in hit points would show as a negative loss.
      if (c->HP != hp) ticks.push_back({Now(), hp - c->HP});
      hp = c->HP;
    }
    return ticks;
  }
  // Ticks of `damage` spaced by one second (never less, at most one frame more).
  static void ExpectTicksEverySecond(const std::vector<Tick>& ticks, int damage, const char* what) {
    // An empty or single-entry list passes without any gap being checked, so callers also test the
    // number of ticks.
    for (size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_EQ(ticks[i].lost, damage) << what;
      if (i > 0) {
        double gap = ticks[i].at - ticks[i - 1].at;
        EXPECT_GE(gap, 1.0 - 1e-4) << what;
        // A tick can only fall on a frame, so the wait of one second may stretch by up to 1/60 s,
        // to about 1.0167 s; the 1e-4 absorbs rounding.
        EXPECT_LE(gap, 1.0 + 1.0 / 60 + 1e-4) << what;
      }
    }
  }
  // A point at this horizontal distance from the boundary's centre.
  Vector3 FromBoundary(float distance, float height = 0) {
    // The offset goes along x only, and the height is an absolute y, not relative to the centre.
    // The boundary must already exist.
    Vector3 c = Boundary()->GetTransform().Position();
    return Vector3{c.x + distance, height, c.z};
  }

  // Members are destroyed in reverse order, so the client goes before the host it is connected to.
  std::unique_ptr<GamePeer> host;
  std::unique_ptr<GamePeer> client;
  // Not owned: it points into the host's world and is invalid once the host is reset, until the
  // next SetUp.
  NetworkGameplayManager* match = nullptr;
};

TEST_F(MatchFlowTest, CreationHidesHudObjectsAndCountdownStartsTheBattle) {
  EXPECT_FALSE(host->world->FindByPath("/HUD/Pular")->ActiveSelf());
  EXPECT_FALSE(host->world->FindByPath("/HUD/c")->ActiveSelf());
  GameManager* gm = Vornik::Of(*host->world).gameManager.Get();
  ASSERT_NE(gm, nullptr);
  EXPECT_TRUE(gm->IsPlaying);
  // 0.05 s is three frames, enough to stay clear of the exact switching frame on either side.
  RunTo(kBattleStart - 0.05);
  EXPECT_FALSE(match->IsBattleStart);
  EXPECT_FALSE(gm->IsBattleStart) << "no damage during the countdown";
  RunTo(kBattleStart + 0.05);
  EXPECT_TRUE(match->IsBattleStart);
  EXPECT_TRUE(gm->IsBattleStart);
  EXPECT_EQ(match->currentArea, 0);
}

TEST_F(MatchFlowTest, StagesAdvanceOnTheirTimersAndTheBoundaryMovesLinearly) {
  RunTo(kBattleStart + 0.05);
  ASSERT_NE(Boundary(), nullptr);
  ASSERT_NE(match->safeArea.Get(), nullptr);
  EXPECT_FALSE(Boundary()->ActiveSelf()) << "stage 0 shows no circles";
  EXPECT_FALSE(match->safeArea.Get()->ActiveSelf());
  // Kept now because CentreArea is overwritten with the next circle's centre when the stage
  // advances.
  Vector3 firstCentre = match->CentreArea;

  RunTo(kStage1 - 0.05);
  EXPECT_EQ(match->currentArea, 0) << "still stage 0 just before its wait and movement end";
  RunTo(kStage1 + 0.05);
  ASSERT_EQ(match->currentArea, 1);
  EXPECT_TRUE(Boundary()->ActiveSelf());
  // The boundary starts on stage 0's circle; the new centre lies within (40 - 20) of the old one.
  Vector3 start = Boundary()->GetTransform().Position();
  // The scale is a diameter: stage 0's radius of 40 gives 80.
  EXPECT_NEAR(Boundary()->GetTransform().LocalScale().x, 80.0f, 1e-3f);
  EXPECT_NEAR(start.x, firstCentre.x, 1e-3f);
  Vector3 next = match->CentreArea;
  EXPECT_LE(std::hypot(next.x - firstCentre.x, next.z - firstCentre.z), 20.0f + 1e-3f);
  EXPECT_FLOAT_EQ(next.y, firstCentre.y);

  // Stage 1: waits 3 s, then moves for 2 s; LerpValue rises linearly.
  struct Point {
    double at;
    float lerp;
  };
  // Movement begins at kStage1 + 3 and lasts 2 s, so at kStage1 + 3.5 it is 0.5 / 2 = 0.25 done.
  // The first point lies in the wait and must still read 0.
  const Point points[] = {{kStage1 + 2.5, 0.0f}, {kStage1 + 3.5, 0.25f}, {kStage1 + 4.0, 0.5f}, {kStage1 + 4.5, 0.75f}};
  for (const Point& p : points) {
    RunTo(p.at);
    // One frame advances the value by (1/60) / 2, about 0.0083, so 0.02 allows roughly two frames.
    EXPECT_NEAR(match->LerpValue, p.lerp, 0.02f) << "at " << p.at;
    // The diameter runs from 80 to 40; at 0.25 it is 80 - 40 * 0.25 = 70.
    float expectedScale = 80.0f + (40.0f - 80.0f) * p.lerp;
    EXPECT_NEAR(Boundary()->GetTransform().LocalScale().x, expectedScale, 1.0f) << "at " << p.at;
    // The target circle keeps stage 1's diameter while the boundary shrinks towards it.
    EXPECT_NEAR(match->safeArea.Get()->GetTransform().LocalScale().x, 40.0f, 1e-3f);
  }
  // Little more than one frame before the end, so the stage must not have advanced yet.
  RunTo(kStage2 - 0.02);
  EXPECT_EQ(match->currentArea, 1);
  EXPECT_NEAR(Boundary()->GetTransform().LocalScale().x, 40.0f, 1.0f) << "nearly on the circle";
  RunTo(kStage2 + 0.05);
  EXPECT_EQ(match->currentArea, 2);
  // The next movement starts exactly from the circle just reached.
  EXPECT_NEAR(Boundary()->GetTransform().LocalScale().x, 40.0f, 1e-3f);
  EXPECT_NEAR(Boundary()->GetTransform().Position().x, next.x, 1e-3f);
  EXPECT_NEAR(Boundary()->GetTransform().Position().z, next.z, 1e-3f);
  RunTo(kFinal + 1);
  EXPECT_EQ(match->currentArea, 2) << "the last stage is never passed";
}

TEST_F(MatchFlowTest, ZoneDamageOutsideTheBoundaryOnTheGroundPlane) {
  RunTo(kStage1 + 0.05);
  ASSERT_EQ(match->currentArea, 1);
  float half = Boundary()->GetTransform().LocalScale().x * 0.5f;  // 40: stage 0's circle
  struct Case {
    const char* what;
    float distance;
    float height;
    int hpLost;
  };
  // The third entry is used again by index below, so keep its position when adding cases.
  const Case cases[] = {
      {"well inside", 10, 0, 0},           {"exactly on the boundary", half, 0, 0},
      {"just outside", half + 0.5f, 0, 5}, {"high above the inside (plane, mountain)", 10, 300, 0},
      {"far outside", half * 3, 0, 5},
  };
  std::vector<CharacterSystem*> players;
  for (const Case& c : cases) players.push_back(AddPlayer(FromBoundary(c.distance, c.height), 2));
  std::vector<int> before;
  for (CharacterSystem* p : players) before.push_back(p->HP);
  // Each tick is at most once per second: over 1.5 s at 60 frames per second at most two ticks,
  // at least one, and every character outside loses the same amount.
  RunTo(Now() + 1.5);
  // -1 means no outside character seen yet; the first one sets the count the others must match.
  int ticks = -1;
  for (size_t i = 0; i < players.size(); ++i) {
    int lost = before[i] - players[i]->HP;
    if (cases[i].hpLost == 0) {
      EXPECT_EQ(lost, 0) << cases[i].what;
      continue;
    }
    ASSERT_EQ(lost % 5, 0) << cases[i].what;
    if (ticks < 0) ticks = lost / 5;
    EXPECT_EQ(lost / 5, ticks) << cases[i].what << ": same damage for everyone outside";
  }
  EXPECT_GE(ticks, 1);
  EXPECT_LE(ticks, 2);
  // At 60 frames per second the ticks come once a second, never more often.
  std::vector<Tick> ticksSeen = TicksUntil(players[2], kStage2 - 0.3);
  EXPECT_GE(ticksSeen.size(), 2u);
  ExpectTicksEverySecond(ticksSeen, 5, "just outside");
}

TEST_F(MatchFlowTest, NoZoneDamageInStageZero) {
  RunTo(kBattleStart + 0.05);
  CharacterSystem* far = AddPlayer(Vector3{500, 0, 500}, 2);
  // A second living character keeps the match from being decided while the first stands outside.
  AddPlayer(Vector3{0, 0, 0}, 3);
  RunTo(kStage1 - 0.1);
  EXPECT_EQ(far->HP, 100);
}

TEST_F(MatchFlowTest, AfterTheFinalStageDamageStopsUnlessKept) {
  for (bool keep : {false, true}) {
    // The framework has already run SetUp once; calling it per case gives each setting a host
    // whose clock starts anew.
    SetUp();
    match->KeepDamageAfterFinalStage = keep;
    RunTo(kStage2 + 0.05);
    // Stage 1's circle has radius 20 and its centre is at most 20 - 10 = 10 from the new one, so a
    // point 60 away is at least 50 from the boundary's centre and outside throughout the movement.
    CharacterSystem* outside = AddPlayer(Vector3{match->CentreArea.x + 60, 0, match->CentreArea.z}, 2);
    AddPlayer(match->CentreArea, 3);
    RunTo(kFinal - 0.1);
    EXPECT_LT(outside->HP, 100) << "the last stage hurts during its movement (keep=" << keep << ")";
    // Runs 4.6 s from here, long enough for four ticks. From stage 2's start that makes at most
    // nine ticks of 7, or 63, so the character outlives the measurement.
    std::vector<Tick> ticks = TicksUntil(outside, kFinal + 4.5);
    if (keep) {
      EXPECT_GE(ticks.size(), 4u) << "the last stage's damage goes on";
      ExpectTicksEverySecond(ticks, 7, "after the final stage");
      EXPECT_NEAR(Boundary()->GetTransform().LocalScale().x, 20.0f, 1e-3f) << "on the final circle";
    } else {
      for (const Tick& t : ticks) EXPECT_LE(t.at, kFinal + 2.0 / 60) << "no zone damage after the final movement";
    }
    host.reset();
  }
}

TEST_F(MatchFlowTest, PlayersAliveCountsLivingCharactersTaggedPlayer) {
  RunTo(1);
  CharacterSystem* a = AddPlayer(Vector3{0, 0, 0}, 2);
  AddPlayer(Vector3{1, 0, 0}, 3);
  // A character with net id -1 counts as alive like the others, hence three below.
  AddPlayer(Vector3{2, 0, 0}, -1);
  RunTo(2);
  EXPECT_EQ(match->PlayersAlive, 3);
  RunTo(kBattleStart + 0.05);
  a->ApplyDamage(255, Vector3::Up(), 3, 0);
  // The method counts on the spot, whereas the PlayersAlive field only catches up in a later
  // frame.
  EXPECT_EQ(match->CountPlayersAlive(), 2) << "counted at once";
  RunTo(Now() + 0.05);
  EXPECT_EQ(match->PlayersAlive, 2);
}

TEST_F(MatchFlowTest, RemoteClientLearnsItsRankCountedAtTheReport) {
  AddClient();
  NetworkConnection* remote = nullptr;
  for (NetworkConnection* c : host->net->Connections())
    if (c->Id() != 0) remote = c;
  ASSERT_NE(remote, nullptr);
  RunTo(kBattleStart + 0.05);
  CharacterSystem* victim = AddPlayer(Vector3{0, 0, 0}, static_cast<int>(remote->Id()), remote);
  for (int i = 0; i < 3; ++i) AddPlayer(Vector3{static_cast<float>(i + 1), 0, 0}, 10 + i);
  RunTo(Now() + 0.1);
  ASSERT_EQ(match->PlayersAlive, 4);
  // Killed and reported in the same frame, before the next count: three still alive, rank 4.
  victim->ApplyDamage(255, Vector3::Up(), 10, 0);
  LogCapture log;
  match->PlayerKilled(remote);
  auto* clientMatch = Vornik::Of(*client->world).NetworkGameplay.Get();
  ASSERT_NE(clientMatch, nullptr);
  // The rank crosses a real socket, so both peers are stepped until it arrives; 0 stands for no
  // rank yet.
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return clientMatch->EndgameRanked != 0; }));
  EXPECT_EQ(clientMatch->EndgameRanked, 4);
  EXPECT_TRUE(client->world->FindByPath("/HUD/Lose")->ActiveSelf());
  EXPECT_FALSE(client->world->FindByPath("/HUD/Win")->ActiveSelf());
  EXPECT_EQ(match->EndgameRanked, 0) << "only the target learns the rank";
  EXPECT_TRUE(clientMatch->IsBattleStart) << "synchronised";
}

TEST_F(MatchFlowTest, TheHostReportsEachPlayersDeathOnceAndMarksTheMatchDecided) {
  AddClient();
  NetworkConnection* remote = nullptr;
  for (NetworkConnection* c : host->net->Connections())
    if (c->Id() != 0) remote = c;
  ASSERT_NE(remote, nullptr);
  CharacterSystem* victim = AddPlayer(Vector3{0, 0, 0}, static_cast<int>(remote->Id()), remote);
  // Makes the character the connection's player object, so the host can report its death without
  // the explicit call used in the previous test.
  ASSERT_TRUE(host->net->AddPlayerForConnection(*remote, victim->Owner()));
  std::vector<CharacterSystem*> others;
  for (int i = 0; i < 3; ++i) others.push_back(AddPlayer(Vector3{static_cast<float>(i + 1), 0, 0}, 10 + i));
  GameManager* gm = Vornik::Of(*host->world).gameManager.Get();
  ASSERT_NE(gm, nullptr);
  RunTo(kBattleStart + 0.1);
  auto* clientMatch = Vornik::Of(*client->world).NetworkGameplay.Get();
  ASSERT_NE(clientMatch, nullptr);
  // Must exist before the death, or the first rank message would be missed in the count.
  LogCapture log;
  victim->ApplyDamage(255, Vector3::Up(), 10, 0);
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return clientMatch->EndgameRanked != 0; }))
      << "nobody else reports the death";
  EXPECT_EQ(clientMatch->EndgameRanked, 4);
  match->PlayerKilled(remote);  // a second report of the same death
  // Thirty more frames give a wrongly repeated rank message time to reach the client and the log.
  PumpFrames({host.get(), client.get()}, 30);
  EXPECT_EQ(log.Count("*** You got kill at rank"), 1u) << "one rank per death";
  EXPECT_FALSE(gm->IsBattleEnded) << "three are alive";
  // Two more deaths leave one of the four alive, which decides the match.
  others[0]->ApplyDamage(255, Vector3::Up(), 11, 0);
  others[1]->ApplyDamage(255, Vector3::Up(), 10, 0);
  RunTo(Now() + 0.05);
  EXPECT_TRUE(match->IsBattleEnded);
  EXPECT_TRUE(gm->IsBattleEnded) << "the session learns that the match is decided";
}

TEST_F(MatchFlowTest, WinRule) {
  struct Case {
    const char* what;
    int survivorNetId;  // -1: an AI survives; 0: nobody survives
    bool winAnnounced;
  };
  const Case cases[] = {
      {"a human survives", 7, true},
      {"an AI survives", -1, false},
      {"nobody survives", 0, false},
  };
  for (const Case& c : cases) {
    SetUp();
    AddClient();
    NetworkConnection* remote = nullptr;
    for (NetworkConnection* conn : host->net->Connections())
      if (conn->Id() != 0) remote = conn;
    ASSERT_NE(remote, nullptr);
    CharacterSystem* loser = AddPlayer(Vector3{0, 0, 0}, 3);
    CharacterSystem* survivor =
        AddPlayer(Vector3{1, 0, 0}, c.survivorNetId == 0 ? 8 : c.survivorNetId, c.survivorNetId > 0 ? remote : nullptr);
    RunTo(kBattleStart + 0.1);
    ASSERT_TRUE(match->IsBattleStart);
    EXPECT_FALSE(match->IsBattleEnded) << c.what;
    loser->ApplyDamage(255, Vector3::Up(), 8, 0);
    // Killed before another frame runs, so the match goes from two alive straight to none and does
    // not see a lone survivor.
    if (c.survivorNetId == 0) survivor->ApplyDamage(255, Vector3::Up(), 3, 0);
    auto* clientMatch = Vornik::Of(*client->world).NetworkGameplay.Get();
    // The result is ignored on purpose: in two of the cases no rank comes and the wait simply runs
    // out.
    PumpUntil(
        {host.get(), client.get()}, [&] { return clientMatch->EndgameRanked != 0; }, 0.5);
    EXPECT_TRUE(match->IsBattleEnded) << c.what;
    EXPECT_EQ(clientMatch->EndgameRanked, c.winAnnounced ? 1 : 0) << c.what;
    EXPECT_EQ(client->world->FindByPath("/HUD/Win")->ActiveSelf(), c.winAnnounced) << c.what;
    client.reset();
    host.reset();
  }
}

}  // namespace

namespace {

TEST_F(MatchFlowTest, ClientDrawsTheAreaTheHostRuns) {
  AddClient();
  auto* clientMatch = Vornik::Of(*client->world).NetworkGameplay.Get();
  ASSERT_NE(clientMatch, nullptr);
  // Mid-movement of stage 1, then after stage 2 began.
  for (double at : {kStage1 + 4.0, kStage2 + 0.5}) {
    RunTo(at);
    // The host moves on during these 20 frames, about 0.33 s: from 23.0 to 23.33, still before the
    // movement ends at 24, and from 24.5 to 24.83, within stage 2's wait.
    PumpFrames({host.get(), client.get()}, 20);  // let the last updates arrive
    ASSERT_TRUE(clientMatch->IsBattleStart) << at;
    EXPECT_EQ(clientMatch->currentArea, match->currentArea) << at;
    EXPECT_NEAR(clientMatch->Radius, match->Radius, 1e-4f) << at;
    EXPECT_NEAR((clientMatch->CentreArea - match->CentreArea).Magnitude(), 0, 1e-3f) << at;
    SceneObject* hostBoundary = match->lastDeadArea.Get();
    SceneObject* clientBoundary = clientMatch->lastDeadArea.Get();
    ASSERT_TRUE(hostBoundary && clientBoundary) << at;
    EXPECT_TRUE(clientBoundary->ActiveSelf()) << at;
    // The client's boundary lags the host's by at most the update interval.
    EXPECT_NEAR(clientBoundary->GetTransform().LocalScale().x, hostBoundary->GetTransform().LocalScale().x, 2.0f) << at;
    EXPECT_NEAR(clientMatch->safeArea.Get()->GetTransform().LocalScale().x,
                match->safeArea.Get()->GetTransform().LocalScale().x, 1e-3f)
        << at;
  }
}

}  // namespace

namespace {

TEST_F(MatchFlowTest, APlayerWhoLeavesMidMatchDoesNotStallTheFlow) {
  AddClient();
  auto second = std::make_unique<GamePeer>("match_test");
  ASSERT_TRUE(second->loaded) << second->loadError;
  ASSERT_TRUE(second->net->RegisterSpawnable(kPlayer));
  ASSERT_TRUE(Join(*host, *second));
  std::vector<NetworkConnection*> remotes;
  for (NetworkConnection* c : host->net->Connections())
    if (c->Id() != 0) remotes.push_back(c);
  ASSERT_EQ(remotes.size(), 2u);
  // Each remote player has his character as his player object.
  for (NetworkConnection* c : remotes) {
    CharacterSystem* ch = AddPlayer(Vector3{static_cast<float>(c->Id()), 0, 0}, static_cast<int>(c->Id()), c);
    ASSERT_NE(ch, nullptr);
    host->net->AddPlayerForConnection(*c, ch->Owner());
  }
  // Used in place of RunTo, which does not know the second client and would leave it unstepped.
  auto step = [&] {
    host->world->Frame();
    client->world->Frame();
    second->world->Frame();
  };
  while (Now() < kStage1) step();
  ASSERT_EQ(match->PlayersAlive, 2);
  ASSERT_FALSE(match->IsBattleEnded);
  // The first client leaves: its character goes with it, the other is the last one alive and wins.
  client.reset();
  auto* secondMatch = Vornik::Of(*second->world).NetworkGameplay.Get();
  ASSERT_NE(secondMatch, nullptr);
  auto until = Now() + 15;
  while (Now() < until && secondMatch->EndgameRanked == 0) {
    host->world->Frame();
    second->world->Frame();
    // Frames run faster than real time, so a short pause lets the datagrams travel between the
    // peers.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  EXPECT_TRUE(match->IsBattleEnded);
  EXPECT_EQ(match->PlayersAlive, 1);
  EXPECT_EQ(secondMatch->EndgameRanked, 1);
}

}  // namespace

namespace {

TEST_F(MatchFlowTest, NextCentreIsDrawnUniformlyInsideTheCircle) {
  // Off the origin and with a height, so that a result that ignored the centre or changed y would
  // show.
  const Vector3 centre{30, 7, -12};
  const float radius = 50;
  int outerHalf = 0, samples = 4000;
  for (int i = 0; i < samples; ++i) {
    Vector3 p = match->GetArea(centre, radius);
    float d = std::hypot(p.x - centre.x, p.z - centre.z);
    ASSERT_LE(d, radius + 1e-3f);
    ASSERT_FLOAT_EQ(p.y, centre.y) << "the circle lies on the ground plane";
    // Here the limit is 50 * 0.7071, about 35.4. Drawing the distance itself evenly would put only
    // about 29% of the points beyond it.
    outerHalf += d > radius * std::sqrt(0.5f);
  }
  // Uniform over the disc: half the points lie beyond r / sqrt(2) (not bunched at the centre).
  EXPECT_NEAR(static_cast<double>(outerHalf) / samples, 0.5, 0.05);
}

}  // namespace
