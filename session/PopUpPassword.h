#pragma once
// The password prompt of the menu's popup. Its input is masked. Ok runs the popup's first stored
// callback (the join), Close the second (leave); both callbacks are cleared afterwards.
#include <string>

#include "platform/core/SceneObject.h"
#include "platform/core/TypeBuilder.h"
#include "platform/ui/InputField.h"

namespace vk {

class SessionMenu;

class PopUpPassword : public Behaviour {
  VK_COMPONENT(PopUpPassword, Behaviour)
 public:
  Ref<InputField> ServerNameText;  // the password input (always masked)
  std::string Password;
  Ref<Behaviour> popup;  // the menu (a SessionMenu); found at start from the session when not set

  static void Reflect(TypeBuilder<PopUpPassword>& t);
  void OnEnable() override;
  void OnStart() override;

  void SetPassword(std::string input);
  void Ok();
  void Close();

 private:
  SessionMenu* Popup() const;
};

}  // namespace vk
