// The item database: numbering, look-ups, the shipped item set, and the unique id generator.
#include <filesystem>
#include <regex>
#include <set>

#include "combat/FPSWeaponEquipment.h"
#include "combat/ItemEquipment.h"
#include "items/UniqueId.h"
#include "tests/game/items/ItemsFixture.h"

namespace vk::test {
namespace {

using ItemDatabaseTest = ItemsFixture;

// Ids are positions in the list, and entry texts store those ids, so reordering kItemSet or the
// shipped list changes which item a stored text names. The count is asserted first, as the loop
// relies on both lists having the same length.
TEST_F(ItemDatabaseTest, TheShippedSetIsNumberedInItsFixedOrder) {
  ASSERT_EQ(db->Count(), static_cast<int>(kItemSet.size()));
  for (size_t i = 0; i < kItemSet.size(); ++i) {
    SCOPED_TRACE(kItemSet[i]);
    ItemData* proto = world.Content().Prototype("items/" + kItemSet[i])->GetComponent<ItemData>();
    const std::string id = "VK" + std::to_string(i);
    // Pointer equality: GetItem hands out the shared template, so a change made through it is seen
    // by everyone who uses that kind.
    EXPECT_EQ(db->GetItem(static_cast<int>(i)), proto) << "the list holds the templates themselves";
    EXPECT_EQ(proto->ItemID, id);
    EXPECT_EQ(proto->ItemIndex, static_cast<int>(i));
    EXPECT_EQ(db->GetIndexByID(id), static_cast<int>(i));
    EXPECT_FALSE(proto->ItemName.empty());
    EXPECT_EQ(proto->ImageSprite, "icons/items/" + kItemSet[i] + ".png");
    EXPECT_TRUE(std::filesystem::exists(ItemsSourceDir() + "/content/textures/" + proto->ImageSprite))
        << "its icon ships";
    // First-person templates are indexed exactly for the items that have one, and carry the id.
    FPSItemEquipment* fps = proto->FPSTemplate();
    EXPECT_EQ(db->GetFPSitem(static_cast<int>(i)), fps);
    // GetFPSitem reads null both for a missing key and for a null value; counting the key shows
    // that no empty entry is stored.
    EXPECT_EQ(db->ItemEquipments.count(static_cast<int>(i)), fps ? 1u : 0u);
    if (fps) EXPECT_EQ(fps->ItemID, id);
    // A gun's third-person model plays the gun's animation set.
    if (auto* gun = dynamic_cast<FPSWeaponEquipment*>(fps))
      if (ItemEquipment* e = proto->EquipTemplate()) EXPECT_EQ(e->UsingType, gun->UsingType);
  }
}

// Ids and names are compared as whole strings. "VK012" is therefore unknown although its digits
// also read as 12, and "medkit" does not find "Medkit".
TEST_F(ItemDatabaseTest, LookUpsAreExactAndOutOfRangeReadsNone) {
  EXPECT_EQ(db->GetItem(-1), nullptr);
  EXPECT_EQ(db->GetItem(db->Count()), nullptr);
  EXPECT_EQ(db->GetItem(0)->ItemName, "Assault rifle");
  EXPECT_EQ(db->GetIndexByID("VK12"), 12);
  EXPECT_EQ(db->GetIndexByID("vk12"), -1) << "case matters";
  EXPECT_EQ(db->GetIndexByID("VK012"), -1);
  EXPECT_EQ(db->GetIndexByID("VK99"), -1);
  EXPECT_EQ(db->GetItemDataByID("VK2")->ItemName, "Pistol");
  EXPECT_EQ(db->CloneItemDataByIndex("VK2"), db->GetItem(2)) << "takes an id";
  EXPECT_EQ(db->GetItemDataByName("Medkit"), db->GetItem(12));
  EXPECT_EQ(db->GetIndexByName("medkit"), -1);
  // Indices without a first-person template, and indices far out of range, read none (shots name
  // indices chosen by remote peers).
  for (int i : {6, -1, 1000000, db->Count()}) EXPECT_EQ(db->GetFPSitem(i), nullptr) << i;
  // Two world copies of one kind yield the same template.
  SceneObject* a = world.Instantiate("items/bandage", {0, 0, 0}, Quaternion::Identity());
  SceneObject* b = world.Instantiate("items/bandage", {1, 0, 0}, Quaternion::Identity());
  ASSERT_TRUE(a && b);
  ItemData* t = db->CloneItemData(a->GetComponent<ItemData>());
  // Despite the name of the call, no new object is made: the result is the very pointer the list
  // holds at index 11, the bandage.
  EXPECT_EQ(t, db->GetItem(11));
  EXPECT_EQ(db->CloneItemData(b->GetComponent<ItemData>()), t);
  EXPECT_EQ(db->GetItemIndexByItemData(a->GetComponent<ItemData>()), 11);
  EXPECT_EQ(db->CloneItemData(nullptr), nullptr);
}

// The bad entry keeps its place, so the twins are numbered 1 and 2 instead of moving up to 0 and
// 1. A look-up by name yields the first match, 1, and the id of the last entry is the suffix "X"
// plus its index, "X2".
TEST_F(ItemDatabaseTest, DuplicateNamesFindTheLowerIndexAndBadEntriesStayEmpty) {
  world.Content().AddTemplateJson(
      "test/a", Json::parse(R"({"name":"A","components":[{"type":"ItemData","fields":{"ItemName":"Twin"}}]})"));
  world.Content().AddTemplateJson(
      "test/b", Json::parse(R"({"name":"B","components":[{"type":"ItemData","fields":{"ItemName":"Twin"}}]})"));
  world.Content().AddTemplateJson("test/not_item", Json::parse(R"({"name":"C"})"));
  LoadScene(R"([{"name":"Registry","components":[{"type":"VornikManager"}]},
    {"name":"Items","components":[{"type":"ItemManager","fields":{"Suffix":"X",
      "ItemsList":[{"template":"test/not_item"},{"template":"test/a"},{"template":"test/b"}]}}]}])");
  EXPECT_EQ(db->GetItem(0), nullptr) << "a template without ItemData is no item";
  EXPECT_EQ(db->GetIndexByName("Twin"), 1);
  EXPECT_EQ(db->GetItemDataByName("Twin"), db->GetItem(1));
  EXPECT_EQ(db->GetItem(2)->ItemID, "X2");
}

// Comma and bar separate the elements and lists of the entry text, so an id containing one would
// shift everything behind it. Blanks and tabs are turned down as well. The replacement is "VK",
// which makes the first id "VK0".
TEST_F(ItemDatabaseTest, ASuffixThatWouldBreakTheTextFormatsIsReplaced) {
  for (const char* suffix : {"V,K", "V|K", "V K", "\t"}) {
    SCOPED_TRACE(suffix);
    // Must exist before LoadScene, since the suffix is judged and logged while the scene loads.
    LogCapture log;
    Json scene = Json::parse(R"([{"name":"Registry","components":[{"type":"VornikManager"}]},
      {"name":"Items","components":[{"type":"ItemManager","fields":{"ItemsList":[{"template":"items/pistol"}]}}]}])");
    // Set on the parsed value, so that dump() does the escaping a tab needs inside JSON text.
    scene[1]["components"][0]["fields"]["Suffix"] = suffix;
    LoadScene(scene.dump().c_str());
    EXPECT_EQ(db->GetItem(0)->ItemID, "VK0");
    EXPECT_FALSE(log.lines.empty());
  }
  EXPECT_TRUE(ItemManager::IsValidSuffix("Item-"));
}

// The groups are wall seconds, game time in microseconds and the random value, in hexadecimal
// without padding. For 1.5 s the middle group is 1500000 = 16E360. For 5000 s it is 5000000000,
// less 4294967296 gives 705032704 = 2A05F200. Times that are not finite give 0.
TEST(UniqueIdTest, GroupsAreRoundedToEvenAndWrapInto32Bits) {
  struct Case {
    double wall, game;
    uint32_t random;
    const char* id;
  };
  for (Case c :
       {Case{0, 0, 0, "0-0-0"}, Case{1703500000.4, 1.5, 999999999, "658958E0-16E360-3B9AC9FF"},
        Case{2.5, 0, 10, "2-0-A"},                                                // ties go to the even neighbour
        Case{3.5, 0, 11, "4-0-B"}, Case{4294967296.0 + 5, 0, 0, "5-0-0"},         // past 2038: wraps, never throws
        Case{-1, 0, 0, "FFFFFFFF-0-0"}, Case{0, 2147.483648, 0, "0-80000000-0"},  // the game clock after ~36 minutes
        Case{0, 5000, 0, "0-2A05F200-0"},
        Case{std::nan(""), INFINITY, 1000000000, "0-0-0"}}) {  // an out-of-range random value is folded
    EXPECT_EQ(FormatUniqueID(c.wall, c.game, c.random), c.id) << c.id;
  }
}

// The loop runs so fast that the clock groups may be equal for many ids, so uniqueness cannot rest
// on them. The set drops duplicates, and its size reaches 2000 only if all ids differ.
TEST(UniqueIdTest, FreshIdsHaveThreeHexGroupsAndDoNotRepeatInOneTick) {
  const std::regex form("[0-9A-F]{1,8}-[0-9A-F]{1,8}-[0-9A-F]{1,8}");
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    std::string id = GetUniqueID();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000u) << "ids made back to back differ";
}

}  // namespace
}  // namespace vk::test
