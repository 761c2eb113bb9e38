#pragma once
// The editable connection settings of the menu: each input's end-of-edit writes one setting of the
// session (nothing happens when no session is registered); when enabled, the inputs show the
// current values. The password input is a masked (password) field whatever the scene set.
#include <string>

#include "platform/core/SceneObject.h"
#include "platform/core/TypeBuilder.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace vk {

class ConnectionInfo : public Behaviour {
  VK_COMPONENT(ConnectionInfo, Behaviour)
 public:
  Ref<InputField> PortText;
  Ref<InputField> PaasswordText;
  Ref<InputField> ServerIPText;
  Ref<InputField> ServerNameText;
  Ref<InputField> ServerNameFillterText;
  Ref<Text> MapSelect;

  static void Reflect(TypeBuilder<ConnectionInfo>& t);
  void OnEnable() override;

  void SetServerIP(std::string input);
  void SetServerName(std::string input);
  void SetServerNameFillter(std::string input);
  void SetPassword(std::string input);
  // Only a whole number from 1 to 65535 is taken; anything else leaves the port as it was.
  void SetPort(std::string input);
};

}  // namespace vk
