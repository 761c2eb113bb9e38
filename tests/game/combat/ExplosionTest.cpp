// Explosions, projectiles, the straight mover and impact sounds on a local world.
#include <gtest/gtest.h>

#include "combat/BoundFX.h"
#include "combat/Explosion.h"
#include "combat/Projectile.h"
#include "combat/ProjectileMove.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Rigidbody.h"
#include "tests/game/combat/CombatWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

// Places objects in a CombatWorld, steps it in frames of 1/60 s and reads the outcome from the hit
// log, from body velocities or from which objects are still alive. SetUp provides two templates
// that are chained: the shell names the blast as its Spawn, so the end of one is the start of the
// other. Durations are tested by frame count, 0.5 s being 30 frames, with a margin on either side.
// Objects that are expected to vanish are held through a Ref or counted by name.
class ExplosionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w.loaded);
    // The radius of 8 decides which boxes the tests place in reach, and the damage and force are
    // the values expected back in each hit.
    w.world.Content().AddTemplateJson("test/blast", Json::parse(R"({"name": "Blast", "components": [
      {"type": "Explosion", "fields": {"Radius": 8, "Damage": 70, "Force": 5, "Duration": 0.5}}]})"));
    // Its owner id and team must turn up on the blast it leaves, whose own template sets neither.
    w.world.Content().AddTemplateJson("test/shell", Json::parse(R"({"name": "Shell", "components": [
      {"type": "Projectile", "fields": {"Duration": 0.5, "Spawn": {"template": "test/blast"}, "OwnerID": 12, "OwnerTeam": 3}}]})"));
  }
  // The owner and team fields have to be filled in between creating the object and the next frame,
  // because the explosion happens when the component starts and would otherwise go off with its
  // template values.
  Explosion* Blast(Vector3 at, bool ignoreTeam) {
    // Runs a frame first, so that colliders placed just before the call have been through an
    // update by the time the blast looks for them.
    w.Settle();
    SceneObject* o = w.world.Instantiate("test/blast", at, Quaternion::Identity());
    Explosion* e = o->GetComponent<Explosion>();
    e->OwnerID = 12;
    e->OwnerTeam = 3;
    e->IgnoreTeam = ignoreTeam;
    w.world.Frame();  // it explodes when it starts
    return e;
  }
  // Goes by the components found in the world, so it drops back to 0 once the blast has been
  // destroyed.
  int Count(const std::string& name) {
    int n = 0;
    for (Explosion* e : w.world.FindAll<Explosion>()) n += e->Owner().Name() == name;
    return n;
  }
  CombatWorld w;
};

TEST_F(ExplosionTest, StrikesThroughAWallWithFullDamageAndStrikesTheWallToo) {
  // The wall is 0.2 thick and lies between the blast at the origin and the body at z = 5, both
  // within the radius of 8. The far box begins at z = 11.5, out of reach.
  w.Box("Wall", {0, 0, 3}, {4, 4, 0.2f});
  w.Box("Body", {0, 0, 5}, {0.5f, 0.5f, 0.5f});
  w.Box("Far", {0, 0, 12});
  Blast({0, 0, 0}, false);
  // The wall's own ray strikes it; the body's ray crosses the wall (struck again) and the body.
  std::vector<std::string> struck = w.log.Names();
  EXPECT_EQ(std::count(struck.begin(), struck.end(), "Wall"), 2);
  EXPECT_EQ(std::count(struck.begin(), struck.end(), "Body"), 1) << "the wall does not shield";
  EXPECT_EQ(std::count(struck.begin(), struck.end(), "Far"), 0) << "beyond the radius";
  for (const HitLog::Entry& e : w.log.entries) {
    EXPECT_EQ(e.pack.Damage, 70) << e.who << ": no falloff";
    EXPECT_EQ(e.pack.ID, 12);
    EXPECT_EQ(e.pack.Team, 0) << "hurts everyone unless told to spare the owner's team";
    EXPECT_NEAR(e.pack.Direction.Magnitude(), 5.0f, 1e-4f) << "unit direction times Force";
    EXPECT_GT(e.pack.Direction.z, 0);
  }
  // The first blast's entries carry team 0 and would fail the check that follows, so they are
  // dropped.
  w.log.entries.clear();
  Blast({0, 0, 0}, true);
  ASSERT_FALSE(w.log.entries.empty());
  for (const HitLog::Entry& e : w.log.entries) EXPECT_EQ(e.pack.Team, 3) << "the owner's team is carried";
}

TEST_F(ExplosionTest, PushesRigidBodiesAwayAndUpAndIsGoneAfterItsDuration) {
  SceneObject& ground = w.world.CreateObject("Ground");
  // The box is 1 high and centred at -0.5, which puts its top at y = 0. The crate, 0.5 high and
  // centred at 0.25, starts out resting on it.
  ground.GetTransform().SetPosition({0, -0.5f, 0});
  ground.AddComponent<BoxCollider>().size = {40, 1, 40};
  SceneObject& crate = w.Box("Crate", {3, 0.25f, 0}, {0.5f, 0.5f, 0.5f});
  Rigidbody& body = crate.AddComponent<Rigidbody>();
  body.mass = 20;
  for (int i = 0; i < 60; ++i) w.world.Frame();  // let it settle on the ground
  // Set off at x = 0 and below the crate's centre, with the crate at x = 3, so away from the
  // centre means along +x.
  Blast({0, 0.1f, 0}, false);
  w.world.Frame();
  EXPECT_GT(body.Velocity().x, 0.5f) << "away from the centre";
  EXPECT_GT(body.Velocity().y, 0.1f) << "the upward modifier lifts it";
  EXPECT_EQ(Count("Blast"), 1);
  // 40 frames are about 0.67 s, past the blast's 0.5 s.
  for (int i = 0; i < 40; ++i) w.world.Frame();
  EXPECT_EQ(Count("Blast"), 0) << "destroyed after its duration";
}

TEST_F(ExplosionTest, ThrowsADeadBody) {
  SceneObject& ground = w.world.CreateObject("Ground");
  ground.GetTransform().SetPosition({0, -0.5f, 0});
  ground.AddComponent<BoxCollider>().size = {40, 1, 40};
  SceneObject* body = w.world.Instantiate("characters/player_dead", {0, 0, 2.5f}, Quaternion::Identity());
  ASSERT_NE(body, nullptr);
  // Half a second for the ragdoll to settle, so that the speed measured later comes from the blast
  // and not from its fall.
  for (int i = 0; i < 30; ++i) w.world.Frame();
  Rigidbody* rb = body->GetComponentInChildren<Rigidbody>();
  ASSERT_NE(rb, nullptr);
  // The ragdoll lies at z = 2.5, so being thrown away from the origin shows as speed along +z.
  Blast({0, 0.5f, 0}, false);
  w.world.Frame();
  EXPECT_GT(rb->Velocity().z, 0.5f) << "the ragdoll is thrown away from the blast";
}

TEST_F(ExplosionTest, AProjectileTurnsIntoItsSpawnOwnedByItsOwner) {
  SceneObject* shell = w.world.Instantiate("test/shell", {1, 2, 3}, Quaternion::Identity());
  Ref<SceneObject> alive(shell);
  // 20 frames are 0.33 s, short of the shell's 0.5 s; the 15 that follow bring it to 0.58 s.
  for (int i = 0; i < 20; ++i) w.world.Frame();
  EXPECT_NE(alive.Get(), nullptr) << "still flying before its duration";
  EXPECT_EQ(Count("Blast"), 0);
  for (int i = 0; i < 15; ++i) w.world.Frame();
  EXPECT_EQ(alive.Get(), nullptr);
  std::vector<Explosion*> blasts = w.world.FindAll<Explosion>();
  // The blast is itself only a few frames old here. Waiting another half second would find it
  // already gone.
  ASSERT_EQ(blasts.size(), 1u);
  EXPECT_EQ(blasts[0]->OwnerID, 12);
  EXPECT_EQ(blasts[0]->OwnerTeam, 3);
  EXPECT_EQ(blasts[0]->GetTransform().Position().z, 3.0f) << "where the projectile ended";
}

TEST_F(ExplosionTest, NoSpawnWhileQuittingOrWhenTheSceneGoes) {
  Ref<SceneObject> shell(w.world.Instantiate("test/shell", {0, 0, 0}, Quaternion::Identity()));
  w.world.Frame();
  // Has to come before the Destroy, because the shell's end is what makes the blast and it must
  // already know by then that the application is closing.
  w.world.NotifyQuit();
  w.world.Destroy(*shell.Get());
  w.world.Frame();
  EXPECT_EQ(Count("Blast"), 0) << "the application is closing";
  // A scene load takes a live projectile with the old scene: nothing is made in its place.
  w.world.Instantiate("test/shell", {0, 0, 0}, Quaternion::Identity());
  w.world.Frame();
  w.world.Content().AddSceneJson("next_scene", Json::parse(R"({"objects": []})"));
  std::string error;
  ASSERT_TRUE(w.world.LoadScene("next_scene", &error)) << error;
  w.world.Frame();
  EXPECT_EQ(Count("Blast"), 0);
  // And a world destroyed with a projectile in it closes cleanly.
  w.world.Instantiate("test/shell", {0, 0, 0}, Quaternion::Identity());
  // The check here is the teardown: the fixture destroys its world after the body returns, with
  // this shell still alive in it.
  w.world.Frame();
}

TEST_F(ExplosionTest, TheStraightMoverMovesAlongItsForwardThenGoes) {
  SceneObject& tracer = w.world.CreateObject("Tracer");
  tracer.GetTransform().SetRotation(Quaternion::Euler(0, 90, 0));  // forward is +X
  auto& mover = tracer.AddComponent<ProjectileMove>();
  mover.Speed = 60;
  mover.lifeTime = 0.5f;
  Ref<SceneObject> alive(&tracer);
  w.world.Frame();  // starts
  // Read after the starting frame, so the distance covers exactly the six frames that follow: 60 *
  // 6 / 60 = 6 units.
  const Vector3 from = tracer.GetTransform().Position();
  for (int i = 0; i < 6; ++i) w.world.Frame();
  const Vector3 moved = tracer.GetTransform().Position() - from;
  EXPECT_NEAR(moved.x, 6.0f, 1e-3f) << "60 units a second for six frames of 1/60 s";
  EXPECT_NEAR(moved.z, 0.0f, 1e-3f);
  // Brings the total to 37 frames, about 0.62 s, which is past the lifetime of 0.5 s.
  for (int i = 0; i < 30; ++i) w.world.Frame();
  EXPECT_EQ(alive.Get(), nullptr);
}

TEST_F(ExplosionTest, ImpactSoundsPlayOnEveryNewContact) {
  SceneObject& ground = w.world.CreateObject("Ground");
  ground.GetTransform().SetPosition({0, -0.5f, 0});
  ground.AddComponent<BoxCollider>().size = {40, 1, 40};
  struct Case {
    std::vector<std::string> sounds;
    int played;
  };
  // One landing plays one sound however many are listed, so the row with two names still expects
  // 1.
  for (const Case& c : {Case{{"impacts/metal_1", "impacts/bounce"}, 1}, Case{{}, 0}, Case{{""}, 0}}) {
    SceneObject& ball = w.world.CreateObject("Ball");
    ball.GetTransform().SetPosition({0, 1, 0});
    ball.AddComponent<BoxCollider>().size = {0.2f, 0.2f, 0.2f};
    ball.AddComponent<Rigidbody>();
    ball.AddComponent<AudioSource>();
    BoundFX& fx = ball.AddComponent<BoundFX>();
    fx.Sounds = c.sounds;
    // One second, time for the ball to fall from a height of 1 and touch the ground.
    for (int i = 0; i < 60; ++i) w.world.Frame();
    EXPECT_EQ(fx.played, c.played) << c.sounds.size() << " sounds";
    // Removes the ball so that the next one, dropped at the same place, lands on the ground and
    // not on it.
    w.world.Destroy(ball);
    w.world.Frame();
  }
}

}  // namespace
