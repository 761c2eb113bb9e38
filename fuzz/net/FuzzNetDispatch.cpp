// libFuzzer target: everything a peer receives from outside.
//   byte 0, bits 0-1: 0 = a packet to the host's dispatch (from a welcomed client connection),
//                     1 = a packet to a client's dispatch (as if from its server),
//                     2 = the standard-encoding reader on its own,
//                     3 = the matchmaking client's answer parsers
//   byte 0, bits 2-3: the channel
// The rest is the packet (or text). Both worlds live across inputs like a long session does;
// faults close connections, which are then replaced.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/RegisterAllTypes.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/MatchmakerClient.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkLobbyPlayer.h"
#include "platform/net/NetworkSystem.h"
#include "platform/net/NetworkTestHooks.h"

namespace vk {
namespace {

class FuzzPlayer : public NetworkBehaviour {
  VK_COMPONENT(FuzzPlayer, NetworkBehaviour)
 public:
  int health = 0;
  std::string name;
  Vector3 position;
  Quaternion rotation;
  Ref<SceneObject> target;
  bool flag = false;
  uint8_t small = 0;
  void OnHealth(int v) { health = v; }
  void CmdMove(Vector3 p, Quaternion q, float speed) {}
  void CmdName(std::string n) { SetSyncVar(&FuzzPlayer::name, n); }
  void CmdTarget(SceneObject* o, uint8_t b, bool f) {}
  void RpcHit(Vector3 at, int amount, std::string by) {}
  void TargetRank(NetworkConnection*, int rank) {}
  static void ReflectNet(NetBuilder<FuzzPlayer>& n) {
    n.Var("health", &FuzzPlayer::health, &FuzzPlayer::OnHealth)
        .Var("name", &FuzzPlayer::name)
        .Var("position", &FuzzPlayer::position)
        .Var("rotation", &FuzzPlayer::rotation)
        .Var("target", &FuzzPlayer::target)
        .Var("flag", &FuzzPlayer::flag)
        .Var("small", &FuzzPlayer::small)
        .Command("CmdMove", 1, &FuzzPlayer::CmdMove, NetChannel::Unreliable)
        .Command("CmdName", 2, &FuzzPlayer::CmdName)
        .Command("CmdTarget", 3, &FuzzPlayer::CmdTarget)
        .ClientRpc("RpcHit", 4, &FuzzPlayer::RpcHit)
        .TargetRpc("TargetRank", 5, &FuzzPlayer::TargetRank);
  }
};

Json Object(const char* name) {
  return {{"name", name},
          {"components", Json::array({{{"type", "NetworkIdentity"}}, {{"type", "FuzzPlayer"}}, {{"type", "NetworkLobbyPlayer"}}})}};
}

struct Session {
  World host, client;
  NetworkSystem* hostNet;
  NetworkSystem* clientNet;
  int connection = -1;
  int inputs = 0;

  Session() {
    Log::SetMinimumLevel(LogLevel::Error);
    Log::SetStderr(false);
    RegisterAllTypes();  // the game's networked classes are in the table as in a real session
    TypeRegistry::Add<FuzzPlayer>();
    NetRegistry::Register<FuzzPlayer>();
    for (World* w : {&host, &client}) {
      w->SetFixedFrameTime(1.0f / 60.0f);
      w->Content().AddTemplateJson("fuzz/player", {{"root", Object("Player")}});
      Json scene = Object("Door");
      scene["netId"] = 5u;
      w->Content().AddSceneJson("level", {{"objects", Json::array({scene})}});
      w->LoadScene("level");
    }
    hostNet = &NetworkSystem::Of(host);
    clientNet = &NetworkSystem::Of(client);
    hostNet->RegisterSpawnable("fuzz/player");
    clientNet->RegisterSpawnable("fuzz/player");
    NetServerConfig c;
    c.bindAddress = "127.0.0.1";
    c.port = 0;
    hostNet->StartServer(c);
    NetworkTestHooks::StartTestClient(*clientNet);
    Refill();
  }

  // A live connection owning a few objects (faults close connections; destroys remove objects).
  void Refill() {
    if (!hostNet->FindConnection(connection)) connection = NetworkTestHooks::AddTestConnection(*hostNet).Id();
    NetworkConnection* conn = hostNet->FindConnection(connection);
    while (hostNet->SpawnedIdentities().size() < 4) {
      SceneObject* o = host.Instantiate("fuzz/player", Vector3{}, Quaternion::Identity());
      if (!o || !hostNet->Spawn(*o, conn)) break;
    }
  }
};

Session& S() {
  static auto* s = new Session();  // lives for the process, like a long session
  return *s;
}

}  // namespace
}  // namespace vk

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vk;
  if (size == 0) return 0;
  Session& s = S();
  uint8_t mode = data[0] & 3;
  uint8_t channel = (data[0] >> 2) & 3;
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  switch (mode) {
    case 0:
      s.Refill();
      NetworkTestHooks::InjectServerPacket(*s.hostNet, s.connection, channel, body, n);
      break;
    case 1:
      NetworkTestHooks::InjectClientPacket(*s.clientNet, channel, body, n);
      break;
    case 2: {
      NetReader r(body, n);
      std::string str;
      uint32_t u;
      float f;
      Vector3 v;
      Quaternion q;
      bool b;
      while (!r.AtEnd() && r.Ok() && r.ReadPackedUInt32(u)) {
        switch (u % 5) {
          case 0: r.ReadString(str); break;
          case 1: r.ReadFloat(f); break;
          case 2: r.ReadVector3(v); break;
          case 3: r.ReadQuaternion(q); break;
          default: r.ReadBool(b); break;
        }
      }
      break;
    }
    default: {
      std::string text(reinterpret_cast<const char*>(body), n);
      MatchInfo m;
      std::vector<MatchSummary> l;
      std::string e;
      MatchmakerClient::ParseMatchInfo(text, m, e);
      MatchmakerClient::ParseMatchList(text, l, e);
      break;
    }
  }
  // Destroys and scene loads requested by the input take effect in the next frame.
  if (++s.inputs % 16 == 0) {
    s.host.Frame();
    s.client.Frame();
    // Spawn messages may create objects without end on the client: start it afresh now and then.
    if (s.clientNet->SpawnedIdentities().size() > 256) {
      s.clientNet->StopClient();
      s.client.Frame();
      NetworkTestHooks::StartTestClient(*s.clientNet);
    }
  }
  return 0;
}
