#pragma once
// A loopback host (and, when asked, one client) on the scene "weapons_test": the shipped item
// database, the aim ray object "FieldOfView" and flat ground. Game time advances 1/60 s a frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "characters/CharacterHeldItem.h"
#include "characters/CharacterSystem.h"
#include "combat/FPSWeaponEquipment.h"
#include "control/FPSController.h"
#include "core/GameManager.h"
#include "core/Vornik.h"
#include "items/CharacterInventory.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "platform/core/SceneObject.h"
#include "platform/net/NetworkIdentity.h"
#include "tests/game/GamePeer.h"

namespace vk::test {

// Game seconds of one frame.
inline constexpr float kFrame = 1.0f / 60.0f;

// Item indices of the shipped set (docs/items.md).
enum Item : int {
  kRifle = 0,
  kShotgun = 1,
  kPistol = 2,
  kSniper = 3,
  kMachete = 4,
  kGrenade = 5,
  kRifleRounds = 6,
  kShells = 7,
  kPistolRounds = 8,
  kMedkit = 12,
  kWall = 17
};

class WeaponsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    host = MakePeer();
    ASSERT_TRUE(host->loaded) << host->loadError;
    std::string error;
    ASSERT_TRUE(StartReadyHost(*host, &error)) << error;
  }
  static std::unique_ptr<GamePeer> MakePeer() {
    auto p = std::make_unique<GamePeer>("weapons_test");
    for (const char* t : {"characters/player", "characters/human"}) p->net->RegisterSpawnable(t);
    return p;
  }
  void AddClient() {
    client = MakePeer();
    ASSERT_TRUE(client->loaded) << client->loadError;
    ASSERT_TRUE(Join(*host, *client));
  }
  std::vector<GamePeer*> Peers() {
    std::vector<GamePeer*> v{host.get()};
    if (client) v.push_back(client.get());
    return v;
  }
  void Frames(int n) { PumpFrames(Peers(), n); }
  NetworkConnection* RemoteConnection() {
    for (NetworkConnection* c : host->net->Connections())
      if (c->Id() != 0) return c;
    return nullptr;
  }
  // A character spawned by the host; owner null = the host plays it.
  uint32_t Spawn(const char* tmpl, Vector3 at = {}, NetworkConnection* owner = nullptr) {
    SceneObject* o = host->Spawn(tmpl, at, owner);
    EXPECT_NE(o, nullptr);
    return o ? o->GetComponent<NetworkIdentity>()->NetId() : 0;
  }
  // Makes the character the local player of peer p (its first-person view exists only then); the
  // host gives it the network id.
  void MakeMine(GamePeer* p, uint32_t id, int netId) {
    On(host.get(), id)->SetSyncVar(&DamageManager::NetID, netId);
    Vornik::Of(*p->world).gameManager->PlayerNetID = netId;
    PumpUntil(Peers(), [&] { return On(p, id) && On(p, id)->IsMine; });
  }
  static CharacterSystem* On(GamePeer* p, uint32_t id) { return p ? p->Find<CharacterSystem>(id) : nullptr; }
  static ItemManager* Db(GamePeer* p) { return Vornik::Of(*p->world).itemManager.Get(); }
  static ItemCollectorPtr Give(CharacterSystem& c, int index, int num) {
    return c.inventory->AddItemByIndex(index, num, -1);
  }
  // Puts the entry in the character's hands and lets its first-person object start.
  template <typename T = FPSWeaponEquipment>
  T* Hold(GamePeer* p, CharacterSystem& c, const ItemCollectorPtr& entry) {
    c.inventory->ToggleUseEquipped(entry);
    PumpFrames({p}, 2);
    return dynamic_cast<T*>(c.inventory->FPSEquipment.Get());
  }
  static int Bag(CharacterSystem& c, int index) { return c.inventory->GetItemNumByIndex(index); }
  static FPSController* Controller(CharacterSystem& c) { return c.Owner().GetComponent<FPSController>(); }

  std::unique_ptr<GamePeer> host;
  std::unique_ptr<GamePeer> client;
};

}  // namespace vk::test
