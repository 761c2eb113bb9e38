// Hit boxes on the shipped characters, the crosshair flash, and shots, melee and grenades between
// a host (with its local client) and a remote client world over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "characters/CharacterSystem.h"
#include "characters/DamageManager.h"
#include "combat/Crosshair.h"
#include "combat/Explosion.h"
#include "combat/FPSRayActive.h"
#include "combat/FPSWeaponEquipment.h"
#include "combat/HitMark.h"
#include "combat/ItemEquipment.h"
#include "combat/Projectile.h"
#include "control/FPSController.h"
#include "core/GameManager.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "items/CharacterInventory.h"
#include "items/ItemManager.h"
#include "items/ItemSticker.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/random/Random.h"
#include "tests/game/GamePeer.h"
#include "tests/game/combat/CombatWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

// The hit box on the mesh of the named bone.
HitMark* BoxOn(SceneObject& character, const std::string& bone) {
  // The boxes are children of the bone meshes, so the name is compared with the parent's and not
  // the box's own. Inactive objects are searched too; the first match wins and an unknown bone
  // gives null.
  for (HitMark* m : character.GetComponentsInChildren<HitMark>(true))
    if (SceneObject* p = m->Owner().Parent(); p && p->Name() == bone) return m;
  return nullptr;
}

// Builds a strike travelling along +z against a surface facing back at it. Position keeps its
// default, so a test that looks at the place of the hit sets it itself. The default id 4 is the
// value LastHitByID is compared with later.
DamagePackage Pack(uint8_t damage, int id = 4, uint8_t team = 0) {
  DamagePackage p;
  p.Damage = damage;
  p.ID = id;
  p.Team = team;
  p.Direction = {0, 0, 1};
  p.Normal = {0, 0, -1};
  return p;
}

// Every test gets a started host; a client exists only after AddClient, and Peers and On both cope
// with its absence. The member gm points into the host's world and owns nothing. Members are
// destroyed in reverse order, so the client goes before the host it joined.
class HitBoxTest : public ::testing::Test {
 protected:
  // The recorder type is registered before any world is built, and the templates before the host
  // starts. A fatal assertion here makes gtest skip the test body, so tests can use host and gm
  // without checking them.
  void SetUp() override {
    TypeRegistry::Add<HitRecorder>();
    host = std::make_unique<GamePeer>("character_test");
    ASSERT_TRUE(host->loaded) << host->loadError;
    Register(*host);
    std::string error;
    ASSERT_TRUE(StartReadyHost(*host, &error)) << error;
    gm = Vornik::Of(*host->world).gameManager.Get();
    ASSERT_NE(gm, nullptr);
    gm->IsBattleStart = true;
  }
  // Called for the host and the client alike, so both know the same three templates before the
  // client joins.
  void Register(GamePeer& p) {
    for (const char* t : {"characters/player", "characters/human", "items/grenade_projectile"})
      ASSERT_TRUE(p.net->RegisterSpawnable(t));
  }
  void AddClient() {
    client = std::make_unique<GamePeer>("character_test");
    ASSERT_TRUE(client->loaded) << client->loadError;
    Register(*client);
    ASSERT_TRUE(Join(*host, *client));
  }
  // Returns the network id and not the object, because each peer has its own copy and On looks
  // that up by id. A failed spawn is recorded as a non-fatal failure and gives 0.
  uint32_t Spawn(const char* tmpl, Vector3 at, NetworkConnection* owner = nullptr) {
    SceneObject* o = host->Spawn(tmpl, at, owner);
    EXPECT_NE(o, nullptr);
    return o ? o->GetComponent<NetworkIdentity>()->NetId() : 0;
  }
  // Gives null for a peer that does not exist, and tests poll it until a spawned object has
  // reached the client.
  template <typename T>
  T* On(GamePeer* p, uint32_t id) {
    return p ? p->Find<T>(id) : nullptr;
  }
  // The host is at index 0 and the client at index 1. Tests that keep one array slot per peer
  // depend on this order.
  std::vector<GamePeer*> Peers() {
    std::vector<GamePeer*> out{host.get()};
    if (client) out.push_back(client.get());
    return out;
  }
  std::unique_ptr<GamePeer> host;
  std::unique_ptr<GamePeer> client;
  GameManager* gm = nullptr;
};

TEST_F(HitBoxTest, ShippedCharactersCarryGuardedHitBoxesOnTheHitboxLayer) {
  for (const char* tmpl : {"characters/player", "characters/human"}) {
    SceneObject& c = host->net->FindObject(Spawn(tmpl, {0, 0, 0}))->Root();
    PumpFrames({host.get()}, 2);
    auto* body = c.GetComponent<DamageManager>();
    struct Case {
      const char* bone;
      float mult;
      const char* guard;  // the sticker guarding it, or null
    };
    // One sticker name guards both torso boxes, while the limbs have no sticker at all, so the
    // table covers guarded and unguarded boxes as well as each multiplier.
    for (Case k :
         {Case{"Head", 2.0f, "HeadGear"}, Case{"UpperChest", 1.0f, "BodyArmour"}, Case{"Spine", 1.0f, "BodyArmour"},
          Case{"LeftUpperLeg", 0.75f, nullptr}, Case{"RightLowerArm", 0.6f, nullptr}}) {
      HitMark* m = BoxOn(c, k.bone);
      ASSERT_NE(m, nullptr) << tmpl << " " << k.bone;
      EXPECT_FLOAT_EQ(m->DamageMult, k.mult) << k.bone;
      EXPECT_EQ(m->DamageManage.Get(), body) << "the root's hit points";
      EXPECT_EQ(m->Owner().Layer(), 12) << "queried, never simulated";
      ItemSticker* guard = m->Armor.Get();
      if (k.guard) {
        ASSERT_NE(guard, nullptr) << k.bone;
        EXPECT_EQ(guard->Owner().Name(), k.guard);
      } else {
        EXPECT_EQ(guard, nullptr) << k.bone;
      }
    }
    // Layer 12 is therefore particular to the shipped characters: a box added in code lands on 8,
    // as the prop in a later test shows.
    EXPECT_EQ(HitMark{}.HitboxPhysicLayer, 8) << "the class default stays";
  }
}

TEST_F(HitBoxTest, DamageIsScaledByTheBoxAndTheArmourAndHeldWithinAByte) {
  SceneObject& victim = host->net->FindObject(Spawn("characters/human", {0, 0, 0}))->Root();
  PumpFrames({host.get()}, 2);
  auto* body = victim.GetComponent<DamageManager>();
  HitMark* chest = BoxOn(victim, "UpperChest");
  ASSERT_NE(chest, nullptr);
  // A vest with Armor 0.25 on the chest's sticker.
  SceneObject& vest = host->world->CreateObject("Vest", &chest->Armor.Get()->Owner());
  // The vest is tied to the chest only by being a child of the sticker's object; the hit box
  // itself refers to the sticker and never to the vest.
  ItemEquipment& model = vest.AddComponent<ItemEquipment>();
  struct Case {
    float mult, armor;
    uint8_t damage, expected;
  };
  // The expected values fit damage x multiplier x (1 - armour) with the fraction dropped: 10 x
  // 0.75 = 7.5 gives 7, and 9 x 0.75 = 6.75 gives 6. Out of range results are held, so 30 x 10 =
  // 300 gives 255 and armour 1.5 gives 0 instead of a negative number. A NaN multiplier deals
  // nothing.
  for (Case c :
       {Case{1, 0.25f, 10, 7}, Case{1, 0, 10, 10}, Case{2, 0, 10, 20}, Case{30, 0, 10, 255}, Case{1, 1.5f, 100, 0},
        Case{0.75f, 0, 9, 6}, Case{1, 0, 255, 255}, Case{std::numeric_limits<float>::quiet_NaN(), 0, 50, 0}}) {
    chest->DamageMult = c.mult;
    model.Armor = c.armor;
    EXPECT_EQ(chest->DamageFor(c.damage), c.expected) << c.mult << " x " << int(c.damage) << ", armour " << c.armor;
  }
  // Nothing equipped on the sticker, or no sticker at all: the full damage.
  chest->DamageMult = 1;
  model.Armor = 0.5f;
  EXPECT_EQ(chest->DamageFor(10), 5);
  host->world->Destroy(vest);
  // The destroyed vest is given a frame to go before the full damage is expected again.
  PumpFrames({host.get()}, 1);
  EXPECT_EQ(chest->DamageFor(10), 10);
  // Keeps the reference so that the sticker can be put back after the check without one.
  Ref<ItemSticker> guard = chest->Armor;
  chest->Armor = nullptr;
  EXPECT_EQ(chest->DamageFor(10), 10);
  chest->Armor = guard;
  // Through the message: the host's hit points drop by the scaled damage.
  SendMessage(chest->Owner(), HitMessages::OnHit, Pack(10));
  // Multiplier 1 and an empty sticker leave the full 10, so 100 becomes 90. The head strike below
  // then takes 10 x 2, which leaves 70.
  EXPECT_EQ(body->HP, 90);
  EXPECT_EQ(body->LastHitByID, 4);
  SendMessage(BoxOn(victim, "Head")->Owner(), HitMessages::OnHit, Pack(10));
  EXPECT_EQ(body->HP, 70) << "the head doubles";
  SendMessage(BoxOn(victim, "Head")->Owner(), HitMessages::OnHitTest, Pack(10));
  EXPECT_EQ(body->HP, 70) << "a test hit deals nothing";
}

TEST_F(HitBoxTest, BoxesOfTheDeadOrWithoutHitPointsDoNothingButTheirEffect) {
  SceneObject& victim = host->net->FindObject(Spawn("characters/human", {0, 0, 0}))->Root();
  PumpFrames({host.get()}, 2);
  auto* body = victim.GetComponent<DamageManager>();
  HitMark* head = BoxOn(victim, "Head");
  // Doubled by the head, 200 is 400 and is held at 255, still more than the 100 hit points. They
  // must stop at 0 and not wrap round.
  SendMessage(head->Owner(), HitMessages::OnHit, Pack(200));
  ASSERT_EQ(body->HP, 0);
  // The hit points are read straight after the message, but IsAlive only after these frames.
  PumpFrames({host.get()}, 2);
  ASSERT_FALSE(body->IsAlive);
  SendMessage(head->Owner(), HitMessages::OnHit, Pack(50, 9));
  EXPECT_EQ(body->HP, 0);
  EXPECT_FALSE(body->IsAlive) << "no second death";
  // A hit box on something with no hit points (a prop, a dead body's rig): only the effect.
  SceneObject& prop = host->world->CreateObject("Prop");
  // Neither the box nor its parent has a DamageManager, so DamageManage stays null.
  SceneObject& box = host->world->CreateObject("Box", &prop);
  box.AddComponent<BoxCollider>();
  HitMark& mark = box.AddComponent<HitMark>();
  mark.HitFX = TemplateRef{"combat/hit_flesh"};
  PumpFrames({host.get()}, 1);
  EXPECT_EQ(mark.DamageManage.Get(), nullptr);
  auto effects = [&] {
    int n = 0;
    // Only root objects count, so a child of the same name inside an effect would not be counted
    // twice.
    for (SceneObject* o : host->world->AllObjects(true)) n += o->Name() == "HitFlesh" && !o->Parent();
    return n;
  };
  // A baseline is needed because the strikes on the victim above may have left effects in the same
  // world.
  const int before = effects();
  DamagePackage p = Pack(50);
  p.Position = {1, 2, 3};
  SendMessage(box, HitMessages::OnHit, p);
  EXPECT_EQ(effects(), before + 1);
  EXPECT_EQ(box.Layer(), 8) << "put on its hit-box layer when created";
}

TEST_F(HitBoxTest, TheCrosshairFlashesOnlyForTheAttackersOwnHitsOnBodies) {
  uint32_t me = Spawn("characters/player", {0, 0, 0});
  auto* mine = On<CharacterSystem>(host.get(), me);
  // The character's NetID has to equal the game manager's PlayerNetID; the player manager is then
  // expected to pick it as the playing character within the frames below.
  mine->NetID = 21;
  gm->PlayerNetID = 21;
  gm->IsPlaying = true;
  PumpFrames({host.get()}, 3);
  PlayerManager* players = Vornik::Of(*host->world).playerManager.Get();
  ASSERT_EQ(players->PlayingCharacter.Get(), mine);
  Component* held = mine->inventory->FPSEquipment.Get();
  ASSERT_NE(held, nullptr);
  Crosshair* shipped = held->Owner().GetComponent<Crosshair>();
  ASSERT_NE(shipped, nullptr) << "the bare hands carry a crosshair";
  EXPECT_EQ(shipped->CrosshairHit, "ui/crosshair_hit.png");
  Crosshair& cross = *shipped;
  cross.CrosshairZoomImg = "ui/crosshair_scope.png";
  PumpFrames({host.get()}, 2);
  ASSERT_NE(cross.fpsController.Get(), nullptr);
  EXPECT_FALSE(cross.hitShown) << "no marker before any hit";
  EXPECT_TRUE(cross.crosshairShown);

  SceneObject& victim = host->net->FindObject(Spawn("characters/human", {0, 0, 6}))->Root();
  PumpFrames({host.get()}, 2);
  SceneObject& prop = host->world->CreateObject("Prop");
  HitMark& bare = host->world->CreateObject("Box", &prop).AddComponent<HitMark>();
  PumpFrames({host.get()}, 1);
  struct Case {
    const char* what;
    SceneObject* target;
    int attacker;
    bool flashes;
  };
  // The flashing case comes last, so that its marker is the one the frame checks after the loop
  // observe.
  for (Case c : {Case{"someone else's hit", &BoxOn(victim, "Spine")->Owner(), 22, false},
                 Case{"a box without hit points", &bare.Owner(), 21, false},
                 Case{"my hit on a body", &BoxOn(victim, "Spine")->Owner(), 21, true}}) {
    // A value no flash would leave behind. No frame runs between this line and the check, so a
    // change can only come from the message itself.
    cross.timeTemp = -100;
    SendMessage(*c.target, HitMessages::OnHit, Pack(1, c.attacker));
    EXPECT_EQ(cross.timeTemp != -100, c.flashes) << c.what;
  }
  // Shown for HitDuration (0.2 s = 12 frames), then hidden; the scope exactly while zoomed.
  PumpFrames({host.get()}, 1);
  EXPECT_TRUE(cross.hitShown);
  // With the frame above this makes 14 frames, just past the 12 of HitDuration.
  PumpFrames({host.get()}, 13);
  EXPECT_FALSE(cross.hitShown);
  mine->Owner().GetComponent<FPSController>()->zooming = true;
  PumpFrames({host.get()}, 1);
  EXPECT_TRUE(cross.scopeShown);
  EXPECT_FALSE(cross.crosshairShown);
  gm->PlayerNetID = -1;
}

TEST_F(HitBoxTest, TwoPeersStrikeTheSameCollidersInTheSameOrder) {
  AddClient();
  uint32_t shooterId = Spawn("characters/human", {0, 0, 0});
  // The same field of props on every peer (the scene every peer loads alike), and a wide
  // twelve-pellet gun that passes one object.
  HitLog logs[2];
  for (int peer = 0; peer < 2; ++peer) {
    World& w = *Peers()[peer]->world;
    // Each peer starts a new generator from the same seed, so both draw an identical field.
    Random layout(5);
    for (int i = 0; i < 40; ++i) {
      SceneObject& o = w.CreateObject("Prop" + std::to_string(i));
      // The braces fix the order of the three draws as x, y, z; as plain function arguments their
      // order would be up to the compiler.
      o.GetTransform().SetPosition({layout.Range(-1.5f, 1.5f), layout.Range(0.4f, 2.4f), layout.Range(3.0f, 9.0f)});
      o.AddComponent<BoxCollider>().size = {0.35f, 0.35f, 0.35f};
      o.AddComponent<HitRecorder>().log = &logs[peer];
    }
    auto* gun = dynamic_cast<FPSWeaponEquipment*>(Vornik::Of(w).itemManager.Get()->GetFPSitem(0));
    gun->BulletNum = 12;
    // Spread counts thousandths per axis, so pellets deviate by up to 0.12, or about one unit
    // sideways at a distance of 9. Both worlds need the same settings because each holds its own
    // copy of the gun.
    gun->Spread = 120;
    gun->MaxPenetrate = 2;
  }
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return On<CharacterSystem>(client.get(), shooterId) != nullptr; }));
  // The shooter holds that gun (the host passes shots only of the item in the hands).
  for (ItemSticker* s : On<CharacterSystem>(host.get(), shooterId)->inventory->Stickers())
    if (s->equipType == EquipType::PrimaryUse) s->ItemIndex = 0;
  // Gives the sticker time to put the newly chosen item in the shooter's hands.
  PumpFrames(Peers(), 3);
  // Seed 0 shoots straight, so all twelve pellets follow one line; that is why the minimum number
  // of strikes is not asked of it.
  for (uint8_t seed : {uint8_t{77}, uint8_t{0}, uint8_t{200}}) {
    logs[0].entries.clear();
    logs[1].entries.clear();
    // Called on the host's copy only; the client's strikes have to come from what the host passes
    // on.
    On<CharacterSystem>(host.get(), shooterId)->DoDamageByItemIndex({0, 1.4f, 0}, {0.02f, 0, 1}, 0, seed);
    ASSERT_TRUE(PumpUntil(Peers(), [&] { return !logs[0].entries.empty() && !logs[1].entries.empty(); }));
    // The wait above ends at the first entry on each side, so a few more frames let any remaining
    // strikes arrive.
    PumpFrames(Peers(), 3);
    // Fatal on purpose: equal name lists also mean equal lengths, and the loop below indexes both
    // logs by the size of the first.
    ASSERT_EQ(logs[0].Names(), logs[1].Names()) << "seed " << int(seed);
    if (seed != 0) EXPECT_GE(logs[0].entries.size(), 4u) << "the pellets spread over several props";
    for (size_t i = 0; i < logs[0].entries.size(); ++i) {
      const DamagePackage& a = logs[0].entries[i].pack;
      const DamagePackage& b = logs[1].entries[i].pack;
      // Compared exactly, since a tolerance would hide peers that calculate the pellets
      // differently.
      EXPECT_EQ(a.Direction.x, b.Direction.x) << "strike " << i;
      EXPECT_EQ(a.Direction.y, b.Direction.y) << "strike " << i;
      EXPECT_EQ(a.Position.z, b.Position.z) << "strike " << i;
    }
  }
}

TEST_F(HitBoxTest, AGrenadeExplodesOnEveryPeerAndTheHostsDamageReachesTheClient) {
  AddClient();
  uint32_t victimId = Spawn("characters/human", {0, 0, 3});
  // The thrower's id travels with the spawn.
  SceneObject* grenade = host->world->Instantiate("items/grenade_projectile", {0, 0.3f, 0}, Quaternion::Identity());
  ASSERT_NE(grenade, nullptr);
  // Set between Instantiate and the network spawn, because the id must already be there when the
  // spawn is sent.
  grenade->GetComponent<Projectile>()->OwnerID = 31;
  ASSERT_TRUE(host->net->Spawn(*grenade));
  // The later wait reads the client's victim without a null check, so it must exist there first.
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return On<DamageManager>(client.get(), victimId) != nullptr; }));
  int explosionsSeen[2] = {0, 0};
  ASSERT_TRUE(PumpUntil(
      Peers(),
      [&] {
        // The largest count seen is kept, because the two peers may not show their explosions in
        // the same frame.
        for (int i = 0; i < 2; ++i)
          explosionsSeen[i] = std::max<int>(explosionsSeen[i], Peers()[i]->world->FindAll<Explosion>().size());
        return explosionsSeen[0] > 0 && explosionsSeen[1] > 0;
      },
      8));
  for (Explosion* e : client->world->FindAll<Explosion>()) EXPECT_EQ(e->OwnerID, 31) << "owned by the thrower";
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return On<DamageManager>(client.get(), victimId)->HP == 0; }));
  EXPECT_EQ(On<DamageManager>(host.get(), victimId)->HP, 0) << "every hit box struck with the full damage";
  EXPECT_EQ(On<DamageManager>(host.get(), victimId)->LastHitByID, 31);
}

}  // namespace
