// The networked character: body states, move speeds, transform replication and the shot and melee
// messages, on a host with its local client and a remote client world over loopback.
#include <gtest/gtest.h>

#include <set>

#include "characters/CharacterMotor.h"
#include "characters/CharacterSystem.h"
#include "characters/HumanCharacter.h"
#include "characters/PlayerCharacter.h"
#include "combat/FPSRayActive.h"
#include "core/GameManager.h"
#include "core/Vornik.h"
#include "items/CharacterInventory.h"
#include "platform/anim/Animator.h"
#include "platform/core/Messages.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/BoxCollider.h"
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
  static void Reflect(TypeBuilder<HitRecorder>& t) { t.Method("OnHit", &HitRecorder::OnHit); }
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
    t.Method("Pickup", &InteractionRecorder::Pickup)
        .Method("PickupLocal", &InteractionRecorder::PickupLocal)
        .Method("GetInfo", &InteractionRecorder::GetInfo);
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
    ASSERT_TRUE(host->net->StartHost(LoopbackHost(), &error)) << error;
    host->world->Frame();
    host->net->ClientReady();
    ASSERT_TRUE(PumpUntil({host.get()}, [&] { return host->net->LocalConnection()->IsReady(); }));
    gm = Vornik::gameManager.Get();
    ASSERT_NE(gm, nullptr);
    gm->IsBattleStart = true;
  }
  void AddClient() {
    client = std::make_unique<GamePeer>("character_test");
    ASSERT_TRUE(client->loaded) << client->loadError;
    for (const char* t : {"characters/player", "characters/human"}) ASSERT_TRUE(client->net->RegisterSpawnable(t));
    Vornik::gameManager = gm;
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

// A character moved by its owner reaching the others needs one registry per process: see
// tests/e2e/game/CharacterE2ETest.cpp.

TEST_F(CharacterTest, SeatedCharacterOnlyTurns) {
  AddClient();
  uint32_t id = Spawn("characters/human", {0, 0, 0});
  ASSERT_TRUE(PumpUntil(Both(), [&] { return On(client.get(), id) != nullptr; }));
  CharacterSystem* copy = On(client.get(), id);
  SceneObject& seat = client->world->CreateObject("Seat");
  copy->GetTransform().SetParent(&seat.GetTransform());
  Vector3 before = copy->GetTransform().Position();
  copy->RpcUpdateTransform({9, 0, 9}, 180);
  for (int i = 0; i < 20; ++i) client->world->Frame();
  EXPECT_EQ(copy->GetTransform().Position(), before);
  EXPECT_NEAR(copy->GetTransform().EulerAngles().y, 180.0f, 1.0f);
  EXPECT_EQ(copy->MoveVelocity, Vector3::Zero());
  EXPECT_EQ(copy->animator->GetFloat("Velocity"), 0.0f);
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
  // Overlap damage is named the same way.
  for (HitRecorder* r : recorders) r->Owner().GetTransform().SetPosition({0, 1, 1});
  PumpFrames(Both(), 2);
  On(client.get(), id)->DoOverlapDamage({0, 1, 0}, {0, 0, 1}, 200, 40, -1, 999, 7);
  ASSERT_TRUE(PumpUntil(Both(), [&] { return !recorders[0]->hits.empty(); }));
  EXPECT_EQ(recorders[0]->hits.back().ID, 31);
  EXPECT_EQ(recorders[0]->hits.back().Team, 2);
  EXPECT_EQ(recorders[0]->hits.back().Damage, h->Damage);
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
  SendMessage(hc->Owner(), "OnEquipChanged", 5);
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
  vk::test::RegisterEverything();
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
  // Call ids both ends must share.
  struct Call {
    NetCallKind kind;
    int32_t id;
    const char* name;
  };
  for (Call c : {Call{NetCallKind::Command, 878930889, "CmdChangeState"},
                 Call{NetCallKind::ClientRpc, -919493069, "RpcChangeState"},
                 Call{NetCallKind::Command, 1283276203, "CmdUpdateTransform"},
                 Call{NetCallKind::ClientRpc, 24392469, "RpcUpdateTransform"},
                 Call{NetCallKind::Command, -1127953486, "CmddoDamage"},
                 Call{NetCallKind::ClientRpc, -779470752, "RpcdoDamagebyItemIndex"},
                 Call{NetCallKind::Command, 93629418, "CmdInteractive"},
                 Call{NetCallKind::Command, 520619233, "CmdOnDead"},
                 Call{NetCallKind::ClientRpc, -117768620, "RpcRespawn"}}) {
    const NetCallInfo* info = NetRegistry::FindCall(c.kind, c.id);
    ASSERT_NE(info, nullptr) << c.name;
    EXPECT_EQ(info->name, c.name);
  }
  EXPECT_EQ(NetRegistry::FindCall(NetCallKind::Command, 1283276203)->channel, NetChannel::Unreliable);
  EXPECT_EQ(NetRegistry::FindCall(NetCallKind::ClientRpc, 24392469)->channel, NetChannel::Unreliable);
  EXPECT_EQ(NetRegistry::FindCall(NetCallKind::Command, 878930889)->channel, NetChannel::Reliable);
}
}  // namespace
