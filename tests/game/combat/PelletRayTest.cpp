// Shot pellets, melee cones and interaction rays of the character's ray component, on a local
// world with real colliders.
#include <gtest/gtest.h>

#include <cmath>

#include "characters/CharacterMessages.h"
#include "characters/CharacterSystem.h"
#include "combat/FPSRayActive.h"
#include "combat/PelletSpread.h"
#include "tests/game/combat/CombatWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

bool Near(Vector3 a, Vector3 b, float eps = 1e-5f) { return (a - b).Magnitude() <= eps; }

TEST(PelletSpread, ZeroSeedOrZeroSpreadShootsStraight) {
  const Vector3 dir{0.3f, -0.1f, 0.9f};
  struct Case {
    uint8_t spread, seed;
  };
  for (Case c : {Case{0, 0}, Case{40, 0}, Case{255, 0}, Case{0, 1}, Case{0, 200}}) {
    std::vector<Vector3> pellets = PelletSpread::Directions(dir, 12, c.spread, c.seed);
    ASSERT_EQ(pellets.size(), 12u);
    for (const Vector3& d : pellets)
      EXPECT_TRUE(Near(d, dir, 0)) << "spread " << int(c.spread) << " seed " << int(c.seed);
  }
}

TEST(PelletSpread, DeviationsStayWithinTheSpreadAndArePinnedPerSeed) {
  // The pellet offsets are part of the protocol: every peer must compute exactly these. The first
  // pellet follows from the generator's published outputs for seed 42 (0xa15c02b7, 0x7b47f409,
  // 0xba1d3330: each mod 40, minus 20).
  std::vector<Vector3> p = PelletSpread::Directions({0, 0, 1}, 3, 20, 42);
  const int pinned[3][3] = {{3, -3, 4}, {15, 15, -14}, {-15, -15, 14}};
  for (int i = 0; i < 3; ++i) {
    const Vector3 off = p[i] - Vector3{0, 0, 1};
    EXPECT_EQ(std::lround(off.x * 1000), pinned[i][0]) << "pellet " << i;
    EXPECT_EQ(std::lround(off.y * 1000), pinned[i][1]) << "pellet " << i;
    EXPECT_EQ(std::lround(off.z * 1000), pinned[i][2]) << "pellet " << i;
  }
  // Over many seeds every unit drawn lies in [-s, s - 1], and the extremes occur.
  int lo = 0, hi = 0;
  for (int seed = 1; seed < 256; ++seed)
    for (const Vector3& d : PelletSpread::Directions({0, 0, 0}, 12, 5, static_cast<uint8_t>(seed)))
      for (float v : {d.x, d.y, d.z}) {
        const long u = std::lround(v * 1000);
        lo = std::min<int>(lo, u);
        hi = std::max<int>(hi, u);
      }
  EXPECT_EQ(lo, -5);
  EXPECT_EQ(hi, 4);
  EXPECT_TRUE(PelletSpread::Directions({0, 0, 1}, 0, 20, 42).empty());
}

// Destroys another object when it is struck.
class Demolisher : public Behaviour {
  VK_COMPONENT(Demolisher, Behaviour)
 public:
  Ref<SceneObject> victim;
  void OnHit(const DamagePackage&) {
    if (SceneObject* v = victim.Get()) GetWorld().Destroy(*v);
  }
  static void Reflect(TypeBuilder<Demolisher>& t) { t.Method(HitMessages::OnHit, &Demolisher::OnHit); }
};

class PelletRayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w.loaded);
    shooter = &w.world.CreateObject("Shooter");
    shooter->SetTag("Player");
    ray = &shooter->AddComponent<FPSRayActive>();
  }
  bool Shoot(uint8_t hitmax, uint8_t num = 1, uint8_t spread = 0, uint8_t seed = 0) {
    w.Settle();
    return ray->ShootRay({0, 1, 0}, {0, 0, 1}, num, spread, seed, 30, 50, hitmax, 7, 2);
  }
  CombatWorld w;
  SceneObject* shooter = nullptr;
  FPSRayActive* ray = nullptr;
};

TEST_F(PelletRayTest, PenetrationCountsStruckObjectsWhetherOrNotTheyReceive) {
  SceneObject& wall = w.Box("Wall", {0, 1, 5}, {4, 4, 0.2f});
  wall.GetComponent<HitRecorder>()->log = nullptr;  // a wall with no receiver still stops the pellet
  w.Box("Crate", {0, 1, 8});
  w.Box("Target", {0, 1, 12});
  struct Case {
    uint8_t hitmax;
    std::vector<std::string> struck;
  };
  for (const Case& c :
       {Case{0, {}}, Case{1, {}}, Case{2, {"Crate"}}, Case{3, {"Crate", "Target"}}, Case{9, {"Crate", "Target"}}}) {
    w.log.entries.clear();
    EXPECT_TRUE(Shoot(c.hitmax)) << "the wall counts as struck";
    EXPECT_EQ(w.log.Names(), c.struck) << "hitmax " << int(c.hitmax);
  }
}

TEST_F(PelletRayTest, PlayersAndTheShootersOwnBodyArePassedADestroyerStopsThePellet) {
  w.Box("OwnArm", {0, 1, 1}, {1, 1, 0.2f}, "", shooter);                // the shooter's own body
  w.Box("Friend", {0, 1, 3}, {1, 1, 0.2f}, "Player");                   // tagged "Player": passed
  SceneObject& rock = w.Box("Rock", {0, 1, 6}, {1, 1, 0.2f}, "scene");  // a destroyer
  SceneObject& behind = w.Box("Behind", {0, 1, 9});
  EXPECT_TRUE(Shoot(5));
  EXPECT_EQ(w.log.Names(), (std::vector<std::string>{"Rock"})) << "the destroyer gets the hit, then stops it";
  // Nothing but passed objects on the way: no hit at all.
  w.world.Destroy(rock);
  w.world.Destroy(behind);
  w.Settle();
  w.log.entries.clear();
  EXPECT_FALSE(Shoot(5));
  EXPECT_TRUE(w.log.entries.empty());
}

TEST_F(PelletRayTest, APackageCarriesTheHitAndTheDeviatedDirection) {
  w.Box("Target", {0, 1, 10}, {20, 20, 1});
  EXPECT_TRUE(Shoot(1, 4, 20, 42));
  ASSERT_EQ(w.log.entries.size(), 4u) << "one strike per pellet";
  const std::vector<Vector3> dirs = PelletSpread::Directions({0, 0, 1}, 4, 20, 42);
  for (size_t i = 0; i < 4; ++i) {
    const DamagePackage& p = w.log.entries[i].pack;
    EXPECT_TRUE(Near(p.Direction, dirs[i])) << "not normalised: the deviated direction itself";
    EXPECT_NEAR(p.Position.z, 9.5f, 1e-4f);
    const Vector3 along = dirs[i].Normalized();
    EXPECT_NEAR(p.Position.x, along.x / along.z * 9.5f, 1e-3f) << "the point where this pellet struck";
    EXPECT_TRUE(Near(p.Normal, {0, 0, -1}, 1e-4f));
    EXPECT_EQ(p.Damage, 30);
    EXPECT_EQ(p.ID, 7);
    EXPECT_EQ(p.Team, 2);
    EXPECT_EQ(p.DamageType, 0);
    EXPECT_FALSE(w.log.entries[i].test);
  }
  // The test shot strikes the same way with the test message; no pellets, no shot.
  w.log.entries.clear();
  EXPECT_TRUE(ray->ShootRayTest({0, 1, 0}, {0, 0, 1}, 2, 20, 42, 30, 50, 1, 7, 2));
  ASSERT_EQ(w.log.entries.size(), 2u);
  EXPECT_TRUE(w.log.entries[0].test);
  w.log.entries.clear();
  EXPECT_FALSE(ray->ShootRay({0, 1, 0}, {0, 0, 1}, 0, 20, 42, 30, 50, 1, 7, 2));
  EXPECT_TRUE(w.log.entries.empty());
  EXPECT_FALSE(ray->ShootRay({0, 1, 0}, {0, 0, 1}, 1, 0, 0, 30, 5, 1, 7, 2)) << "out of reach";
}

TEST_F(PelletRayTest, AReceiverThatDestroysTheNextColliderIsSafe) {
  // The first object's receiver removes the one behind it before the pellet reaches it.
  TypeRegistry::Add<Demolisher>();
  SceneObject& front = w.world.CreateObject("Front");
  front.GetTransform().SetPosition({0, 1, 4});
  front.AddComponent<BoxCollider>();
  front.AddComponent<Demolisher>().victim = &w.Box("Back", {0, 1, 8});
  w.Box("Last", {0, 1, 12});
  EXPECT_TRUE(Shoot(3));
  EXPECT_EQ(w.log.Names(), (std::vector<std::string>{"Last"}));
}

TEST_F(PelletRayTest, SingleRayAndRayOnceTakeTheNearestWithoutFilters) {
  w.Box("Friend", {0, 1, 3}, {1, 1, 0.2f}, "Player");
  w.Box("Far", {0, 1, 8});
  w.Settle();
  EXPECT_TRUE(ray->ShootSingleRay({0, 1, 0}, {0, 0, 1}, 2, 0, 0, 9, 50, 7, 2));
  EXPECT_EQ(w.log.Names(), (std::vector<std::string>{"Friend", "Friend"})) << "no tag filter";
  w.log.entries.clear();
  ray->ShootRayOnce({0, 1, 0}, {0, 0, 1}, 7, 2);
  ASSERT_EQ(w.log.entries.size(), 1u);
  EXPECT_EQ(w.log.entries[0].pack.Damage, FPSRayActive::kOnceDamage);
  // Its own object is the one thing ShootRayOnce passes over (the shot then ends).
  w.log.entries.clear();
  shooter->AddComponent<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
  shooter->AddComponent<HitRecorder>().log = &w.log;
  shooter->GetTransform().SetPosition({0, 1, 2});
  w.Settle();
  ray->ShootRayOnce({0, 1, 1}, {0, 0, 1}, 7, 2);
  EXPECT_TRUE(w.log.entries.empty());
}

TEST_F(PelletRayTest, MeleeConeStrikesEveryColliderInsideIt) {
  // A target with three hit boxes in front, one behind, and the attacker's own hand.
  SceneObject& body = w.world.CreateObject("Body");
  for (float y : {0.5f, 1.0f, 1.5f}) w.Box("Box", {0, y, 1}, {0.3f, 0.3f, 0.3f}, "", &body);
  w.Box("Behind", {0, 1, -1}, {0.3f, 0.3f, 0.3f});
  w.Box("Hand", {0.3f, 1, 0.3f}, {0.1f, 0.1f, 0.1f}, "", shooter);
  w.Settle();
  struct Case {
    float dot;
    size_t hits;
  };
  for (Case c : {Case{0.5f, 3}, Case{-1.0f, 4}, Case{0.999f, 1}}) {
    w.log.entries.clear();
    EXPECT_EQ(ray->OverlapTest({0, 1, 0}, {0, 0, 1}, 10, 2, c.dot, 7, 2), c.hits > 0);
    EXPECT_TRUE(w.log.entries.empty()) << "the test sends nothing";
    EXPECT_EQ(ray->Overlap({0, 1, 0}, {0, 0, 1}, 10, 2, c.dot, 7, 2), c.hits > 0);
    EXPECT_EQ(w.log.entries.size(), c.hits) << "dot " << c.dot;
  }
  for (const HitLog::Entry& e : w.log.entries) EXPECT_NE(e.who, "Hand") << "never the attacker's own tree";
  // The package: the struck object's position, the attacker's forward, the unit direction to it.
  w.log.entries.clear();
  ray->Overlap({0, 1, 0}, {0, 0, 1}, 10, 2, 0.99f, 7, 2);
  ASSERT_EQ(w.log.entries.size(), 1u);
  const DamagePackage& p = w.log.entries[0].pack;
  EXPECT_TRUE(Near(p.Position, {0, 1, 1}));
  EXPECT_TRUE(Near(p.Direction, {0, 0, 1}));
  EXPECT_TRUE(Near(p.Normal, {0, 0, 1}));
  EXPECT_EQ(p.Damage, 10);
  EXPECT_EQ(p.ID, 7);
  EXPECT_EQ(p.Team, 2);
  EXPECT_FALSE(ray->Overlap({0, 1, 0}, {0, 0, 1}, 10, 0, -1, 7, 2)) << "no reach, no strike";
}

class InteractionRecorder : public Behaviour {
  VK_COMPONENT(InteractionRecorder, Behaviour)
 public:
  int pickups = 0, infos = 0;
  void Pickup(CharacterSystem*) { ++pickups; }
  void GetInfo() { ++infos; }
  static void Reflect(TypeBuilder<InteractionRecorder>& t) {
    t.Method(CharacterMessages::Pickup, &InteractionRecorder::Pickup)
        .Method(CharacterMessages::GetInfo, &InteractionRecorder::GetInfo);
  }
};

TEST_F(PelletRayTest, AnInteractionRayReachesEverythingWithinThreeUnits) {
  TypeRegistry::Add<InteractionRecorder>();
  std::vector<InteractionRecorder*> items;
  for (float z : {1.0f, 2.5f, 3.5f}) {
    SceneObject& o = w.world.CreateObject("Item");
    o.GetTransform().SetPosition({0, 1, z});
    o.AddComponent<BoxCollider>().isTrigger = true;  // world items are triggers
    o.GetComponent<BoxCollider>()->size = {0.4f, 0.4f, 0.4f};
    items.push_back(&o.AddComponent<InteractionRecorder>());
  }
  w.Settle();
  ray->ActiveRay({0, 1, 0}, {0, 0, 1});
  ray->CheckingRay({0, 1, 0}, {0, 0, 1});
  EXPECT_EQ(items[0]->pickups, 1);
  EXPECT_EQ(items[1]->pickups, 1) << "not only the nearest";
  EXPECT_EQ(items[2]->pickups, 0) << "beyond 3 units";
  EXPECT_EQ(items[1]->infos, 1);
  ray->ActiveRay({0, 1, 0}, {0, 0, 0});  // no direction: nothing, and no error
  EXPECT_EQ(items[0]->pickups, 1);
}

}  // namespace
