// The entry text: its exact form, round trips over the whole item set, and hostile texts.
#include "items/InventoryText.h"
#include "tests/game/items/ItemsFixture.h"

namespace vk::test {
namespace {

using InventoryTextTest = ItemsFixture;

// Expected values come from positions in kItemSet: pistol rounds stand at index 8 and rifle rounds
// at 6, hence "VK8,VK6,". The lists hold ids, counts, tags and shortcuts in that order, so the
// call with 30, 25, 0 fills the first place of lists two to four. Entries follow the order of
// adding, not that of the database.
TEST_F(InventoryTextTest, TheTextHasFourListsEachElementFollowedByAComma) {
  CharacterInventory& inv = NewInventory();
  EXPECT_EQ(inv.GetItemDataText(), "|||");
  ItemCollectorPtr rounds = inv.AddItemByItemData(Item("pistol_rounds"), 30, 25, 0);
  inv.AddItemByItemData(Item("rifle_rounds"), 1, -1, -1);
  inv.Items.push_back(std::make_shared<ItemCollector>());  // no item: not written
  EXPECT_EQ(inv.GetItemDataText(), "VK8,VK6,|30,1,|25,-1,|0,-1,");
  CharacterInventory& copy = NewInventory();
  EXPECT_TRUE(copy.SetItemsFromText("VK8,VK6,|30,1,|25,-1,|0,-1,"));
  EXPECT_EQ(copy.GetItemDataText(), "VK8,VK6,|30,1,|25,-1,|0,-1,");
  EXPECT_TRUE(copy.Items[0]->Active);
  EXPECT_TRUE(copy.SetItemsFromText("|||"));
  EXPECT_TRUE(copy.Items.empty()) << "the empty text empties the list";
}

// Writes one entry of each kind, restores it into another inventory and compares texts and
// entries; then adds the same text to an inventory that already holds something.
TEST_F(InventoryTextTest, EveryItemOfTheSetRoundTrips) {
  CharacterInventory& inv = NewInventory();
  inv.Limited = false;
  // Numbers derive from the index, so a value restored to the wrong entry would show. Pistol
  // rounds, i = 8, get a count of 8 + 2 = 10; indices 0, 3, 6 and so on are also given as
  // shortcuts, the others get -1.
  for (size_t i = 0; i < kItemSet.size(); ++i) {
    ItemData* t = Item(kItemSet[i]);
    // Unstackable kinds are one unit per entry; stacks carry a count; guns carry rounds.
    inv.AddItemByItemDataNoLimit(t, t->Stack ? static_cast<int>(i) + 2 : 1,
                                 t->ItemFPS.IsSet() ? static_cast<int>(i) : -1, i % 3 == 0 ? static_cast<int>(i) : -1);
  }
  ASSERT_EQ(inv.Items.size(), kItemSet.size());
  const std::string text = inv.GetItemDataText();
  CharacterInventory& copy = NewInventory();
  copy.AddItemByItemData(Item("medkit"), 9, -1, -1);  // replaced
  ASSERT_TRUE(copy.SetItemsFromText(text));
  EXPECT_EQ(copy.GetItemDataText(), text);
  // Asserted rather than expected, because the loop below indexes both lists by the same i.
  ASSERT_EQ(copy.Items.size(), inv.Items.size());
  for (size_t i = 0; i < inv.Items.size(); ++i) {
    // Compares pointers: both entries must refer to the same item template, not to equal copies.
    EXPECT_EQ(copy.Items[i]->Item.Get(), inv.Items[i]->Item.Get()) << i;
    EXPECT_EQ(copy.Items[i]->ItemIndex, static_cast<int>(i));
    EXPECT_EQ(copy.Items[i]->EquipIndex, -1) << "restoring equips nothing";
  }
  // Adding from a text keeps what is there, and gives no shortcuts.
  CharacterInventory& more = NewInventory();
  // Held on to so that the checks below can tell this entry from those the text brought.
  ItemCollectorPtr kept = more.AddItemByItemData(Item("pistol_rounds"), 1, -1, -1);
  ASSERT_TRUE(more.AddItemFromText(text));
  // One unit was there, and the text carries 8 + 2 = 10 for index 8, so the stack must reach 11.
  EXPECT_EQ(kept->Num, 1 + 8 + 2) << "the text's pistol rounds merged into the stack";
  for (const ItemCollectorPtr& e : more.Items) EXPECT_TRUE(e == kept || e->Shortcut == -1);
}

// These texts are all accepted: the odd element is dropped or adjusted and the rest is restored.
// Positions still count for skipped elements. In ",VK6,,|1,5,1,|..." the ids are empty, VK6,
// empty, as a trailing comma ends an element and opens no new one, so VK6 takes the second count,
// 5.
TEST_F(InventoryTextTest, ElementRulesOfTheFormat) {
  struct Case {
    const char* what;
    const char* text;
    const char* result;  // the text of the restored inventory
  };
  const Case cases[] = {
      {"an unknown id is skipped, the others restored", "XX9,VK2,|1,1,|-1,-1,|-1,-1,", "VK2,|1,|-1,|-1,"},
      {"empty ids are skipped", ",VK6,,|1,5,1,|-1,-1,-1,|-1,-1,-1,", "VK6,|5,|-1,|-1,"},
      {"a stackable kind named twice merges", "VK6,VK6,|2,3,|-1,-1,|-1,-1,", "VK6,|5,|-1,|-1,"},
      {"an unstackable entry keeps one unit", "VK13,|5,|-1,|-1,", "VK13,|1,|-1,|-1,"},
      {"a count of 0 or less is not restored", "VK6,VK7,|0,-4,|-1,-1,|-1,-1,", "|||"},
      {"no trailing comma after the last element", "VK6|3|-1|2", "VK6,|3,|-1,|2,"},
      {"parts past the fourth are ignored", "VK6,|3,|-1,|2,|junk", "VK6,|3,|-1,|2,"},
      {"the largest count", "VK6,|2147483647,|-2147483648,|0,", "VK6,|2147483647,|-2147483648,|0,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CharacterInventory& inv = NewInventory();
    EXPECT_TRUE(inv.SetItemsFromText(c.text));
    EXPECT_EQ(inv.GetItemDataText(), c.result);
  }
}

// Contrast with the element rules above: an unreadable number or lists of unequal length refuse
// the whole text. Since the old content must survive, a text has to be checked in full before the
// list is emptied.
TEST_F(InventoryTextTest, HostileTextsAreRefusedWholeAndChangeNothing) {
  const char* hostile[] = {
      "",                           // no parts
      "VK6,|3,|-1,",                // three parts where four are needed
      "||",                         // three empty parts
      "VK6,VK7,|3,|-1,-1,|-1,-1,",  // a count missing
      "VK6,VK7,|3,4,|-1,|-1,-1,",   // a tag missing
      "VK6,VK7,|3,4,|-1,-1,|-1,",   // a shortcut missing
      "VK6,|abc,|-1,|-1,",          // not a number
      "VK6,|2147483648,|-1,|-1,",   // a count beyond 32 bits
      "VK6,|99999999999999999999,|-1,|-1,",
      "VK6,|-2147483649,|-1,|-1,",
      "VK6,|+3,|-1,|-1,",  // no sign but "-"
      "VK6,|3 ,|-1,|-1,",  // no blanks
      "VK6,| 3,|-1,|-1,",
      "VK6,|0x10,|-1,|-1,",
      "VK6,|3.5,|-1,|-1,",
      "VK6,|,|-1,|-1,",    // an empty count
      "VK|6,|3,|-1,|-1,",  // a delimiter inside an id shifts the lists
      "VK6,VK7|,3,4,|-1,-1,|-1,-1,",
      "VK6,|3,|-1,|\x01,",  // a control character
      "VK6,|3,4,|-1,|-1,",  // a list longer than the ids
  };
  for (const char* text : hostile) {
    // PrintToString escapes the control character, so the trace stays readable.
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    CharacterInventory& inv = NewInventory();
    // One entry is given a shortcut and the other a tag, so losing either shows up in the text
    // compared below.
    inv.AddItemByItemData(Item("medkit"), 2, -1, 1);
    inv.AddItemByItemData(Item("pistol"), 1, 7, -1);
    const std::string before = inv.GetItemDataText();
    // Made after the inventory is filled, so that it holds only lines written from the attempt
    // onwards.
    LogCapture log;
    EXPECT_FALSE(inv.SetItemsFromText(text));
    EXPECT_EQ(inv.GetItemDataText(), before) << "nothing changed";
    bool warned = false;
    for (const LogLine& l : log.lines)
      warned = warned || (l.level == LogLevel::Warning && l.text.find("refused") != std::string::npos);
    EXPECT_TRUE(warned) << "the refusal is logged";
  }
}

// Adding needs ids, counts and tags; a fourth part may be present but is not used, so the shortcut
// 5 comes out as -1. In each refused case the bandage, VK11, must remain alone.
TEST_F(InventoryTextTest, AddingFromTextNeedsThreePartsAndTheSameBounds) {
  struct Case {
    const char* text;
    bool ok;
    const char* result;
  };
  for (Case c : {Case{"VK6,|3,|-1,", true, "VK11,VK6,|1,3,|-1,-1,|-1,-1,"},
                 Case{"VK6,|3,|-1,|5,", true, "VK11,VK6,|1,3,|-1,-1,|-1,-1,"},  // shortcuts are not taken
                 Case{"VK6,|3", false, "VK11,|1,|-1,|-1,"}, Case{"VK6,VK7,|3,|-1,-1,", false, "VK11,|1,|-1,|-1,"},
                 Case{"VK6,|x,|-1,", false, "VK11,|1,|-1,|-1,"}, Case{"", false, "VK11,|1,|-1,|-1,"},
                 Case{"VK6,|3,4,|-1,", false, "VK11,|1,|-1,|-1,"}}) {
    SCOPED_TRACE(c.text);
    CharacterInventory& inv = NewInventory();
    inv.AddItemByItemData(Item("bandage"), 1, -1, -1);
    EXPECT_EQ(inv.AddItemFromText(c.text), c.ok);
    EXPECT_EQ(inv.GetItemDataText(), c.result);
  }
}

TEST_F(InventoryTextTest, ATextWithoutAnItemDatabaseInTheSceneChangesNothing) {
  LoadScene(R"([{"name":"Registry","components":[{"type":"VornikManager"}]},
                {"name":"Items","template":"items/item_database"}])");
  CharacterInventory& inv = NewInventory();
  // Added while the database exists, because Item() reads db, which must not be used once its
  // owner is destroyed below.
  inv.AddItemByItemData(Item("bandage"), 1, -1, -1);
  world.Destroy(db->Owner());
  // Lets the destruction take effect before the text is tried.
  world.Frame();
  // With a database this text succeeds and empties the list, so the false result and the entry
  // still there both come from the missing database.
  EXPECT_FALSE(inv.SetItemsFromText("|||"));
  EXPECT_EQ(inv.Items.size(), 1u);
}

// Bounds are tested on both sides: 2147483647 passes and 2147483648 fails. "007" gives 7, so
// leading zeros do not mean octal.
TEST(EntryTextTest, ParseIntAcceptsOnlyPlainDecimal32BitIntegers) {
  struct Case {
    const char* s;
    bool ok;
    int value;
  };
  for (Case c : {Case{"0", true, 0}, Case{"-1", true, -1}, Case{"007", true, 7}, Case{"2147483647", true, 2147483647},
                 Case{"-2147483648", true, INT32_MIN}, Case{"2147483648", false, 0}, Case{"", false, 0},
                 Case{"-", false, 0}, Case{"+1", false, 0}, Case{"1e3", false, 0}, Case{" 1", false, 0}}) {
    int v = 0;
    EXPECT_EQ(ParseInt32(c.s, v), c.ok) << c.s;
    // The output is checked on success only; the test promises nothing about it after a failure.
    if (c.ok) EXPECT_EQ(v, c.value) << c.s;
  }
}

}  // namespace
}  // namespace vk::test
