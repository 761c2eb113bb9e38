#include "combat/FPSRayActive.h"

#include <algorithm>
#include <set>

#include "characters/DamagePackage.h"
#include "combat/HitMessages.h"
#include "platform/core/Messages.h"
#include "platform/core/World.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"

namespace vk {

namespace {
bool IsOwnTree(const SceneObject& shooterRoot, const SceneObject& other) {
  return &const_cast<SceneObject&>(other).Root() == &shooterRoot;
}
}  // namespace

bool FPSRayActive::ShootRay(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                            uint8_t damage, float distance, uint8_t penetrate, int id, uint8_t team) {
  if (!(distance > 0) || direction.SqrMagnitude() < 1e-12f) return false;
  Vector3 dir = direction.Normalized();
  SceneObject& me = Owner().Root();
  for (const RaycastHit& hit : Physics::RaycastAll(GetWorld(), origin, dir, distance)) {
    if (!hit.object || IsOwnTree(me, *hit.object)) continue;
    DamagePackage pack;
    pack.Position = hit.point;
    pack.Direction = dir;
    pack.Normal = hit.normal;
    pack.Damage = damage;
    pack.ID = id;
    pack.Team = team;
    SendMessage(*hit.object, HitMessages::OnHit, pack);
    return true;
  }
  return false;
}

template <typename F>
int FPSRayActive::ForEachOverlapTarget(Vector3 origin, Vector3 direction, float distance, float dot, F&& f) {
  if (!(distance > 0)) return 0;
  Vector3 dir = direction.Normalized();
  SceneObject& me = Owner().Root();
  std::set<SceneObject*> seen;
  int count = 0;
  for (Collider* c : Physics::OverlapSphere(GetWorld(), origin, distance)) {
    SceneObject& o = c->Owner();
    if (IsOwnTree(me, o) || !seen.insert(&o).second) continue;
    Vector3 to = o.GetTransform().Position() - origin;
    if (to.SqrMagnitude() > 1e-12f && Vector3::Dot(to.Normalized(), dir) < dot) continue;
    f(o, to);
    ++count;
  }
  return count;
}

bool FPSRayActive::OverlapTest(Vector3 origin, Vector3 direction, uint8_t, float distance, float dot, int, uint8_t) {
  return ForEachOverlapTarget(origin, direction, distance, dot, [](SceneObject&, Vector3) {}) > 0;
}

bool FPSRayActive::Overlap(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot, int id,
                           uint8_t team) {
  Ref<FPSRayActive> self(this);
  return ForEachOverlapTarget(origin, direction, distance, dot, [&](SceneObject& o, Vector3 to) {
           DamagePackage pack;
           pack.Position = o.GetTransform().Position();
           pack.Direction = to.Normalized();
           pack.Damage = damage;
           pack.ID = id;
           pack.Team = team;
           SendMessage(o, HitMessages::OnHit, pack);
         }) > 0;
}

}  // namespace vk
