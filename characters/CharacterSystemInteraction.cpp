// Interaction and information rays, and direct interaction with an object by network id.
#include "characters/CharacterSystem.h"

#include <vector>

#include "characters/CharacterMessages.h"
#include "combat/FPSRayActive.h"
#include "platform/core/Messages.h"
#include "platform/core/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkSystem.h"
#include "platform/physics/Physics.h"

namespace vk {

namespace {
constexpr float kInteractionReach = 3.0f;
}  // namespace

void CharacterSystem::Interactive(SceneObject* target) {
  if (!target) return;
  auto* identity = target->GetComponent<NetworkIdentity>();
  if (!identity) return;
  SendCommand(&CharacterSystem::CmdDirectObjectInteractive, identity->NetId());
}

void CharacterSystem::CmdDirectObjectInteractive(uint32_t objectid) {
  NetworkSystem* net = GetWorld().GetSystem<NetworkSystem>();
  SceneObject* target = net ? net->FindObject(objectid) : nullptr;
  if (target) SendMessage(*target, CharacterMessages::Pickup, this);
}

void CharacterSystem::Interactive(Vector3 origin, Vector3 direction) {
  if (!IsMine) return;
  SendCommand(&CharacterSystem::CmdInteractive, origin, direction);
  if (rayActive.Get()) InteractionRay(origin, direction, CharacterMessages::PickupLocal, this);
}

void CharacterSystem::CmdInteractive(Vector3 origin, Vector3 direction) {
  if (rayActive.Get()) InteractionRay(origin, direction, CharacterMessages::Pickup, this);
}

void CharacterSystem::Checking(Vector3 origin, Vector3 direction) { InteractionRay(origin, direction, CharacterMessages::GetInfo, {}); }

void CharacterSystem::InteractionRay(Vector3 origin, Vector3 direction, const char* message, const std::any& arg) {
  if (direction.SqrMagnitude() < 1e-12f || !origin.IsFinite() || !direction.IsFinite()) return;
  // Interaction must reach world items' trigger colliders.
  std::vector<RaycastHit> hits = Physics::RaycastAll(GetWorld(), origin, direction.Normalized(), kInteractionReach,
                                                     Physics::kAllLayers, QueryTriggers::Collide);
  std::vector<Ref<SceneObject>> targets;
  for (const RaycastHit& hit : hits)
    if (hit.object) targets.emplace_back(hit.object);
  for (auto& r : targets)
    if (SceneObject* o = r.Get()) SendMessage(*o, message, arg);
}

}  // namespace vk
