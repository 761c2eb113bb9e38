/*
 * Keeps one peer's records of networked objects: live identities by instance id, templates by
 * hash, prepared scene objects by scene id, and starts and states held back for later. Identities
 * are stored as Ref handles that can go dead, so a dead one reads as null or is left out of a
 * list. The Take and End calls hand a container over and leave the table's own empty.
 */
#include "platform/net/NetSpawnTable.h"

#include "platform/core/SceneObject.h"
#include "platform/net/NetworkIdentity.h"

namespace vk {

uint32_t NetSpawnTable::AllocateNetId() {
  uint32_t id = nextNetId++;
  // After 4294967295 is handed out the counter wraps to 0, which means no object on the wire, so
  // it moves on to 1.
  if (nextNetId == 0) nextNetId = 1;  // 4 billion spawns later; ids stay unique far beyond a session
  return id;
}

void NetSpawnTable::Add(uint32_t netId, NetworkIdentity& identity) { spawned[netId] = Ref<NetworkIdentity>(&identity); }

NetworkIdentity* NetSpawnTable::Find(uint32_t netId) const {
  if (netId == 0) return nullptr;
  auto it = spawned.find(netId);
  if (it == spawned.end()) return nullptr;
  NetworkIdentity* id = it->second.Get();
  if (!id || id->IsPendingDestroy() || id->Owner().IsPendingDestroy()) return nullptr;
  return id;
}

bool NetSpawnTable::Remove(const NetworkIdentity& identity, uint32_t netId) {
  auto it = spawned.find(netId);
  // Comparing the identity matters once an id has been reused, for example after ResetIds: a late
  // removal must not erase the newer object's entry.
  if (it == spawned.end() || it->second.Get() != &identity) return false;
  spawned.erase(it);
  return true;
}

std::vector<NetworkIdentity*> NetSpawnTable::Live() const {
  std::vector<NetworkIdentity*> out;
  for (auto& [netId, ref] : spawned)
    if (NetworkIdentity* id = Find(netId)) out.push_back(id);
  return out;
}

std::map<uint32_t, Ref<NetworkIdentity>> NetSpawnTable::TakeAll() {
  auto list = std::move(spawned);
  spawned.clear();
  return list;
}

uint32_t NetSpawnTable::AssetHash(const std::string& templateId) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : templateId) {
    h ^= c;
    h *= 16777619u;
  }
  // Hash 0 becomes 1, so templates hashing to 0 and to 1 share an id; RegisterAsset then refuses
  // the second.
  return h ? h : 1;
}

bool NetSpawnTable::RegisterAsset(const std::string& templateId, std::string* collidesWith) {
  uint32_t hash = AssetHash(templateId);
  auto it = assetById.find(hash);
  if (it != assetById.end() && it->second != templateId) {
    if (collidesWith) *collidesWith = it->second;
    return false;
  }
  assetById[hash] = templateId;
  return true;
}

bool NetSpawnTable::IsSpawnable(const std::string& templateId) const {
  // An unregistered template can hash to a registered one's id, so the stored text is compared
  // too.
  const std::string* known = TemplateFor(AssetHash(templateId));
  return known && *known == templateId;
}

const std::string* NetSpawnTable::TemplateFor(uint32_t assetId) const {
  auto it = assetById.find(assetId);
  return it == assetById.end() ? nullptr : &it->second;
}

void NetSpawnTable::PrepareSceneObject(uint32_t sceneId, NetworkIdentity& identity) {
  sceneObjects[sceneId] = Ref<NetworkIdentity>(&identity);
}

NetworkIdentity* NetSpawnTable::PreparedSceneObject(uint32_t sceneId) const {
  auto it = sceneObjects.find(sceneId);
  return it == sceneObjects.end() ? nullptr : it->second.Get();
}

void NetSpawnTable::ForgetSceneObject(uint32_t sceneId, const NetworkIdentity* identity) {
  auto it = sceneObjects.find(sceneId);
  if (it != sceneObjects.end() && (!identity || it->second.Get() == identity)) sceneObjects.erase(it);
}

std::vector<NetworkIdentity*> NetSpawnTable::TakePreparedSceneObjects() {
  std::vector<NetworkIdentity*> out;
  for (auto& [sceneId, ref] : sceneObjects)
    if (NetworkIdentity* identity = ref.Get()) out.push_back(identity);
  sceneObjects.clear();
  return out;
}

void NetSpawnTable::DeferStart(NetworkIdentity& identity, uint8_t ownerFlags, int controllerId) {
  batchStarts.push_back(DeferredStart{Ref<NetworkIdentity>(&identity), ownerFlags, controllerId});
}

void NetSpawnTable::DeferState(NetworkIdentity& identity, const uint8_t* state, size_t size) {
  // Once 4096 states are held, a further one is dropped without a log or a result to the caller.
  if (pendingRefs.size() >= kMaxPendingRefs) return;
  pendingRefs.push_back(PendingRef{Ref<NetworkIdentity>(&identity), std::vector<uint8_t>(state, state + size)});
}

std::vector<NetSpawnTable::DeferredStart> NetSpawnTable::EndBatch() {
  // States kept by DeferState are not part of this result; TakePendingRefs collects them
  // separately.
  inBatch = false;
  auto starts = std::move(batchStarts);
  batchStarts.clear();
  return starts;
}

std::vector<NetSpawnTable::PendingRef> NetSpawnTable::TakePendingRefs() {
  auto pending = std::move(pendingRefs);
  pendingRefs.clear();
  return pending;
}

// Live objects, registered templates and the id counter survive this.
void NetSpawnTable::ClearTransient() {
  sceneObjects.clear();
  pendingRefs.clear();
  batchStarts.clear();
  inBatch = false;
}

}  // namespace vk
