// Interaction and information rays, and direct interaction with an object by network id.
#include "characters/CharacterSystem.h"

#include "characters/CharacterMessages.h"
#include "combat/FPSRayActive.h"
#include "platform/core/Messages.h"
#include "platform/core/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkSystem.h"

namespace vk {

// The request carries the target's network id, because a pointer means nothing on another peer. A
// target without a NetworkIdentity is ignored.
void CharacterSystem::Interactive(SceneObject* target) {
  if (!target) return;
  auto* identity = target->GetComponent<NetworkIdentity>();
  if (!identity) return;
  SendCommand(&CharacterSystem::CmdDirectObjectInteractive, identity->NetId());
}

void CharacterSystem::CmdDirectObjectInteractive(uint32_t objectid) {
  NetworkSystem* net = GetWorld().GetSystem<NetworkSystem>();
  // The id may no longer match an object by the time the command arrives; the request then ends
  // without effect.
  SceneObject* target = net ? net->FindObject(objectid) : nullptr;
  if (target) SendMessage(*target, CharacterMessages::Pickup, this);
}

void CharacterSystem::Interactive(Vector3 origin, Vector3 direction) {
  if (!IsMine) return;
  SendCommand(&CharacterSystem::CmdInteractive, origin, direction);
  // The local ray runs at once, without waiting for the host to handle the command.
  if (FPSRayActive* ray = rayActive.Get()) ray->ActiveLocalRay(origin, direction);
}

// The host casts its own ray from the sent origin and direction; the command names no target.
void CharacterSystem::CmdInteractive(Vector3 origin, Vector3 direction) {
  if (FPSRayActive* ray = rayActive.Get()) ray->ActiveRay(origin, direction);
}

void CharacterSystem::Checking(Vector3 origin, Vector3 direction) {
  if (FPSRayActive* ray = rayActive.Get()) ray->CheckingRay(origin, direction);
}

}  // namespace vk
