#pragma once
// NetSpawnTable: what one peer knows about networked objects. Live objects by instance id (ids
// are handed out in spawn order), the registered templates by asset id, the scene objects a client
// has prepared and waits to see spawned, and the late-join batch under way (SpawnStarted ..
// SpawnFinished). It only keeps records: starting, stopping and reading state is the
// NetworkSystem's work.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Ref.h"

namespace vk {

class NetworkIdentity;

class NetSpawnTable {
 public:
  // A spawned object whose state named objects not yet known: its state is read again once more
  // objects exist (late-join batches list objects in spawn order, references may point forward).
  struct PendingRef {
    Ref<NetworkIdentity> identity;
    std::vector<uint8_t> state;
  };
  // A client start held back until the batch is complete: owner flags and controller id.
  struct DeferredStart {
    Ref<NetworkIdentity> identity;
    uint8_t ownerFlags = 0;
    int controllerId = 0;
  };
  static constexpr size_t kMaxPendingRefs = 4096;

  // ---- instance ids ----
  // The next instance id (never 0); ResetIds starts again at 1.
  uint32_t AllocateNetId();
  void ResetIds() { nextNetId = 1; }

  // ---- live objects ----
  void Add(uint32_t netId, NetworkIdentity& identity);
  // The live object with this id: null when unknown, destroyed or being destroyed.
  NetworkIdentity* Find(uint32_t netId) const;
  // Drops `identity`'s entry; false when its id is not (or no longer) this identity's.
  bool Remove(const NetworkIdentity& identity, uint32_t netId);
  // Live objects in spawn order.
  std::vector<NetworkIdentity*> Live() const;
  // Every entry (dead references included), in spawn order.
  const std::map<uint32_t, Ref<NetworkIdentity>>& Entries() const { return spawned; }
  // Empties the table of objects and hands its entries over.
  std::map<uint32_t, Ref<NetworkIdentity>> TakeAll();

  // ---- registered templates ----
  // FNV-1a of the template id, never 0: the asset id on the wire.
  static uint32_t AssetHash(const std::string& templateId);
  // Records templateId under its asset id. False when another template already has that id
  // (`*collidesWith` names it).
  bool RegisterAsset(const std::string& templateId, std::string* collidesWith = nullptr);
  bool IsSpawnable(const std::string& templateId) const;
  // The template registered under `assetId`, or null.
  const std::string* TemplateFor(uint32_t assetId) const;

  // ---- scene objects a client waits to see spawned ----
  void PrepareSceneObject(uint32_t sceneId, NetworkIdentity& identity);
  NetworkIdentity* PreparedSceneObject(uint32_t sceneId) const;
  // Forgets the prepared entry for sceneId if it is `identity` (or any, when identity is null).
  void ForgetSceneObject(uint32_t sceneId, const NetworkIdentity* identity = nullptr);
  std::vector<NetworkIdentity*> TakePreparedSceneObjects();
  void ClearPreparedSceneObjects() { sceneObjects.clear(); }

  // ---- late-join batch ----
  void BeginBatch() { inBatch = true; }
  bool InBatch() const { return inBatch; }
  void DeferStart(NetworkIdentity& identity, uint8_t ownerFlags, int controllerId);
  // Keeps a copy of state to be read again at the end of the batch (bounded; extra ones are dropped).
  void DeferState(NetworkIdentity& identity, const uint8_t* state, size_t size);
  // Ends the batch: the held starts, in arrival order.
  std::vector<DeferredStart> EndBatch();
  std::vector<PendingRef> TakePendingRefs();

  // Drops prepared scene objects and the batch (the live objects stay: see TakeAll).
  void ClearTransient();

 private:
  std::map<uint32_t, Ref<NetworkIdentity>> spawned;  // by instance id (= spawn order)
  uint32_t nextNetId = 1;
  std::unordered_map<uint32_t, std::string> assetById;
  std::unordered_map<uint32_t, Ref<NetworkIdentity>> sceneObjects;  // client: prepared, by scene id
  std::vector<PendingRef> pendingRefs;
  bool inBatch = false;
  std::vector<DeferredStart> batchStarts;
};

}  // namespace vk
