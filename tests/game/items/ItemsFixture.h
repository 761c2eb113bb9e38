/*
 * Builds a fresh world for each test, loads a scene with the registry and the item database, and
 * registers a character template to fill with items. SetUp runs LoadScene, which leaves the
 * scene's item manager in db; tests then take inventories from NewInventory and item templates
 * from Item, both of which depend on that state. A test may call LoadScene again with its own
 * objects, after which db points to the new manager. The world owns the objects handed out, so
 * pointers to them last no longer than they do.
 */
#pragma once
// A world with the shipped item database and a test character whose stickers are: 0 hand (riding
// on the bone "RightHand" of its rig),
// 1 and 2 back holsters ("left", "right"), 3 hip, 4 head, 5 the first-person view holder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/RegisterAllTypes.h"
#include "core/Vornik.h"
#include "items/CharacterInventory.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "items/ItemSticker.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk::test {

// Without the variable, paths are relative to the working directory, so the tests must then be
// started from the source root.
inline std::string ItemsSourceDir() {
  const char* d = std::getenv("VK_SOURCE_DIR");
  return d ? d : ".";
}

// The shipped item set in database order (its ids are VK0, VK1, ...).
inline const std::vector<std::string> kItemSet = {
    "assault_rifle", "shotgun",        "pistol",        "sniper_rifle", "machete",      "grenade",
    "rifle_rounds",  "shotgun_shells", "pistol_rounds", "canned_food",  "water_bottle", "bandage",
    "medkit",        "helmet",         "armour_vest",   "backpack",     "boots",        "wooden_wall"};

// Log lines written while it lives.
struct LogCapture {
  // Declared before the token: members are initialised in this order, and the sink may write here
  // as soon as it is registered.
  std::vector<LogLine> lines;
  int token;
  // The sink keeps a pointer to this object, so a capture must stay where it was made until its
  // destructor removes the sink.
  LogCapture() : token(Log::AddSink([this](const LogLine& l) { lines.push_back(l); })) {}
  ~LogCapture() { Log::RemoveSink(token); }
  // Compares the whole line; part of a message does not match.
  bool Has(const std::string& text) const {
    for (const LogLine& l : lines)
      if (l.text == text) return true;
    return false;
  }
};

class ItemsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllTypes();
    // Simulated time does not depend on the machine: 20 frames make one second.
    world.SetFixedFrameTime(0.05f);
    world.Content().SetRoot(ItemsSourceDir() + "/content");
    // Sticker() addresses these children by position, so a sticker inserted between them shifts
    // the numbers the tests use.
    world.Content().AddTemplateJson("test/sticker_dummy", Json::parse(R"({
      "name": "Dummy", "components": [{"type": "CharacterInventory", "fields": {"DefaultHand": {"template": "items/hands_fps"}}}],
      "children": [
        {"name": "Hand", "position": [0.3, 1.1, 0.3],
         "components": [{"type": "ItemSticker", "fields": {"equipType": 1, "Tag": "hand", "Bone": "RightHand"}}]},
        {"name": "BackLeft", "components": [{"type": "ItemSticker", "fields": {"equipType": 7, "Tag": "left"}}]},
        {"name": "BackRight", "components": [{"type": "ItemSticker", "fields": {"equipType": 7, "Tag": "right"}}]},
        {"name": "Hip", "components": [{"type": "ItemSticker", "fields": {"equipType": 8, "Tag": "hip"}}]},
        {"name": "Head", "components": [{"type": "ItemSticker", "fields": {"equipType": 2}}]},
        {"name": "View", "components": [{"type": "ItemSticker", "fields": {"equipType": 6}}]},
        {"name": "Rig", "children": [{"name": "RightHand", "position": [0.3, 0.8, 0.1]}]}
      ]})"));
    LoadScene(R"([{"name": "Registry", "components": [{"type": "VornikManager"}]},
                  {"name": "Items", "template": "items/item_database"}])");
  }
  // Takes the text of a JSON array and wraps it as the scene's object list. The ASSERT macros need
  // a void function and leave only this one, so a failure here does not stop the calling test by
  // itself.
  void LoadScene(const char* objects) {
    world.Content().AddSceneJson("items_scene", Json::parse(std::string("{\"objects\":") + objects + "}"));
    std::string error;
    ASSERT_TRUE(world.LoadScene("items_scene", &error)) << error;
    db = Vornik::Of(world).itemManager.Get();
    ASSERT_NE(db, nullptr);
  }
  // A fresh test character's inventory.
  CharacterInventory& NewInventory() {
    SceneObject* o = world.Instantiate("test/sticker_dummy", {0, 0, 0}, Quaternion::Identity());
    EXPECT_NE(o, nullptr);
    return *o->GetComponent<CharacterInventory>();
  }
  // Goes from the template key to its display name and from there to the index: "pistol" gives
  // "Pistol", then 2. If two kinds shared a display name, the lower index would be returned for
  // both.
  ItemData* Item(const std::string& key) {
    const int i = db->GetIndexByName(world.Content().Prototype("items/" + key)->GetComponent<ItemData>()->ItemName);
    return db->GetItem(i);
  }
  // at() throws on a bad index instead of reading past the end.
  static ItemSticker* Sticker(CharacterInventory& inv, int i) { return inv.Stickers().at(static_cast<size_t>(i)); }
  // Children of a sticker that are not being destroyed.
  static int Models(ItemSticker* s) {
    int n = 0;
    // Children marked for destruction can still be listed, so they count as 0.
    for (Transform* c : s->GetTransform().Children()) n += c->Owner().IsPendingDestroy() ? 0 : 1;
    return n;
  }

  World world;
  ItemManager* db = nullptr;
};

}  // namespace vk::test
