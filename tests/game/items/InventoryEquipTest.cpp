// Stickers: equipping, the item in the hands, taking entries off, swapping, and the sticker text.
#include "combat/FPSWeaponEquipment.h"
#include "combat/ItemEquipment.h"
#include "items/InventoryMessages.h"
#include "platform/core/TypeInfo.h"
#include "platform/render/MeshRenderer.h"
#include "tests/game/items/ItemsFixture.h"

namespace vk::test {
namespace {

using InventoryEquipTest = ItemsFixture;

// Records what the inventory tells the character's object.
class EquipListener : public Behaviour {
  VK_COMPONENT(EquipListener, Behaviour)
 public:
  // Kept in call order, so back() is the latest type announced. The test reads that one and leaves
  // open how many calls came before it.
  std::vector<int> usingTypes;
  // The test never hands the listener to the inventory. It only adds it to the inventory's object,
  // so the method is published here under its name.
  static void Reflect(TypeBuilder<EquipListener>& t) { t.Method("OnEquipChanged", &EquipListener::OnEquipChanged); }
  void OnEquipChanged(int type) { usingTypes.push_back(type); }
};

// False as soon as one renderer below a live model is disabled. Children awaiting destruction are
// skipped, because a model that was taken off can still hang under the sticker for a while. A
// sticker without a model also gives true, so a check that a model exists needs Models() as well.
bool Rendered(ItemSticker* s) {
  for (Transform* c : s->GetTransform().Children())
    if (!c->Owner().IsPendingDestroy())
      for (MeshRenderer* r : c->Owner().GetComponentsInChildren<MeshRenderer>(true))
        if (!r->Enabled()) return false;
  return true;
}

// The NoLimit add leaves guns in the bag, so the EquipItem calls alone decide the holsters.
// Stickers 1 and 2 are the back holsters: a takes 1, b takes 2, and c finds both full and pushes b
// out of 2.
TEST_F(InventoryEquipTest, HolstersFillInOrderThenTheLastIsReplaced) {
  CharacterInventory& inv = NewInventory();
  ItemCollectorPtr a = inv.AddItemByItemDataNoLimit(Item("assault_rifle"), 1, -1, -1);
  ItemCollectorPtr b = inv.AddItemByItemDataNoLimit(Item("shotgun"), 1, -1, -1);
  ItemCollectorPtr c = inv.AddItemByItemDataNoLimit(Item("sniper_rifle"), 1, -1, -1);
  inv.EquipItem(a);
  inv.EquipItem(b);
  EXPECT_EQ(a->EquipIndex, 1);
  EXPECT_EQ(b->EquipIndex, 2);
  inv.EquipItem(c);
  EXPECT_EQ(c->EquipIndex, 2) << "both full: the last holster of the type";
  EXPECT_EQ(b->EquipIndex, -1) << "the entry that hung there stays in the bag";
  EXPECT_EQ(Models(Sticker(inv, 2)), 1) << "one model, the new one";
  EXPECT_EQ(Sticker(inv, 2)->ItemIndex, 3);
  EXPECT_EQ(Sticker(inv, 2)->itemCollector, c);
  EXPECT_EQ(inv.GetStickerByItemCollector(c), Sticker(inv, 2));
  // One number per sticker in sticker order, each followed by a comma, with -1 for no item. Here
  // the rifle (item 0) is on sticker 1 and the sniper rifle (item 3) on sticker 2.
  EXPECT_EQ(inv.GenStickerTextData(), "-1,0,3,-1,-1,-1,");
  // By tag, and a sticker of another type refuses.
  EXPECT_TRUE(inv.EquipItemToStickerByCollector(b, "left"));
  // An occupied sticker does not refuse a matching type: b comes out of the bag onto sticker 1,
  // and a, which hung there, goes back to -1.
  EXPECT_EQ(b->EquipIndex, 1);
  EXPECT_EQ(a->EquipIndex, -1);
  EXPECT_FALSE(inv.EquipItemToStickerByCollector(b, "hip"));
  EXPECT_FALSE(inv.EquipItemToStickerByCollector(b, Sticker(inv, 4)));
  // Items without third-person equipment cannot be equipped; no error.
  ItemCollectorPtr ammo = inv.AddItemByItemData(Item("rifle_rounds"), 5, -1, -1);
  inv.EquipItem(ammo);
  EXPECT_EQ(ammo->EquipIndex, -1);
}

// Follows one rifle from its holster into the hands and back. A single ToggleUseEquipped fills two
// stickers, the hand (0) with the third-person model and the view holder (5) with the first-person
// one, and the holster has to change in step with them.
TEST_F(InventoryEquipTest, TheItemInTheHandsShowsOnTheHandAndLeavesItsHolster) {
  TypeRegistry::Add<EquipListener>();
  CharacterInventory& inv = NewInventory();
  auto& listener = inv.Owner().AddComponent<EquipListener>();
  ItemCollectorPtr rifle = inv.AddItemByItemData(Item("assault_rifle"), 1, 17, -1);
  ASSERT_EQ(rifle->EquipIndex, 1) << "guns equip themselves when added";
  EXPECT_TRUE(Rendered(Sticker(inv, 1)));
  inv.ToggleUseEquipped(rifle);
  EXPECT_TRUE(rifle->InUse);
  EXPECT_EQ(inv.HeldItemIndex(), 0);
  EXPECT_EQ(Models(Sticker(inv, 0)), 1) << "the third-person model in the hand";
  ASSERT_NE(inv.TDEquipment.Get(), nullptr);
  EXPECT_FALSE(Sticker(inv, 1)->IsVisible) << "the holster model hides";
  // Rendered is false only if a live model has a disabled renderer, so this also shows that the
  // holster model was hidden and not destroyed.
  EXPECT_FALSE(Rendered(Sticker(inv, 1)));
  EXPECT_EQ(inv.GenStickerTextData(), "0,-1,-1,-1,-1,-1,")
      << "the holster reports -1 while the gun is in the hands (the view holder names no item)";
  auto* gun = dynamic_cast<FPSWeaponEquipment*>(inv.FPSEquipment.Get());
  ASSERT_NE(gun, nullptr) << "the first-person view in the holder";
  EXPECT_EQ(gun->Ammo, 17) << "rounds come from the entry's tag";
  EXPECT_EQ(gun->CollectorSlot.lock(), rifle);
  EXPECT_EQ(gun->Owner().GetTransform().Parent(), &Sticker(inv, 5)->GetTransform());
  EXPECT_EQ(inv.previousPrimaryItem, rifle);
  EXPECT_FALSE(listener.usingTypes.empty());
  EXPECT_EQ(listener.usingTypes.back(), 1) << "the rifle's animation set";
  // Another gun takes the hands: only one entry is in use, and the rifle shows on its holster again.
  ItemCollectorPtr pistol = inv.AddItemByItemData(Item("pistol"), 1, -1, -1);
  inv.ToggleUseEquipped(pistol);
  EXPECT_FALSE(rifle->InUse);
  EXPECT_TRUE(Sticker(inv, 1)->IsVisible);
  // The number is the item's index in the database, not the entry's place in the list: the pistol
  // is item 2 but the second entry, at position 1.
  EXPECT_EQ(inv.HeldItemIndex(), 2);
  EXPECT_EQ(Models(Sticker(inv, 0)), 1);
  EXPECT_EQ(Models(Sticker(inv, 5)), 1);
  // A consumable is not remembered; after it the previous item comes back.
  ItemCollectorPtr food = inv.AddItemByItemData(Item("canned_food"), 2, -1, -1);
  inv.ToggleUseEquipped(food);
  EXPECT_EQ(inv.HeldItemIndex(), 9);
  // Eating must leave the pistol remembered here, or EquipPreviousPrimary below would have no gun
  // to bring back.
  EXPECT_EQ(inv.previousPrimaryItem, pistol);
  inv.EquipPreviousPrimary();
  EXPECT_EQ(inv.HeldItemIndex(), 2);
  // The view change re-shows the hands.
  inv.OnViewChanged();
  // Still one model: showing the hands again has to replace the old view, not add a second one
  // beside it.
  EXPECT_EQ(Models(Sticker(inv, 5)), 1);
  EXPECT_EQ(inv.collectorAttachedTemp, pistol);
}

// UnEquipItem on the entry in use has to clear three places: the hip holster (3), the hand and the
// view holder (5). The checks before world.Frame() see the result of the call itself, before the
// late update fills the empty view again.
TEST_F(InventoryEquipTest, TakingTheHeldEntryOffEmptiesTheHandsAndBareHandsFollow) {
  CharacterInventory& inv = NewInventory();
  ItemCollectorPtr pistol = inv.AddItemByItemData(Item("pistol"), 1, -1, -1);
  inv.ToggleUseEquipped(pistol);
  ASSERT_EQ(pistol->EquipIndex, 3);
  inv.UnEquipItem(pistol);
  EXPECT_EQ(pistol->EquipIndex, -1);
  EXPECT_EQ(Models(Sticker(inv, 3)), 0);
  EXPECT_EQ(Sticker(inv, 3)->ItemIndex, -1);
  EXPECT_EQ(inv.HeldItemIndex(), -1);
  EXPECT_EQ(Models(Sticker(inv, 5)), 0) << "its first-person view goes too";
  EXPECT_TRUE(inv.IsFreeHanded());
  world.Frame();  // the late update shows the bare hands
  // IsFreeHanded turns false although no item is held, because the bare hands are first-person
  // equipment too. To ask whether an item is in the hands, use HeldItemIndex, which goes by the
  // item.
  EXPECT_FALSE(inv.IsFreeHanded());
  EXPECT_NE(dynamic_cast<FPSWeaponEquipment*>(inv.FPSEquipment.Get()), nullptr);
  EXPECT_EQ(inv.GenStickerTextData(), "-1,-1,-1,-1,-1,-1,") << "bare hands are no item";
  // Removing the last unit of an equipped entry takes it off its sticker.
  ItemCollectorPtr helmet = inv.AddItemByItemData(Item("helmet"), 1, -1, -1);
  ASSERT_EQ(helmet->EquipIndex, 4);
  // The helmet went onto sticker 4 when it was added. Taking 1 of 1 unit ends the entry, and the
  // sticker must be cleared in the same call, since no frame runs before the check.
  EXPECT_TRUE(inv.RemoveItemByCollector(helmet, 1));
  EXPECT_EQ(Models(Sticker(inv, 4)), 0);
}

// The bandages hang on no sticker of their own, so clearing a holster would not be enough: removal
// has to look at the hands as well. With 2 units, the first removal leaves 1 and changes nothing
// in the hands, and the second ends the entry and empties them.
TEST_F(InventoryEquipTest, UsingUpTheEntryInTheHandsEmptiesTheHands) {
  CharacterInventory& inv = NewInventory();
  ItemCollectorPtr bandages = inv.AddItemByItemData(Item("bandage"), 2, -1, -1);
  inv.ToggleUseEquipped(bandages);
  ASSERT_EQ(bandages->EquipIndex, -1) << "carried in the bag, on no pouch";
  ASSERT_EQ(inv.HeldItemIndex(), 11);
  inv.RemoveItemByCollector(bandages, 1);
  EXPECT_EQ(inv.HeldItemIndex(), 11) << "one left, still in the hands";
  inv.RemoveItemByCollector(bandages, 1);
  EXPECT_EQ(inv.HeldItemIndex(), -1) << "the last one used: the hand model goes";
  EXPECT_EQ(Models(Sticker(inv, 0)), 0);
  EXPECT_TRUE(inv.IsFreeHanded()) << "and its first-person view";
  // The inventory's own reference to the held entry must be dropped too, or it would go on naming
  // an entry that has left the list.
  EXPECT_EQ(inv.collectorAttachedTemp, nullptr);
}

TEST_F(InventoryEquipTest, AHiddenViewHolderKeepsTheFirstPersonViewHidden) {
  CharacterInventory& inv = NewInventory();
  Sticker(inv, 5)->IsVisible = false;  // a bot's holder: no camera looks through it
  ItemCollectorPtr pistol = inv.AddItemByItemData(Item("pistol"), 1, -1, -1);
  inv.ToggleUseEquipped(pistol);
  // The model is still created under a hidden holder and just has its renderers off. The flag is
  // set before the pistol is taken up, so the new model has to adopt the sticker's state when it
  // is attached.
  ASSERT_EQ(Models(Sticker(inv, 5)), 1);
  EXPECT_FALSE(Rendered(Sticker(inv, 5)));
  EXPECT_TRUE(Rendered(Sticker(inv, 0))) << "the hand model shows";
}

// The sticker is moved under the bone it names but keeps its world position, so its models follow
// the bone without any copying of poses per frame.
TEST_F(InventoryEquipTest, AStickerOnABoneCarriesItsModelWithTheBone) {
  CharacterInventory& inv = NewInventory();
  ItemSticker* hand = Sticker(inv, 0);
  ASSERT_EQ(hand->Owner().Name(), "Hand") << "the sticker order is the content's order";
  SceneObject* bone = hand->Owner().Parent();
  ASSERT_NE(bone, nullptr);
  EXPECT_EQ(bone->Name(), "RightHand");
  EXPECT_EQ(hand->GetTransform().Position(), (Vector3{0.3f, 1.1f, 0.3f})) << "it keeps its pose";
  inv.ToggleUseEquipped(inv.AddItemByItemData(Item("pistol"), 1, -1, -1));
  ASSERT_EQ(Models(hand), 1);
  SceneObject* model = &hand->GetTransform().Children()[0]->Owner();
  const Vector3 before = model->GetTransform().Position();
  bone->GetTransform().SetPosition(bone->GetTransform().Position() + Vector3{0, 0.5f, 0});
  EXPECT_EQ(model->GetTransform().Position(), (before + Vector3{0, 0.5f, 0})) << "the gun follows the hand";
  // A bone the character lacks leaves the sticker where it is, with a warning.
  world.Content().AddTemplateJson("test/boneless",
                                  Json::parse(R"({"name":"Boneless","components":[{"type":"CharacterInventory"}],
    "children":[{"name":"Hand","components":[{"type":"ItemSticker","fields":{"equipType":1,"Bone":"Nope"}}]}]})"));
  // Capture must start before Instantiate, because the missing bone is reported while the
  // character is being created.
  LogCapture log;
  SceneObject* boneless = world.Instantiate("test/boneless", {0, 0, 0}, Quaternion::Identity());
  ASSERT_NE(boneless, nullptr);
  EXPECT_EQ(boneless->GetComponent<CharacterInventory>()->Stickers().at(0)->Owner().Parent(), boneless);
  EXPECT_FALSE(log.lines.empty());
}

// Both holsters take primary guns, so the first swap trades them: sticker 1 then reads 1 (shotgun)
// and sticker 2 reads 0 (rifle). Entries and stickers name each other, and both sides have to
// change together.
TEST_F(InventoryEquipTest, SwappingMovesModelsAndAMoveToAnEmptyStickerEmptiesTheSource) {
  CharacterInventory& inv = NewInventory();
  ItemCollectorPtr a = inv.AddItemByItemData(Item("assault_rifle"), 1, -1, -1);  // left
  ItemCollectorPtr b = inv.AddItemByItemData(Item("shotgun"), 1, -1, -1);        // right
  inv.SwapEquppedSticker(Sticker(inv, 1), Sticker(inv, 2));
  EXPECT_EQ(a->EquipIndex, 2);
  EXPECT_EQ(b->EquipIndex, 1);
  EXPECT_EQ(Sticker(inv, 1)->ItemIndex, 1);
  EXPECT_EQ(Sticker(inv, 2)->ItemIndex, 0);
  inv.UnEquipItem(b);
  // Sticker 1 is empty after b was taken off, so this swap is really a move, and the source must
  // lose its model and its item number.
  inv.SwapEquppedSticker(Sticker(inv, 2), Sticker(inv, 1));
  EXPECT_EQ(a->EquipIndex, 1) << "the entry names its new sticker";
  EXPECT_EQ(Models(Sticker(inv, 1)), 1);
  EXPECT_EQ(Models(Sticker(inv, 2)), 0) << "and no longer shows on the old one";
  EXPECT_EQ(inv.GenStickerTextData(), "-1,0,-1,-1,-1,-1,");
  // Types must match: a rifle never goes on the hip.
  inv.SwapEquppedSticker(Sticker(inv, 1), Sticker(inv, 3));
  EXPECT_EQ(a->EquipIndex, 1);
}

// putCollector changes the contents of the entry at position 0 and keeps the object, so the rifle
// pointer now names bandages. Had the entry stayed equipped, the holster and the hand would go on
// showing a rifle for it.
TEST_F(InventoryEquipTest, OverwritingAnEquippedEntryTakesItOffFirst) {
  CharacterInventory& inv = NewInventory();
  ItemCollectorPtr rifle = inv.AddItemByItemData(Item("assault_rifle"), 1, 30, -1);
  inv.ToggleUseEquipped(rifle);
  inv.putCollector("VK11", 0, 3, -1);  // bandages over the rifle's entry
  EXPECT_EQ(rifle->Item.Get(), Item("bandage"));
  EXPECT_EQ(rifle->EquipIndex, -1);
  EXPECT_FALSE(rifle->InUse);
  EXPECT_EQ(Models(Sticker(inv, 1)), 0) << "no holster shows the rifle any more";
  EXPECT_EQ(inv.HeldItemIndex(), -1) << "nor the hand";
  // Either no view at all or one already marked for destruction is accepted. The gun reaches its
  // entry through a weak reference, and since the entry object lives on, that reference would not
  // expire by itself; the gun has to go.
  EXPECT_EQ(inv.FPSEquipment.Get() ? inv.FPSEquipment->IsPendingDestroy() : true, true)
      << "the gun in the hands is gone and can no longer write rounds into the entry";
}

TEST_F(InventoryEquipTest, TheShippedCharactersCarryEveryStickerAndOneViewHolder) {
  for (const char* id : {"characters/player", "characters/human"}) {
    SCOPED_TRACE(id);
    SceneObject* proto = world.Content().Prototype(id);
    ASSERT_NE(proto, nullptr);
    std::map<EquipType, int> count;
    // Reading a type that no sticker has gives a count of 0 from the map, so a missing sticker
    // fails the check below with its type number in the message.
    for (ItemSticker* s : proto->GetComponentsInChildren<ItemSticker>(true)) ++count[s->equipType];
    for (EquipType t :
         {EquipType::PrimaryUse, EquipType::Head, EquipType::Armor, EquipType::BackPack, EquipType::Foot,
          EquipType::PrimaryGun, EquipType::SecondaryGun, EquipType::MeleeWeapon, EquipType::Grenade, EquipType::Use})
      EXPECT_GE(count[t], 1) << static_cast<int>(t);
    EXPECT_EQ(count[EquipType::FPSItemView], 1);
    EXPECT_EQ(count[EquipType::None], 0);
  }
}

TEST_F(InventoryEquipTest, EquippingOnACharacterShowsTheModelOnTheMatchingSticker) {
  SceneObject* proto = world.Content().Prototype("characters/player");
  ASSERT_NE(proto, nullptr);
  // A copy of the player's sticker tree on a plain object (no motor or camera needed).
  SceneObject& body = world.CreateObject("Body");
  body.AddComponent<CharacterInventory>();
  SceneObject* stickers = nullptr;
  for (Transform* c : proto->GetTransform().Children())
    if (c->Owner().Name() == "Stickers")
      stickers = &world.Instantiate(c->Owner(), {0, 0, 0}, Quaternion::Identity(), &body);
  ASSERT_NE(stickers, nullptr);
  SceneObject& view = world.CreateObject("ItemView", &body);
  view.AddComponent<ItemSticker>().equipType = EquipType::FPSItemView;
  // The inventory under test belongs to a copy of the body, made once the sticker tree and the
  // view holder are in place, as the copy takes over just what the body holds by then.
  CharacterInventory& inv =
      *world.Instantiate(body, {0, 0, 0}, Quaternion::Identity()).GetComponent<CharacterInventory>();
  for (const char* key :
       {"helmet", "armour_vest", "backpack", "boots", "sniper_rifle", "pistol", "machete", "grenade", "medkit"}) {
    SCOPED_TRACE(key);
    ItemCollectorPtr e = inv.AddItemByItemData(Item(key), 1, -1, -1);
    // Some kinds, such as guns and helmets, are already equipped by the add. Equipping them again
    // must still leave one model on the sticker, which the count below checks.
    inv.EquipItem(e);
    ItemSticker* s = inv.GetStickerByItemCollector(e);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->equipType, Item(key)->EquipTemplate()->itemType);
    EXPECT_EQ(Models(s), 1);
    EXPECT_NE(s->GetEquipped(), nullptr);
  }
}

}  // namespace
}  // namespace vk::test
