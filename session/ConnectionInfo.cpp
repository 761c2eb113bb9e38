#include "session/ConnectionInfo.h"

#include <charconv>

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
  GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get();
  if (!gn) return;
  if (SessionMenu* m = gn->Menu()) MapSelect = m->SelectedScene();
  PortText.text = std::to_string(gn->networkPort);
  ServerIPText.text = gn->networkAddress;
  ServerNameText.text = gn->matchName;
  ServerNameFillterText.text = gn->HostNameFillter;
  PaasswordText.masked = true;
  PaasswordText.text = gn->HostPassword;
}

void ConnectionInfo::SetServerIP(const std::string& input) {
  if (GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get()) gn->networkAddress = input;
}
void ConnectionInfo::SetServerName(const std::string& input) {
  if (GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get()) gn->matchName = input;
}
void ConnectionInfo::SetServerNameFillter(const std::string& input) {
  if (GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get()) gn->HostNameFillter = input;
}
void ConnectionInfo::SetPassword(const std::string& input) {
  if (GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get()) gn->HostPassword = input;
}

void ConnectionInfo::SetPort(const std::string& input) {
  GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get();
  if (!gn) return;
  int value = 0;
  const char* end = input.data() + input.size();
  auto [p, ec] = std::from_chars(input.data(), end, value);
  if (ec != std::errc() || p != end || input.empty()) return;
  if (value < 1 || value > 65535) return;
  gn->networkPort = value;
}

}  // namespace vk
