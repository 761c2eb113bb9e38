// Hit points, death, dead bodies and respawn, on a host with its local client and a remote client
// (a second world talking over real UDP on loopback).
#include <gtest/gtest.h>

#include "characters/DamageManager.h"
#include "characters/RagdollReplace.h"
#include "core/GameManager.h"
#include "core/Vornik.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Renderer.h"
#include "tests/game/GamePeer.h"

using namespace vk;
using namespace vk::test;

namespace {

// Drives DamageManager through damage, death and respawn and checks what each copy of a target
// ends up holding. The fixture starts a ready host and marks the battle as started, and a test
// adds the remote client only when it needs one. A target is spawned on the host and afterwards
// looked up by its network id in either world, since each peer holds its own copy. Changes made on
// the host reach the client only while both worlds are pumped, so tests wait for a condition on
// the client's copy before they compare.
constexpr const char* kTarget = "test/damage_target";

// Counts root objects only, so a part with the same name inside another object adds nothing. The
// comparison yields a bool, which adds 0 or 1 to the count.
int CountNamed(World& w, const std::string& name) {
  int n = 0;
  for (SceneObject* o : w.AllObjects(true)) n += o->Name() == name && !o->Parent();
  return n;
}

// Child objects are checked one level down, by their own active flag, while renderers are searched
// through the whole hierarchy. An object with neither children nor renderers counts as hidden.
bool Hidden(SceneObject& o) {
  for (Transform* child : o.GetTransform().Children())
    if (child->Owner().ActiveSelf()) return false;
  for (Renderer* r : o.GetComponentsInChildren<Renderer>(true))
    if (r->Enabled()) return false;
  return true;
}

class DamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<GamePeer>("damage_test");
    ASSERT_TRUE(host->loaded) << host->loadError;
    // The client registers the same name in AddClient, so a spawn announced under it can be built
    // on both sides.
    ASSERT_TRUE(host->net->RegisterSpawnable(kTarget));
    std::string error;
    ASSERT_TRUE(StartReadyHost(*host, &error)) << error;
    gm = Vornik::Of(*host->world).gameManager.Get();
    ASSERT_NE(gm, nullptr);
    // Damage is ignored until this flag is set, as the last row of the rule table shows, so
    // without it hardly a test here could hurt a target.
    gm->IsBattleStart = true;
  }
  // Called from the test body, not from SetUp, so that a test can act on the host first and let
  // the client join late.
  void AddClient() {
    client = std::make_unique<GamePeer>("damage_test");
    ASSERT_TRUE(client->loaded) << client->loadError;
    ASSERT_TRUE(client->net->RegisterSpawnable(kTarget));
    ASSERT_TRUE(Join(*host, *client));
  }
  DamageManager* HostTarget(uint32_t id) { return host->Find<DamageManager>(id); }
  // Null both before AddClient and while the spawn has not yet arrived, which is why tests wait on
  // ClientSees before they use the result.
  DamageManager* ClientTarget(uint32_t id) { return client ? client->Find<DamageManager>(id) : nullptr; }
  // Uses EXPECT because the ASSERT macros return without a value and so cannot be used in a
  // function that returns one. A failed spawn yields id 0.
  uint32_t SpawnTarget(NetworkConnection* owner = nullptr) {
    SceneObject* o = host->Spawn(kTarget, Vector3{2, 0, 3}, owner);
    EXPECT_NE(o, nullptr);
    return o ? o->GetComponent<NetworkIdentity>()->NetId() : 0;
  }
  bool ClientSees(uint32_t id) {
    return PumpUntil({host.get(), client.get()}, [&] { return ClientTarget(id) != nullptr; });
  }

  // Members are destroyed in reverse order, so the client goes before the host it is connected to.
  // The gm pointer is borrowed from the host's world and must not outlive it.
  std::unique_ptr<GamePeer> host;
  std::unique_ptr<GamePeer> client;
  GameManager* gm = nullptr;
};

// Each row gets a freshly spawned target, so no health, team or death carries over to the next. In
// the overkill row, 100 - 200 kept in eight bits would come out as 156, a living target; the rule
// has to stop at 0 instead.
TEST_F(DamageTest, DamageRuleOnTheHost) {
  struct Case {
    const char* what;
    // Plain ints, narrowed where they are handed over, so that a failed comparison prints numbers
    // and not characters.
    int hp;
    int damage;
    int attackerTeam;
    int targetTeam;
    bool battle;
    int expectedHp;
    bool dies;
  };
  const Case cases[] = {
      {"plain hit", 100, 30, 0, 0, true, 70, false},
      {"exactly lethal", 30, 30, 0, 0, true, 0, true},
      {"overkill does not wrap", 100, 200, 0, 0, true, 0, true},
      {"team 0 never protects", 50, 10, 0, 0, true, 40, false},
      {"team 0 attacker on a team 2 target", 50, 10, 0, 2, true, 40, false},
      {"no friendly fire", 50, 10, 2, 2, true, 50, false},
      {"other team", 50, 10, 1, 2, true, 40, false},
      {"before the battle starts", 50, 10, 0, 0, false, 50, false},
  };
  for (const Case& c : cases) {
    uint32_t id = SpawnTarget();
    DamageManager* t = HostTarget(id);
    ASSERT_NE(t, nullptr);
    t->HP = static_cast<uint8_t>(c.hp);
    t->Team = static_cast<uint8_t>(c.targetTeam);
    // Differs from the attacker's id, 9, so the LastHitByID check cannot pass by picking up the
    // victim's own id.
    t->NetID = 5;
    gm->IsBattleStart = c.battle;
    LogCapture log;
    t->ApplyDamage(static_cast<uint8_t>(c.damage), Vector3{1, 0, 0}, 9, static_cast<uint8_t>(c.attackerTeam));
    EXPECT_EQ(t->HP, c.expectedHp) << c.what;
    EXPECT_EQ(t->IsAlive, !c.dies) << c.what;
    if (c.dies) {
      EXPECT_EQ(t->LastHitByID, 9) << c.what << ": the killer is the last attacker";
    }
    host->world->Destroy(t->Owner());
    host->world->Frame();
  }
  gm->IsBattleStart = true;
}

// Death is guarded by IsAlive, not by the hit points, and the two later hits show it from both
// sides: one at 0 HP and one at 20 HP.
TEST_F(DamageTest, DeadObjectTakesNoFurtherDamageAndDiesOnce) {
  uint32_t id = SpawnTarget();
  DamageManager* t = HostTarget(id);
  // Keeps the object after its death, so that t stays usable for the rest of the test.
  t->DestroyOnDead = false;
  t->ApplyDamage(100, Vector3{0, 0, 1}, 3, 0);
  ASSERT_FALSE(t->IsAlive);
  host->world->Frame();
  EXPECT_EQ(CountNamed(*host->world, "TargetDead"), 1);
  // Taking 10 from 0 in eight bits would give 246, so HP staying at 0 shows that the hit was
  // dropped before any subtraction.
  t->ApplyDamage(10, Vector3{0, 0, 1}, 4, 0);
  EXPECT_EQ(t->HP, 0);
  // Raised above 0 while dead (healing): still no second death.
  t->HP = 20;
  // 50 is more than the 20 HP left, so if this hit counted it would bring HP to 0 and could leave
  // a second body.
  t->ApplyDamage(50, Vector3{0, 0, 1}, 4, 0);
  EXPECT_EQ(t->HP, 20);
  host->world->Frame();
  EXPECT_EQ(CountNamed(*host->world, "TargetDead"), 1);
}

TEST_F(DamageTest, DeathRunsOnEveryPeerWithOneDeadBodyEachAndTheObjectGoesAfterFiveSeconds) {
  AddClient();
  uint32_t id = SpawnTarget();
  ASSERT_TRUE(ClientSees(id));
  DamageManager* ht = HostTarget(id);
  // Victim 12 and attacker 7 are distinct, so the later check of LastHitByID on the client can
  // only match the attacker.
  ht->NetID = 12;
  ht->ApplyDamage(40, Vector3{0, 0, 1}, 7, 0);
  // Waits for 100 - 40 = 60 to arrive before the killing blow; otherwise the client might see just
  // the final value and the ordinary hit would go untested.
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return ClientTarget(id)->HP == 60; }));
  ht->ApplyDamage(60, Vector3{1, 0, 0}, 7, 0);
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return !ClientTarget(id)->IsAlive; }));
  // These checks have to run soon after the death, while the dead object still exists on both
  // peers and can be compared with its body.
  for (GamePeer* p : {host.get(), client.get()}) {
    DamageManager* t = p->Find<DamageManager>(id);
    EXPECT_TRUE(Hidden(t->Owner()));
    EXPECT_EQ(CountNamed(*p->world, "TargetDead"), 1);
    SceneObject* body = nullptr;
    // The count just above expects a single body, so keeping the last match is enough.
    for (SceneObject* o : p->world->AllObjects(true))
      if (o->Name() == "TargetDead") body = o;
    ASSERT_NE(body, nullptr);
    // The pose was copied by names: the body's arm took the living arm's rotation.
    Transform* arm = body->GetTransform().Find("Body/Arm");
    Transform* liveArm = t->GetTransform().Find("Body/Arm");
    EXPECT_TRUE(arm->Rotation() == liveArm->Rotation());
    EXPECT_EQ(body->GetTransform().Find("Body/Tail")->LocalPosition(), Vector3::Zero()) << "no namesake: untouched";
  }
  // The client never ran ApplyDamage itself, so the attacker's id must have come from the host.
  EXPECT_EQ(ClientTarget(id)->LastHitByID, 7);
  // DestroyOnDead: gone everywhere 5 s later.
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return !HostTarget(id) && !ClientTarget(id); }, 10));
}

TEST_F(DamageTest, DeadBodyIsPushedAlongTheHit) {
  uint32_t id = SpawnTarget();
  DamageManager* t = HostTarget(id);
  t->DestroyOnDead = false;
  // No frame is run between this call and the velocity check, so the body must be created and
  // pushed within the call, before gravity or contacts can change its speed.
  t->ApplyDamage(100, Vector3{0, 0, 2}, 1, 0);
  SceneObject* body = nullptr;
  for (SceneObject* o : host->world->AllObjects(true))
    if (o->Name() == "TargetDead") body = o;
  ASSERT_NE(body, nullptr);
  Rigidbody* rb = body->GetTransform().Find("Body")->Owner().GetComponent<Rigidbody>();
  ASSERT_NE(rb, nullptr);
  // The hit vector has length 2 along z, and the expected speed along z is 10, with half a unit of
  // tolerance.
  EXPECT_NEAR(rb->Velocity().z, 10.0f, 0.5f);
}

TEST_F(DamageTest, DamageFromAClientChangesNothing) {
  AddClient();
  uint32_t id = SpawnTarget();
  ASSERT_TRUE(ClientSees(id));
  // Called on the client's copy, where it must neither change the host's value nor lower the
  // client's own value ahead of the host.
  ClientTarget(id)->ApplyDamage(50, Vector3{0, 0, 1}, 3, 0);
  // Nothing is supposed to happen, so there is no condition to wait for; a fixed number of frames
  // gives a stray message time to arrive.
  PumpFrames({host.get(), client.get()}, 20);
  EXPECT_EQ(HostTarget(id)->HP, 100);
  EXPECT_EQ(ClientTarget(id)->HP, 100);
}

TEST_F(DamageTest, RespawnRestoresEveryPeerAndTheNextDeathLeavesANewBody) {
  AddClient();
  uint32_t id = SpawnTarget();
  // Cleared on the client's copy as well, and before the death, so that the object is still there
  // to be respawned.
  HostTarget(id)->DestroyOnDead = false;
  ASSERT_TRUE(ClientSees(id));
  ClientTarget(id)->DestroyOnDead = false;
  HostTarget(id)->ApplyDamage(100, Vector3{0, 0, 1}, 2, 0);
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return !ClientTarget(id)->IsAlive; }));
  // The first of the two arguments is the team, which both peers are expected to show as 3
  // afterwards.
  HostTarget(id)->ReSpawn(3, -1);
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return ClientTarget(id)->IsAlive; }));
  for (GamePeer* p : {host.get(), client.get()}) {
    DamageManager* t = p->Find<DamageManager>(id);
    EXPECT_EQ(t->HP, 100);
    EXPECT_EQ(t->Team, 3);
    EXPECT_FALSE(Hidden(t->Owner()));
    EXPECT_FALSE(t->alreadyDead);
  }
  // The attacker's team 5 differs from the team 3 given by the respawn, so the friendly fire rule
  // does not swallow this hit.
  HostTarget(id)->ApplyDamage(100, Vector3{0, 0, 1}, 2, 5);
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return !ClientTarget(id)->IsAlive; }));
  // The first body is still lying there, so two deaths make two bodies in each world.
  EXPECT_EQ(CountNamed(*host->world, "TargetDead"), 2);
  EXPECT_EQ(CountNamed(*client->world, "TargetDead"), 2);
}

TEST_F(DamageTest, RespawnMovesTheLocalPlayersOwnCharacterOnly) {
  uint32_t mine = SpawnTarget();
  uint32_t theirs = SpawnTarget();
  // Makes 21 the local player's id, so only the target with that NetID counts as this player's own
  // character.
  gm->PlayerNetID = 21;
  HostTarget(mine)->NetID = 21;
  HostTarget(theirs)->NetID = 22;
  // Both have to be dead first, because a respawn of a living character is refused.
  for (uint32_t id : {mine, theirs}) {
    HostTarget(id)->DestroyOnDead = false;
    HostTarget(id)->ApplyDamage(100, Vector3{0, 0, 1}, 2, 0);
  }
  // Opened after the deaths and before both respawns, so the count of one at the end covers the
  // two requests and nothing earlier.
  LogCapture log;
  // With a single argument the number is the spawn point. Point 0 lies at (10, 0, 0), away from
  // the (2, 0, 3) where SpawnTarget puts both targets, so a move is visible.
  HostTarget(mine)->ReSpawn(0);
  HostTarget(theirs)->ReSpawn(1);
  PumpFrames({host.get()}, 5);
  EXPECT_EQ(HostTarget(mine)->GetTransform().Position(), (Vector3{10, 0, 0})) << "spawn point 0";
  EXPECT_EQ(HostTarget(theirs)->GetTransform().Position(), (Vector3{2, 0, 3})) << "not the local player's";
  EXPECT_EQ(log.Count("RPC respawn"), 1u);
  gm->PlayerNetID = -1;
}

TEST_F(DamageTest, DeathCommandFromAClientIsRefused) {
  AddClient();
  NetworkConnection* clientConn = nullptr;
  // Skips the host's own connection, id 0, which leaves the remote client's.
  for (NetworkConnection* c : host->net->Connections())
    if (c->Id() != 0) clientConn = c;
  ASSERT_NE(clientConn, nullptr);
  uint32_t id = SpawnTarget(clientConn);  // the client owns it
  ASSERT_TRUE(ClientSees(id));
  // The client must hold authority before it sends, so that lack of ownership cannot be the reason
  // for the refusal.
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return ClientTarget(id)->HasAuthority(); }));
  LogCapture log;
  // Sends the death command directly, without any damage, since a client that owns the object
  // could do the same.
  ClientTarget(id)->SendCommand(&DamageManager::CmdOnDead, 99, 1, std::string("Kill"));
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return log.Contains("CmdOnDead from a client was refused"); }));
  // The refusal is already logged; the extra frames would let a death that went through anyway
  // show up on either peer.
  PumpFrames({host.get(), client.get()}, 10);
  EXPECT_TRUE(HostTarget(id)->IsAlive);
  EXPECT_NE(HostTarget(id), nullptr);
  EXPECT_NE(ClientTarget(id), nullptr);
}

// Respawning sets HP to full, so allowing it on a living character would be a free heal. The test
// sends the same request while alive and again once dead, so being dead is what decides.
TEST_F(DamageTest, RespawnOfALivingCharacterIsRefusedWhoeverAsks) {
  AddClient();
  NetworkConnection* clientConn = nullptr;
  for (NetworkConnection* c : host->net->Connections())
    if (c->Id() != 0) clientConn = c;
  ASSERT_NE(clientConn, nullptr);
  uint32_t id = SpawnTarget(clientConn);  // the client owns it
  ASSERT_TRUE(ClientSees(id));
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return ClientTarget(id)->HasAuthority(); }));
  HostTarget(id)->DestroyOnDead = false;
  ClientTarget(id)->DestroyOnDead = false;
  // Leaves 100 - 90 = 10 HP, low enough that a wrongly granted respawn to 100 could not be missed.
  HostTarget(id)->ApplyDamage(90, Vector3{0, 0, 1}, 2, 0);
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return ClientTarget(id)->HP == 10; }));

  // The owner asks to be respawned while alive at 10 HP: nothing heals, on any peer.
  LogCapture log;
  ClientTarget(id)->ReSpawn(4, -1);
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return log.Contains("Respawn of a living character was refused"); }));
  PumpFrames({host.get(), client.get()}, 10);
  EXPECT_EQ(HostTarget(id)->HP, 10);
  EXPECT_EQ(ClientTarget(id)->HP, 10);
  // The refused request asked for team 4, so team 0 shows that no part of it was applied.
  EXPECT_EQ(HostTarget(id)->Team, 0);
  // The host's own request for a living character is refused the same way.
  HostTarget(id)->ReSpawn(4, -1);
  PumpFrames({host.get(), client.get()}, 10);
  EXPECT_EQ(HostTarget(id)->HP, 10);

  // Once dead, the owner's request is honoured.
  HostTarget(id)->ApplyDamage(50, Vector3{0, 0, 1}, 2, 0);
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return !ClientTarget(id)->IsAlive; }));
  // The same call that was refused above, now made on a dead character.
  ClientTarget(id)->ReSpawn(4, -1);
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return ClientTarget(id)->IsAlive; }));
  EXPECT_EQ(HostTarget(id)->HP, 100);
  EXPECT_EQ(ClientTarget(id)->HP, 100);
  EXPECT_EQ(HostTarget(id)->Team, 4);
}

TEST_F(DamageTest, ALateJoinerSeesADeadObjectHidden) {
  uint32_t id = SpawnTarget();
  // Without this the object could be removed before the client has joined.
  HostTarget(id)->DestroyOnDead = false;
  HostTarget(id)->ApplyDamage(100, Vector3{0, 0, 1}, 2, 0);
  host->world->Frame();
  AddClient();
  // The client joins after the death, so it has to work out the dead state from the values that
  // come with the spawn, not from a change it witnessed.
  ASSERT_TRUE(ClientSees(id));
  EXPECT_EQ(ClientTarget(id)->HP, 0);
  EXPECT_FALSE(ClientTarget(id)->IsAlive);
  EXPECT_TRUE(Hidden(ClientTarget(id)->Owner()));
  EXPECT_EQ(CountNamed(*client->world, "TargetDead"), 0) << "no body for a death it did not see";
}

// Counts how often the death hides the object, to prove the host runs the HP hook once per change.
class CountingTarget : public DamageManager {
  VK_COMPONENT(CountingTarget, DamageManager)
 public:
  int hides = 0;
  // Only hiding is counted, since showing the object is no sign of a death. The call is passed on
  // so that the target still behaves like an ordinary one.
  void SetEnable(bool enable) override {
    if (!enable) ++hides;
    DamageManager::SetEnable(enable);
  }
};

// The host is server and client at once, so a change to HP could run the hook both when it is set
// and when it is delivered to the local client. Two runs would leave hides at 2.
TEST_F(DamageTest, HostWithLocalClientRunsTheHookOnce) {
  // Both registries have to know the type before the prototype is built and spawned.
  TypeRegistry::Add<CountingTarget>();
  NetRegistry::Register<CountingTarget>();
  SceneObject& proto = host->world->CreateObject("Counted");
  proto.AddComponent<NetworkIdentity>();
  proto.AddComponent<CountingTarget>().DestroyOnDead = false;
  ASSERT_TRUE(host->net->RegisterSpawnable("test/counted", proto));
  // The prototype is only a pattern; the spawn below must work after it is gone, and it must not
  // stay in the world as an extra target.
  host->world->Destroy(proto);
  SceneObject* o = host->Spawn("test/counted");
  ASSERT_NE(o, nullptr);
  auto& t = *o->GetComponent<CountingTarget>();
  t.ApplyDamage(100, Vector3{0, 0, 1}, 2, 0);
  // Gives a second, delayed run of the hook time to happen before the count is read.
  PumpFrames({host.get()}, 10);
  EXPECT_EQ(t.hides, 1);
  // Confirms that the host really has a local client, without which a count of one would prove
  // nothing.
  EXPECT_TRUE(host->net->HostHasLocalClient());
}

// Records the death hooks in the order they run, with what they are handed.
class HookRecorder : public DamageManager {
  VK_COMPONENT(HookRecorder, DamageManager)
 public:
  std::vector<std::string> calls;
  // The recorders replace the base hooks without calling them, so calls holds just the order and
  // the arguments.
  void OnThisThingDead() override { calls.push_back("dead"); }
  void OnKilled(int killer, int me, const std::string& killtype) override {
    calls.push_back("killed by " + std::to_string(killer) + " me " + std::to_string(me) + " " + killtype);
  }
};

TEST_F(DamageTest, DeathHooksHearTheLastAttackerAndTheVictimOnEveryPeer) {
  TypeRegistry::Add<HookRecorder>();
  NetRegistry::Register<HookRecorder>();
  // Runs once for each peer because a prototype belongs to one world. Both runs must come before
  // the spawn, or the client would have nothing to build its copy from.
  auto registerHooked = [](GamePeer& p) {
    SceneObject& proto = p.world->CreateObject("Hooked");
    proto.AddComponent<NetworkIdentity>();
    proto.AddComponent<HookRecorder>().DestroyOnDead = false;
    ASSERT_TRUE(p.net->RegisterSpawnable("test/hooked", proto));
    p.world->Destroy(proto);
  };
  registerHooked(*host);
  AddClient();
  registerHooked(*client);
  SceneObject* o = host->Spawn("test/hooked");
  ASSERT_NE(o, nullptr);
  uint32_t id = o->GetComponent<NetworkIdentity>()->NetId();
  auto* victim = o->GetComponent<HookRecorder>();
  // Set through SetSyncVar and waited for on the client, so both peers know the victim as 21
  // before it dies.
  victim->SetSyncVar(&DamageManager::NetID, 21);
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] {
    auto* c = client->Find<HookRecorder>(id);
    return c && c->NetID == 21;
  }));
  // Two attackers; the second lands the killing blow.
  victim->ApplyDamage(60, Vector3{0, 0, 1}, 7, 0);
  // The first hit leaves 100 - 60 = 40 HP, so this one kills and attacker 9 must be the one
  // reported, not 7 or 11.
  victim->ApplyDamage(60, Vector3{0, 0, 1}, 9, 0);
  victim->ApplyDamage(60, Vector3{0, 0, 1}, 11, 0);  // already dead: no second death
  auto* copy = client->Find<HookRecorder>(id);
  ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return !copy->calls.empty(); }));
  // Keeps pumping after the first call arrives, so that the second hook and any unwanted repeat
  // are recorded too.
  PumpFrames({host.get(), client.get()}, 10);
  const std::vector<std::string> expected{"dead", "killed by 9 me 21 Kill"};
  EXPECT_EQ(victim->calls, expected) << "the host's own client";
  EXPECT_EQ(copy->calls, expected) << "a remote client";
}

TEST_F(DamageTest, HitPointsAboveTheMaximumAreCapped) {
  AddClient();
  uint32_t id = SpawnTarget();
  ASSERT_TRUE(ClientSees(id));
  DamageManager* t = HostTarget(id);
  struct Case {
    int hpMax, hp, expected;
  };
  for (Case c : {Case{100, 150, 100}, Case{100, 255, 100}, Case{80, 100, 80}, Case{100, 100, 100}, Case{100, 40, 40}}) {
    // The maximum is set before HP, so the cap is worked out from this row's value: 100 HP with a
    // maximum of 80 must end as 80, while 40 of 100 stays 40.
    t->HPmax = static_cast<uint8_t>(c.hpMax);
    // Goes through SetSyncVar and not a plain assignment, because the capped result also has to be
    // sent to the client.
    t->SetSyncVar(&DamageManager::HP, static_cast<uint8_t>(c.hp));
    host->world->Frame();
    EXPECT_EQ(t->HP, c.expected) << "HP " << c.hp << " of " << c.hpMax;
    ASSERT_TRUE(PumpUntil({host.get(), client.get()}, [&] { return ClientTarget(id)->HP == c.expected; }))
        << "the capped value reaches the clients: HP " << c.hp << " of " << c.hpMax;
  }
  EXPECT_TRUE(t->IsAlive);
}

TEST_F(DamageTest, RagdollFreezesOnceItRestsAfterItsDelay) {
  uint32_t id = SpawnTarget();
  DamageManager* t = HostTarget(id);
  t->DestroyOnDead = false;
  t->GetTransform().SetPosition(Vector3{0, 0.5f, 0});
  // A zero direction gives the body no push, so it simply drops from its raised position and can
  // come to rest.
  t->ApplyDamage(100, Vector3::Zero(), 2, 0);
  SceneObject* body = nullptr;
  for (SceneObject* o : host->world->AllObjects(true))
    if (o->Name() == "TargetDead") body = o;
  ASSERT_NE(body, nullptr);
  // A Ref turns false once the component has removed itself, where a raw pointer would be left
  // dangling.
  Ref<RagdollReplace> ragdoll(body->GetComponent<RagdollReplace>());
  ASSERT_TRUE(ragdoll);
  PumpFrames({host.get()}, 30);  // 0.5 s: before the delay nothing freezes
  EXPECT_TRUE(ragdoll);
  EXPECT_FALSE(body->GetComponentsInChildren<Collider>(true).empty());
  PumpFrames({host.get()}, 240);  // 4 s: it has landed and rested
  EXPECT_FALSE(ragdoll) << "removes itself";
  // Freezing strips the colliders and makes the rigid bodies kinematic, so the resting body is no
  // longer moved by forces or struck by contacts.
  EXPECT_TRUE(body->GetComponentsInChildren<Collider>(true).empty());
  for (Rigidbody* rb : body->GetComponentsInChildren<Rigidbody>(true)) EXPECT_TRUE(rb->isKinematic);
}

}  // namespace
