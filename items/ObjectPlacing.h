#pragma once
// The network behaviour on a placed object (a wall, a stockpile): the item id it was placed from, a
// free data string and its unique object id. The host sets them when it spawns the object; when the
// object starts on the host's client, the host announces the three values to every client
// (RpcTellAllItemData), whose copies then send "OnPlacingReady" to their own components.
//
// Wire contract: synchronised ItemID (0x1), ItemData (0x2), ItemUID (0x4), no hooks; client call
// RpcTellAllItemData (-1796717454) on channel 2.
#include <string>

#include "platform/net/NetworkBehaviour.h"

namespace vk {

class ObjectPlacing : public NetworkBehaviour {
  VK_COMPONENT(ObjectPlacing, NetworkBehaviour)
 public:
  std::string ItemID;
  std::string ItemData;
  std::string ItemUID;

  static void Reflect(TypeBuilder<ObjectPlacing>& t);
  static void ReflectNet(NetBuilder<ObjectPlacing>& n);

  void SetItemID(const std::string& id) { SetSyncVar(&ObjectPlacing::ItemID, id); }
  void SetItemData(const std::string& data) { SetSyncVar(&ObjectPlacing::ItemData, data); }
  void SetItemUID(const std::string& uid) { SetSyncVar(&ObjectPlacing::ItemUID, uid); }
  static std::string GetUniqueID();

  void OnStartClient() override;
  void RpcTellAllItemData(std::string itemID, std::string itemData, std::string itemUID);
};

}  // namespace vk
