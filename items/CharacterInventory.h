#pragma once
// The inventory of a character (player or bot) or of a stockpile: the entry list, and for
// characters the stickers of its body on which equipped items show their third-person models. The
// entry in the hands shows on the PrimaryUse sticker and its first-person view on the FPSItemView
// sticker. Every operation runs locally on the peer that calls it; UpdateCount counts changes of
// the list, of an entry or of what hangs on a sticker.
//
// The entry and sticker text formats are in docs/formats.md.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "items/EquipType.h"
#include "items/ItemCollector.h"
#include "items/ItemDataPackage.h"
#include "platform/core/TemplateRef.h"
#include "platform/core/TypeBuilder.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace vk {

class CharacterSystem;
class ItemData;
class ItemEquipment;
class ItemManager;
class ItemSticker;
class PlayerView;

// A drop asked of the network side: a world copy of `num` units of `itemid` at a pose.
struct ItemDropRequest {
  std::string itemid;
  int numtag = -1;
  int num = 0;
  Vector3 position;
  Quaternion rotation;
};

class CharacterInventory : public Behaviour {
  VK_COMPONENT(CharacterInventory, Behaviour)
 public:
  // Most entries one inventory holds, whatever its slot limit: an unstackable kind arrives as one
  // entry per unit, and a hostile count must not exhaust memory.
  static constexpr int kMaxEntries = 1024;

  Ref<CharacterSystem> character;              // found at creation (none on a stockpile)
  TemplateRef DefaultHand;                     // first-person template for empty hands
  std::vector<Ref<ItemSticker>> itemStickers;  // found at creation, in hierarchy order
  std::vector<ItemCollectorPtr> Items;         // the entry list
  Ref<PlayerView> playerView;                  // found at creation
  // The first-person object shown in the hands (its trigger operations are called by name:
  // "Trigger", "OnTriggerRelease", "Trigger2", "OnTrigger2Release", "Reload").
  Ref<Component> FPSEquipment;
  Ref<ItemEquipment> TDEquipment;  // the third-person object on the PrimaryUse sticker
  std::string StickerTextData;     // published sticker text
  bool Toggle = false;
  std::vector<ItemDataPackage> StarterItems;
  int UpdateCount = 0;
  bool Limited = false;
  int LimitedSlot = 30;
  bool IsReady = false;
  Ref<ItemSticker> FPSObject;  // the FPSItemView sticker
  Ref<SceneObject> Pointer;    // the first-person camera's ray pointer
  bool EquipStarter = false;
  Ref<CharacterInventory> PeerTrade;
  Ref<ItemSticker> stickerTarget;
  ItemCollectorPtr previousPrimaryItem;
  ItemCollectorPtr collectorAttachedTemp;
  int LateUpdateCount = 0;

  // The network side's drop command; until it is set, drops are only logged.
  std::function<void(const ItemDropRequest&)> dropCommand;

  // Third-person actions played for shots seen on other players' characters.
  int actionsPlayed = 0;
  Vector3 lastActionDirection;
  uint8_t lastActionNum = 0;
  uint8_t lastActionSpread = 0;

  static void Reflect(TypeBuilder<CharacterInventory>& t);

  void OnCreate() override;
  void OnStart() override;
  void FrameUpdate() override;
  void LateUpdate() override;

  // ---- queries ----
  bool AddItemTest(const ItemData* item, int num) const;
  bool AddItemTest(const ItemCollectorPtr& entry, int num) const;
  int GetItemNum(const ItemData* item) const;
  int GetItemNumByIndex(int index) const;
  bool CheckItem(const ItemData* item, int num) const;
  bool CheckItemByIndex(int index, int num) const;
  ItemCollectorPtr GetItemCollectorByItemIndex(int index) const;
  ItemCollectorPtr GetItemCollectorByShortCutIndex(int index) const;
  ItemCollectorPtr GetItemCollectorByEquipIndex(int index) const;
  ItemCollectorPtr GetLatestItemCollector() const;
  ItemSticker* GetStickerByItemCollector(const ItemCollectorPtr& entry) const;
  ItemSticker* GetItemSticker(EquipType type, std::string_view tag) const;
  // Position of the entry in the hands; 0 when none (see HeldEntryIndexForSave).
  int GetCollectorFPSindex() const;
  // The same, but -1 when nothing is in the hands: what a save stores.
  int HeldEntryIndexForSave() const;
  std::vector<ItemCollectorPtr> GetAllItemAround(float radius) const;
  bool IsFreeHanded() const;
  // Item index of what shows on the PrimaryUse sticker (the item in the hands); -1 for nothing.
  int HeldItemIndex() const;

  // ---- adding (each returns the entry that received the units, or null) ----
  ItemCollectorPtr AddItemByItemData(const ItemData* item, int num, int numtag, int shortcut);
  ItemCollectorPtr AddItemByItemDataNoLimit(const ItemData* item, int num, int numtag, int shortcut);
  ItemCollectorPtr AddItemByIndex(int index, int num, int numtag);
  ItemCollectorPtr AddItemByCollector(const ItemCollectorPtr& entry);
  ItemCollectorPtr AddItemByCollector(const ItemCollectorPtr& entry, int num);
  ItemCollectorPtr AddItemByCollector(const ItemCollectorPtr& entry, int num, int shortcut);

  // ---- removing (true when units were removed; asking for more than an entry holds empties it) ----
  bool RemoveItem(const ItemData* item, int num);
  bool RemoveItemByCollector(const ItemCollectorPtr& entry, int num);
  bool RemoveItemByCollectorIndex(int index, int num);
  bool RemoveItemByIndex(int index, int num);
  void RemoveAllItem();

  // ---- equipping and the hands ----
  void EquipItemByCollector(const ItemCollectorPtr& entry);
  void EquipItemByItemIndex(int index);
  void EquipItem(const ItemCollectorPtr& entry);
  bool EquipItem(const ItemCollectorPtr& entry, std::string_view tag);
  bool EquipItemToStickerByCollector(const ItemCollectorPtr& entry, std::string_view tag);
  bool EquipItemToStickerByCollector(const ItemCollectorPtr& entry, ItemSticker* sticker);
  void ToggleUseEquipped(const ItemCollectorPtr& entry);
  void ToggleInUseEquipped();
  void EquipPrimaryItem(const ItemCollectorPtr& entry);
  void UpdatePrimaryInUse();
  void EquipPreviousPrimary();
  void UnEquipItem(const ItemCollectorPtr& entry);
  void RemoveEquipItemByCollector(const ItemCollectorPtr& entry);
  void SwapEquppedSticker(ItemSticker* sticker1, ItemSticker* sticker2);
  void AutoEquiping(const ItemData* item);
  void OnViewChanged();
  void MeleeMode();
  void FreeHandsChecker();
  void AttachFPSItemView(const TemplateRef& fps);
  void AttachFPSItemViewAndCollector(const TemplateRef& fps, const ItemCollectorPtr& entry);
  // Puts a copy of `fps` on the first-person holder in place of what it held; null when there is
  // no template, no holder or the copy failed.
  SceneObject* PlaceFPSItemView(const TemplateRef& fps);
  void AttachSticker(ItemSticker* sticker, const TemplateRef& equip);
  void RemoveSticker(ItemSticker* sticker);
  void RemoveEquippedItem(ItemSticker* sticker);
  void RemovePrimaryEquip(const ItemCollectorPtr& entry);
  void UnEquippedItem(ItemSticker* sticker);
  void EquipmentOnAction(Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed);

  // ---- reordering ----
  void CopyCollector(ItemCollector& target, const ItemCollector& source) const;
  void SwarpCollector(ItemCollector& a, ItemCollector& b) const;
  void SwarpShortcut(ItemCollector* a, ItemCollector* b) const;
  void CopyShortcut(ItemCollector& target, const ItemCollector& source) const;
  void DeleteShortcut(const ItemCollectorPtr& entry, int shortcut);
  void putCollector(std::string_view itemid, int invid, int num, int numtag);
  void PutCollector(const ItemCollectorPtr& entry, int invindex);

  // ---- drops ----
  void DropItemByCollector(const ItemCollectorPtr& entry, int num);
  void DropItem(const ItemData* item, int num, int numtag);
  bool DropItemBySticker(const ItemSticker* sticker);
  bool DropItemBySameEquipType(const ItemData* item);

  // ---- text ----
  std::string GetItemDataText() const;
  // Replaces the list by the entries of an entry text. A malformed text is refused whole (false,
  // logged) and changes nothing; unknown ids are skipped.
  bool SetItemsFromText(std::string_view text);
  // Adds the entries of an entry text (ids, counts and tags; shortcuts -1), refusing as above.
  bool AddItemFromText(std::string_view text);
  std::string GenStickerTextData() const;

  // ---- starter kit ----
  void SetupStarterItem();
  void ApplyStarterItem();

  // Stickers that exist, in array order.
  std::vector<ItemSticker*> Stickers() const;

 private:
  ItemManager* Database() const;
  ItemData* StarterTemplate(const ItemDataPackage& p) const;
  enum class Match { ById, ByIndex };
  struct AddRules {
    Match match = Match::ById;
    bool limited = true;
    bool autoEquip = false;   // AutoEquip only
    bool autoToggle = false;  // AutoEquip or AutoToggle
  };
  ItemCollectorPtr Add(ItemData* t, int num, int numtag, int shortcut, AddRules rules);
  // Removes up to num units; the units actually removed, or -1 when nothing was removed.
  int RemoveUnits(const ItemCollectorPtr& entry, int num, bool quietWhenEmpty);
  int EntriesWithItem() const;
  void ReleaseHands(const ItemCollectorPtr& entry);
  void clearEquippedIndex(int index);
  void clearUsedEquipped();
  void EquipOnSticker(const ItemCollectorPtr& entry, ItemSticker* sticker);
  void DestroyEquipmentUnder(SceneObject& root);
  void DestroyFPSObjects();
  void SendDrop(const ItemData* item, int numtag, int num, Vector3 position);
  bool AddFromText(std::string_view text, int parts, bool replace);
  bool defaultHandMissing = false;
};

}  // namespace vk
