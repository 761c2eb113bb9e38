// First-person equipment on the host's own character: fire rate, clips and reloads, zoom, melee,
// throws, using a medkit and the placing trigger. Game time advances 1/60 s a frame.
#include <cmath>
#include <string>
#include <vector>

#include "characters/DamageBase.h"
#include "characters/DamagePackage.h"
#include "combat/FPSItemPlacing.h"
#include "combat/FPSItemThrow.h"
#include "combat/FPSItemUsing.h"
#include "combat/HitMessages.h"
#include "control/FPSCamera.h"
#include "control/PlayerView.h"
#include "control/Raycast.h"
#include "items/ItemSticker.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Renderer.h"
#include "tests/game/weapons/WeaponsFixture.h"

using namespace vk;
using namespace vk::test;

namespace {

// Records every hit package it is handed.
class WeaponHitRecorder : public Behaviour {
  VK_COMPONENT(WeaponHitRecorder, Behaviour)
 public:
  // Hits pile up here until a test clears them, so the melee test can count the hits of one press
  // alone.
  std::vector<DamagePackage> hits;
  void OnHit(const DamagePackage& p) { hits.push_back(p); }
  // Binds the method to the hit message under the name in HitMessages, which is how a hit reaches
  // this recorder without the weapon knowing its type.
  static void Reflect(TypeBuilder<WeaponHitRecorder>& t) { t.Method(HitMessages::OnHit, &WeaponHitRecorder::OnHit); }
};

// Starts each test with a host and one player character that the host itself plays, with network
// id 7 and team 3. The grenade test later looks for that id and team on the thrown object. The
// pointer c is not owned here: the character lives in the host's world, which the base fixture
// holds.
class WeaponsTest : public WeaponsFixture {
 protected:
  void SetUp() override {
    // The recorder type is registered before the base SetUp builds the host, so it is already
    // known when the melee test adds one to an object.
    TypeRegistry::Add<WeaponHitRecorder>();
    WeaponsFixture::SetUp();
    id = Spawn("characters/player");
    c = On(host.get(), id);
    ASSERT_NE(c, nullptr);
    // MakeMine waits for IsMine but does not report whether it came, hence the assertion two lines
    // below. Without a local player there is no first-person view, and the later Hold calls would
    // return null.
    MakeMine(host.get(), id, 7);
    c->SetSyncVar(&DamageManager::Team, uint8_t{3});
    ASSERT_TRUE(c->IsMine);
    Frames(2);
  }
  World& W() { return *host->world; }
  double Now() { return W().Time().time; }
  // Holds the primary trigger for `frames` frames through the controller; the game times of shots.
  std::vector<double> HoldTrigger(FPSWeaponEquipment& gun, int frames) {
    // Calls the trigger again every frame, as a held button does. The shot count is compared right
    // around the call, so only a shot fired inside the call itself is noted, with the game time
    // before the next frame advances it. The release at the end passes no frame of its own.
    std::vector<double> at;
    for (int i = 0; i < frames; ++i) {
      const int before = gun.shotsFired;
      Controller(*c)->Trigger1(true);
      if (gun.shotsFired > before) at.push_back(Now());
      Frames(1);
    }
    Controller(*c)->Trigger1(false);
    return at;
  }
  static bool AnyRendererOn(SceneObject& o) {
    // Stays false both when every visited renderer is disabled and when there is none, so a true
    // result proves that some part of the gun is drawn.
    bool on = false;
    o.VisitDepthFirst(true, [&](SceneObject& x) {
      if (auto* r = x.GetComponent<Renderer>(); r && r->Enabled()) on = true;
      return true;
    });
    return on;
  }
  uint32_t id = 0;
  CharacterSystem* c = nullptr;
};

TEST_F(WeaponsTest, HoldFireRepeatsAtTheFireRateAndASemiAutomaticFiresOncePerPress) {
  struct Case {
    const char* what;
    bool hold;
    float rate;
  };
  for (Case k : {Case{"automatic, the shipped edge case", true, 0.09f}, Case{"automatic, slow", true, 0.25f},
                 Case{"semi-automatic", false, 0.09f}}) {
    auto* gun = Hold(host.get(), *c, Give(*c, kRifle, 1));
    ASSERT_NE(gun, nullptr) << k.what;
    ASSERT_TRUE(gun->Configured()) << k.what;
    gun->HoldFire = k.hold;
    gun->FireRate = k.rate;
    gun->InfinityAmmo = true;
    // For the 0.09 s rate this is 5.4 frames, cut to 5, plus 1: six frames or 0.1 s, just past the
    // rate.
    Frames(static_cast<int>(k.rate / kFrame) + 1);  // a press before the rate has passed is swallowed
    // The counter belongs to the character and keeps growing over the cases, while shotsFired
    // belongs to the gun held in this case. Only the difference from this starting value can be
    // compared with the gun's own count.
    const int accepted = c->heldItem->acceptedShots;
    std::vector<double> shots = HoldTrigger(*gun, 60);
    if (k.hold) {
      // Sixty frames are one second, which gives about four shots even at 0.25 s. Three shots are
      // the least that leave two gaps to measure.
      ASSERT_GE(shots.size(), 3u) << k.what;
      for (size_t i = 1; i < shots.size(); ++i) {
        // A shot can only fall on a frame, so the gap is the rate rounded up to frames. At 0.09 s
        // five frames (0.083 s) are too short, six (0.1 s) fit, and seven (0.117 s) exceed the
        // upper bound of about 0.107 s and would mean a missed shot.
        EXPECT_GT(shots[i] - shots[i - 1], k.rate) << k.what;
        EXPECT_LE(shots[i] - shots[i - 1], k.rate + kFrame + 1e-4) << k.what << ": no shot skipped";
      }
    } else {
      EXPECT_EQ(shots.size(), 1u) << k.what << ": one shot per press";
      Frames(1);
      // Each press lasts 10 frames, about 0.17 s, which is longer than the 0.09 s rate, so the
      // next press is not swallowed. One shot from the long hold and three from these presses make
      // 4.
      for (int press = 0; press < 3; ++press) HoldTrigger(*gun, 10);
      EXPECT_EQ(gun->shotsFired, 4) << k.what;
    }
    EXPECT_EQ(c->heldItem->acceptedShots - accepted, gun->shotsFired) << k.what << ": the host let every shot through";
    EXPECT_EQ(c->heldItem->refusedShots, 0) << k.what;
    // Empties the bag and hands and lets the change settle, so the next case starts with a new
    // rifle and no leftover rounds.
    c->inventory->RemoveAllItem();
    Frames(2);
  }
}

TEST_F(WeaponsTest, ReloadStepsFillTheClipFromTheBag) {
  // The first four numbers set up the gun and the bag, the last three are the expected result. A
  // step should move the smallest of the clip size, the free room and the rounds in the bag. With
  // room for 5, a clip size of 10 and 3 rounds in the bag, one step moves 3: 25 becomes 28 and the
  // bag is empty.
  struct Case {
    const char* what;
    int ammoMax, clipSize, ammo, bag;
    int wantAmmo, wantBag, wantSteps;
  };
  const Case cases[] = {
      {"round by round", 8, 1, 5, 10, 8, 7, 3},        {"the last rounds of the bag", 30, 30, 0, 12, 12, 0, 1},
      {"a full magazine", 30, 30, 10, 100, 30, 80, 1}, {"a bag with less than a step", 30, 10, 25, 3, 28, 0, 1},
      {"nothing in the bag", 30, 30, 4, 0, 4, 0, 0},
  };
  for (const Case& k : cases) {
    auto* gun = Hold(host.get(), *c, Give(*c, kRifle, 1));
    ASSERT_NE(gun, nullptr) << k.what;
    gun->ReloadTime = 0;  // steps end when the test says so (the animation event)
    gun->AmmoMax = k.ammoMax;
    gun->ClipSize = k.clipSize;
    gun->Ammo = k.ammo;
    if (k.bag > 0) Give(*c, kRifleRounds, k.bag);
    // The gun takes its count of spare rounds from the bag during a frame, so AmmoHave is only
    // right after one has passed.
    Frames(1);
    EXPECT_EQ(gun->AmmoHave, k.bag) << k.what;
    // In the case with no rounds loaded the gun may already have begun a reload by itself in the
    // frame above; this call must not add a step.
    gun->Reload();
    int steps = 0;
    // A step that leaves room in the gun and rounds in the bag keeps reloading set, so the loop
    // follows the chain. The limit of 50 turns an endless chain into a wrong step count instead of
    // a hang.
    while (gun->reloading && steps < 50) {
      gun->ReloadComplete();
      ++steps;
    }
    EXPECT_EQ(steps, k.wantSteps) << k.what;
    EXPECT_EQ(gun->Ammo, k.wantAmmo) << k.what;
    EXPECT_EQ(Bag(*c, kRifleRounds), k.wantBag) << k.what;
    EXPECT_FALSE(gun->reloading) << k.what << ": a finished or refused reload is over";
    c->inventory->RemoveAllItem();
    Frames(2);
  }
}

TEST_F(WeaponsTest, AnEmptyGunClicksAndReloadsAgainOnceRoundsArrive) {
  auto entry = Give(*c, kRifle, 1);
  auto* gun = Hold(host.get(), *c, entry);
  ASSERT_NE(gun, nullptr);
  gun->ReloadTime = 0;
  gun->Ammo = 12;
  Give(*c, kRifleRounds, 90);
  Frames(1);
  EXPECT_EQ(gun->Info, "12/90");
  EXPECT_EQ(entry->NumTag, 12) << "the loaded rounds travel with the entry";
  // A shot kicks the view by the gun's recoil.
  Frames(10);
  // The kick is zeroed first and compared before another frame passes, so the values checked are
  // exactly what this one shot added.
  Controller(*c)->kickPower = Vector2{};
  Controller(*c)->Trigger1(true);
  Controller(*c)->Trigger1(false);
  ASSERT_EQ(gun->shotsFired, 1);
  EXPECT_GT(gun->KickPower.y, 0) << "the shipped rifle kicks";
  EXPECT_FLOAT_EQ(Controller(*c)->kickPower.x, gun->KickPower.x);
  EXPECT_FLOAT_EQ(Controller(*c)->kickPower.y, gun->KickPower.y);
  EXPECT_EQ(gun->Ammo, 11);
  // The bag's last 12 rounds: the chained reload finds nothing more and ends (it must not stay on).
  c->inventory->RemoveItem(c->inventory->GetItemCollectorByItemIndex(kRifleRounds)->Item.Get(), 78);
  // Taking 78 of the 90 spare rounds leaves 12. The gun is emptied by hand here, so that the next
  // frame finds it empty with rounds still to load.
  gun->Ammo = 0;
  Frames(1);
  EXPECT_TRUE(gun->reloading) << "an empty gun starts reloading by itself";
  gun->ReloadComplete();
  EXPECT_EQ(gun->Ammo, 12);
  EXPECT_FALSE(gun->reloading);
  // Empty it: the held trigger clicks but fires nothing more.
  HoldTrigger(*gun, 120);
  EXPECT_EQ(gun->Ammo, 0);
  EXPECT_EQ(gun->shotsFired, 13);
  EXPECT_EQ(gun->Info, "0/0");
  EXPECT_FALSE(gun->reloading);
  // New rounds: the gun counts them in the frame after they arrive and starts the reload again.
  Give(*c, kRifleRounds, 5);
  Frames(2);
  EXPECT_TRUE(gun->reloading);
  gun->ReloadComplete();
  EXPECT_EQ(gun->Ammo, 5);
  gun->InfinityAmmo = true;
  Frames(1);
  EXPECT_EQ(gun->Info, "Infinity");
}

TEST_F(WeaponsTest, AReloadWithoutAnimationEndsAfterItsTimeAndAnInterruptedOneLosesNothing) {
  auto rifle = Give(*c, kRifle, 1);
  auto* gun = Hold(host.get(), *c, rifle);
  ASSERT_NE(gun, nullptr);
  ASSERT_GT(gun->ReloadTime, 0) << "the shipped rifle has no reload animation";
  gun->Ammo = 3;
  Give(*c, kRifleRounds, 40);
  Frames(1);
  gun->Reload();
  ASSERT_TRUE(gun->reloading);
  // Put away half-way: nothing was loaded or taken, the rounds stay with the entry.
  Frames(static_cast<int>(gun->ReloadTime / kFrame / 2));
  auto pistol = Give(*c, kPistol, 1);
  ASSERT_NE(Hold(host.get(), *c, pistol), nullptr);
  // The rifle's first-person object is fetched again after the switch, and the pointer from before
  // is not used any more. The 3 rounds come back through the inventory entry, which carries the
  // loaded count while the gun is put away.
  gun = Hold(host.get(), *c, rifle);
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->Ammo, 3);
  EXPECT_FALSE(gun->reloading);
  EXPECT_EQ(Bag(*c, kRifleRounds), 40);
  // A whole reload on the timer.
  gun->Reload();
  // The division drops any part of a frame, so three extra frames make sure the timer has run out.
  Frames(static_cast<int>(gun->ReloadTime / kFrame) + 3);
  // The gun had 3 of 30 rounds, so 27 are loaded and the bag goes from 40 to 13.
  EXPECT_EQ(gun->Ammo, 30);
  EXPECT_EQ(Bag(*c, kRifleRounds), 13);
  EXPECT_FALSE(gun->reloading);
}

TEST_F(WeaponsTest, TheSecondaryTriggerTogglesZoomAndAScopeHidesTheGun) {
  struct Case {
    const char* what;
    int item;
    bool hides;
  };
  // The controller and its camera stay the same while the guns change, so a zoom left on by one
  // case would show up in the next. That is why each case first checks that the new gun starts
  // unzoomed.
  FPSController* fc = Controller(*c);
  FPSCamera* cam = fc->PlayerView->FPSCamera.Get();
  for (Case k : {Case{"sniper rifle", kSniper, true}, Case{"assault rifle", kRifle, false}}) {
    auto* gun = Hold(host.get(), *c, Give(*c, k.item, 1));
    ASSERT_NE(gun, nullptr) << k.what;
    EXPECT_FALSE(fc->zooming) << k.what << ": a gun starts unzoomed";
    fc->Trigger2(true);
    Frames(1);
    EXPECT_TRUE(fc->zooming) << k.what;
    EXPECT_FLOAT_EQ(fc->fovTarget, gun->FOVZoom) << k.what;
    EXPECT_EQ(cam->hideWhenScoping, k.hides) << k.what;
    EXPECT_EQ(AnyRendererOn(gun->Owner()), !k.hides) << k.what;
    // Only the gun that hides behind its scope gets the zoomed spread; the rifle narrows the view
    // but keeps a factor of 1.
    EXPECT_FLOAT_EQ(gun->spreadmult, k.hides ? gun->SpreadZoomMult : 1.0f) << k.what;
    fc->Trigger2(false);
    Frames(1);
    EXPECT_TRUE(fc->zooming) << k.what << ": releasing keeps the zoom";
    // Press and release fall in the same frame. The zoom must still go off, because the press is
    // what toggles it and the release does nothing.
    fc->Trigger2(true);
    fc->Trigger2(false);
    Frames(1);
    EXPECT_FALSE(fc->zooming) << k.what;
    EXPECT_TRUE(AnyRendererOn(gun->Owner())) << k.what;
    EXPECT_FLOAT_EQ(gun->spreadmult, 1.0f) << k.what;
    c->inventory->RemoveAllItem();
    Frames(2);
  }
}

TEST_F(WeaponsTest, MeleeReachesOnlyAsFarAsTheWeaponAndBareHandsPunch) {
  SceneObject* pointer = c->inventory->Pointer.Get();
  ASSERT_NE(pointer, nullptr);
  // The collider gives the swing something to strike, and the recorder on the same object notes
  // the damage that arrives.
  SceneObject& dummy = W().CreateObject("Dummy");
  dummy.AddComponent<BoxCollider>();
  auto& rec = dummy.AddComponent<WeaponHitRecorder>();
  struct Case {
    const char* what;
    int item;  // -1: nothing in the hands
    float distance;
    int damage;  // 0: no hit
  };
  for (Case k : {Case{"machete within reach", kMachete, 1.5f, 35}, Case{"machete out of reach", kMachete, 3.0f, 0},
                 Case{"bare hands", -1, 1.0f, 10}, Case{"a template without a pellet count", kMachete, 1.5f, 35}}) {
    // The last case: every peer reads the pellet count 0 as one pellet.
    const bool noPellets = std::string(k.what).find("pellet count") != std::string::npos;
    // Edits the item in the host's database before the machete is given and held, so the held one
    // starts with the count 0. The edit is not undone, which is why this case has to be the last.
    if (noPellets) dynamic_cast<FPSWeaponEquipment*>(Db(host.get())->GetFPSitem(kMachete))->BulletNum = 0;
    FPSWeaponEquipment* weapon = nullptr;
    if (k.item >= 0) {
      weapon = Hold(host.get(), *c, Give(*c, k.item, 1));
    } else {
      // With nothing held the inventory supplies a fist weapon by itself, with item index -1. It
      // needs a few frames to appear, and it is read from the inventory because there is no entry
      // to pass to Hold.
      c->inventory->RemoveAllItem();
      Frames(3);
      weapon = dynamic_cast<FPSWeaponEquipment*>(c->inventory->FPSEquipment.Get());
    }
    ASSERT_NE(weapon, nullptr) << k.what;
    EXPECT_EQ(weapon->ItemIndex, k.item) << k.what;
    Frames(45);  // past the swing rate; the view has settled
    const Transform& p = pointer->GetTransform();
    // The target is placed along the pointer's own direction, so only the distance decides between
    // hit and miss. The pointer is read after the wait above, since it moves until the view has
    // settled.
    dummy.GetTransform().SetPosition(p.Position() + p.Forward() * k.distance);
    Frames(1);
    rec.hits.clear();
    HoldTrigger(*weapon, 30);
    Frames(2);
    if (k.damage == 0) {
      EXPECT_TRUE(rec.hits.empty()) << k.what;
    } else {
      ASSERT_EQ(rec.hits.size(), 1u) << k.what << ": one swing per press";
      EXPECT_EQ(rec.hits[0].Damage, k.damage) << k.what;
    }
    c->inventory->RemoveAllItem();
    Frames(2);
  }
  EXPECT_EQ(c->heldItem->refusedShots, 0);
}

// The host's fire-rate rule against arrival times: shots sent at the pistol's rate pass however
// network jitter bunches them; a stream at twice the rate is cut to about the rate.
TEST_F(WeaponsTest, TheHostsRateCheckAbsorbsJitterButNotAFasterStream) {
  ASSERT_NE(Hold(host.get(), *c, Give(*c, kPistol, 1)), nullptr);
  // Shots are handed straight to the host's check, without gun or network, so the frame on which
  // each one arrives is exactly known.
  CharacterHeldItem& guard = *c->heldItem;
  ASSERT_EQ(guard.HeldItem, kPistol);
  struct Case {
    const char* what;
    std::vector<int> arrivals;  // frames between arrivals
    bool allPass;
  };
  // Sent every 12 frames (0.2 s); each delayed by 0..12 frames in transit.
  const std::vector<int> jittered{0, 24, 1, 12, 23, 1, 12, 12, 20, 4, 12};
  // Thirty arrivals 6 frames apart, one every 0.1 s against the pistol's 0.2 s.
  std::vector<int> doubled(30, 6);
  for (const Case& k :
       {Case{"the pistol's rate with jitter", jittered, true}, Case{"twice the rate", doubled, false}}) {
    // Two quiet seconds let the check forget the shots of the case before. The ammo set next is
    // far more than the 30 shots of the longest list, so a refusal can only come from the rate.
    Frames(120);
    guard.knownAmmo = 100;
    const int accepted = guard.acceptedShots, refused = guard.refusedShots;
    // The jittered list arrives at frames 0, 24, 25, 37 and so on, for shots sent at 0, 12, 24 and
    // 36. The second is 12 frames late and the third only 1, so they land one frame apart and both
    // must still pass.
    for (int gap : k.arrivals) {
      Frames(gap);
      guard.AcceptShot(kPistol);
    }
    const int passed = guard.acceptedShots - accepted;
    if (k.allPass) {
      EXPECT_EQ(passed, static_cast<int>(k.arrivals.size())) << k.what;
      EXPECT_EQ(guard.refusedShots, refused) << k.what;
    } else {
      const float seconds = 6 * 30 * kFrame;
      // The stream lasts 3 seconds. At 0.2 s a shot that is 15 shots, more if the tolerance factor
      // is below 1, and the 3 added allow for a short burst at the start.
      EXPECT_LE(passed, static_cast<int>(seconds / (0.2f * CharacterHeldItem::kRateTolerance)) + 3) << k.what;
      EXPECT_GE(guard.refusedShots - refused, 10) << k.what;
    }
  }
}

TEST_F(WeaponsTest, StrongAndSoftThrowsSpawnTheGrenadeWithTheirForce) {
  auto grenades = Give(*c, kGrenade, 3);
  auto* thrower = Hold<FPSItemThrow>(host.get(), *c, grenades);
  ASSERT_NE(thrower, nullptr);
  // The direction is taken once for both throws, as nothing in this test turns the view.
  const Vector3 view = c->inventory->Pointer->GetTransform().Forward();
  struct Case {
    const char* what;
    bool secondary;
    float force;
  };
  int thrown = 0;
  for (Case k : {Case{"strong", false, 15}, Case{"soft", true, 5}}) {
    Frames(static_cast<int>(thrower->FireRate / kFrame) + 2);
    const size_t before = W().FindAll<Rigidbody>().size();
    if (k.secondary)
      Controller(*c)->Trigger2(true);
    else
      Controller(*c)->Trigger1(true);
    // No frame passes between the trigger and this search, so the object must be spawned inside
    // the trigger call, and gravity has had no time to change the velocity measured below. The new
    // body is expected last in the list; the name check would expose another order.
    std::vector<Rigidbody*> bodies = W().FindAll<Rigidbody>();
    ASSERT_EQ(bodies.size(), before + 1) << k.what << ": the host spawned the thrown object";
    Rigidbody* body = bodies.back();
    EXPECT_EQ(body->Owner().Name(), "GrenadeProjectile") << k.what;
    if (auto* owned = body->Owner().GetComponent<DamageBase>()) {
      EXPECT_EQ(owned->OwnerID, 7) << k.what << ": the thrower's network id";
      EXPECT_EQ(owned->OwnerTeam, c->Team) << k.what;
    } else {
      ADD_FAILURE() << k.what << ": the thrown object names its thrower";
    }
    const Vector3 v = body->Velocity();
    // The force acts as an impulse, so the speed is force divided by mass: the strong throw of 15
    // on a mass of 2 would give 7.5.
    EXPECT_NEAR(v.Magnitude(), k.force / body->mass, 1e-3f) << k.what;
    EXPECT_GT(Vector3::Dot(v.Normalized(), view), 0.999f) << k.what << ": along the view";
    EXPECT_EQ(Bag(*c, kGrenade), 3 - ++thrown) << k.what;
    Controller(*c)->Trigger1(false);
    Controller(*c)->Trigger2(false);
  }
  // A throw too soon after the last one does nothing.
  Controller(*c)->Trigger1(true);
  EXPECT_EQ(Bag(*c, kGrenade), 1);
}

TEST_F(WeaponsTest, UsingAMedkitTakesOneCreatesItsEffectAndGivesTheGunBack) {
  // The rifle is held first so that there is a previous weapon to return to once the medkit is
  // used.
  auto rifle = Give(*c, kRifle, 1);
  ASSERT_NE(Hold(host.get(), *c, rifle), nullptr);
  auto* medkit = Hold<FPSItemUsing>(host.get(), *c, Give(*c, kMedkit, 2));
  ASSERT_NE(medkit, nullptr);
  EXPECT_EQ(c->inventory->HeldItemIndex(), kMedkit);
  Frames(static_cast<int>(medkit->FireRate / kFrame) + 2);
  // The capture has to exist before the trigger is pulled, since the message is written during
  // that call.
  LogCapture log;
  Controller(*c)->Trigger1(true);
  EXPECT_TRUE(log.Contains("Use item"));
  EXPECT_EQ(Bag(*c, kMedkit), 1);
  // The unit is gone at once, but the effect object and the return to the rifle are looked for
  // only after these two frames.
  Frames(2);
  bool effect = false;
  for (Transform* t : c->GetTransform().Children()) effect |= t->Owner().Name() == "MedkitEffect";
  EXPECT_TRUE(effect) << "the effect object is created under the character";
  EXPECT_EQ(c->inventory->HeldItemIndex(), kRifle) << "the previous weapon is back in the hands";
  EXPECT_NE(dynamic_cast<FPSWeaponEquipment*>(c->inventory->FPSEquipment.Get()), nullptr);
}

TEST_F(WeaponsTest, ThePlacingTriggerConsumesAUnitOnlyWhereAPlaceQualifies) {
  auto walls = Give(*c, kWall, 3);
  auto* placing = Hold<FPSItemPlacing>(host.get(), *c, walls);
  ASSERT_NE(placing, nullptr);
  Frames(static_cast<int>(placing->FireRate / kFrame) + 2);
  Controller(*c)->Trigger1(true);
  Controller(*c)->Trigger1(false);
  EXPECT_EQ(Bag(*c, kWall), 3) << "no place found: nothing consumed";
  int requests = 0;
  std::string requestedId;
  // Stands in for the search for a place: it fills in position and rotation and returns true to
  // say the place qualifies. Before it is set, the same trigger press finds nothing and leaves the
  // count at 3.
  placing->findPlace = [](FPSItemPlacing&, Vector3& p, Quaternion& q) {
    p = {2, 0, 3};
    q = Quaternion::Identity();
    return true;
  };
  // Both locals are captured by reference, so they must outlive every trigger press made in this
  // test.
  placing->requestPlacement = [&](FPSItemPlacing& self, Vector3, Quaternion) {
    ++requests;
    requestedId = self.ItemID;
  };
  Frames(static_cast<int>(placing->FireRate / kFrame) + 2);
  Controller(*c)->Trigger1(true);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(requestedId, "VK17");
  EXPECT_EQ(Bag(*c, kWall), 2);
}

}  // namespace
