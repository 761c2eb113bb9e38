/*
 * Switches the controls root from the state of six watched objects, polled every frame after a
 * one-time lookup at start.
 */
#include "control/EnableAndDisable.h"

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"

namespace vk {

void EnableAndDisable::Reflect(TypeBuilder<EnableAndDisable>& t) {
  t.Field("B1", &EnableAndDisable::B1)
      .Field("B2", &EnableAndDisable::B2)
      .Field("B3", &EnableAndDisable::B3)
      .Field("B4", &EnableAndDisable::B4)
      .Field("B5", &EnableAndDisable::B5)
      .Field("B6", &EnableAndDisable::B6)
      .Field("Freak", &EnableAndDisable::Freak);
}

void EnableAndDisable::OnStart() {
  if (!Freak.Get()) Freak = GetWorld().FindByName("Controles-Mobile");
}

void EnableAndDisable::FrameUpdate() {
  SceneObject* root = Freak.Get();
  if (!root) return;
  bool anyActive = false, anyInactive = false;
  for (const Ref<SceneObject>* b : {&B1, &B2, &B3, &B4, &B5, &B6}) {
    SceneObject* o = b->Get();
    // An unset object counts neither way; with none set, the root keeps its state.
    if (!o) continue;
    (o->ActiveInHierarchy() ? anyActive : anyInactive) = true;
  }
  if (anyActive) root->SetActive(false);
  // Runs last so that it wins: five active and one inactive ends with the root shown.
  if (anyInactive) root->SetActive(true);
}

}  // namespace vk
