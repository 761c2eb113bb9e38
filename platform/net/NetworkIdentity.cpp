#include "platform/net/NetworkIdentity.h"

#include "platform/core/SceneObject.h"
#include "platform/core/StructureStamp.h"
#include "platform/core/World.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkSystem.h"

namespace vk {

uint32_t NetworkIdentity::SceneId() const { return Owner().SceneNetId(); }

NetworkSystem* NetworkIdentity::System() const { return GetWorld().GetSystem<NetworkSystem>(); }

NetworkConnection* NetworkIdentity::ConnectionToClient() const {
  NetworkSystem* s = System();
  if (!s || !s->ServerActive() || ownerConnectionId < 0) return nullptr;
  return s->FindConnection(ownerConnectionId);
}

NetworkConnection* NetworkIdentity::ConnectionToServer() const {
  NetworkSystem* s = System();
  return s && s->ClientActive() ? s->ClientConnection() : nullptr;
}

namespace {
void Collect(SceneObject& o, const NetworkIdentity& self, std::vector<NetworkBehaviour*>& out) {
  if (&o != &self.Owner() && o.GetComponent<NetworkIdentity>()) return;  // another networked object
  for (NetworkBehaviour* b : o.GetComponents<NetworkBehaviour>()) out.push_back(b);
  for (Transform* child : o.GetTransform().Children()) Collect(child->Owner(), self, out);
}
}  // namespace

const std::vector<NetworkBehaviour*>& NetworkIdentity::BehaviourList() const {
  // The walk costs a dynamic cast per component of the whole subtree (a character's skeleton);
  // the list only changes with the structure, so it is rebuilt only then.
  if (listStamp != StructureStamp::Current() || !cacheBehaviours) {
    list.clear();
    Collect(Owner(), *this, list);
    listStamp = StructureStamp::Current();
  }
  return list;
}

void NetworkIdentity::OnDisable() {
  if (!IsPendingDestroy()) return;  // merely deactivated
  if (NetworkSystem* s = System()) s->OnIdentityDestroyed(*this);
}

void NetworkIdentity::OnDestroy() {
  if (NetworkSystem* s = System()) s->OnIdentityDestroyed(*this);
}

}  // namespace vk
