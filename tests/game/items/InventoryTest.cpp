// The inventory's entry list: stacking, the slot limit, removing, drops, shortcuts and the starter kit.
#include <climits>

#include "tests/game/items/ItemsFixture.h"

namespace vk::test {
namespace {

using InventoryTest = ItemsFixture;

// Entry counts of the list, in order, as "key:num".
std::vector<std::string> Entries(const CharacterInventory& inv) {
  std::vector<std::string> out;
  // A record without an item is written as "-" instead of reading its ItemID through an empty
  // reference.
  for (const ItemCollectorPtr& e : inv.Items)
    out.push_back((e->Item ? e->Item->ItemID : "-") + ":" + std::to_string(e->Num));
  return out;
}

// Each case builds a new inventory, fills it, then adds one kind and compares the outcome with the
// table. The limit counts entries, not units: three bandages need one free slot, five helmets need
// five.
TEST_F(InventoryTest, AddingStacksUnitsAndGivesUnstackableUnitsAnEntryEach) {
  struct Case {
    const char* what;
    int filler;  // entries of other unstackable kinds already held (each one unit)
    bool limited;
    const char* kind;  // the item added
    int held;          // units of that kind held before (0 = none)
    int num;
    bool accepted;
    int entriesAdded;
    int numAfter;  // units in the first entry of the kind afterwards
  };
  // LimitedSlot is not set in this test, so the limited cases rest on a default of 30 slots. With
  // 27 fillers, three of the five helmets fit and the add still counts as accepted. In the
  // overflow case INT_MAX - 2 plus 3 would pass INT_MAX by one, so the whole add is refused and
  // the stack stays as it was.
  const Case cases[] = {
      {"a new stack", 0, false, "rifle_rounds", 0, 30, true, 1, 30},
      {"merging into the stack", 0, false, "rifle_rounds", 30, 5, true, 0, 35},
      {"merging is never refused by the limit", 30, true, "rifle_rounds", 30, 5, true, 0, 35},
      {"a new kind at the limit is refused", 30, true, "bandage", 0, 1, false, 0, 0},
      {"one below the limit", 29, true, "bandage", 0, 3, true, 1, 3},
      {"unstackable units get one entry each", 0, false, "helmet", 0, 5, true, 5, 1},
      {"unstackable units stop at the limit", 27, true, "helmet", 0, 5, true, 3, 1},
      {"an unstackable kind never merges", 0, false, "pistol", 1, 1, true, 1, 1},
      {"no units", 0, false, "rifle_rounds", 0, 0, false, 0, 0},
      {"negative units", 0, false, "rifle_rounds", 0, -4, false, 0, 0},
      {"a stack that would overflow is refused", 0, false, "rifle_rounds", INT_MAX - 2, 3, false, 0, INT_MAX - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CharacterInventory& inv = NewInventory();
    inv.Limited = c.limited;
    // Fillers alternate between boots (even i) and armour vests (odd i), which take one entry each
    // and are not among the kinds under test, so they don't disturb GetItemNum. The NoLimit call
    // keeps the setup from being refused, as Limited is already set.
    for (int i = 0; i < c.filler; ++i) inv.AddItemByItemDataNoLimit(Item(i % 2 ? "armour_vest" : "boots"), 1, -1, -1);
    if (c.held > 0) inv.AddItemByItemDataNoLimit(Item(c.kind), c.held, -1, -1);
    const size_t before = inv.Items.size();
    // The test call runs before the real add and must agree with it. It must not change the list
    // either, since an entry made here would show up in the size compared below.
    EXPECT_EQ(inv.AddItemTest(Item(c.kind), c.num), c.accepted);
    ItemCollectorPtr got = inv.AddItemByItemData(Item(c.kind), c.num, 7, 2);
    EXPECT_EQ(got != nullptr, c.accepted);
    EXPECT_EQ(inv.Items.size() - before, static_cast<size_t>(c.entriesAdded));
    // GetItemNum reads the first entry of the kind and does not sum them: five helmets in five
    // entries give 1.
    EXPECT_EQ(inv.GetItemNum(Item(c.kind)), c.numAfter);
    // Tag and shortcut are compared for new entries only. A merge returns the entry that was
    // already there, which was made with -1 for both.
    if (got && c.entriesAdded > 0) {
      EXPECT_EQ(got, inv.Items[before]) << "the first new entry is returned";
      EXPECT_EQ(got->NumTag, 7);
      EXPECT_EQ(got->Shortcut, 2);
      EXPECT_EQ(got->ItemIndex, Item(c.kind)->ItemIndex);
    }
  }
}

// The limit is 2. The bandage and the empty record make a list of size 2 but just one used slot,
// so the medkit still fits; it takes the second slot, and the water bottle is refused.
TEST_F(InventoryTest, EntriesWithoutAnItemDoNotCountAgainstTheLimit) {
  CharacterInventory& inv = NewInventory();
  inv.Limited = true;
  inv.LimitedSlot = 2;
  inv.AddItemByItemData(Item("bandage"), 1, -1, -1);
  inv.Items.push_back(std::make_shared<ItemCollector>());  // a display record without an item
  EXPECT_NE(inv.AddItemByItemData(Item("medkit"), 1, -1, -1), nullptr);
  EXPECT_EQ(inv.AddItemByItemData(Item("water_bottle"), 1, -1, -1), nullptr);
  EXPECT_NE(inv.AddItemByItemDataNoLimit(Item("water_bottle"), 1, -1, -1), nullptr) << "NoLimit ignores the limit";
}

TEST_F(InventoryTest, AddsWithoutADatabaseOrWithUnknownKindsChangeOnlyTheCounter) {
  CharacterInventory& inv = NewInventory();
  // A kind that is not in this scene's database (an item template of another list).
  world.Content().AddTemplateJson(
      "test/stray", Json::parse(R"({"name":"S","components":[{"type":"ItemData","fields":{"ItemID":"ZZ1"}}]})"));
  // The stray kind has a valid template and ItemData, so the refusal below comes from its absence
  // in the database and not from a broken item.
  ItemData* stray = world.Content().Prototype("test/stray")->GetComponent<ItemData>();
  const int count = inv.UpdateCount;
  EXPECT_EQ(inv.AddItemByItemData(stray, 1, -1, -1), nullptr);
  EXPECT_EQ(inv.AddItemByIndex(99, 1, -1), nullptr);
  EXPECT_EQ(inv.AddItemByItemData(nullptr, 1, -1, -1), nullptr);
  EXPECT_TRUE(inv.Items.empty());
  // The counter moves even though nothing was added, so a change in UpdateCount does not prove
  // that the entries changed.
  EXPECT_GT(inv.UpdateCount, count);
  // Without a database nothing is added at all.
  Vornik::Of(world).itemManager = nullptr;
  // The add and its dry run must both refuse, so that a caller asking first gets the same answer
  // as one that simply adds.
  EXPECT_EQ(inv.AddItemByItemData(Item("bandage"), 1, -1, -1), nullptr);
  EXPECT_FALSE(inv.AddItemTest(Item("bandage"), 1));
  EXPECT_TRUE(inv.Items.empty());
}

// Adding by index merges like adding by item: 10 rounds and 5 more end in one entry of 15, and the
// same entry is returned. Adding from another entry copies its values into an entry of this list,
// so the two inventories never share one.
TEST_F(InventoryTest, AddByIndexAndByEntryMatchAndCarryTheirValues) {
  CharacterInventory& inv = NewInventory();
  ItemCollectorPtr a = inv.AddItemByIndex(8, 10, -1);  // pistol rounds
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(inv.AddItemByIndex(8, 5, -1), a);
  EXPECT_EQ(a->Num, 15);
  auto source = std::make_shared<ItemCollector>();
  source->Item = Item("canned_food");
  source->Num = 3;
  source->NumTag = 4;
  source->Shortcut = 6;
  ItemCollectorPtr b = inv.AddItemByCollector(source);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, source) << "a new entry, not the other inventory's";
  EXPECT_EQ(b->Num, 3);
  EXPECT_EQ(b->NumTag, 4);
  EXPECT_EQ(b->Shortcut, 6);
  // The explicit 2 wins over the source's own Num of 3, so the stack grows from 3 to 5.
  EXPECT_EQ(inv.AddItemByCollector(source, 2, 1), b);
  EXPECT_EQ(b->Num, 5);
  EXPECT_EQ(inv.GetItemNumByIndex(9), 5);
  EXPECT_EQ(inv.GetItemNumByIndex(99), 0);
  EXPECT_TRUE(inv.CheckItem(Item("canned_food"), 5));
  EXPECT_FALSE(inv.CheckItem(Item("canned_food"), 6));
  // Asking for zero units is answered with false, not taken as trivially fulfilled.
  EXPECT_FALSE(inv.CheckItem(Item("canned_food"), 0));
  EXPECT_TRUE(inv.CheckItemByIndex(8, 15));
}

// A request larger than the entry is cut down to what is there: 10 from 4 removes 4 and still
// reports success. Callers that need the exact number must compare it themselves, as the result is
// just true or false. Zero and negative amounts are refused, since removing -3 would otherwise add
// units.
TEST_F(InventoryTest, RemovingMoreThanAnEntryHoldsEmptiesItAndReportsSuccess) {
  struct Case {
    const char* what;
    int held, num;
    bool removed;
    int left;  // units left (-1: the entry is gone)
  };
  for (Case c : {Case{"part of a stack", 5, 2, true, 3}, Case{"all of it", 4, 4, true, -1},
                 Case{"more than it holds", 4, 10, true, -1}, Case{"zero units", 4, 0, false, 4},
                 Case{"negative units", 4, -3, false, 4}}) {
    SCOPED_TRACE(c.what);
    CharacterInventory& inv = NewInventory();
    ItemCollectorPtr e = inv.AddItemByItemData(Item("shotgun_shells"), c.held, -1, -1);
    EXPECT_EQ(inv.RemoveItem(Item("shotgun_shells"), c.num), c.removed);
    if (c.left < 0) {
      EXPECT_TRUE(inv.Items.empty());
    } else {
      ASSERT_EQ(inv.Items.size(), 1u);
      // e is still the listed entry: a partial removal lowers its count in place.
      EXPECT_EQ(e->Num, c.left);
    }
  }
  // An entry of no units is refused with the item's name in the log.
  CharacterInventory& inv = NewInventory();
  ItemCollectorPtr e = inv.AddItemByItemData(Item("medkit"), 1, -1, -1);
  // Set by hand, because a normal removal takes an entry off the list when its last unit goes and
  // so never leaves one at zero.
  e->Num = 0;
  LogCapture log;
  EXPECT_FALSE(inv.RemoveItemByCollector(e, 1));
  EXPECT_TRUE(log.Has("Medkit Is no more"));
  EXPECT_FALSE(inv.RemoveItemByIndex(12, 1)) << "refused silently by index";
  EXPECT_FALSE(inv.RemoveItemByIndex(-1, 1));
  EXPECT_FALSE(inv.RemoveItemByCollectorIndex(5, 1)) << "no entry at that position";
  // Entries are matched by identity: a record made elsewhere is refused even though it is a proper
  // object.
  EXPECT_FALSE(inv.RemoveItemByCollector(std::make_shared<ItemCollector>(), 1)) << "not one of this list's entries";
}

// dropCommand receives the request in place of a real drop, so the test can read what would be
// sent. The number in it must come from the units removed, not from those asked for, or dropping
// 10 from 4 would create 6 units out of nothing.
TEST_F(InventoryTest, DropsSendOnlyTheUnitsActuallyRemoved) {
  CharacterInventory& inv = NewInventory();
  inv.Owner().GetTransform().SetPosition({10, 0, 5});
  std::vector<ItemDropRequest> drops;
  inv.dropCommand = [&](const ItemDropRequest& r) { drops.push_back(r); };
  ItemCollectorPtr rounds = inv.AddItemByItemData(Item("rifle_rounds"), 4, 3, -1);
  inv.DropItemByCollector(rounds, 10);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].itemid, "VK6");
  EXPECT_EQ(drops[0].num, 4) << "a drop of 10 from an entry of 4 makes a world copy of 4";
  EXPECT_EQ(drops[0].numtag, 3);
  // The inventory stands at (10, 0, 5), so this drop lands 2 units lower on both x and z, unlike
  // DropItem further down, which uses the position unchanged.
  EXPECT_EQ(drops[0].position, (Vector3{8, 0, 3}));
  EXPECT_TRUE(inv.Items.empty());
  // The test still holds a pointer to the entry, but it has left the list. Without that check the
  // same rounds could be dropped twice.
  inv.DropItemByCollector(rounds, 1);
  EXPECT_EQ(drops.size(), 1u) << "an entry no longer listed drops nothing";
  inv.AddItemByItemData(Item("water_bottle"), 3, -1, -1);
  inv.DropItem(Item("water_bottle"), 2, -1);
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops[1].num, 2);
  EXPECT_EQ(drops[1].position, (Vector3{10, 0, 5})) << "DropItem drops at the inventory";
  inv.DropItem(Item("medkit"), 1, -1);
  EXPECT_EQ(drops.size(), 2u) << "nothing held, nothing dropped";
}

// Asks the inventory to make room for a sniper rifle. Held guns of its type are counted against
// the two back holsters, wherever they are: one gun is below two, so nothing goes; with two or
// more, one goes. A gun in the bag is chosen before one on a holster, and when both hang, the
// shotgun on the last holster is the one to leave.
TEST_F(InventoryTest, AUniqueItemIsPushedOutOnlyWhenItsSlotsAreFull) {
  // The test character has two back holsters (PrimaryGun).
  struct Case {
    const char* what;
    std::vector<const char*> held;  // unique primary guns held, in order
    std::vector<bool> equipped;     // which of them hang on a holster
    const char* dropped;            // ItemID expected to drop, or null
    const char* log;
  };
  const Case cases[] = {
      {"one in the bag, a holster free", {"assault_rifle"}, {false}, nullptr, nullptr},
      {"two held, one in the bag", {"assault_rifle", "shotgun"}, {true, false}, "VK1", "Drop from inventoryShotgun"},
      {"two on the holsters", {"assault_rifle", "shotgun"}, {true, true}, "VK1", "Drop from slotShotgun"},
      {"three held, the bag one goes first",
       {"assault_rifle", "shotgun", "sniper_rifle"},
       {true, true, false},
       "VK3",
       "Drop from inventorySniper rifle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CharacterInventory& inv = NewInventory();
    std::vector<ItemDropRequest> drops;
    inv.dropCommand = [&](const ItemDropRequest& r) { drops.push_back(r); };
    for (size_t i = 0; i < c.held.size(); ++i) {
      // The NoLimit add does not equip, so the equipped flags alone decide which guns hang on a
      // holster.
      ItemCollectorPtr e = inv.AddItemByItemDataNoLimit(Item(c.held[i]), 1, -1, -1);
      if (c.equipped[i]) inv.EquipItem(e);
    }
    // Started after the setup, so that the message looked for below can come only from the drop.
    LogCapture log;
    EXPECT_EQ(inv.DropItemBySameEquipType(Item("sniper_rifle")), c.dropped != nullptr);
    if (c.dropped) {
      ASSERT_EQ(drops.size(), 1u);
      EXPECT_EQ(drops[0].itemid, c.dropped);
      EXPECT_TRUE(log.Has(c.log));
      // One gun per call, even when there are more than the holsters can take: three held leave
      // two.
      EXPECT_EQ(inv.Items.size(), c.held.size() - 1);
    } else {
      EXPECT_TRUE(drops.empty());
      EXPECT_EQ(inv.Items.size(), c.held.size());
    }
  }
  CharacterInventory& inv = NewInventory();
  EXPECT_FALSE(inv.DropItemBySameEquipType(Item("rifle_rounds"))) << "not equipment";
}

TEST_F(InventoryTest, ShortcutsAreExclusiveAndReorderingKeepsEntries) {
  CharacterInventory& inv = NewInventory();
  ItemCollectorPtr a = inv.AddItemByItemData(Item("bandage"), 1, -1, 2);
  ItemCollectorPtr b = inv.AddItemByItemData(Item("medkit"), 1, -1, 2);
  ItemCollectorPtr c = inv.AddItemByItemData(Item("water_bottle"), 1, -1, 5);
  // Despite its name, this call gives shortcut 2 to c and clears it from other entries. c gives up
  // its old 5, and a ends at -1, which the swap below then hands to c in exchange for the 2.
  inv.DeleteShortcut(c, 2);
  int holders = 0;
  for (const ItemCollectorPtr& e : inv.Items) holders += e->Shortcut == 2 ? 1 : 0;
  EXPECT_EQ(holders, 1);
  EXPECT_EQ(inv.GetItemCollectorByShortCutIndex(2), c);
  inv.SwarpShortcut(a.get(), c.get());
  EXPECT_EQ(a->Shortcut, 2);
  EXPECT_EQ(c->Shortcut, -1);
  // The items change places while a and b keep their positions, so a pointer held elsewhere now
  // sees the other item.
  inv.SwarpCollector(*a, *b);
  EXPECT_EQ(a->Item.Get(), Item("medkit"));
  EXPECT_EQ(b->Item.Get(), Item("bandage"));
  EXPECT_EQ(inv.Items[0], a) << "entries keep their identity; their contents moved";
  EXPECT_EQ(inv.GetLatestItemCollector(), c);
  // Overwrites the third entry in place, and the database index has to follow the new item, here
  // 6.
  inv.putCollector("VK6", 2, 40, 9);
  EXPECT_EQ(c->Item.Get(), Item("rifle_rounds"));
  EXPECT_EQ(c->Num, 40);
  EXPECT_EQ(c->ItemIndex, 6);
  inv.putCollector("VK6", 7, 1, 1);  // no entry there
  inv.putCollector("nope", 0, 1, 1);
  // Read after both bad calls: position 7 lies past the three entries and "nope" is no known ID,
  // and neither may add or alter an entry.
  EXPECT_EQ(Entries(inv), (std::vector<std::string>{"VK12:1", "VK11:1", "VK6:40"}));
}

// The kit replaces the list, so the medkit is gone afterwards. Five packages give four entries, as
// the one without an item is skipped, and the shortcuts run on from 0 to 3 without a gap. The
// bandages come first but are no weapon, so the pistol at position 1 goes into the hands.
TEST_F(InventoryTest, TheStarterKitNumbersShortcutsAndPutsTheFirstWeaponInTheHands) {
  CharacterInventory& inv = NewInventory();
  inv.AddItemByItemData(Item("medkit"), 3, -1, -1);  // replaced by the kit
  inv.StarterItems = {
      {{"items/bandage"}, 2}, {{}, 4}, {{"items/pistol"}, 1}, {{"items/pistol_rounds"}, 24}, {{"items/machete"}, 1}};
  inv.SetupStarterItem();
  EXPECT_EQ(Entries(inv), (std::vector<std::string>{"VK11:2", "VK2:1", "VK8:24", "VK4:1"}));
  std::vector<int> shortcuts;
  for (const ItemCollectorPtr& e : inv.Items) shortcuts.push_back(e->Shortcut);
  EXPECT_EQ(shortcuts, (std::vector<int>{0, 1, 2, 3})) << "a package without an item takes no number";
  ItemCollectorPtr pistol = inv.Items[1];
  EXPECT_TRUE(pistol->InUse) << "the first weapon of the kit is in the hands";
  EXPECT_EQ(pistol->EquipIndex, 3) << "and hangs on the hip holster";
  EXPECT_EQ(inv.HeldItemIndex(), 2);
  EXPECT_EQ(inv.collectorAttachedTemp, pistol);
  EXPECT_FALSE(inv.Items[3]->InUse) << "only the first weapon";
  // This is the place in the list (1), while HeldItemIndex above gives the pistol's database index
  // (2). The two are easily mixed up.
  EXPECT_EQ(inv.GetCollectorFPSindex(), 1);
}

// 0 is also the position of the first entry, so GetCollectorFPSindex cannot tell "nothing held"
// from "first entry held". Saves use the other call, whose -1 cannot be a position.
TEST_F(InventoryTest, NothingInTheHandsReadsZeroButSavesAsMinusOne) {
  CharacterInventory& inv = NewInventory();
  inv.AddItemByItemData(Item("bandage"), 1, -1, -1);
  EXPECT_EQ(inv.GetCollectorFPSindex(), 0);
  EXPECT_EQ(inv.HeldEntryIndexForSave(), -1);
}

// The bandages at (1, 0, 1) are about 1.41 away and inside radius 2; the medkit is 6 away and
// appears only with radius 6.
TEST_F(InventoryTest, TheGroundListNamesTheWorldCopiesInReach) {
  CharacterInventory& inv = NewInventory();
  SceneObject* near = world.Instantiate("items/bandage", {1, 0, 1}, Quaternion::Identity());
  SceneObject* far = world.Instantiate("items/medkit", {6, 0, 0}, Quaternion::Identity());
  ASSERT_TRUE(near && far);
  near->GetComponent<ItemData>()->Quantity = 3;
  near->GetComponent<ItemData>()->NumTag = 4;
  std::vector<ItemCollectorPtr> around = inv.GetAllItemAround(2);
  ASSERT_EQ(around.size(), 1u);
  // Entries of this list point at the object in the world and not at the database item, so
  // quantity and tag are those set on that copy. The index is still the kind's number in the
  // database.
  EXPECT_EQ(around[0]->Item.Get(), near->GetComponent<ItemData>()) << "the world copy itself";
  EXPECT_EQ(around[0]->Num, 3);
  EXPECT_EQ(around[0]->NumTag, 4);
  EXPECT_EQ(around[0]->ItemIndex, 11);
  EXPECT_EQ(inv.GetAllItemAround(6).size(), 2u) << "a copy exactly at the radius is in reach";
  // The ground list is built apart from the inventory; looking around must not pick anything up.
  EXPECT_TRUE(inv.Items.empty());
}

TEST_F(InventoryTest, EntriesAreRenumberedEveryFrame) {
  CharacterInventory& inv = NewInventory();
  inv.AddItemByItemData(Item("bandage"), 1, -1, -1);
  ItemCollectorPtr b = inv.AddItemByItemData(Item("medkit"), 1, -1, -1);
  inv.RemoveItem(Item("bandage"), 1);
  world.Frame();
  // The medkit was second, at 1. Once the bandages are gone it moves up, and its number is checked
  // after a frame, because the update is what renumbers; don't rely on InventoryIndex between a
  // removal and the next frame.
  EXPECT_EQ(b->InventoryIndex, 0);
}

}  // namespace
}  // namespace vk::test
