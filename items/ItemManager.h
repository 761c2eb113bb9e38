#pragma once
// The item database: the ordered list of item templates of a scene. When it is created it numbers
// them (position = item index, Suffix + index = item id) so that every peer, running the same list,
// names the same kinds by the same ids without exchanging them. Afterwards it is read-only.
// Look-ups compare strings exactly and scan from index 0; the first match wins.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/TemplateRef.h"
#include "platform/core/TypeBuilder.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace vk {

class FPSItemEquipment;
class ItemData;

class ItemManager : public Behaviour {
  VK_COMPONENT(ItemManager, Behaviour)
 public:
  std::vector<TemplateRef> ItemsList;  // item templates (each carries ItemData); order defines index and id
  std::string Suffix = "VK";           // prefix of every item id
  std::map<int, Ref<FPSItemEquipment>> ItemEquipments;  // first-person templates by item index

  static void Reflect(TypeBuilder<ItemManager>& t);

  void OnCreate() override;  // numbering
  void OnStart() override;   // spawn registration

  int Count() const { return static_cast<int>(items.size()); }
  // The template at index; null when out of range (or its template could not be built).
  ItemData* GetItem(int index) const;
  // The first-person template of an item index; null when the item has none (any index is safe:
  // shots name indices chosen by remote peers).
  FPSItemEquipment* GetFPSitem(int index) const;
  int GetIndexByID(std::string_view itemid) const;
  int GetIndexByName(std::string_view itemname) const;
  int GetItemIndexByItemData(const ItemData* item) const;
  // The template with the same id as item (a world copy or the template itself); null if absent.
  ItemData* CloneItemData(const ItemData* item) const;
  // By item id (the argument is an id, not an index, despite the name).
  ItemData* CloneItemDataByIndex(std::string_view itemID) const { return GetItemDataByID(itemID); }
  ItemData* GetItemDataByID(std::string_view itemid) const;
  ItemData* GetItemDataByName(std::string_view itemname) const;

  // Host only: spawns the placed object of the placeable item itemid at position, its forward
  // axis turned to normal, and gives it the item id. Null when the item cannot be placed.
  SceneObject* PlacingObject(std::string_view itemid, Vector3 position, Vector3 normal);
  // Host only: re-creates a stored placed object with its item id and unique id (its data string
  // is not restored). Null when the id is unknown or the item is not placeable.
  SceneObject* DirectPlacingObject(std::string_view itemid, std::string_view itemuid, Vector3 position,
                                   Quaternion rotation);

  // True when a suffix keeps item ids safe inside the inventory text formats (no ',', '|',
  // whitespace or control characters).
  static bool IsValidSuffix(std::string_view suffix);

 private:
  void Number();
  // The object template a placeable item places, or null (logged at most by the caller).
  const TemplateRef* PlacedTemplate(std::string_view itemid) const;
  SceneObject* SpawnPlaced(const TemplateRef& tmpl, Vector3 position, Quaternion rotation, std::string_view itemid,
                           const std::string* itemuid);
  std::vector<Ref<ItemData>> items;  // the templates' ItemData, by index
  bool numbered = false;
};

}  // namespace vk
