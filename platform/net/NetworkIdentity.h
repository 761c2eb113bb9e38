#pragma once
// NetworkIdentity: marks an object (with its subtree) as one networked object of the session.
//
// Its instance id is assigned by the host when the object is spawned and is never reused within
// the session (a server start to its stop). The object is either
//  - a registered template instance: AssetId names the template (set by registration, copied into
//    every instance), or
//  - a scene object: the object's SceneNetId (from the scene file) matches it on every peer.
// Behaviours: every NetworkBehaviour on the object and its descendants (depth first, self first),
// except descendants under another NetworkIdentity. Both peers build the same list from the same
// template or scene, so a behaviour is addressed by its index in it.
//
// Destroying a spawned object on the host (World::Destroy or NetworkSystem::Destroy) destroys its
// copies on every client. A client may destroy its copy locally first; the later destroy is
// ignored.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/TypeBuilder.h"

namespace vk {

class NetworkBehaviour;
class NetworkConnection;
class NetworkSystem;

class NetworkIdentity : public Component {
  VK_COMPONENT(NetworkIdentity, Component)
 public:
  // Template id this object was registered under ("" for scene objects and unregistered ones).
  std::string AssetId;
  // Exists only on the server: never sent to clients.
  bool ServerOnly = false;
  // Every connection hears every update of it at the full rate, however far it is (the match
  // manager, the play area, a vehicle in use). See NetInterest.
  bool AlwaysRelevant = false;
  // When the connection that owns this object leaves, the host keeps it and takes it over (for
  // example a vehicle its driver left) instead of destroying it everywhere.
  bool KeepWhenOwnerLeaves = false;

  static void Reflect(TypeBuilder<NetworkIdentity>& t) {
    t.Field("AssetId", &NetworkIdentity::AssetId)
        .Field("ServerOnly", &NetworkIdentity::ServerOnly)
        .Field("AlwaysRelevant", &NetworkIdentity::AlwaysRelevant)
        .Field("KeepWhenOwnerLeaves", &NetworkIdentity::KeepWhenOwnerLeaves);
  }

  uint32_t NetId() const { return netId; }
  uint32_t SceneId() const;
  bool IsServer() const { return isServer; }
  bool IsClient() const { return isClient; }
  bool IsLocalPlayer() const { return isLocalPlayer; }
  bool HasAuthority() const { return hasAuthority; }
  // Player controller index when this is a connection's player object, else -1.
  int PlayerControllerId() const { return playerControllerId; }
  // Host side: id of the owning connection (-1 = owned by the host itself).
  int OwnerConnectionId() const { return ownerConnectionId; }
  NetworkConnection* ConnectionToClient() const;
  NetworkConnection* ConnectionToServer() const;
  NetworkSystem* System() const;

  void SetServerOnly(bool value) { ServerOnly = value; }
  void SetAlwaysRelevant(bool value) { AlwaysRelevant = value; }

  std::vector<NetworkBehaviour*> Behaviours() const { return BehaviourList(); }
  // The same list without a copy; valid until the next change of the scene's structure (a
  // component or child added, removed or marked for destruction), so never hold it across a
  // call out to game code.
  const std::vector<NetworkBehaviour*>& BehaviourList() const;
  // Benchmarks only, for the before figure in the same run: off, the list is walked afresh on
  // every call.
  static void SetCachedBehaviours(bool on) { cacheBehaviours = on; }

  // Torn down: behaviours still exist during OnDisable, so the network-destroy callbacks run there.
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class NetworkSystem;
  uint32_t netId = 0;
  bool isServer = false;
  bool isClient = false;
  bool isLocalPlayer = false;
  bool hasAuthority = false;
  bool startedOnClient = false;
  bool startedOnServer = false;
  // Behaviours() as of StructureStamp `listStamp` (0: never built).
  mutable std::vector<NetworkBehaviour*> list;
  mutable uint64_t listStamp = 0;
  inline static bool cacheBehaviours = true;
  bool sceneObjectPrepared = false;  // client: a scene object waiting for its spawn
  int playerControllerId = -1;
  int ownerConnectionId = -1;
};

}  // namespace vk
