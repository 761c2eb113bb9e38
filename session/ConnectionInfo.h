#pragma once
// The editable connection settings of the menu: each input writes one setting of the session (and
// does nothing when no session is registered); when enabled, the inputs show the current values.
// The password input is masked: it shows the value's length, never the value.
#include <string>

#include "platform/core/TypeBuilder.h"

namespace vk {

// The state of one text input of the menu: what it holds and whether it shows it.
struct TextInput {
  VK_RECORD(TextInput)
  std::string text;
  bool masked = false;  // a password field: drawn as one mask character per character
  // What the field draws.
  std::string Shown() const { return masked ? std::string(text.size(), '*') : text; }
  static void Reflect(TypeBuilder<TextInput>& t) { t.Field("text", &TextInput::text).Field("masked", &TextInput::masked); }
};

class ConnectionInfo : public Behaviour {
  VK_COMPONENT(ConnectionInfo, Behaviour)
 public:
  TextInput PortText;
  TextInput PaasswordText{"", true};
  TextInput ServerIPText;
  TextInput ServerNameText;
  TextInput ServerNameFillterText;
  std::string MapSelect;  // label: the menu's selected scene

  static void Reflect(TypeBuilder<ConnectionInfo>& t);
  void OnEnable() override;

  void SetServerIP(const std::string& input);
  void SetServerName(const std::string& input);
  void SetServerNameFillter(const std::string& input);
  void SetPassword(const std::string& input);
  // Only a whole number from 1 to 65535 is taken; anything else leaves the port as it was.
  void SetPort(const std::string& input);
};

}  // namespace vk
