// Shots seen by two peers: the held item reaches the host and the other peer, the third-person
// model shows the same seeded pellets everywhere, and the host refuses shots the shooter could not
// have made while honest ones pass. Placed objects re-created by the item database.
#include <string>
#include <vector>

#include "combat/FPSItemThrow.h"
#include "combat/ItemWeaponEquipment.h"
#include "combat/PelletSpread.h"
#include "items/ItemSticker.h"
#include "items/ObjectPlacing.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/physics/Rigidbody.h"
#include "tests/game/weapons/WeaponsFixture.h"

using namespace vk;
using namespace vk::test;

namespace {

class ShotsTest : public WeaponsFixture {
 protected:
  // The base set-up runs first and the client is added to it, so each test starts with a host and
  // one client.
  void SetUp() override {
    WeaponsFixture::SetUp();
    AddClient();
  }
  // Returns what hangs on the first sticker meant for primary use, or null when the character has
  // no such sticker. Tests poll it, since a model may reach a peer some frames after the item
  // does.
  static ItemEquipment* HandModel(CharacterSystem& c) {
    for (ItemSticker* s : c.inventory->Stickers())
      if (s->equipType == EquipType::PrimaryUse) return s->GetEquipped();
    return nullptr;
  }
};

TEST_F(ShotsTest, BothPeersShowTheSamePelletsOfABotsShot) {
  uint32_t id = Spawn("characters/human", {0, 0, 0});
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return On(client.get(), id) != nullptr; }));
  CharacterSystem* bot = On(host.get(), id);
  SceneObject& aim = host->world->CreateObject("Aim", &bot->Owner());
  aim.GetTransform().SetLocalPosition({0, 1.6f, 0});
  struct Case {
    const char* what;
    int item;
    bool tracers;
  };
  for (Case k : {Case{"rifle: one pellet", kRifle, true}, Case{"shotgun: eight pellets", kShotgun, false}}) {
    auto* gun = Hold(host.get(), *bot, Give(*bot, k.item, 1));
    ASSERT_NE(gun, nullptr) << k.what;
    // Pointer gives the shot its direction. The expected tracers are worked out from the forward
    // axis of this same object, so the two must stay the same one.
    gun->Pointer = &aim;
    // The host's copy hangs the model itself; the client's copy learns it from the host.
    ASSERT_TRUE(PumpUntil(Peers(), [&] {
      return On(client.get(), id)->inventory->HeldItemIndex() == k.item && HandModel(*On(client.get(), id));
    })) << k.what;
    std::vector<ItemWeaponEquipment*> models;
    for (GamePeer* p : Peers()) models.push_back(dynamic_cast<ItemWeaponEquipment*>(HandModel(*On(p, id))));
    ASSERT_NE(models[0], nullptr) << k.what;
    ASSERT_NE(models[1], nullptr) << k.what;
    // Read before the trigger is pulled, because the counters run on; the wait below then ends
    // only when this shot has been played on both peers.
    const int before0 = models[0]->actionsPlayed, before1 = models[1]->actionsPlayed;
    // FireRate / kFrame is the firing interval in frames. The cast rounds it down, and the two
    // extra frames make sure that a whole interval has gone by and the rate does not hold the shot
    // back.
    Frames(static_cast<int>(gun->FireRate / kFrame) + 2);
    gun->Trigger();
    gun->OnTriggerRelease();
    ASSERT_TRUE(PumpUntil(Peers(), [&] {
      return models[0]->actionsPlayed > before0 && models[1]->actionsPlayed > before1;
    })) << k.what;
    if (k.tracers) {
      // The same seed, direction, pellet count and spread give the same pellets again, so the test
      // can recompute them from the gun's last shot and hold the models of both peers against that
      // one list.
      const std::vector<Vector3> want =
          PelletSpread::Directions(aim.GetTransform().Forward(), gun->BulletNum, gun->Spread, gun->lastSeed);
      ASSERT_EQ(models[0]->lastTracers.size(), 1u) << k.what;
      for (ItemWeaponEquipment* m : models) {
        ASSERT_EQ(m->lastTracers.size(), want.size()) << k.what;
        for (size_t i = 0; i < want.size(); ++i) EXPECT_LT((m->lastTracers[i] - want[i]).Magnitude(), 1e-5f) << k.what;
      }
    } else {
      EXPECT_TRUE(models[0]->lastTracers.empty()) << k.what << ": no tracers for a multi-pellet shot";
      EXPECT_TRUE(models[1]->lastTracers.empty()) << k.what;
    }
    // Empties the bot's bag so that the next weapon does not meet the previous one still in the
    // hands.
    bot->inventory->RemoveAllItem();
    Frames(2);
  }
}

TEST_F(ShotsTest, TheHostRefusesImpossibleShotsAndLetsHonestOnesPass) {
  uint32_t id = Spawn("characters/player", {0, 0, 0}, RemoteConnection());
  // Waits for authority as well as for the object, because the client acts through its own copy
  // from here on.
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return On(client.get(), id) && On(client.get(), id)->HasAuthority(); }));
  MakeMine(client.get(), id, 12);
  CharacterSystem* mine = On(client.get(), id);  // the player's own copy
  CharacterSystem* seen = On(host.get(), id);    // what the host knows
  auto* pistol = Hold(client.get(), *mine, Give(*mine, kPistol, 1));
  ASSERT_NE(pistol, nullptr);
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return seen->heldItem->HeldItem == kPistol; }));
  EXPECT_EQ(seen->heldItem->knownAmmo, pistol->AmmoMax);
  EXPECT_EQ(seen->inventory->HeldItemIndex(), kPistol) << "the host's copy shows the pistol in the hands";
  // The host's own record of this character's weapon: the rounds it believes are loaded and the
  // shots it has let through or refused. The checks below read this one and not the client's.
  CharacterHeldItem& guard = *seen->heldItem;
  auto hostActions = [&] { return seen->inventory->actionsPlayed; };  // shots the host relayed
  // One firing interval in frames plus one, which makes up for the cast rounding down. Shots
  // spaced by it are not too fast for the host.
  const int gap = static_cast<int>(pistol->FireRate / kFrame) + 1;

  // Honest play: five presses at the pistol's rate.
  for (int i = 0; i < 5; ++i) {
    Frames(gap);
    Controller(*mine)->Trigger1(true);
    Controller(*mine)->Trigger1(false);
  }
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return guard.acceptedShots == 5; }));
  EXPECT_EQ(guard.refusedShots, 0);
  EXPECT_EQ(pistol->Ammo, pistol->AmmoMax - 5);
  EXPECT_EQ(guard.knownAmmo, pistol->Ammo);

  struct Case {
    const char* what;
    int item;
    int shots;       // sent in one frame
    int wantPassed;  // at most
    const char* reason;
  };
  const Vector3 o{0, 1.6f, 0}, d{0, 0, 1};
  // The burst case allows at most 2 of 8 shots, so at least 6 must be refused. It is a bound and
  // not an exact count, as one or two may fairly pass at the start. The other two cases name an
  // item that is not the pistol in the hands, so none may pass.
  for (Case k : {Case{"a burst faster than the pistol fires", kPistol, 8, 2, "faster than the weapon fires"},
                 Case{"a weapon the character does not hold", kSniper, 1, 0, "not the item in the hands"},
                 Case{"an index no item has", 999, 1, 0, "not the item in the hands"}}) {
    // Leaves a pause so that the shots of the step before do not count against this case's rate.
    Frames(30);
    LogCapture log;
    // The counters run on through the whole test, so each case compares against the values read
    // here.
    const int accepted = guard.acceptedShots, refused = guard.refusedShots, relayed = hostActions();
    // Calls the character directly instead of pulling the trigger, so the weapon's own timing does
    // not space the shots and the decision is left to the host.
    for (int i = 0; i < k.shots; ++i) mine->DoDamageByItemIndex(o, d, k.item, 1);
    // Each shot ends up either accepted or refused, so once the sum has grown by k.shots the host
    // has judged them all and the limits can be checked.
    ASSERT_TRUE(PumpUntil(Peers(), [&] {
      return guard.acceptedShots + guard.refusedShots == accepted + refused + k.shots;
    })) << k.what;
    EXPECT_LE(guard.acceptedShots - accepted, k.wantPassed) << k.what;
    EXPECT_GE(guard.refusedShots - refused, k.shots - k.wantPassed) << k.what;
    EXPECT_EQ(hostActions() - relayed, guard.acceptedShots - accepted) << k.what << ": refused shots go nowhere";
    EXPECT_TRUE(log.Contains(k.reason, LogLevel::Warning)) << k.what;
  }
  // Shots beyond the rounds the host knows are loaded, spaced at the fire rate.
  while (guard.knownAmmo > 0) {
    Frames(gap);
    const int accepted = guard.acceptedShots;
    // The next round is sent only after this one has been accepted. The loop ends because an
    // accepted shot lowers knownAmmo, as the five honest presses showed.
    mine->DoDamageByItemIndex(o, d, kPistol, 1);
    ASSERT_TRUE(PumpUntil(Peers(), [&] { return guard.acceptedShots == accepted + 1; }));
  }
  {
    LogCapture log;
    // Keeps the same spacing as the accepted shots, so the refusal can only come from the empty
    // magazine and not from the rate.
    Frames(gap);
    const int refused = guard.refusedShots;
    mine->DoDamageByItemIndex(o, d, kPistol, 1);
    ASSERT_TRUE(PumpUntil(Peers(), [&] { return guard.refusedShots == refused + 1; }));
    EXPECT_TRUE(log.Contains("no rounds loaded", LogLevel::Warning));
  }
  // An honest reload tells the host, and honest shots pass again.
  Give(*mine, kPistolRounds, 20);
  // Brings the client's magazine to zero like the host's count, so the reload fills it completely
  // from the rounds just given and the host can be expected to reach AmmoMax.
  pistol->Ammo = 0;
  Frames(1);
  pistol->ReloadComplete();
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return guard.knownAmmo == pistol->AmmoMax; }));
  const int refused = guard.refusedShots, accepted = guard.acceptedShots;
  for (int i = 0; i < 3; ++i) {
    Frames(gap);
    Controller(*mine)->Trigger1(true);
    Controller(*mine)->Trigger1(false);
  }
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return guard.acceptedShots == accepted + 3; }));
  EXPECT_EQ(guard.refusedShots, refused);
}

TEST_F(ShotsTest, ALateJoinerSeesWhatACharacterHoldsAndAClientsThrowReachesEveryone) {
  uint32_t id = Spawn("characters/player", {0, 0, 0}, RemoteConnection());
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return On(client.get(), id) && On(client.get(), id)->HasAuthority(); }));
  MakeMine(client.get(), id, 12);
  CharacterSystem* mine = On(client.get(), id);
  ASSERT_NE(Hold(client.get(), *mine, Give(*mine, kRifle, 1)), nullptr);
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return On(host.get(), id)->heldItem->HeldItem == kRifle; }));
  // A second client arrives after the rifle was taken: its copy shows it with the first state.
  std::unique_ptr<GamePeer> late = MakePeer();
  ASSERT_TRUE(late->loaded);
  ASSERT_TRUE(Join(*host, *late));
  // late belongs to this test alone, so it is pumped through this list; leaving it out would stop
  // its world from taking part.
  std::vector<GamePeer*> all{host.get(), client.get(), late.get()};
  ASSERT_TRUE(PumpUntil(all, [&] { return On(late.get(), id) != nullptr; }));
  // No frames are pumped between the arrival of the character and these two checks, so an item
  // that came in a later update would fail them.
  EXPECT_EQ(On(late.get(), id)->inventory->HeldItemIndex(), kRifle);
  EXPECT_NE(HandModel(*On(late.get(), id)), nullptr);
  // The player throws a grenade: the host spawns it and every peer sees it.
  auto* thrower = Hold<FPSItemThrow>(client.get(), *mine, Give(*mine, kGrenade, 1));
  ASSERT_NE(thrower, nullptr);
  PumpFrames(all, static_cast<int>(thrower->FireRate / kFrame) + 2);
  Controller(*mine)->Trigger1(true);
  auto seen = [](GamePeer* p) {
    for (SceneObject* o : p->world->AllObjects(false))
      if (o->Name() == "GrenadeProjectile") return true;
    return false;
  };
  // The projectile has to be present in all three worlds at the same moment, not merely to have
  // appeared in each at some time.
  EXPECT_TRUE(PumpUntil(all, [&] { return seen(host.get()) && seen(client.get()) && seen(late.get()); }));
  EXPECT_EQ(Bag(*mine, kGrenade), 0);
  // With the grenade gone from the hands, a forged throw spawns nothing.
  PumpFrames(all, 5);
  LogCapture log;
  // Counting rigid bodies shows whether anything was spawned. The refusal is awaited before the
  // second count, so that the host has dealt with the request by then.
  const size_t before = host->world->FindAll<Rigidbody>().size();
  mine->CallCmdRequestThrowObject({0, 1.6f, 0}, Quaternion::Identity(), "VK5", {0, 0, 15});
  ASSERT_TRUE(PumpUntil(all, [&] { return log.Contains("Throw refused"); }));
  EXPECT_EQ(host->world->FindAll<Rigidbody>().size(), before);
}

TEST_F(ShotsTest, TheHostRefusesAHeldItemThatCannotBeHeld) {
  uint32_t id = Spawn("characters/player", {0, 0, 0}, RemoteConnection());
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return On(client.get(), id) && On(client.get(), id)->HasAuthority(); }));
  CharacterHeldItem& mine = *On(client.get(), id)->heldItem;
  CharacterHeldItem& seen = *On(host.get(), id)->heldItem;
  Frames(5);
  // -1 stands for empty hands, so any item seen later must have come from the commands below.
  ASSERT_EQ(seen.HeldItem, -1);
  LogCapture log;
  // The four bad indexes go out ahead of the good one. The test relies on commands being handled
  // in the order they were sent: once the host shows the rifle, it has already judged these, and
  // the count of 4 can be read.
  for (int bad : {int{kRifleRounds}, 18, -5, 1 << 30}) mine.SendCommand(&CharacterHeldItem::CmdSetHeldItem, bad, 5);
  // A valid item with a claim of 1000 rounds: the item is taken, but the host keeps only 30 as
  // known.
  mine.SendCommand(&CharacterHeldItem::CmdSetHeldItem, int{kRifle}, 1000);
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return seen.HeldItem == kRifle; }));
  EXPECT_EQ(log.Count("cannot be held"), 4u);
  EXPECT_EQ(seen.knownAmmo, 30) << "no more rounds than the magazine holds";
  ASSERT_TRUE(PumpUntil(Peers(), [&] { return On(client.get(), id)->heldItem->HeldItem == kRifle; }));
}

TEST_F(ShotsTest, PlacedObjectsAreRecreatedWithTheirIdsOnEveryPeer) {
  ItemManager* db = Db(host.get());
  struct Case {
    const char* what;
    const char* itemid;
    bool placed;
  };
  for (Case k : {Case{"the wooden wall", "VK17", true}, Case{"an item that cannot be placed", "VK0", false},
                 Case{"an unknown id", "VK99", false}, Case{"no id", "", false}}) {
    const size_t before = host->world->FindAll<ObjectPlacing>().size();
    // A quarter turn about the up axis takes forward from +z to +x, which the dot product with {1,
    // 0, 0} checks below; above 0.999 means within about 2.6 degrees.
    SceneObject* o =
        db->DirectPlacingObject(k.itemid, "5F0A-1B-2C", {3, 0, 4}, Quaternion::AngleAxis(90, Vector3::Up()));
    EXPECT_EQ(o != nullptr, k.placed) << k.what;
    EXPECT_EQ(host->world->FindAll<ObjectPlacing>().size(), before + (k.placed ? 1 : 0)) << k.what;
    if (!o) continue;
    // The network id is shared by the peers, so it finds the client's copy of this very wall even
    // when others are in the scene.
    const uint32_t net = o->GetComponent<NetworkIdentity>()->NetId();
    ASSERT_TRUE(PumpUntil(Peers(), [&] { return client->Find<ObjectPlacing>(net) != nullptr; })) << k.what;
    for (GamePeer* p : Peers()) {
      ObjectPlacing* placed = p->Find<ObjectPlacing>(net);
      EXPECT_EQ(placed->ItemID, k.itemid) << k.what;
      EXPECT_EQ(placed->ItemUID, "5F0A-1B-2C") << k.what;
      EXPECT_LT((placed->GetTransform().Position() - Vector3{3, 0, 4}).Magnitude(), 1e-4f) << k.what;
      EXPECT_GT(Vector3::Dot(placed->GetTransform().Forward(), Vector3{1, 0, 0}), 0.999f) << k.what;
    }
  }
  // Placing at a surface turns the object's forward axis to the surface normal; no unique id yet.
  SceneObject* wall = db->PlacingObject("VK17", {0, 0, 6}, {0, 0, -1});
  ASSERT_NE(wall, nullptr);
  EXPECT_GT(Vector3::Dot(wall->GetTransform().Forward(), Vector3{0, 0, -1}), 0.999f);
  EXPECT_EQ(wall->GetComponent<ObjectPlacing>()->ItemID, "VK17");
  EXPECT_EQ(wall->GetComponent<ObjectPlacing>()->ItemUID, "");
  // Only the host creates placed objects.
  LogCapture log;
  // Uses the id that worked on the host, so the null result comes from where the call is made and
  // not from the item.
  EXPECT_EQ(Db(client.get())->DirectPlacingObject("VK17", "X", {}, Quaternion::Identity()), nullptr);
  EXPECT_TRUE(log.Contains("created by the host only"));
}

}  // namespace
