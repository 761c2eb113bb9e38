#pragma once
// One page of a panel manager (a HUD or menu screen), identified by its object name. A page is open
// while its object is active.
#include "platform/core/TypeBuilder.h"

namespace vk {

class PanelInstance : public Behaviour {
  VK_COMPONENT(PanelInstance, Behaviour)
 public:
  Ref<PanelInstance> PanelBefore;  // the page that was current when this one was opened
  bool LockMouse = false;          // open with this flag, the page does not count as an open menu
  bool isClosed = false;
  bool hasAnimator = false;

  static void Reflect(TypeBuilder<PanelInstance>& t);

  // Opens (activates) or closes (deactivates) the page. The open and close animations arrive with
  // the HUD screens; until then a page shows and hides at once.
  void OpenPanel(bool open);
  // Animation event: the close animation has ended.
  void Closed() { isClosed = true; }
};

}  // namespace vk
