#include "combat/Projectile.h"

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkSystem.h"

namespace vk {

void Projectile::Reflect(TypeBuilder<Projectile>& t) {
  t.Field("Duration", &Projectile::Duration).Field("Spawn", &Projectile::Spawn).Method("OnDead", &Projectile::OnDead);
}

void Projectile::OnStart() { timeTemp = GetWorld().Time().time; }

void Projectile::FrameUpdate() {
  if (!ended && GetWorld().Time().time >= timeTemp + Duration) OnDead();
}

void Projectile::OnDead() {
  // A spawned projectile is the host's to destroy (clients follow its destroy message); one that
  // was never spawned is a local object and goes here.
  const NetworkIdentity* identity = Identity();
  const bool spawned = identity && identity->NetId() != 0;
  if (spawned && !IsServer()) return;
  ended = true;
  if (NetworkSystem* net = System(); spawned && net)
    net->Destroy(Owner());
  else
    GetWorld().Destroy(Owner());
}

void Projectile::OnDestroy() {
  World& world = GetWorld();
  if (isQuitting || world.QuitRequested() || world.TearingDownScenes() || !Spawn.IsSet()) return;
  const Transform& at = GetTransform();
  SceneObject* made = world.Instantiate(Spawn, at.Position(), at.Rotation());
  if (!made) return;
  for (DamageBase* owned : made->GetComponents<DamageBase>()) {
    owned->OwnerID = OwnerID;
    owned->OwnerTeam = OwnerTeam;
  }
}

}  // namespace vk
