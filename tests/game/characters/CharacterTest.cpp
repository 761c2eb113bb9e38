// The networked character: body states, move speeds, transform replication and the shot and melee
// messages, on a host with its local client and a remote client world over loopback.
#include <gtest/gtest.h>

#include <set>

#include "characters/CharacterHeldItem.h"
#include "characters/CharacterMessages.h"
#include "characters/CharacterMotor.h"
#include "characters/CharacterSystem.h"
#include "characters/DamageBase.h"
#include "characters/HumanCharacter.h"
#include "characters/PlayerCharacter.h"
#include "combat/FPSRayActive.h"
#include "combat/FPSWeaponEquipment.h"
#include "combat/HitMessages.h"
#include "core/GameManager.h"
#include "core/Vornik.h"
#include "items/CharacterInventory.h"
#include "items/ItemManager.h"
#include "items/ItemSticker.h"
#include "platform/anim/Animator.h"
#include "platform/core/Messages.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterController.h"
#include "tests/game/GamePeer.h"

using namespace vk;
using namespace vk::test;

namespace {

// Records every hit package it is handed.
class HitRecorder : public Behaviour {
  VK_COMPONENT(HitRecorder, Behaviour)
 public:
  std::vector<DamagePackage> hits;
  void OnHit(const DamagePackage& p) { hits.push_back(p); }
  static void Reflect(TypeBuilder<HitRecorder>& t) { t.Method(HitMessages::OnHit, &HitRecorder::OnHit); }
};

// Records the interaction messages objects receive.
class InteractionRecorder : public Behaviour {
  VK_COMPONENT(InteractionRecorder, Behaviour)
 public:
  int pickups = 0, localPickups = 0, infos = 0;
  CharacterSystem* by = nullptr;
  void Pickup(CharacterSystem* c) {
    ++pickups;
    by = c;
  }
  void PickupLocal(CharacterSystem* c) { ++localPickups; }
  void GetInfo() { ++infos; }
  static void Reflect(TypeBuilder<InteractionRecorder>& t) {
    t.Method(CharacterMessages::Pickup, &InteractionRecorder::Pickup)
        .Method(CharacterMessages::PickupLocal, &InteractionRecorder::PickupLocal)
        .Method(CharacterMessages::GetInfo, &InteractionRecorder::GetInfo);
  }
};

class CharacterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TypeRegistry::Add<HitRecorder>();
    host = std::make_unique<GamePeer>("character_test");
    ASSERT_TRUE(host->loaded) << host->loadError;
    for (const char* t : {"characters/player", "characters/human"}) ASSERT_TRUE(host->net->RegisterSpawnable(t));
    std::string error;
    ASSERT_TRUE(StartReadyHost(*host, &error)) << error;
    gm = Vornik::Of(*host->world).gameManager.Get();
    ASSERT_NE(gm, nullptr);
    gm->IsBattleStart = true;
  }
  void AddClient() {
    client = std::make_unique<GamePeer>("character_test");
    ASSERT_TRUE(client->loaded) << client->loadError;
    for (const char* t : {"characters/player", "characters/human"}) ASSERT_TRUE(client->net->RegisterSpawnable(t));
    ASSERT_TRUE(Join(*host, *client));
  }
  NetworkConnection* RemoteConnection() {
    for (NetworkConnection* c : host->net->Connections())
      if (c->Id() != 0) return c;
    return nullptr;
  }
  uint32_t Spawn(const char* tmpl, Vector3 at, NetworkConnection* owner = nullptr) {
    SceneObject* o = host->Spawn(tmpl, at, owner);
    EXPECT_NE(o, nullptr);
    return o ? o->GetComponent<NetworkIdentity>()->NetId() : 0;
  }
  CharacterSystem* On(GamePeer* p, uint32_t id) { return p ? p->Find<CharacterSystem>(id) : nullptr; }
  std::vector<GamePeer*> Both() { return {host.get(), client.get()}; }

  std::unique_ptr<GamePeer> host;
  std::unique_ptr<GamePeer> client;
  GameManager* gm = nullptr;
};

TEST_F(CharacterTest, BodyStatesCycleAndWrap) {
  uint32_t id = Spawn("characters/player", {0, 0, 0});
  CharacterSystem* ch = On(host.get(), id);
  ASSERT_EQ(ch->MovementPreset.size(), 3u);
  struct Case {
    uint8_t from;
    uint8_t asked;
    uint8_t expected;
  };
  for (Case c : {Case{0, 1, 1}, Case{1, 2, 2}, Case{2, 3, 0}, Case{0, 7, 0}, Case{1, 255, 0}}) {
    ch->MovementIndex = c.from;
    ch->Sit(c.asked);
    PumpFrames({host.get()}, 2);
    EXPECT_EQ(ch->MovementIndex, c.expected) << "from " << int(c.from) << " asking " << int(c.asked);
  }
  // Sit() asks for the next state, but only while the motor stands on the ground.
  ch->MovementIndex = 2;
  PumpUntil({host.get()}, [&] { return ch->Motor->IsGrounded(); }, 3);
  ASSERT_TRUE(ch->Motor->IsGrounded());
  ch->Sit();
  PumpFrames({host.get()}, 2);
  EXPECT_EQ(ch->MovementIndex, 0);
  EXPECT_EQ(ch->Motor->MovementIndex, 0) << "the motor follows the body state";
}

TEST_F(CharacterTest, MoveSpeedFollowsTheBodyStateAndResetsAnOutOfRangeIndex) {
  uint32_t id = Spawn("characters/player", {0, 0, 0});
  CharacterSystem* ch = On(host.get(), id);
  ch->MovementPreset.resize(2);
  ch->MovementPreset[1].MoveSpeed = 1.5f;
  ch->MovementPreset[1].MoveSpeedMax = 2.0f;
  ch->MovementIndex = 1;
  EXPECT_FLOAT_EQ(ch->GetCurrentMoveSpeed(), 1.5f);
  ch->Sprint = true;
  EXPECT_FLOAT_EQ(ch->GetCurrentMoveSpeed(), 2.0f);
  EXPECT_FLOAT_EQ(ch->CurrentMoveSpeedMax, 2.0f);
  ch->Sprint = false;
  ch->MovementIndex = 5;
  EXPECT_FLOAT_EQ(ch->GetCurrentMoveSpeed(), 3.0f);
  EXPECT_EQ(ch->MovementIndex, 0);
  ch->MovementPreset.clear();  // no body state at all: the current speeds stay
  ch->CurrentMoveSpeed = 0.7f;
  EXPECT_FLOAT_EQ(ch->GetCurrentMoveSpeed(), 0.7f);
}

TEST_F(CharacterTest, MotorSimulatesOnlyWhereThisMachineMovesTheCharacter) {
  AddClient();
  uint32_t ai = Spawn("characters/human", {3, 0, 0});
  uint32_t remotePlayer = Spawn("characters/player", {-3, 0, 0}, RemoteConnection());
  On(host.get(), remotePlayer)->NetID = 40;
  ASSERT_TRUE(PumpUntil(Both(), [&] { return On(client.get(), ai) && On(client.get(), remotePlayer); }));
  On(host.get(), ai)->isServerControl = true;
  gm->PlayerNetID = -1;
  PumpFrames(Both(), 3);
  EXPECT_TRUE(On(host.get(), ai)->Motor->isEnabled) << "the host simulates its AI";
  EXPECT_FALSE(On(client.get(), ai)->Motor->isEnabled);
  EXPECT_FALSE(On(host.get(), remotePlayer)->Motor->isEnabled) << "not the host's own player";
  gm->PlayerNetID = 40;  // now this process's local player is that character
  PumpFrames(Both(), 2);
  EXPECT_TRUE(On(host.get(), remotePlayer)->IsMine);
  EXPECT_TRUE(On(host.get(), remotePlayer)->Motor->isEnabled);
  gm->PlayerNetID = -1;
}

TEST_F(CharacterTest, FirstUpdateSnapsAndLaterOnesConverge) {
  AddClient();
  uint32_t id = Spawn("characters/human", {0, 0, 0});
  ASSERT_TRUE(PumpUntil(Both(), [&] { return On(client.get(), id) != nullptr; }));
  CharacterSystem* copy = On(client.get(), id);
  // Two arrivals in one frame: no NaN, and the copy heads for the last position.
  copy->RpcUpdateTransform({4, 0, 0}, 90);
  EXPECT_EQ(copy->latencyTime, 0.0f) << "the first update has no previous arrival";
  copy->RpcUpdateTransform({5, 0, 0}, 90);
  EXPECT_EQ(copy->latencyTime, 0.0f);
  client->world->Frame();
  EXPECT_TRUE(copy->GetTransform().Position().IsFinite());
  for (int i = 0; i < 30; ++i) client->world->Frame();
  EXPECT_NEAR(copy->GetTransform().Position().x, 5.0f, 0.05f);
  EXPECT_NEAR(copy->GetTransform().EulerAngles().y, 90.0f, 1.0f);
}

TEST_F(CharacterTest, ALateJoinersCopyWaitsForItsFirstUpdateBeforeFollowing) {
  uint32_t id = Spawn("characters/human", {0, 0, 0});
  CharacterSystem* h = On(host.get(), id);
  h->isSeeAround = true;
  // The host's own client hears an update from the origin: that is the replicated position now.
  ASSERT_TRUE(PumpUntil({host.get()}, [&] { return h->transformUpdatesReceived > 0; }));
  ASSERT_EQ(h->positionSync, Vector3::Zero());
  // Sending stops, the character is elsewhere, and a client joins: its copy is made where the
  // character is, while the state it arrives with still names the origin.
  h->SendRate = 0;
  h->GetTransform().SetPosition({10, 0, 0});
  AddClient();
  ASSERT_TRUE(PumpUntil(Both(), [&] { return On(client.get(), id) != nullptr; }));
  CharacterSystem* copy = On(client.get(), id);
  ASSERT_EQ(copy->positionSync, Vector3::Zero());
  for (int i = 0; i < 30; ++i) {
    PumpFrames(Both(), 1);
    ASSERT_EQ(copy->transformUpdatesReceived, 0);
    ASSERT_GT(copy->GetTransform().Position().x, 9.9f) << "frame " << i << ": pulled back towards a stale position";
  }
  h->SendRate = 5;
  ASSERT_TRUE(PumpUntil(Both(), [&] { return copy->transformUpdatesReceived > 0; }));
  PumpFrames(Both(), 5);
  EXPECT_NEAR(copy->GetTransform().Position().x, 10.0f, 0.05f);
}

TEST_F(CharacterTest, HostSimulatedCharactersSendFiveTimesASecondOrOnceWhenTheySeeNobody) {
  AddClient();
  uint32_t id = Spawn("characters/human", {0, 0, 0});
  ASSERT_TRUE(PumpUntil(Both(), [&] { return On(client.get(), id) != nullptr; }));
  CharacterSystem* h = On(host.get(), id);
  CharacterSystem* c = On(client.get(), id);
  // The host moves the character a little every frame, so every update carries a new position; an
  // update resent by the transport (the channel's reliable tail) repeats one and is not counted.
  auto countOver = [&](int frames) {
    std::set<float> seen;
    for (int i = 0; i < frames; ++i) {
      h->GetTransform().SetPosition(h->GetTransform().Position() + Vector3{0.001f, 0, 0});
      PumpFrames(Both(), 1);
      if (c->transformUpdatesReceived > 0) seen.insert(c->positionSync.x);
    }
    return static_cast<int>(seen.size());
  };
  h->isSeeAround = false;
  countOver(30);
  int idle = countOver(180);  // 3 s
  h->isSeeAround = true;
  countOver(30);
  int seeing = countOver(180);
  EXPECT_GE(idle, 2);
  EXPECT_LE(idle, 4);
  EXPECT_GE(seeing, 13);
  EXPECT_LE(seeing, 16);
}

TEST_F(CharacterTest, ACharacterMovedByItsOwnerReachesTheHost) {
  // Each world has its own registry, so the client can be this player's machine and the host not.
  AddClient();
  uint32_t id = Spawn("characters/player", {0, 0, 0}, RemoteConnection());
  On(host.get(), id)->SetSyncVar(&DamageManager::NetID, 31);
  ASSERT_TRUE(PumpUntil(Both(), [&] { return On(client.get(), id) && On(client.get(), id)->NetID == 31; }));
  Vornik::Of(*client->world).gameManager->PlayerNetID = 31;
  CharacterSystem* mine = On(client.get(), id);
  CharacterSystem* there = On(host.get(), id);
  PumpFrames(Both(), 2);
  ASSERT_TRUE(mine->IsMine);
  EXPECT_FALSE(there->IsMine);
  EXPECT_TRUE(mine->Motor->isEnabled) << "the owner's machine simulates it";
  EXPECT_FALSE(there->Motor->isEnabled) << "the host follows what the owner sends";
  for (int i = 0; i < 120; ++i) {
    mine->MoveTo({0, 0, 1});
    PumpFrames(Both(), 1);
  }
  mine->MoveTo(Vector3::Zero());
  ASSERT_GT(mine->GetTransform().Position().z, 3.0f);
  PumpFrames(Both(), 60);
  EXPECT_NEAR(there->GetTransform().Position().z, mine->GetTransform().Position().z, 0.3f);
}

TEST_F(CharacterTest, SeatedCharacterOnlyTurns) {
  AddClient();
  uint32_t id = Spawn("characters/human", {0, 0, 0});
  ASSERT_TRUE(PumpUntil(Both(), [&] { return On(client.get(), id) != nullptr; }));
  CharacterSystem* copy = On(client.get(), id);
  // Walking first, so that a velocity and a move animation are there to be cleared.
  for (int i = 0; i < 30; ++i) {
    copy->RpcUpdateTransform({0.1f * i, 0, 0}, 0);
    client->world->Frame();
  }
  ASSERT_GT(copy->MoveVelocity.Magnitude(), 0.5f);
  ASSERT_GT(copy->animator->GetFloat("Velocity"), 0.5f);
  // Seated in a vehicle that drives on: the seat carries it, updates only turn it.
  SceneObject& seat = client->world->CreateObject("Seat");
  seat.GetTransform().SetPosition(copy->GetTransform().Position());
  copy->GetTransform().SetParent(&seat.GetTransform());
  const Vector3 local = copy->GetTransform().LocalPosition();
  copy->RpcUpdateTransform({9, 0, 9}, 180);
  for (int i = 0; i < 20; ++i) {
    seat.GetTransform().SetPosition(seat.GetTransform().Position() + Vector3{0.2f, 0, 0});
    client->world->Frame();
    EXPECT_EQ(copy->MoveVelocity, Vector3::Zero()) << "frame " << i << ": the vehicle's speed is not the character's";
  }
  EXPECT_LT(Vector3::Distance(copy->GetTransform().LocalPosition(), local), 1e-4f) << "not pulled off its seat";
  EXPECT_NEAR(copy->GetTransform().EulerAngles().y, 180.0f, 1.0f);
  EXPECT_EQ(copy->animator->GetFloat("Velocity"), 0.0f);
}

TEST_F(CharacterTest, MoveToAndMoveToPositionReachTheirTargets) {
  uint32_t id = Spawn("characters/human", {0, 0, 0});
  CharacterSystem* ch = On(host.get(), id);
  ch->isServerControl = true;  // the host simulates it
  ASSERT_TRUE(PumpUntil({host.get()}, [&] { return ch->Motor->IsGrounded(); }, 3));
  auto flat = [](Vector3 v) { return Vector3{v.x, 0, v.z}; };

  // MoveToPosition walks to a point off to its right, turning that way, and slows down within the
  // last unit so that it stops on the point.
  const Vector3 point{5, 0, 0};
  for (int i = 0; i < 240; ++i) {
    ch->MoveToPosition(point);
    host->world->Frame();
  }
  EXPECT_LT(Vector3::Distance(flat(ch->GetTransform().Position()), point), 0.15f);
  EXPECT_LT(flat(ch->Motor->movement.velocity).Magnitude(), 0.3f) << "it has come to rest";
  EXPECT_GT(ch->GetTransform().Forward().x, 0.2f) << "it turned towards where it walked";

  // MoveTo steered at a point ahead: the request is the body state's speed (3) as the length of the
  // motor's input, which scales the motor's forward speed; so it covers the distance at 3 x that.
  ch->GetTransform().SetRotation(Quaternion::Identity());
  const Vector3 start = flat(ch->GetTransform().Position());
  const Vector3 goal = start + Vector3{0, 0, 20};
  const float speed = 3.0f * ch->Motor->maxForwardSpeed;
  int frames = 0;
  while (Vector3::Distance(flat(ch->GetTransform().Position()), goal) > 0.5f && frames < 600) {
    ch->MoveTo(flat(goal - ch->GetTransform().Position()).Normalized());
    host->world->Frame();
    ++frames;
  }
  ch->MoveTo(Vector3::Zero());
  EXPECT_LE(Vector3::Distance(flat(ch->GetTransform().Position()), goal), 0.5f);
  const float least = 19.5f / speed * 60.0f;
  EXPECT_GE(frames, static_cast<int>(least)) << "faster than the requested speed";
  EXPECT_LE(frames, static_cast<int>(least * 1.5f) + 10) << "far slower than the requested speed";
}

TEST_F(CharacterTest, ADeadCharacterStopsSendingItsTransformAndMovesNoMore) {
  AddClient();
  uint32_t id = Spawn("characters/human", {0, 0, 0});
  ASSERT_TRUE(PumpUntil(Both(), [&] { return On(client.get(), id) != nullptr; }));
  auto* h = static_cast<HumanCharacter*>(On(host.get(), id));
  CharacterSystem* c = On(client.get(), id);
  h->DestroyOnDead = false;
  h->isSeeAround = true;
  h->isServerControl = true;
  auto updatesOver = [&](int frames) {
    int before = c->transformUpdatesReceived;
    PumpFrames(Both(), frames);
    return c->transformUpdatesReceived - before;
  };
  ASSERT_GE(updatesOver(60), 3) << "alive, it sends";
  h->ApplyDamage(255, Vector3{0, 0, 1}, 4, 0);
  ASSERT_TRUE(PumpUntil(Both(), [&] { return !c->IsAlive; }));
  PumpFrames(Both(), 10);  // updates already under way arrive
  EXPECT_EQ(updatesOver(90), 0) << "dead, it sends nothing";
  for (CharacterSystem* copy : {static_cast<CharacterSystem*>(h), c}) {
    EXPECT_FALSE(copy->Motor->Enabled());
    EXPECT_FALSE(copy->controller->Enabled()) << "no capsule left to block or be shot";
  }
  // Moving a dead character does nothing: the motor is off and its input was cleared.
  h->Motor->inputMoveDirection = Vector3{1, 0, 0};
  h->SetEnable(false);
  EXPECT_EQ(h->Motor->inputMoveDirection, Vector3::Zero());
  const Vector3 at = h->GetTransform().Position();
  for (int i = 0; i < 30; ++i) {
    h->MoveTo({1, 0, 0});
    host->world->Frame();
  }
  EXPECT_LT(Vector3::Distance(h->GetTransform().Position(), at), 1e-3f);

  // Respawned: capsule and motor are back on and it sends again.
  h->ReSpawn(0);
  ASSERT_TRUE(PumpUntil(Both(), [&] { return h->IsAlive && c->IsAlive; }));
  for (CharacterSystem* copy : {static_cast<CharacterSystem*>(h), c}) {
    EXPECT_TRUE(copy->Motor->Enabled());
    EXPECT_TRUE(copy->controller->Enabled());
  }
  EXPECT_GE(updatesOver(60), 3);
  for (int i = 0; i < 30; ++i) {
    h->MoveTo({1, 0, 0});
    host->world->Frame();
  }
  EXPECT_GT(h->GetTransform().Position().x - at.x, 0.3f) << "it walks again";
}

TEST_F(CharacterTest, ALateJoinerSeesADeadHumanWithoutMotorOrCapsule) {
  uint32_t id = Spawn("characters/human", {0, 0, 0});
  CharacterSystem* h = On(host.get(), id);
  h->DestroyOnDead = false;
  h->ApplyDamage(255, Vector3{0, 0, 1}, 4, 0);
  ASSERT_FALSE(h->IsAlive);
  AddClient();
  ASSERT_TRUE(PumpUntil(Both(), [&] { return On(client.get(), id) != nullptr; }));
  PumpFrames(Both(), 2);
  CharacterSystem* copy = On(client.get(), id);
  EXPECT_FALSE(copy->IsAlive);
  EXPECT_FALSE(copy->Motor->Enabled());
  EXPECT_FALSE(copy->controller->Enabled());
}

TEST_F(CharacterTest, ShotsNameTheSenderWhateverTheCommandClaims) {
  AddClient();
  uint32_t id = Spawn("characters/player", {0, 0, 0}, RemoteConnection());
  CharacterSystem* h = On(host.get(), id);
  h->NetID = 31;
  h->Team = 2;
  ASSERT_TRUE(PumpUntil(Both(), [&] { return On(client.get(), id) && On(client.get(), id)->HasAuthority(); }));
  std::vector<HitRecorder*> recorders;
  for (GamePeer* p : Both()) {
    SceneObject& dummy = p->world->CreateObject("Dummy");
    dummy.GetTransform().SetPosition({0, 1, 1.2f});
    dummy.AddComponent<BoxCollider>();
    recorders.push_back(&dummy.AddComponent<HitRecorder>());
  }
  PumpFrames(Both(), 2);
  // A spoofed melee hit: someone else's id and team, more damage and reach than the character has.
  On(client.get(), id)->DoDamage({0, 1, 0}, {0, 0, 1}, 1, 0, 1, 255, 50, 9, 999, 7);
  ASSERT_TRUE(PumpUntil(Both(), [&] { return !recorders[0]->hits.empty() && !recorders[1]->hits.empty(); }));
  for (HitRecorder* r : recorders) {
    const DamagePackage& p = r->hits.back();
    EXPECT_EQ(p.ID, 31);
    EXPECT_EQ(p.Team, 2);
    EXPECT_EQ(p.Damage, h->Damage) << "clamped to the character's own melee damage";
  }
  // Reach is clamped too: a dummy beyond the character's own reach is not struck.
  for (HitRecorder* r : recorders) {
    r->hits.clear();
    r->Owner().GetTransform().SetPosition({0, 1, 20});
  }
  PumpFrames(Both(), 2);
  On(client.get(), id)->DoDamage({0, 1, 0}, {0, 0, 1}, 1, 0, 1, 10, 50, 1, 31, 2);
  PumpFrames(Both(), 30);
  EXPECT_TRUE(recorders[0]->hits.empty());
  EXPECT_TRUE(recorders[1]->hits.empty());
  // Overlap attacks are for characters the host simulates: from a remote client they are dropped.
  for (HitRecorder* r : recorders) r->Owner().GetTransform().SetPosition({0, 1, 1});
  PumpFrames(Both(), 2);
  {
    LogCapture log;
    On(client.get(), id)->DoOverlapDamage({0, 1, 0}, {0, 0, 1}, 200, 40, -1, 999, 7);
    ASSERT_TRUE(PumpUntil(Both(), [&] { return log.Contains("CmddoOverlapDamage from a client was refused"); }));
    PumpFrames(Both(), 10);
    EXPECT_TRUE(recorders[0]->hits.empty());
    EXPECT_TRUE(recorders[1]->hits.empty());
  }
  // An animal's overlap (host-owned) is named after it, and its cone is clamped: a dot above 1
  // would exclude even what lies straight ahead.
  uint32_t animal = Spawn("characters/human", {0, 0, 0});
  CharacterSystem* a = On(host.get(), animal);
  a->SetSyncVar(&DamageManager::Team, uint8_t{3});
  ASSERT_TRUE(PumpUntil(Both(), [&] { return On(client.get(), animal) != nullptr; }));
  h->GetTransform().SetPosition({5, 0, 0});  // out of the way
  PumpFrames(Both(), 2);
  a->DoOverlapDamage({0, 1, 0}, {0, 0, 1}, 200, 40, 5.0f, 999, 7);
  ASSERT_TRUE(PumpUntil(Both(), [&] { return !recorders[0]->hits.empty() && !recorders[1]->hits.empty(); }));
  for (HitRecorder* r : recorders) {
    EXPECT_EQ(r->hits.back().ID, -1);
    EXPECT_EQ(r->hits.back().Team, 3);
    EXPECT_EQ(r->hits.back().Damage, a->Damage);
  }
}

TEST_F(CharacterTest, HostTakesPelletsAndSpreadFromTheHeldWeapon) {
  AddClient();
  uint32_t id = Spawn("characters/player", {0, 0, 0}, RemoteConnection());
  CharacterSystem* h = On(host.get(), id);
  ASSERT_TRUE(PumpUntil(Both(), [&] { return On(client.get(), id) && On(client.get(), id)->HasAuthority(); }));
  // The host's item database: index 0 becomes a six-pellet gun.
  ItemManager* items = Vornik::Of(*host->world).itemManager.Get();
  ASSERT_NE(items, nullptr);
  auto* gun = dynamic_cast<FPSWeaponEquipment*>(items->GetFPSitem(0));
  ASSERT_NE(gun, nullptr);
  ItemSticker* hands = nullptr;  // what the host shows in the character's hands
  for (ItemSticker* s : h->inventory->Stickers())
    if (s->equipType == EquipType::PrimaryUse) hands = s;
  ASSERT_NE(hands, nullptr);
  gun->BulletNum = 6;
  gun->Spread = 20;
  struct Case {
    const char* what;
    int held;
    uint8_t num, spread;
  };
  for (Case c : {Case{"nothing in hand", -1, 1, 0}, Case{"the six-pellet gun", 0, 6, 20},
                 Case{"an index the database lacks", 7, 1, 0}}) {
    hands->ItemIndex = c.held;
    const int before = h->inventory->actionsPlayed;
    // The command asks for many wide pellets.
    On(client.get(), id)->DoDamage({0, 1, 0}, {0, 0, 1}, 40, 90, 5, 1, 1, 1, 31, 0);
    ASSERT_TRUE(PumpUntil(Both(), [&] { return h->inventory->actionsPlayed > before; })) << c.what;
    EXPECT_EQ(h->inventory->lastActionNum, c.num) << c.what;
    EXPECT_EQ(h->inventory->lastActionSpread, c.spread) << c.what;
  }
  EXPECT_EQ(FPSWeaponEquipment{}.Spread, 20) << "a firearm spreads unless its template says otherwise";
}

TEST_F(CharacterTest, ShotByItemIndexUsesTheWeaponAndAnUnknownIndexEndsQuietly) {
  AddClient();
  uint32_t id = Spawn("characters/human", {0, 0, 0});
  CharacterSystem* h = On(host.get(), id);
  h->SetSyncVar(&DamageManager::Team, uint8_t{1});
  ASSERT_TRUE(PumpUntil(Both(), [&] { return On(client.get(), id) != nullptr; }));
  std::vector<HitRecorder*> recorders;
  for (GamePeer* p : Both()) {
    SceneObject& dummy = p->world->CreateObject("Dummy");
    dummy.GetTransform().SetPosition({0, 1, 30});
    dummy.AddComponent<BoxCollider>();
    recorders.push_back(&dummy.AddComponent<HitRecorder>());
  }
  // The character holds the rifle (index 0); the host lets shots of other indices go nowhere.
  for (ItemSticker* s : h->inventory->Stickers())
    if (s->equipType == EquipType::PrimaryUse) s->ItemIndex = 0;
  PumpFrames(Both(), 2);
  for (int bad : {1, -1, 1000000}) h->DoDamageByItemIndex({0, 1, 0}, {0, 0, 1}, bad, 3);
  PumpFrames(Both(), 20);
  EXPECT_TRUE(recorders[0]->hits.empty());
  EXPECT_TRUE(recorders[1]->hits.empty());
  h->DoDamageByItemIndex({0, 1, 0}, {0, 0, 1}, 0, 3);  // the rifle: damage 25, reach 60
  ASSERT_TRUE(PumpUntil(Both(), [&] { return !recorders[0]->hits.empty() && !recorders[1]->hits.empty(); }));
  for (HitRecorder* r : recorders) {
    EXPECT_EQ(r->hits.back().Damage, 25);
    EXPECT_EQ(r->hits.back().ID, -1);
    EXPECT_EQ(r->hits.back().Team, 1);
  }
  // Other players' characters show the firing; the shooter's own does not replay it.
  EXPECT_GE(On(client.get(), id)->inventory->actionsPlayed, 1);
}

TEST_F(CharacterTest, AnimatorFollowsBodyStateMovementAndAttacks) {
  uint32_t human = Spawn("characters/human", {0, 0, 0});
  uint32_t player = Spawn("characters/player", {4, 0, 0});
  PumpFrames({host.get()}, 2);
  auto* hc = static_cast<HumanCharacter*>(On(host.get(), human));
  auto* pc = static_cast<PlayerCharacter*>(On(host.get(), player));
  hc->MovementIndex = 1;
  PumpFrames({host.get()}, 1);
  EXPECT_EQ(hc->animator->GetInteger("BodyState"), 1);
  EXPECT_EQ(pc->animator->GetInteger("UpperState"), 1);
  EXPECT_FALSE(pc->DestroyOnDead) << "players keep their object to respawn";
  hc->AttackAnimation(3);
  PumpFrames({host.get()}, 2);
  // The humanoid controller takes the trigger: the arms play the recoil and the trigger is spent.
  EXPECT_TRUE(hc->animator->IsInState("Shoot", 1));
  EXPECT_FALSE(hc->animator->IsTriggerSet("Shoot"));
  EXPECT_EQ(hc->animator->GetInteger("Shoot_Type"), 3);
  SendMessage(hc->Owner(), CharacterMessages::OnEquipChanged, 5);
  EXPECT_EQ(hc->animator->GetInteger("Shoot_Type"), 5);
  pc->PlayMoveAnimation(0.5f);
  EXPECT_EQ(pc->animator->GetInteger("LowerState"), 1);
  pc->PlayMoveAnimation(0.3f);
  EXPECT_EQ(pc->animator->GetInteger("LowerState"), 0);
}

TEST_F(CharacterTest, InteractionReachesObjectsWithinThreeUnits) {
  TypeRegistry::Add<InteractionRecorder>();
  uint32_t id = Spawn("characters/player", {0, 0, 0});
  CharacterSystem* ch = On(host.get(), id);
  ch->NetID = 8;
  gm->PlayerNetID = 8;
  PumpFrames({host.get()}, 1);
  ASSERT_TRUE(ch->IsMine);
  auto place = [&](const char* name, float z, bool trigger) -> InteractionRecorder& {
    SceneObject& o = host->world->CreateObject(name);
    o.GetTransform().SetPosition({0, 1, z});
    o.AddComponent<BoxCollider>().isTrigger = trigger;
    return o.AddComponent<InteractionRecorder>();
  };
  InteractionRecorder& item = place("Item", 2, true);  // world items are triggers
  InteractionRecorder& far = place("Far", 5, false);
  PumpFrames({host.get()}, 2);
  ch->Interactive({0, 1, 0}, {0, 0, 1});
  PumpFrames({host.get()}, 2);
  EXPECT_EQ(item.pickups, 1) << "the host's ray";
  EXPECT_EQ(item.localPickups, 1) << "the owner's own feedback";
  EXPECT_EQ(item.by, ch);
  EXPECT_EQ(far.pickups + far.localPickups, 0) << "beyond 3 units";
  ch->Checking({0, 1, 0}, {0, 0, 1});
  EXPECT_EQ(item.infos, 1);
  EXPECT_EQ(far.infos, 0);
  // Direct interaction by network id: the target needs an identity.
  uint32_t other = Spawn("characters/human", {0, 0, 8});
  SceneObject* target = host->net->FindObject(other);
  auto& rec = target->AddComponent<InteractionRecorder>();
  ch->Interactive(target);
  PumpFrames({host.get()}, 2);
  EXPECT_EQ(rec.pickups, 1);
  ch->Interactive(&far.Owner());  // no identity: nothing happens
  PumpFrames({host.get()}, 2);
  EXPECT_EQ(far.pickups, 0);
  gm->PlayerNetID = -1;
}

}  // namespace

namespace {
// The wire layout peers rely on: every synchronised variable's class level, order and dirty bit.
TEST(CharacterWireLayout, VariablesAndBitsPerClassLevel) {
  RegisterAllTypes();
  struct Level {
    const vk::TypeInfo* type;
    std::vector<std::pair<std::string, uint32_t>> vars;
  };
  const Level levels[] = {
      {&TypeInfo::Of<DamageManager>(),
       {{"HP", 0x1}, {"Team", 0x2}, {"NetID", 0x4}, {"UserID", 0x8}, {"UserName", 0x10}, {"LastHitByID", 0x20}}},
      {&TypeInfo::Of<CharacterSystem>(),
       {{"CharacterKey", 0x40}, {"MovementIndex", 0x80}, {"positionSync", 0x100}, {"rotationYSync", 0x200}}},
      {&TypeInfo::Of<HumanCharacter>(), {{"Pill", 0x10}}},
      {&TypeInfo::Of<PlayerCharacter>(), {{"CameraRotation", 0x10}}},
  };
  for (const Level& l : levels) {
    const NetLevel* level = NetRegistry::LevelOf(*l.type);
    ASSERT_NE(level, nullptr) << l.type->Name();
    ASSERT_EQ(level->vars.size(), l.vars.size()) << l.type->Name();
    for (size_t i = 0; i < l.vars.size(); ++i) {
      EXPECT_EQ(level->vars[i].name, l.vars[i].first) << l.type->Name();
      EXPECT_EQ(level->vars[i].bit, l.vars[i].second) << l.type->Name() << "." << l.vars[i].first;
    }
  }
  // Every call of every character class level, with the id and channel both ends must share; a
  // level has exactly these calls.
  struct Call {
    NetCallKind kind;
    int32_t id;
    const char* name;
    NetChannel channel = NetChannel::Reliable;
  };
  using K = NetCallKind;
  const std::vector<std::pair<const TypeInfo*, std::vector<Call>>> calls = {
      {&TypeInfo::Of<DamageManager>(),
       {{K::Command, 520619233, "CmdOnDead"},
        {K::ClientRpc, 1287728543, "RpcODead"},
        {K::Command, 1407909610, "CmdRespawn"},
        {K::ClientRpc, -117768620, "RpcRespawn"}}},
      {&TypeInfo::Of<CharacterSystem>(),
       {{K::Command, 878930889, "CmdChangeState"},
        {K::ClientRpc, -919493069, "RpcChangeState"},
        {K::Command, 1283276203, "CmdUpdateTransform", NetChannel::Unreliable},
        {K::ClientRpc, 24392469, "RpcUpdateTransform", NetChannel::Unreliable},
        {K::Command, -1854539996, "CmdAttackAnimation"},
        {K::ClientRpc, 1181543566, "RpcAttackAnimation"},
        {K::Command, -544955717, "CmdattackTo"},
        {K::Command, -1127953486, "CmddoDamage"},
        {K::ClientRpc, -1179338360, "RpcdoDamage"},
        {K::Command, 88082422, "CmddoDamagebyItemIndex"},
        {K::ClientRpc, -779470752, "RpcdoDamagebyItemIndex"},
        {K::Command, 1055893747, "CmddoOverlapDamage"},
        {K::ClientRpc, -202989987, "RpcdoOverlapDamage"},
        {K::Command, -819393982, "CmdDirectObjectInteractive"},
        {K::Command, 93629418, "CmdInteractive"},
        {K::Command, -723144274, "CmdRequestThrowObject"}}},
      {&TypeInfo::Of<CharacterHeldItem>(), {{K::Command, 1461902733, "CmdSetHeldItem"}}},
      {&TypeInfo::Of<HumanCharacter>(), {}},
      {&TypeInfo::Of<PlayerCharacter>(), {}},
  };
  for (const auto& [type, list] : calls) {
    const NetLevel* level = NetRegistry::LevelOf(*type);
    ASSERT_NE(level, nullptr) << type->Name();
    EXPECT_EQ(level->calls.size(), list.size()) << type->Name() << " has calls this table does not list";
    for (const Call& c : list) {
      const NetCallInfo* info = NetRegistry::FindCall(c.kind, c.id);
      ASSERT_NE(info, nullptr) << c.name;
      EXPECT_EQ(info->name, c.name) << c.id;
      EXPECT_EQ(info->level, level) << c.name << " belongs to " << type->Name();
      EXPECT_EQ(info->channel, c.channel) << c.name;
    }
  }
  // The damage sources' base: its own two variables.
  const NetLevel* base = NetRegistry::LevelOf(TypeInfo::Of<DamageBase>());
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->vars.size(), 2u);
  EXPECT_EQ(base->vars[0].name, "OwnerID");
  EXPECT_EQ(base->vars[0].bit, 0x1u);
  EXPECT_EQ(base->vars[1].name, "OwnerTeam");
  EXPECT_EQ(base->vars[1].bit, 0x2u);
  // What the character holds travels in a behaviour of its own (it leaves the character's bits alone).
  const NetLevel* held = NetRegistry::LevelOf(TypeInfo::Of<CharacterHeldItem>());
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->vars.size(), 1u);
  EXPECT_EQ(held->vars[0].name, "HeldItem");
  EXPECT_EQ(held->vars[0].bit, 0x1u);
}
}  // namespace
