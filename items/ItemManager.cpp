/*
 * Numbers the listed item templates once at creation, then answers look-ups by index, id or name
 * from that numbering. The ids are written into the shared prototypes, so look-ups made before the
 * numbering find nothing. At start the templates that the network may have to spawn are
 * registered. Placing goes from an item id to its template, then creates and spawns the object on
 * the host.
 */
#include "items/ItemManager.h"

#include "combat/FPSItemEquipment.h"
#include "combat/FPSItemPlacing.h"
#include "combat/FPSItemThrow.h"
#include "combat/FPSWeaponEquipment.h"
#include "combat/ItemEquipment.h"
#include "items/ItemData.h"
#include "items/ObjectPlacing.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkSystem.h"

namespace vk {

void ItemManager::Reflect(TypeBuilder<ItemManager>& t) {
  t.Field("ItemsList", &ItemManager::ItemsList).Field("Suffix", &ItemManager::Suffix);
}

// Ids are written unescaped into the entry text, where "," ends an element and "|" ends a list.
// Reading the bytes as unsigned keeps those above 0x7F from comparing as negative and being
// refused as blanks.
bool ItemManager::IsValidSuffix(std::string_view suffix) {
  for (unsigned char c : suffix)
    if (c == ',' || c == '|' || c <= ' ' || c == 0x7F) return false;
  return true;
}

void ItemManager::OnCreate() { Number(); }

void ItemManager::Number() {
  // Only the first call numbers; later changes to ItemsList or Suffix are not picked up.
  if (numbered) return;
  numbered = true;
  if (!IsValidSuffix(Suffix)) {
    // An id holding a delimiter would corrupt every inventory text that names it.
    Log::Error("ItemManager: item id suffix \"{}\" holds a delimiter or blank; using \"VK\"", Suffix);
    Suffix = "VK";
  }
  // Sized up front with empty references, so a bad entry leaves a hole instead of shifting the
  // rest: if entry 1 of three fails, the others keep indexes 0 and 2.
  items.assign(ItemsList.size(), Ref<ItemData>());
  ItemEquipments.clear();
  for (size_t i = 0; i < ItemsList.size(); ++i) {
    const int index = static_cast<int>(i);
    SceneObject* o = ItemsList[i].IsSet() ? GetWorld().Content().Prototype(ItemsList[i].id) : nullptr;
    ItemData* t = o ? o->GetComponent<ItemData>() : nullptr;
    if (!t) {
      Log::Error("ItemManager: item {} (\"{}\") is not an item template", index, ItemsList[i].id);
      continue;
    }
    items[i] = t;
    // With suffix "VK", position 12 becomes "VK12". Since inventory texts store this id, inserting
    // or reordering entries in ItemsList changes which item an existing text names.
    t->ItemID = Suffix + std::to_string(index);
    t->ItemIndex = index;
    if (FPSItemEquipment* f = t->FPSTemplate()) {
      f->ItemID = t->ItemID;
      f->ItemIndex = index;
      ItemEquipments[index] = f;
      // The third-person model plays the same animation set as the first-person gun.
      if (auto* g = dynamic_cast<FPSWeaponEquipment*>(f))
        if (ItemEquipment* e = t->EquipTemplate()) e->UsingType = g->UsingType;
      // A placed object remembers which item placed it.
      if (auto* p = dynamic_cast<FPSItemPlacing*>(f); p && p->Item.IsSet())
        if (SceneObject* placed = GetWorld().Content().Prototype(p->Item.id))
          if (auto* o = placed->GetComponent<ObjectPlacing>()) o->ItemID = t->ItemID;
    }
  }
}

void ItemManager::OnStart() {
  // World copies of items are spawned on clients from their templates.
  NetworkSystem* net = GetWorld().GetSystem<NetworkSystem>();
  if (!net) return;
  for (const TemplateRef& t : ItemsList) {
    SceneObject* o = t.IsSet() ? GetWorld().Content().Prototype(t.id) : nullptr;
    // The IsSpawnable test avoids registering a template twice, as when it is listed and is also
    // what another item places.
    if (o && o->GetComponent<NetworkIdentity>() && !net->IsSpawnable(t.id)) net->RegisterSpawnable(t.id);
    const ItemData* item = o ? o->GetComponent<ItemData>() : nullptr;
    const FPSItemEquipment* f = item ? item->FPSTemplate() : nullptr;
    // What placing and throwing spawn on every peer.
    for (const TemplateRef* spawned :
         {dynamic_cast<const FPSItemPlacing*>(f) ? &static_cast<const FPSItemPlacing*>(f)->Item : nullptr,
          dynamic_cast<const FPSItemThrow*>(f) ? &static_cast<const FPSItemThrow*>(f)->Item : nullptr}) {
      // A failed cast, or an item with no first-person template, arrives here as a null pointer.
      if (!spawned || !spawned->IsSet() || net->IsSpawnable(spawned->id)) continue;
      SceneObject* s = GetWorld().Content().Prototype(spawned->id);
      if (s && s->GetComponent<NetworkIdentity>()) net->RegisterSpawnable(spawned->id);
    }
  }
}

// The result points into the first-person prototype's component, so the caller does not own it.
// Null means that the id is unknown or the item places nothing.
const TemplateRef* ItemManager::PlacedTemplate(std::string_view itemid) const {
  const ItemData* item = GetItemDataByID(itemid);
  const auto* placing = dynamic_cast<const FPSItemPlacing*>(item ? item->FPSTemplate() : nullptr);
  return placing && placing->Item.IsSet() ? &placing->Item : nullptr;
}

SceneObject* ItemManager::SpawnPlaced(const TemplateRef& tmpl, Vector3 position, Quaternion rotation,
                                      std::string_view itemid, const std::string* itemuid) {
  NetworkSystem* net = GetWorld().GetSystem<NetworkSystem>();
  if (!net || !net->ServerActive()) {
    Log::Warning("ItemManager: placed objects are created by the host only");
    return nullptr;
  }
  SceneObject* copy = GetWorld().Instantiate(tmpl, position, rotation);
  if (!copy) return nullptr;
  // The values travel with the object's first state.
  if (auto* o = copy->GetComponent<ObjectPlacing>()) {
    o->ItemID = std::string(itemid);
    // A null itemuid leaves the copy's ItemUID as instantiated; a non-null one overwrites it, even
    // with an empty text.
    if (itemuid) o->ItemUID = *itemuid;
  }
  if (!net->Spawn(*copy)) {
    Log::Warning("ItemManager: placed object \"{}\" could not be spawned", tmpl.id);
    // Without this the host would keep an object that was never spawned on the network.
    GetWorld().Destroy(*copy);
    return nullptr;
  }
  return copy;
}

SceneObject* ItemManager::PlacingObject(std::string_view itemid, Vector3 position, Vector3 normal) {
  const TemplateRef* tmpl = PlacedTemplate(itemid);
  if (!tmpl) return nullptr;
  // A zero normal has no direction and cannot be normalized, so it gives the identity rotation.
  const Quaternion facing =
      normal.SqrMagnitude() > 0 ? Quaternion::LookRotation(normal.Normalized()) : Quaternion::Identity();
  return SpawnPlaced(*tmpl, position, facing, itemid, nullptr);
}

SceneObject* ItemManager::DirectPlacingObject(std::string_view itemid, std::string_view itemuid, Vector3 position,
                                              Quaternion rotation) {
  const TemplateRef* tmpl = PlacedTemplate(itemid);
  if (!tmpl) return nullptr;
  // SpawnPlaced takes a pointer to a string so that null can mean "no uid"; this local outlives
  // the call.
  const std::string uid(itemuid);
  return SpawnPlaced(*tmpl, position, rotation.Normalized(), itemid, &uid);
}

ItemData* ItemManager::GetItem(int index) const {
  // The look-ups by id and name pass their -1 straight in and rely on this check to turn it into
  // null.
  if (index < 0 || index >= Count()) return nullptr;
  return items[static_cast<size_t>(index)].Get();
}

FPSItemEquipment* ItemManager::GetFPSitem(int index) const {
  auto it = ItemEquipments.find(index);
  return it == ItemEquipments.end() ? nullptr : it->second.Get();
}

int ItemManager::GetIndexByID(std::string_view itemid) const {
  for (size_t i = 0; i < items.size(); ++i)
    if (const ItemData* t = items[i].Get(); t && t->ItemID == itemid) return static_cast<int>(i);
  return -1;
}

// Names are not checked for uniqueness: when two items share one, the lowest index wins.
int ItemManager::GetIndexByName(std::string_view itemname) const {
  for (size_t i = 0; i < items.size(); ++i)
    if (const ItemData* t = items[i].Get(); t && t->ItemName == itemname) return static_cast<int>(i);
  return -1;
}

// Matches by ItemID, not by address or stored ItemIndex, so a copy carrying the same id resolves
// to its template's position.
int ItemManager::GetItemIndexByItemData(const ItemData* item) const { return item ? GetIndexByID(item->ItemID) : -1; }

// Creates nothing: the result is the registered template with the same id, shared with every other
// caller.
ItemData* ItemManager::CloneItemData(const ItemData* item) const {
  return item ? GetItemDataByID(item->ItemID) : nullptr;
}

ItemData* ItemManager::GetItemDataByID(std::string_view itemid) const { return GetItem(GetIndexByID(itemid)); }

ItemData* ItemManager::GetItemDataByName(std::string_view itemname) const { return GetItem(GetIndexByName(itemname)); }

}  // namespace vk
