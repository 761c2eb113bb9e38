/*
 * Collects a password for the menu's popup and reports the player's choice to the menu as callback
 * 0 or 1. Without a menu both buttons do nothing.
 */
#include "session/PopUpPassword.h"

#include "core/Vornik.h"
#include "session/GameNetwork.h"
#include "session/SessionMenu.h"

namespace vk {

void PopUpPassword::Reflect(TypeBuilder<PopUpPassword>& t) {
  t.Field("ServerNameText", &PopUpPassword::ServerNameText)
      .Field("popup", &PopUpPassword::popup)
      .Method("SetPassword", &PopUpPassword::SetPassword)
      .Method("Ok", &PopUpPassword::Ok)
      .Method("Close", &PopUpPassword::Close);
}

void PopUpPassword::OnEnable() {
  // Cleared together with the field, so the stored and the shown text both start empty each time
  // the prompt is enabled.
  Password.clear();
  if (InputField* f = ServerNameText.Get()) {
    f->contentType = InputContentType::Password;
    f->SetText("");
  }
}

void PopUpPassword::OnStart() {
  if (popup.Get()) return;
  if (GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get())
    if (auto* menu = dynamic_cast<Behaviour*>(gn->Menu())) popup = menu;
}

// SessionMenu is not itself a Behaviour, so the cast succeeds only when the linked object's class
// derives from both.
SessionMenu* PopUpPassword::Popup() const { return dynamic_cast<SessionMenu*>(popup.Get()); }

void PopUpPassword::SetPassword(std::string input) { Password = std::move(input); }

void PopUpPassword::Ok() {
  if (SessionMenu* m = Popup()) m->RunPopupCallback(0);
}

void PopUpPassword::Close() {
  if (SessionMenu* m = Popup()) m->RunPopupCallback(1);
}

}  // namespace vk
