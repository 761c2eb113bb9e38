/*
 * Maintains a list of shared item entries, each tying an item template to a count, a tag, a
 * shortcut and an equip position. The public add calls check their input, resolve the item through
 * the item manager and end in Add, which merges into a stack or appends entries. The remove and
 * drop calls find an entry and end in RemoveUnits, which takes an emptied entry off the body
 * before erasing it. OnCreate has to number the stickers before anything can be equipped, and
 * OnStart then hands out the starter kit. UpdateCount also rises on refused calls, so a new value
 * means a possible change, not a certain one.
 */
#include "items/CharacterInventory.h"

#include <climits>

#include "characters/CharacterSystem.h"
#include "combat/ItemEquipment.h"
#include "control/ControlMessages.h"
#include "control/FPSCamera.h"
#include "control/PlayerView.h"
#include "core/Vornik.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "items/ItemSticker.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {

// The quoted names are registered separately from the C++ identifiers, so renaming a member in C++
// does not rename it here.
void CharacterInventory::Reflect(TypeBuilder<CharacterInventory>& t) {
  t.Field("DefaultHand", &CharacterInventory::DefaultHand)
      .Field("StarterItems", &CharacterInventory::StarterItems)
      .Field("Limited", &CharacterInventory::Limited)
      .Field("LimitedSlot", &CharacterInventory::LimitedSlot)
      .Field("EquipStarter", &CharacterInventory::EquipStarter)
      .Method(ControlMessages::OnViewChanged, &CharacterInventory::OnViewChanged)
      .Method("SetupStarterItem", &CharacterInventory::SetupStarterItem)
      .Method("RemoveAllItem", &CharacterInventory::RemoveAllItem);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void CharacterInventory::OnCreate() {
  character = Owner().GetComponent<CharacterSystem>();
  playerView = Owner().GetComponent<PlayerView>();
  itemStickers.clear();
  for (ItemSticker* s : Owner().GetComponentsInChildren<ItemSticker>()) {
    // Index equals the position in itemStickers. GetStickerByItemCollector depends on this when it
    // uses an entry's EquipIndex as a subscript, so the array must not be reordered later.
    s->Index = static_cast<int>(itemStickers.size());
    s->ItemIndex = -1;
    itemStickers.push_back(s);
    // If several stickers have this type, the last one found becomes the first-person holder.
    if (s->equipType == EquipType::FPSItemView) FPSObject = s;
  }
  // Reparenting waits until the numbering is complete, so the indices reflect the hierarchy as it
  // was before a sticker moved under a bone.
  for (const Ref<ItemSticker>& ref : itemStickers) {
    ItemSticker* s = ref.Get();
    if (s->Bone.empty()) continue;
    SceneObject* bone = nullptr;
    // The search ends at the first object with the bone's name. The sticker's own object is
    // excluded, since a sticker named like its bone would otherwise become its own parent.
    Owner().VisitDepthFirst(true, [&](SceneObject& o) {
      if (o.Name() == s->Bone && &o != &s->Owner()) bone = &o;
      return bone == nullptr;
    });
    if (bone)
      s->GetTransform().SetParent(&bone->GetTransform(), true);
    else
      Log::Warning("{}: sticker {} rides on bone \"{}\", which the character lacks", Owner().Name(), s->Owner().Name(),
                   s->Bone);
  }
}

void CharacterInventory::OnStart() {
  if (PlayerView* view = playerView.Get())
    if (FPSCamera* cam = view->FPSCamera.Get()) Pointer = cam->RayPointer;
  if (EquipStarter) ApplyStarterItem();
  // Set last, so whoever sees IsReady also sees the starter kit in the list.
  IsReady = true;
}

// InventoryIndex is refreshed here and not when the list changes. After entry 0 is removed, the
// former entry 1 still reads 1 until the next update makes it 0.
void CharacterInventory::FrameUpdate() {
  for (size_t i = 0; i < Items.size(); ++i) Items[i]->InventoryIndex = static_cast<int>(i);
}

// Polls the first-person holder, so code that empties it does not have to ask for the bare hands
// itself.
void CharacterInventory::LateUpdate() {
  if (IsFreeHanded()) MeleeMode();
}

// Can return null. The public add calls test for that and refuse, which lets Add use the manager
// without checking again.
ItemManager* CharacterInventory::Database() const { return Vornik::Of(*this).itemManager.Get(); }

// Dead handles are skipped, so a position in the result can differ from the sticker's Index; use
// the Index field to identify a sticker.
std::vector<ItemSticker*> CharacterInventory::Stickers() const {
  std::vector<ItemSticker*> out;
  for (const Ref<ItemSticker>& s : itemStickers)
    if (ItemSticker* p = s.Get()) out.push_back(p);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Queries

int CharacterInventory::EntriesWithItem() const {
  // An entry whose item no longer resolves takes no slot against LimitedSlot, though it still
  // counts toward kMaxEntries.
  int n = 0;
  for (const ItemCollectorPtr& e : Items) n += e->Item.Get() ? 1 : 0;
  return n;
}

// Answers in advance what a slot-limited add by item id would do, without changing the list. For
// an unstackable kind, true means that at least one entry fits, not that num of them do.
bool CharacterInventory::AddItemTest(const ItemData* item, int num) const {
  ItemManager* db = Database();
  if (!db || !item || num < 1) return false;
  const ItemData* t = db->CloneItemData(item);
  if (!t) return false;
  for (const ItemCollectorPtr& e : Items)
    if (const ItemData* i = e->Item.Get(); i && i->ItemID == t->ItemID && t->Stack) return e->Num <= INT_MAX - num;
  // The hard cap applies with or without Limited. With LimitedSlot at 30, 29 entries holding items
  // still leave room for a new one and 30 do not; a merge into an existing stack was already
  // answered above.
  if (static_cast<int>(Items.size()) >= kMaxEntries) return false;
  return !(Limited && EntriesWithItem() >= LimitedSlot);
}

bool CharacterInventory::AddItemTest(const ItemCollectorPtr& entry, int num) const {
  if (!Database() || !entry || !entry->Item.Get() || num < 1) return false;
  return AddItemTest(entry->Item.Get(), num);
}

// Reports the first matching entry, not a total: three separate entries of an unstackable item,
// with one unit each, give 1.
int CharacterInventory::GetItemNum(const ItemData* item) const {
  if (!Database() || !item) return 0;
  for (const ItemCollectorPtr& e : Items)
    if (const ItemData* i = e->Item.Get(); i && i->ItemID == item->ItemID) return e->Num;
  return 0;
}

int CharacterInventory::GetItemNumByIndex(int index) const {
  ItemManager* db = Database();
  if (!db || !db->GetItem(index)) return 0;
  for (const ItemCollectorPtr& e : Items)
    if (e->ItemIndex == index) return e->Num;
  return 0;
}

// One entry has to hold num by itself. Two entries of 1 do not satisfy a request for 2.
bool CharacterInventory::CheckItem(const ItemData* item, int num) const {
  if (!Database() || !item || num < 1) return false;
  for (const ItemCollectorPtr& e : Items)
    if (const ItemData* i = e->Item.Get(); i && i->ItemID == item->ItemID && e->Num >= num) return true;
  return false;
}

bool CharacterInventory::CheckItemByIndex(int index, int num) const {
  if (!Database() || num < 1) return false;
  for (const ItemCollectorPtr& e : Items)
    if (e->ItemIndex == index && e->Num >= num) return true;
  return false;
}

ItemCollectorPtr CharacterInventory::GetItemCollectorByItemIndex(int index) const {
  for (const ItemCollectorPtr& e : Items)
    if (e->ItemIndex == index) return e;
  return nullptr;
}

ItemCollectorPtr CharacterInventory::GetItemCollectorByShortCutIndex(int index) const {
  if (!Database()) return nullptr;
  for (const ItemCollectorPtr& e : Items)
    if (e->Shortcut == index) return e;
  return nullptr;
}

// Unequipped entries store -1, so asking for -1 yields the first unequipped entry rather than
// null.
ItemCollectorPtr CharacterInventory::GetItemCollectorByEquipIndex(int index) const {
  if (!Database()) return nullptr;
  for (const ItemCollectorPtr& e : Items)
    if (e->EquipIndex == index) return e;
  return nullptr;
}

// Add appends new entries, so the search runs from the back. Units merged into an older stack do
// not move that stack, and it does not become the latest.
ItemCollectorPtr CharacterInventory::GetLatestItemCollector() const {
  for (auto it = Items.rbegin(); it != Items.rend(); ++it)
    if ((*it)->Item.Get()) return *it;
  return nullptr;
}

// The range test also covers the -1 of an unequipped entry. The result can still be null for a
// valid index when the sticker itself is gone.
ItemSticker* CharacterInventory::GetStickerByItemCollector(const ItemCollectorPtr& entry) const {
  if (!entry || entry->EquipIndex < 0 || entry->EquipIndex >= static_cast<int>(itemStickers.size())) return nullptr;
  return itemStickers[static_cast<size_t>(entry->EquipIndex)].Get();
}

ItemSticker* CharacterInventory::GetItemSticker(EquipType type, std::string_view tag) const {
  for (const Ref<ItemSticker>& ref : itemStickers)
    if (ItemSticker* s = ref.Get(); s && s->equipType == type && s->Tag == tag) return s;
  return nullptr;
}

int CharacterInventory::GetCollectorFPSindex() const {
  const int i = HeldEntryIndexForSave();
  return i < 0 ? 0 : i;
}

// Compares entry identity, not item kind, so a second entry of the same kind is not mistaken for
// the held one.
int CharacterInventory::HeldEntryIndexForSave() const {
  if (!collectorAttachedTemp) return -1;
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i] == collectorAttachedTemp) return static_cast<int>(i);
  return -1;
}

// Builds fresh entries that are not part of Items. They can be passed to AddItemByCollector, which
// looks at the item, but RemoveItemByCollector and DropItemByCollector match by pointer and will
// not find them. An object exactly at the radius is included.
std::vector<ItemCollectorPtr> CharacterInventory::GetAllItemAround(float radius) const {
  std::vector<ItemCollectorPtr> out;
  const Vector3 here = GetTransform().Position();
  for (SceneObject* o : GetWorld().FindAllWithTag("Item")) {
    ItemData* d = o->GetComponent<ItemData>();
    if (!d || Vector3::Distance(o->GetTransform().Position(), here) > radius) continue;
    auto e = std::make_shared<ItemCollector>();
    e->Item = d;
    e->ItemIndex = d->ItemIndex;
    e->Num = d->Quantity;
    e->NumTag = d->NumTag;
    out.push_back(std::move(e));
  }
  return out;
}

// Without a first-person holder the answer is false, so a stockpile is not given hands.
bool CharacterInventory::IsFreeHanded() const {
  ItemSticker* s = FPSObject.Get();
  return s && s->IsEmpty();
}

int CharacterInventory::HeldItemIndex() const {
  // Read every frame for every character: walk the handles without building a list.
  for (const Ref<ItemSticker>& ref : itemStickers)
    if (const ItemSticker* s = ref.Get(); s && s->equipType == EquipType::PrimaryUse) return s->ItemIndex;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Adding

ItemCollectorPtr CharacterInventory::Add(ItemData* t, int num, int numtag, int shortcut, AddRules rules) {
  // Merge into the first stack of the kind; never refused by the slot limit.
  if (t->Stack) {
    for (const ItemCollectorPtr& e : Items) {
      const ItemData* i = e->Item.Get();
      // ByIndex compares the index stored in the entry, ById the id of its item; in both modes an
      // entry whose item is gone is passed over.
      const bool same =
          rules.match == Match::ByIndex ? (i && e->ItemIndex == t->ItemIndex) : (i && i->ItemID == t->ItemID);
      if (!same) continue;
      // Callers guarantee num >= 1, so this subtraction cannot overflow, while e->Num + num could.
      // With e->Num at INT_MAX - 3 and num 5 the whole request is refused; nothing is added in
      // part.
      if (e->Num > INT_MAX - num) {
        Log::Warning("{}: {} more of {} would overflow the stack; nothing added", Owner().Name(), num, t->ItemName);
        return nullptr;
      }
      e->Num += num;
      // A merge returns before the equip step below, so topping up a stack does not equip it or
      // bring it to the hands.
      return e;
    }
  }
  // New entries: one for a stack, one per unit of an unstackable kind, each within the limits.
  ItemManager* db = Database();
  // Five units of a stackable kind become one entry with Num 5; five of an unstackable kind become
  // five entries with Num 1.
  const int entries = t->Stack ? 1 : num;
  ItemCollectorPtr first;
  const bool limited = rules.limited && Limited;
  int withItem = limited ? EntriesWithItem() : 0;
  for (int k = 0; k < entries; ++k) {
    // Running out of slots ends the loop but keeps what was added. With LimitedSlot 30, 28 filled
    // slots and 5 unstackable units, two entries are added and the other three units are left out.
    if (limited && withItem >= LimitedSlot) break;
    if (static_cast<int>(Items.size()) >= kMaxEntries) {
      Log::Warning("{}: the inventory holds {} entries; no more are added", Owner().Name(), kMaxEntries);
      break;
    }
    auto e = std::make_shared<ItemCollector>();
    e->Item = t;
    e->ItemIndex = rules.match == Match::ByIndex ? t->ItemIndex : db->GetIndexByID(t->ItemID);
    e->NumTag = numtag;
    e->Shortcut = shortcut;
    e->EquipIndex = -1;
    e->Num = t->Stack ? num : 1;
    // The entry must be listed before it is equipped, because the equip code walks Items to clear
    // EquipIndex and InUse on the entries.
    Items.push_back(e);
    ++withItem;
    if (!first) first = e;
    const ItemEquipment* eq = t->EquipTemplate();
    // autoEquip reacts to the AutoEquip flag alone, autoToggle to either flag. The equip call may
    // also bring the item to the hands, since EquipItem checks AutoToggle itself.
    if (eq && ((rules.autoEquip && eq->AutoEquip) || (rules.autoToggle && (eq->AutoEquip || eq->AutoToggle))))
      EquipItemByCollector(e);
  }
  // For several unstackable units this is the first of the new entries; it is null when not even
  // one fitted.
  return first;
}

ItemCollectorPtr CharacterInventory::AddItemByItemData(const ItemData* item, int num, int numtag, int shortcut) {
  ++UpdateCount;
  ItemManager* db = Database();
  if (!db || !item || num < 1) return nullptr;
  // Entries refer to what the manager returns for the item, not to the pointer the caller passed.
  ItemData* t = db->CloneItemData(item);
  if (!t) return nullptr;
  return Add(t, num, numtag, shortcut, {Match::ById, true, true, false});
}

ItemCollectorPtr CharacterInventory::AddItemByItemDataNoLimit(const ItemData* item, int num, int numtag, int shortcut) {
  ++UpdateCount;
  ItemManager* db = Database();
  if (!db || !item || num < 1) return nullptr;
  ItemData* t = db->CloneItemData(item);
  if (!t) return nullptr;
  // Skips the slot limit and the automatic equipping; kMaxEntries still holds inside Add.
  return Add(t, num, numtag, shortcut, {Match::ById, false, false, false});
}

ItemCollectorPtr CharacterInventory::AddItemByIndex(int index, int num, int numtag) {
  ++UpdateCount;
  ItemManager* db = Database();
  ItemData* t = db && num >= 1 ? db->GetItem(index) : nullptr;
  if (!t) return nullptr;
  // Matches by index, obeys the slot limit and equips on either automatic flag. The new entry
  // starts without a shortcut.
  return Add(t, num, numtag, -1, {Match::ByIndex, true, false, true});
}

ItemCollectorPtr CharacterInventory::AddItemByCollector(const ItemCollectorPtr& entry) {
  return entry ? AddItemByCollector(entry, entry->Num, entry->Shortcut) : nullptr;
}

ItemCollectorPtr CharacterInventory::AddItemByCollector(const ItemCollectorPtr& entry, int num) {
  return entry ? AddItemByCollector(entry, num, entry->Shortcut) : nullptr;
}

// The source entry is read but not reduced, so moving units between inventories also needs a
// removal on the other side. The tag comes from the source.
ItemCollectorPtr CharacterInventory::AddItemByCollector(const ItemCollectorPtr& entry, int num, int shortcut) {
  ++UpdateCount;
  ItemManager* db = Database();
  if (!db || !entry || !entry->Item.Get() || num < 1) return nullptr;
  ItemData* t = db->CloneItemData(entry->Item.Get());
  if (!t) return nullptr;
  return Add(t, num, entry->NumTag, shortcut, {Match::ById, true, false, true});
}

// ---------------------------------------------------------------------------------------------
// Removing

int CharacterInventory::RemoveUnits(const ItemCollectorPtr& entry, int num, bool quietWhenEmpty) {
  // An entry can be listed with a count of zero, for instance after putCollector was given one. It
  // is reported as -1 and stays in the list.
  if (entry->Num < 1) {
    if (!quietWhenEmpty) {
      const ItemData* i = entry->Item.Get();
      Log::Info("{} Is no more", i ? i->ItemName : std::string());
    }
    return -1;
  }
  // Asking for 10 from an entry of 3 removes 3 and returns 3, which lets the drop code send out
  // the true amount.
  const int removed = std::min(num, entry->Num);
  entry->Num -= removed;
  if (entry->Num < 1) {
    // The entry comes off the body while it is still listed, because its EquipIndex is reset by a
    // walk over Items. Erased first, it would keep pointing at a sticker.
    RemoveEquipItemByCollector(entry);
    ReleaseHands(entry);
    // entry must not be a reference to an element of Items, since erasing shifts the elements
    // while the value is still being compared. That is why callers pass a copy of the pointer.
    std::erase(Items, entry);
  }
  return removed;
}

bool CharacterInventory::RemoveItem(const ItemData* item, int num) {
  ++UpdateCount;
  if (!Database() || num < 1 || !item) return false;
  // Returns straight after the first match: RemoveUnits may erase from Items, which would
  // invalidate the loop. The request does not carry over to a second entry of the kind.
  for (const ItemCollectorPtr& e : Items)
    if (const ItemData* i = e->Item.Get(); i && i->ItemID == item->ItemID)
      return RemoveUnits(ItemCollectorPtr(e), num, false) > 0;
  return false;
}

bool CharacterInventory::RemoveItemByCollector(const ItemCollectorPtr& entry, int num) {
  ++UpdateCount;
  if (!Database() || num < 1 || !entry) return false;
  for (const ItemCollectorPtr& e : Items)
    if (e == entry) return RemoveUnits(ItemCollectorPtr(e), num, false) > 0;
  return false;
}

bool CharacterInventory::RemoveItemByCollectorIndex(int index, int num) {
  ++UpdateCount;
  if (!Database() || num < 1 || index < 0 || index >= static_cast<int>(Items.size())) return false;
  return RemoveUnits(ItemCollectorPtr(Items[static_cast<size_t>(index)]), num, false) > 0;
}

bool CharacterInventory::RemoveItemByIndex(int index, int num) {
  ++UpdateCount;
  ItemManager* db = Database();
  if (!db || num < 1 || !db->GetItem(index)) return false;
  // Passes true for quietWhenEmpty, so an entry already at zero is not logged, unlike in the other
  // remove calls.
  for (const ItemCollectorPtr& e : Items)
    if (e->ItemIndex == index) return RemoveUnits(ItemCollectorPtr(e), num, true) > 0;
  return false;
}

void CharacterInventory::RemoveAllItem() {
  ++UpdateCount;
  if (Database()) {
    // The loop runs over a copy, so it does not depend on Items staying unchanged while equipment
    // is taken off.
    const std::vector<ItemCollectorPtr> all = Items;
    for (const ItemCollectorPtr& e : all) {
      // Entries are shared, so other holders may keep one after the list is cleared. A zero count
      // tells them it is spent, and EquipItemByCollector refuses it.
      e->Num = 0;
      RemoveEquipItemByCollector(e);
    }
  }
  Items.clear();
}

// An entry that leaves the list, or changes kind, while it is in the hands takes its hand model and
// first-person view with it (it may hang on no holster), so nothing keeps showing or firing it.
void CharacterInventory::ReleaseHands(const ItemCollectorPtr& entry) {
  if (!entry->InUse) return;
  entry->InUse = false;
  RemovePrimaryEquip(entry);
  if (collectorAttachedTemp == entry) {
    DestroyFPSObjects();
    collectorAttachedTemp = nullptr;
  }
  // Without this, EquipPreviousPrimary could bring the departed entry back to the hands.
  if (previousPrimaryItem == entry) previousPrimaryItem = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reordering

void CharacterInventory::CopyCollector(ItemCollector& target, const ItemCollector& source) const {
  // InUse and InventoryIndex are not copied; they stay with the target object.
  target.Active = source.Active;
  target.ItemIndex = source.ItemIndex;
  target.Item = source.Item;
  target.Num = source.Num;
  target.NumTag = source.NumTag;
  target.Shortcut = source.Shortcut;
  target.EquipIndex = source.EquipIndex;
}

void CharacterInventory::SwarpCollector(ItemCollector& a, ItemCollector& b) const {
  ItemCollector temp;
  CopyCollector(temp, a);
  CopyCollector(a, b);
  CopyCollector(b, temp);
}

// A null side counts as having no shortcut: with a on shortcut 2 and b null, a ends up at -1.
void CharacterInventory::SwarpShortcut(ItemCollector* a, ItemCollector* b) const {
  const int sa = a ? a->Shortcut : -1;
  const int sb = b ? b->Shortcut : -1;
  if (a) a->Shortcut = sb;
  if (b) b->Shortcut = sa;
}

void CharacterInventory::CopyShortcut(ItemCollector& target, const ItemCollector& source) const {
  target.Shortcut = source.Shortcut;
}

// Assigns the shortcut to the entry after taking it from the other listed entries, so no two of
// them answer to the same key.
void CharacterInventory::DeleteShortcut(const ItemCollectorPtr& entry, int shortcut) {
  if (!entry) return;
  for (const ItemCollectorPtr& e : Items)
    if (e != entry && e->Shortcut == shortcut) e->Shortcut = -1;
  entry->Shortcut = shortcut;
}

void CharacterInventory::putCollector(std::string_view itemid, int invid, int num, int numtag) {
  ItemManager* db = Database();
  ItemData* t = db ? db->GetItemDataByID(itemid) : nullptr;
  if (!t || invid < 0 || invid >= static_cast<int>(Items.size())) return;
  const ItemCollectorPtr entry = Items[static_cast<size_t>(invid)];
  // An equipped entry or the one in the hands comes off first, so no sticker or gun keeps showing
  // (or writing its rounds into) a kind the entry no longer holds.
  if (entry->EquipIndex != -1 || entry->InUse) {
    RemoveEquipItemByCollector(entry);
    ReleaseHands(entry);
  }
  ++UpdateCount;
  // The entry object is overwritten in place, so whoever shares the pointer sees the new kind, and
  // the position in the list does not change.
  entry->Item = t;
  entry->ItemIndex = t->ItemIndex;
  entry->Num = num;
  entry->NumTag = numtag;
  entry->Shortcut = -1;
}

void CharacterInventory::PutCollector(const ItemCollectorPtr& entry, int invindex) {
  const ItemData* i = entry ? entry->Item.Get() : nullptr;
  if (i) putCollector(i->ItemID, invindex, entry->Num, entry->NumTag);
}

// ---------------------------------------------------------------------------------------------
// Drops

void CharacterInventory::SendDrop(const ItemData* item, int numtag, int num, Vector3 position) {
  // The rotation comes from the item template's own transform, not from the character. item must
  // not be null here.
  ItemDropRequest r{item->ItemID, numtag, num, position, item->Owner().GetTransform().Rotation()};
  if (dropCommand)
    dropCommand(r);
  else
    Log::Info("{}: drop of {} x {} waits for the network side", Owner().Name(), num, item->ItemID);
}

void CharacterInventory::DropItemByCollector(const ItemCollectorPtr& entry, int num) {
  ++UpdateCount;
  if (!Database() || !entry || num < 1) return;
  const ItemData* item = entry->Item.Get();
  if (!item) return;
  // Dropping an entry that is not in this list would create a world copy of units that were never
  // removed from it.
  bool listed = false;
  for (const ItemCollectorPtr& e : Items) listed = listed || e == entry;
  if (!listed) return;
  // Read before the removal, so the drop carries the tag the entry had while still listed.
  const int numtag = entry->NumTag;
  // The world copy carries what was actually removed, never more than the entry held.
  const int removed = RemoveUnits(entry, num, false);
  ++UpdateCount;
  if (removed > 0) SendDrop(item, numtag, removed, GetTransform().Position() + Vector3{-2, 0, -2});
}

void CharacterInventory::DropItem(const ItemData* item, int num, int numtag) {
  ++UpdateCount;
  if (!Database() || !item || num < 1) return;
  for (const ItemCollectorPtr& e : Items)
    if (const ItemData* i = e->Item.Get(); i && i->ItemID == item->ItemID) {
      // Taken before RemoveUnits, which may erase the element e refers to; e is not read
      // afterwards. The tag sent is the caller's, not the entry's.
      const ItemData* t = i;
      const int removed = RemoveUnits(ItemCollectorPtr(e), num, false);
      if (removed > 0) SendDrop(t, numtag, removed, GetTransform().Position());
      return;
    }
}

bool CharacterInventory::DropItemBySticker(const ItemSticker* sticker) {
  if (!sticker) return false;
  for (const ItemCollectorPtr& e : Items)
    if (e->EquipIndex == sticker->Index) {
      // Drops the entire count. The pointer is copied because the drop erases the element that e
      // refers to.
      DropItemByCollector(ItemCollectorPtr(e), e->Num);
      return true;
    }
  return false;
}

// Makes room for an incoming item by dropping one unique item of the same equip type, and returns
// true if one was dropped. An entry not on a sticker goes first, so equipped items are given up
// last.
bool CharacterInventory::DropItemBySameEquipType(const ItemData* item) {
  const ItemEquipment* equip = item ? item->EquipTemplate() : nullptr;
  if (!equip) return false;
  const EquipType type = equip->itemType;
  int slots = 0;
  for (ItemSticker* s : Stickers()) slots += s->equipType == type ? 1 : 0;
  auto uniqueOfType = [&](const ItemCollectorPtr& e) {
    const ItemData* t = e->Item.Get();
    const ItemEquipment* q = t ? t->EquipTemplate() : nullptr;
    return t && t->UniqueItem && q && q->itemType == type;
  };
  // Only a character already holding as many as it has slots makes room.
  int held = 0;
  for (const ItemCollectorPtr& e : Items) held += uniqueOfType(e) ? 1 : 0;
  // With two stickers of the type, one unique item held leaves room and nothing is dropped; with
  // two held, one has to go.
  if (held < slots) return false;
  for (const ItemCollectorPtr& e : Items)
    if (uniqueOfType(e) && e->EquipIndex == -1) {
      const ItemCollectorPtr victim = e;
      Log::Info("Drop from inventory{}", victim->Item->ItemName);
      DropItemByCollector(victim, victim->Num);
      return true;
    }
  int count = 0;
  for (const ItemCollectorPtr& e : Items) {
    if (!uniqueOfType(e)) continue;
    ++count;
    // Reached when no spare was found. With two slots and both items equipped, the first in list
    // order counts 1 and stays, and the second counts 2 and is dropped.
    if (count >= slots && e->EquipIndex != -1) {
      const ItemCollectorPtr victim = e;
      Log::Info("Drop from slot{}", victim->Item->ItemName);
      DropItemByCollector(victim, victim->Num);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Starter kit

ItemData* CharacterInventory::StarterTemplate(const ItemDataPackage& p) const {
  if (!p.item.IsSet()) return nullptr;
  SceneObject* o = GetWorld().Content().Prototype(p.item.id);
  return o ? o->GetComponent<ItemData>() : nullptr;
}

// Replaces the whole inventory: whatever was held is removed before the kit is added.
void CharacterInventory::SetupStarterItem() {
  RemoveAllItem();
  int k = 0;
  for (const ItemDataPackage& p : StarterItems) {
    ItemData* item = StarterTemplate(p);
    if (!item) continue;
    AddItemByItemData(item, p.Num, -1, k);
    // Advances only for packages that resolve, so shortcuts have no gaps: with the second of three
    // packages missing, the other two get 0 and 1.
    ++k;
  }
  // Looks for the first gun or melee weapon in list order and brings it to the hands if its
  // template is flagged for that.
  for (const ItemCollectorPtr& e : Items) {
    const ItemData* t = e->Item.Get();
    const ItemEquipment* q = t ? t->EquipTemplate() : nullptr;
    if (!q || (q->itemType != EquipType::PrimaryGun && q->itemType != EquipType::SecondaryGun &&
               q->itemType != EquipType::MeleeWeapon))
      continue;
    if (q->AutoEquip || q->AutoToggle) {
      const ItemCollectorPtr entry = e;
      EquipItemByCollector(entry);
      ToggleUseEquipped(entry);
    }
    // Reached for the first weapon whether or not it was equipped, so a later weapon does not take
    // its place. It also ends the loop over Items after the equip calls.
    break;
  }
}

// The network side (publishing the kit to the host) comes with inventory networking.
void CharacterInventory::ApplyStarterItem() { SetupStarterItem(); }

}  // namespace vk
