/*
 * Moves connection settings between the menu's inputs and GameNetwork, which holds the actual
 * values. OnEnable copies them from the session into the inputs, and the setters, reachable by
 * name through Reflect, write single values back. The component keeps no copy of its own, so
 * without a registered session there is nothing to show or store.
 */
#include "session/ConnectionInfo.h"

#include <charconv>
#include <utility>

#include "core/Vornik.h"
#include "session/GameNetwork.h"

namespace vk {

void ConnectionInfo::Reflect(TypeBuilder<ConnectionInfo>& t) {
  t.Field("PortText", &ConnectionInfo::PortText)
      .Field("PaasswordText", &ConnectionInfo::PaasswordText)
      .Field("ServerIPText", &ConnectionInfo::ServerIPText)
      .Field("ServerNameText", &ConnectionInfo::ServerNameText)
      .Field("ServerNameFillterText", &ConnectionInfo::ServerNameFillterText)
      .Field("MapSelect", &ConnectionInfo::MapSelect)
      .Method("SetServerIP", &ConnectionInfo::SetServerIP)
      .Method("SetServerName", &ConnectionInfo::SetServerName)
      .Method("SetServerNameFillter", &ConnectionInfo::SetServerNameFillter)
      .Method("SetPassword", &ConnectionInfo::SetPassword)
      .Method("SetPort", &ConnectionInfo::SetPort);
}

void ConnectionInfo::OnEnable() {
  // Done before the session check, so the password is masked even when no session is registered.
  if (InputField* f = PaasswordText.Get()) f->contentType = InputContentType::Password;
  GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get();
  if (!gn) return;
  if (Text* t = MapSelect.Get())
    if (SessionMenu* m = gn->Menu()) t->text = m->SelectedScene();
  // Copies first: showing a value may run the field's change bindings, which write settings back.
  std::string port = std::to_string(gn->networkPort), address = gn->networkAddress, name = gn->matchName,
              filter = gn->HostNameFillter, password = gn->HostPassword;
  if (InputField* f = PortText.Get()) f->SetText(port);
  if (InputField* f = ServerIPText.Get()) f->SetText(address);
  if (InputField* f = ServerNameText.Get()) f->SetText(name);
  if (InputField* f = ServerNameFillterText.Get()) f->SetText(filter);
  if (InputField* f = PaasswordText.Get()) f->SetText(password);
}

void ConnectionInfo::SetServerIP(std::string input) {
  if (GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get()) gn->networkAddress = std::move(input);
}
void ConnectionInfo::SetServerName(std::string input) {
  if (GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get()) gn->matchName = std::move(input);
}
void ConnectionInfo::SetServerNameFillter(std::string input) {
  if (GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get()) gn->HostNameFillter = std::move(input);
}
void ConnectionInfo::SetPassword(std::string input) {
  if (GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get()) gn->HostPassword = std::move(input);
}

void ConnectionInfo::SetPort(std::string input) {
  GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get();
  // An emptied field keeps the last valid port instead of counting as a bad number.
  if (!gn || input.empty()) return;
  int value = 0;
  const char* end = input.data() + input.size();
  auto [p, ec] = std::from_chars(input.data(), end, value);
  // from_chars skips no leading spaces and stops at the first non-digit, so the end check is what
  // rejects trailing text. "7777" is stored; "77a" stops early, " 80" fails to parse, "70000"
  // parses but is out of range, and a number too large for int reports an error.
  if (ec != std::errc() || p != end || value < 1 || value > 65535) return;
  gn->networkPort = value;
}

}  // namespace vk
