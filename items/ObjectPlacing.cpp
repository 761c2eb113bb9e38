/*
 * Carries a placed object's three strings from the host to the clients, as synchronised variables
 * and again in one call that ends by notifying the object's components.
 */
#include "items/ObjectPlacing.h"

#include "items/UniqueId.h"
#include "platform/core/Messages.h"
#include "platform/core/SceneObject.h"

namespace vk {

namespace {
constexpr const char* kPlacingReadyMessage = "OnPlacingReady";
}  // namespace

void ObjectPlacing::Reflect(TypeBuilder<ObjectPlacing>& t) {
  t.Field("ItemID", &ObjectPlacing::ItemID)
      .Field("ItemData", &ObjectPlacing::ItemData)
      .Field("ItemUID", &ObjectPlacing::ItemUID)
      .Method("SetItemID", &ObjectPlacing::SetItemID)
      .Method("SetItemUID", &ObjectPlacing::SetItemUID);
}

void ObjectPlacing::ReflectNet(NetBuilder<ObjectPlacing>& n) {
  n.Var("ItemID", &ObjectPlacing::ItemID)
      .Var("ItemData", &ObjectPlacing::ItemData)
      .Var("ItemUID", &ObjectPlacing::ItemUID)
      .ClientRpc("RpcTellAllItemData", -1796717454, &ObjectPlacing::RpcTellAllItemData, NetChannel::Large);
}

// The leading :: selects the namespace function; without it the member would call itself forever.
std::string ObjectPlacing::GetUniqueID() { return ::vk::GetUniqueID(); }

void ObjectPlacing::OnStartClient() {
  // Only the peer that is also the server passes this test, so ordinary clients never send the
  // call.
  if (IsServer()) SendRpc(&ObjectPlacing::RpcTellAllItemData, ItemID, ItemData, ItemUID);
}

void ObjectPlacing::RpcTellAllItemData(std::string itemID, std::string itemData, std::string itemUID) {
  ItemID = std::move(itemID);
  ItemData = std::move(itemData);
  ItemUID = std::move(itemUID);
  // Sent last, so that components handling the message already find all three values filled in.
  SendMessage(Owner(), kPlacingReadyMessage);
}

}  // namespace vk
