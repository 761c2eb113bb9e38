/*
 * Shows or hides a page by switching its object's active state, with isClosed set to match, and
 * exposes its fields and Closed by name.
 */
#include "ui/PanelInstance.h"

#include "platform/core/SceneObject.h"

namespace vk {

void PanelInstance::Reflect(TypeBuilder<PanelInstance>& t) {
  t.Field("PanelBefore", &PanelInstance::PanelBefore)
      .Field("LockMouse", &PanelInstance::LockMouse)
      .Field("isClosed", &PanelInstance::isClosed)
      .Field("hasAnimator", &PanelInstance::hasAnimator)
      .Method("Closed", &PanelInstance::Closed);
}

void PanelInstance::OpenPanel(bool open) {
  isClosed = !open;
  Owner().SetActive(open);
}

}  // namespace vk
