/*
 * Replaces the base OnCreate, so the first page is closed, not opened.
 */
#include "ui/PlayerHUDCanvas.h"

namespace vk {

void PlayerHUDCanvas::OnCreate() {
  Vornik::Of(*this).Hud = this;
  if (!Pages.empty())
    if (PanelInstance* first = Pages.front().Get()) first->OpenPanel(false);
}

}  // namespace vk
