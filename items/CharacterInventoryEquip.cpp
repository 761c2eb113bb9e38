// CharacterInventory: stickers, equipping and the item in the hands.
#include "characters/CharacterMessages.h"
#include "combat/FPSItemEquipment.h"
#include "combat/FPSWeaponEquipment.h"
#include "combat/ItemEquipment.h"
#include "items/CharacterInventory.h"
#include "items/InventoryMessages.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "items/ItemSticker.h"
#include "platform/core/Messages.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/render/Renderer.h"

namespace vk {

namespace {

// The rotation for a model on a holder: the holder's Euler angles plus an offset.
Quaternion OffsetRotation(const Transform& t, Vector3 offset) { return Quaternion::Euler(t.EulerAngles() + offset); }

// Detaches and destroys an object at once from the point of view of the inventory: it no longer
// counts as a child of its holder and it no longer draws.
void Discard(World& world, SceneObject& o) {
  Renderer::SetEnabledInChildren(o, false);
  o.GetTransform().SetParent(nullptr);
  world.Destroy(o);
}

}  // namespace

void CharacterInventory::DestroyEquipmentUnder(SceneObject& root) {
  // Collected first and discarded afterwards, because Discard detaches objects and so changes the
  // child list being walked. The walk starts at the children, so equipment on the root itself is
  // left alone.
  std::vector<SceneObject*> doomed;
  for (Transform* child : root.GetTransform().Children())
    for (ItemEquipment* e : child->Owner().GetComponentsInChildren<ItemEquipment>(true)) doomed.push_back(&e->Owner());
  // An object can be listed twice, or already be going away along with a listed parent; the
  // pending test keeps it from being discarded again.
  for (SceneObject* o : doomed)
    if (!o->IsPendingDestroy()) Discard(GetWorld(), *o);
}

void CharacterInventory::DestroyFPSObjects() {
  ItemSticker* fps = FPSObject.Get();
  if (!fps) return;
  std::vector<SceneObject*> doomed;
  for (Transform* child : fps->GetTransform().Children())
    for (FPSItemEquipment* e : child->Owner().GetComponentsInChildren<FPSItemEquipment>(true))
      doomed.push_back(&e->Owner());
  for (SceneObject* o : doomed)
    if (!o->IsPendingDestroy()) Discard(GetWorld(), *o);
}

void CharacterInventory::clearEquippedIndex(int index) {
  for (const ItemCollectorPtr& e : Items)
    if (e->EquipIndex == index) e->EquipIndex = -1;
}

void CharacterInventory::clearUsedEquipped() {
  for (const ItemCollectorPtr& e : Items) e->InUse = false;
}

// ---------------------------------------------------------------------------------------------
// Stickers

void CharacterInventory::RemoveSticker(ItemSticker* sticker) {
  // Leaves itemCollector as it is; callers that move an entry away have to clear it themselves.
  ++UpdateCount;
  sticker->ItemIndex = -1;
  DestroyEquipmentUnder(sticker->Owner());
}

void CharacterInventory::AttachSticker(ItemSticker* sticker, const TemplateRef& equip) {
  if (!sticker || !equip.IsSet()) return;
  SceneObject* proto = GetWorld().Content().Prototype(equip.id);
  const ItemEquipment* tmpl = proto ? proto->GetComponent<ItemEquipment>() : nullptr;
  // The template is checked before the old model is removed, so an unknown one leaves the sticker
  // as it was.
  if (!tmpl) return;
  RemoveSticker(sticker);
  const Transform& at = sticker->GetTransform();
  // The offset is added to the holder's Euler angles: a holder at (0, 90, 0) with offset (0, 0,
  // 10) gives (0, 90, 10).
  SceneObject* copy =
      GetWorld().Instantiate(equip, at.Position(), OffsetRotation(at, sticker->RotationOffset), &sticker->Owner());
  if (!copy) return;
  // A model hung while its sticker is hidden stays hidden.
  if (!sticker->IsVisible) Renderer::SetEnabledInChildren(*copy, false);
  // EquipmentOnAction plays shots through this reference, so it has to follow the model on the
  // PrimaryUse sticker.
  if (sticker->equipType == EquipType::PrimaryUse) TDEquipment = copy->GetComponent<ItemEquipment>();
  SendMessage(sticker->Owner(), InventoryMessages::OnAttached, copy);
  SendMessage(Owner(), CharacterMessages::OnEquipChanged, tmpl->UsingType);
  ++UpdateCount;
}

void CharacterInventory::EquipOnSticker(const ItemCollectorPtr& entry, ItemSticker* sticker) {
  ++UpdateCount;
  // Whoever held this sticker loses it before the new entry claims it. In the other order the walk
  // would wipe the entry's own index.
  clearEquippedIndex(sticker->Index);
  entry->EquipIndex = sticker->Index;
  AttachSticker(sticker, entry->Item->ItemEquip);
  // Must follow AttachSticker, which resets ItemIndex to -1 through RemoveSticker.
  sticker->ItemIndex = entry->ItemIndex;
  sticker->itemCollector = entry;
  // A holster shows its model unless that entry is the one in the hands.
  if (sticker->equipType != EquipType::PrimaryUse && sticker->equipType != EquipType::FPSItemView)
    sticker->Visible(!entry->InUse);
}

void CharacterInventory::EquipItemByCollector(const ItemCollectorPtr& entry) {
  if (entry && entry->ItemIndex != -1 && entry->Num >= 1) EquipItem(entry);
}

void CharacterInventory::EquipItemByItemIndex(int index) {
  if (!Database()) return;
  if (ItemCollectorPtr e = GetItemCollectorByItemIndex(index)) EquipItem(e);
}

void CharacterInventory::EquipItem(const ItemCollectorPtr& entry) {
  const ItemData* item = entry ? entry->Item.Get() : nullptr;
  const ItemEquipment* e = item ? item->EquipTemplate() : nullptr;
  if (!e) return;
  // The first empty sticker of the type, else the last one of the type.
  ItemSticker* slot = nullptr;
  ItemSticker* last = nullptr;
  for (ItemSticker* s : Stickers()) {
    if (s->equipType != e->itemType) continue;
    last = s;
    // With two stickers of the type, the first item goes to the first and the next to the second.
    // Once both are filled, a further item replaces the one on the second, whose entry then
    // becomes unequipped.
    if (!slot && s->IsEmpty()) slot = s;
  }
  if (!slot) slot = last;
  if (!slot) return;
  EquipOnSticker(entry, slot);
  // The overloads that take a tag or a sticker do not do this; they hang the item without bringing
  // it to the hands.
  if (e->AutoToggle) ToggleUseEquipped(entry);
}

bool CharacterInventory::EquipItem(const ItemCollectorPtr& entry, std::string_view tag) {
  const ItemData* item = entry ? entry->Item.Get() : nullptr;
  const ItemEquipment* e = item ? item->EquipTemplate() : nullptr;
  if (!e) return false;
  for (ItemSticker* s : Stickers())
    if (s->Tag == tag && s->equipType == e->itemType) {
      EquipOnSticker(entry, s);
      return true;
    }
  return false;
}

bool CharacterInventory::EquipItemToStickerByCollector(const ItemCollectorPtr& entry, std::string_view tag) {
  if (!entry || entry->ItemIndex == -1 || entry->Num < 1) return false;
  return EquipItem(entry, tag);
}

bool CharacterInventory::EquipItemToStickerByCollector(const ItemCollectorPtr& entry, ItemSticker* sticker) {
  const ItemData* item = entry ? entry->Item.Get() : nullptr;
  const ItemEquipment* e = item ? item->EquipTemplate() : nullptr;
  if (!e || !sticker || sticker->equipType != e->itemType) return false;
  EquipOnSticker(entry, sticker);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The item in the hands

void CharacterInventory::ToggleUseEquipped(const ItemCollectorPtr& entry) {
  // Brings the entry to the hands; calling it again rebuilds the view and does not put the item
  // away. An item without a first-person template is refused before anything changes.
  ItemManager* db = Database();
  const ItemData* t = entry && db ? db->GetItem(entry->ItemIndex) : nullptr;
  if (!t || !t->ItemFPS.IsSet()) return;
  EquipPrimaryItem(entry);
  AttachFPSItemViewAndCollector(t->ItemFPS, entry);
  ++UpdateCount;
}

void CharacterInventory::ToggleInUseEquipped() {
  // ToggleUseEquipped clears InUse across the list and sets it again on its own entry, so the
  // flags change while this loop runs.
  const std::vector<ItemCollectorPtr> all = Items;
  for (const ItemCollectorPtr& e : all)
    if (e->InUse) ToggleUseEquipped(e);
}

void CharacterInventory::EquipPrimaryItem(const ItemCollectorPtr& entry) {
  const ItemData* item = entry ? entry->Item.Get() : nullptr;
  if (!item || !item->EquipTemplate()) return;
  for (ItemSticker* s : Stickers()) {
    if (s->equipType != EquipType::PrimaryUse) continue;
    // Items without the flag leave the previous choice alone. After a rifle with it and then a
    // tool without it, EquipPreviousPrimary returns to the rifle.
    if (item->SavePreviousUse) previousPrimaryItem = entry;
    ++UpdateCount;
    // Cleared across the list before one flag is set, so a single entry counts as being in the
    // hands.
    clearUsedEquipped();
    entry->InUse = true;
    AttachSticker(s, item->ItemEquip);
    s->ItemIndex = entry->ItemIndex;
    s->itemCollector = entry;
    UpdatePrimaryInUse();
    return;
  }
}

void CharacterInventory::UpdatePrimaryInUse() {
  for (ItemSticker* s : Stickers()) {
    // Skips the two stickers that show the held item itself; the rest are holsters, whose model
    // hides while its entry is in the hands.
    if (s->equipType == EquipType::PrimaryUse || s->equipType == EquipType::FPSItemView || !s->itemCollector) continue;
    s->Visible(!s->itemCollector->InUse);
  }
}

void CharacterInventory::EquipPreviousPrimary() {
  // Passes a copy, since EquipPrimaryItem may assign previousPrimaryItem during the call.
  if (previousPrimaryItem) ToggleUseEquipped(ItemCollectorPtr(previousPrimaryItem));
}

SceneObject* CharacterInventory::PlaceFPSItemView(const TemplateRef& fps) {
  ++UpdateCount;
  ItemSticker* holder = FPSObject.Get();
  // Refused before the old view is removed, so a missing template or holder changes nothing on
  // screen.
  if (!fps.IsSet() || !holder) return nullptr;
  const Transform& at = holder->GetTransform();
  const Quaternion rotation = OffsetRotation(at, holder->RotationOffset);
  RemoveEquippedItem(holder);
  SceneObject* copy = GetWorld().Instantiate(fps, at.Position(), rotation, &holder->Owner());
  // Here the old view is already gone, so a failed copy leaves the holder empty.
  if (!copy) return nullptr;
  if (!holder->IsVisible) Renderer::SetEnabledInChildren(*copy, false);
  FPSEquipment = copy->GetComponent<FPSItemEquipment>();
  return copy;
}

void CharacterInventory::AttachFPSItemViewAndCollector(const TemplateRef& fps, const ItemCollectorPtr& entry) {
  SceneObject* copy = PlaceFPSItemView(fps);
  if (!copy) return;
  ItemSticker* holder = FPSObject.Get();
  collectorAttachedTemp = entry;  // receivers of the attach message read it
  SendMessage(holder->Owner(), InventoryMessages::OnAttached, copy);
  holder->itemCollector = entry;
  if (auto* gun = copy->GetComponent<FPSWeaponEquipment>(); gun && entry) {
    gun->CollectorSlot = entry;
    // A tag of -1 means no stored rounds and keeps the gun's own Ammo; a tag of 17 makes it start
    // with 17.
    if (entry->NumTag != -1) gun->Ammo = entry->NumTag;
  }
}

void CharacterInventory::AttachFPSItemView(const TemplateRef& fps) {
  if (SceneObject* copy = PlaceFPSItemView(fps))
    SendMessage(FPSObject.Get()->Owner(), InventoryMessages::OnAttached, copy);
}

// Clears the first-person view whichever sticker is passed, along with the equipment under that
// sticker.
void CharacterInventory::RemoveEquippedItem(ItemSticker* sticker) {
  ++UpdateCount;
  if (!sticker) return;
  sticker->ItemIndex = -1;
  DestroyEquipmentUnder(sticker->Owner());
  DestroyFPSObjects();
}

void CharacterInventory::MeleeMode() {
  if (!DefaultHand.IsSet() || !FPSObject.Get()) return;
  // A hands template that cannot be built is reported once, not every frame.
  if (!GetWorld().Content().Prototype(DefaultHand.id)) {
    if (!defaultHandMissing)
      Log::Error("{}: the bare-hands template \"{}\" cannot be built", Owner().Name(), DefaultHand.id);
    defaultHandMissing = true;
    return;
  }
  ++UpdateCount;
  AttachFPSItemView(DefaultHand);
}

// Same test as LateUpdate, for callers that want the bare hands at once.
void CharacterInventory::FreeHandsChecker() {
  if (IsFreeHanded()) MeleeMode();
}

// Empties the first-person holder, then rebuilds the view for the entry in use. If there is none,
// LateUpdate finds the holder empty and supplies the bare hands.
void CharacterInventory::OnViewChanged() {
  RemoveEquippedItem(FPSObject.Get());
  ToggleInUseEquipped();
}

void CharacterInventory::EquipmentOnAction(Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed) {
  // The action is recorded even when no third-person object is there to play it.
  ++actionsPlayed;
  lastActionDirection = direction;
  lastActionNum = num;
  lastActionSpread = spread;
  if (ItemEquipment* e = TDEquipment.Get()) e->Action(direction, num, spread, seed);
}

// ---------------------------------------------------------------------------------------------
// Taking entries off

void CharacterInventory::RemovePrimaryEquip(const ItemCollectorPtr& entry) {
  // Comparing the entry keeps the model of another item that has since taken over the hands.
  for (ItemSticker* s : Stickers())
    if (s->equipType == EquipType::PrimaryUse && s->itemCollector == entry) {
      s->ItemIndex = -1;
      DestroyEquipmentUnder(s->Owner());
    }
}

void CharacterInventory::UnEquippedItem(ItemSticker* sticker) {
  ++UpdateCount;
  ItemSticker* fps = FPSObject.Get();
  // The first-person view goes only when its entry hangs on this sticker, so taking off a spare
  // does not empty the hands.
  if (fps && fps->itemCollector && fps->itemCollector->EquipIndex == sticker->Index) DestroyFPSObjects();
  DestroyEquipmentUnder(sticker->Owner());
  sticker->ItemIndex = -1;
}

void CharacterInventory::RemoveEquipItemByCollector(const ItemCollectorPtr& entry) {
  ItemSticker* sticker = GetStickerByItemCollector(entry);
  // An entry held without a sticker ends here, which is why removal also calls ReleaseHands.
  if (!sticker) return;
  RemovePrimaryEquip(entry);
  UnEquippedItem(sticker);
  // Must come after UnEquippedItem, which compares EquipIndex with this sticker to decide whether
  // the first-person view goes too.
  clearEquippedIndex(sticker->Index);
  ++UpdateCount;
}

void CharacterInventory::UnEquipItem(const ItemCollectorPtr& entry) {
  if (entry) RemoveEquipItemByCollector(entry);
}

void CharacterInventory::AutoEquiping(const ItemData* item) {
  if (!item) return;
  // Works on a copy, because equipping can run message handlers that may touch the list.
  const std::vector<ItemCollectorPtr> all = Items;
  for (const ItemCollectorPtr& e : all) {
    const ItemData* t = e->Item.Get();
    const ItemEquipment* q = t ? t->EquipTemplate() : nullptr;
    if (t && t->ItemID == item->ItemID && q && q->AutoEquip) EquipItemByCollector(e);
  }
}

void CharacterInventory::SwapEquppedSticker(ItemSticker* s1, ItemSticker* s2) {
  if (!s1 || !s2 || s1 == s2) return;
  ItemCollectorPtr c1 = GetItemCollectorByEquipIndex(s1->Index);
  ItemCollectorPtr c2 = GetItemCollectorByEquipIndex(s2->Index);
  // Gives None for a missing entry or an item without an equip template, so the type comparisons
  // below need no null tests.
  auto typeOf = [](const ItemCollectorPtr& c) {
    const ItemData* t = c && c->Item.Get() ? c->Item.Get() : nullptr;
    const ItemEquipment* q = t ? t->EquipTemplate() : nullptr;
    return q ? q->itemType : EquipType::None;
  };
  auto hang = [&](const ItemCollectorPtr& c, ItemSticker* s) {
    AttachSticker(s, c->Item->ItemEquip);
    s->itemCollector = c;
    s->ItemIndex = c->ItemIndex;
  };
  if (c1 && c2) {
    // Both directions are checked before anything moves, so a refused swap leaves both stickers
    // untouched.
    if (typeOf(c1) != s2->equipType || typeOf(c2) != s1->equipType) return;
    std::swap(c1->EquipIndex, c2->EquipIndex);
    hang(c1, s2);
    hang(c2, s1);
  } else if (c1 || c2) {
    // One entry moves to the empty sticker: the source is emptied, the entry names its new sticker.
    const ItemCollectorPtr moving = c1 ? c1 : c2;
    ItemSticker* from = c1 ? s1 : s2;
    ItemSticker* to = c1 ? s2 : s1;
    if (typeOf(moving) != to->equipType) return;
    RemoveSticker(from);
    // Without this, UpdatePrimaryInUse would still treat the emptied sticker as the holster of the
    // moved entry.
    from->itemCollector = nullptr;
    moving->EquipIndex = to->Index;
    hang(moving, to);
  } else {
    return;
  }
  // Newly hung models have to be hidden again if their entry is in the hands. The first-person
  // view is then torn down and rebuilt for the entry in use.
  UpdatePrimaryInUse();
  RemoveEquippedItem(FPSObject.Get());
  ToggleInUseEquipped();
}

}  // namespace vk
