/*
 * Registers the test peer's types and builds its content as JSON: two templates and two scenes.
 * Registration comes first, because the content names PeerPlayer by its type string.
 */
#include "app/nettest/PeerBehaviours.h"

#include "platform/net/NetTypes.h"

namespace vk::nettest {

void RegisterPeerTypes() {
  RegisterNetTypes();
  TypeRegistry::Add<PeerPlayer>();
  TypeRegistry::Add<PeerManager>();
  NetRegistry::Register<PeerPlayer>();
}

void AddPeerContent(World& world) {
  auto object = [](const char* name, Json components) { return Json{{"name", name}, {"components", components}}; };
  Json identityAndPlayer = Json::array({{{"type", "NetworkIdentity"}}, {{"type", "PeerPlayer"}}});
  ContentDatabase& c = world.Content();
  c.AddTemplateJson("peer/player", {{"root", object("Player", identityAndPlayer)}});
  c.AddTemplateJson("peer/item", {{"root", object("Item", identityAndPlayer)}});
  c.AddSceneJson("mainmenu", {{"objects", Json::array({object("Menu", Json::array())})}});
  Json door = object("Door", identityAndPlayer);
  // The door sits in the scene itself, so its id is written here and reads 7 in each process.
  door["netId"] = 7u;
  c.AddSceneJson("arena", {{"objects", Json::array({object("Ground", Json::array()), door})}});
}

}  // namespace vk::nettest
