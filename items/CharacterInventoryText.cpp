// CharacterInventory: the entry text and the sticker text (formats in docs/formats.md).
#include <charconv>

#include "items/CharacterInventory.h"
#include "items/InventoryText.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "items/ItemSticker.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {

std::string CharacterInventory::GetItemDataText() const {
  std::vector<EntryTextRecord> records;
  records.reserve(Items.size());
  for (const ItemCollectorPtr& e : Items)
    if (const ItemData* i = e->Item.Get()) records.push_back({i->ItemID, e->Num, e->NumTag, e->Shortcut});
  std::string out;
  EncodeEntryText(records, out);
  return out;
}

bool CharacterInventory::SetItemsFromText(std::string_view text) { return AddFromText(text, 4, true); }

bool CharacterInventory::AddItemFromText(std::string_view text) { return AddFromText(text, 3, false); }

bool CharacterInventory::AddFromText(std::string_view text, int parts, bool replace) {
  ++UpdateCount;
  // The parsers find the database in the scene (they also serve objects outside the registry's scene).
  ItemManager* db = GetWorld().FindFirst<ItemManager>();
  // The adds below go through the registry's database: without one the list would only be emptied.
  if (!db || !Database()) return false;
  std::vector<EntryTextRecord> records;
  std::string error;
  if (!ParseEntryText(text, parts, records, error)) {
    // Nothing changes: a damaged save or a hostile peer's text never empties the inventory.
    Log::Warning("{}: inventory text refused: {}", Owner().Name(), error);
    return false;
  }
  if (replace) RemoveAllItem();
  int unknown = 0;
  for (const EntryTextRecord& r : records) {
    ItemData* t = db->GetItemDataByID(r.id);
    if (!t) {
      ++unknown;
      continue;
    }
    // An unstackable kind is stored one unit per entry.
    const int num = t->Stack ? r.num : std::min(r.num, 1);
    if (ItemCollectorPtr e = AddItemByItemDataNoLimit(t, num, r.numtag, r.shortcut)) e->Active = true;
  }
  if (unknown > 0) Log::Warning("{}: inventory text: {} unknown item ids skipped", Owner().Name(), unknown);
  return true;
}

std::string CharacterInventory::GenStickerTextData() const {
  std::string out;
  for (const Ref<ItemSticker>& ref : itemStickers) {
    const ItemSticker* s = ref.Get();
    const int value = s && !s->IsEmpty() && s->IsVisible ? s->ItemIndex : -1;
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end).push_back(',');
  }
  return out;
}

}  // namespace vk
