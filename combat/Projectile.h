#pragma once
// A thrown or fired damage object (a grenade): lives Duration seconds from its start, then the host
// destroys it on every peer; wherever it is destroyed, each peer creates its own copy of Spawn (an
// explosion) at its pose, owned by the projectile's owner. Nothing is spawned while the
// application quits or while the scene or world is torn down.
#include "characters/DamageBase.h"
#include "platform/core/TemplateRef.h"

namespace vk {

class Projectile : public DamageBase {
  VK_COMPONENT(Projectile, DamageBase)
 public:
  float Duration = 3;
  TemplateRef Spawn;
  double timeTemp = 0;
  bool isQuitting = false;

  static void Reflect(TypeBuilder<Projectile>& t);

  void OnStart() override;
  void FrameUpdate() override;
  void OnDestroy() override;
  void OnApplicationQuit() override { isQuitting = true; }

  // Ends the projectile now, as at the end of Duration (the host's destroy reaches every peer).
  void OnDead();

 private:
  bool ended = false;
};

}  // namespace vk
