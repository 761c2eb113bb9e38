/*
 * Gives the networking tests a common setup in which several complete worlds run in one process
 * and talk over loopback UDP. A test registers the types once, builds one Peer for each side,
 * starts a server on the first and links the others with ConnectReady. From then on nothing moves
 * unless the test runs frames, either directly or through the pump functions, which step the
 * listed peers in turn. The test behaviours record the calls and hooks they receive in plain
 * vectors and counters, and each Peer records its network events, so tests compare recorded data
 * after pumping.
 */
#pragma once
// Shared pieces of the networking tests: networked test behaviours, a peer (a World with its
// NetworkSystem and test content) and a pump that runs peers until a condition holds.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkLobbyManager.h"
#include "platform/net/NetworkSystem.h"

namespace vk::test {

// A player-like behaviour with one variable of each kind and one call of each kind.
class TestPlayer : public NetworkBehaviour {
  VK_COMPONENT(TestPlayer, NetworkBehaviour)
 public:
  int health = 100;
  std::string label;
  Vector3 aim;
  Ref<SceneObject> target;
  float speed = 1.0f;

  std::vector<int> healthHooks;  // values the hook was called with
  int healthSeenByHook = 0;      // the field's value when the hook last ran
  std::vector<std::string> said;
  std::vector<int> pings;
  std::vector<Vector3> moves;
  std::vector<std::string> greetings;
  int startServer = 0, startClient = 0, startLocalPlayer = 0, startAuthority = 0, stopAuthority = 0, netDestroy = 0;
  // Starts at -2 so that "no command yet" differs from -1, which CmdSay stores when the object has
  // no client connection.
  int lastCommandConnection = -2;

  // A received value reaches a hooked variable only through this call, so healthSeenByHook holds
  // the value from before the change. SetSyncVar then stores the new one.
  void OnHealth(int value) {
    healthHooks.push_back(value);
    healthSeenByHook = health;
    SetSyncVar(&TestPlayer::health, value);  // the guard keeps this from calling the hook again
  }
  void CmdSay(const std::string& text) {
    said.push_back(text);
    lastCommandConnection = ConnectionToClient() ? ConnectionToClient()->Id() : -1;
  }
  void CmdSetHealth(int value) { SetSyncVar(&TestPlayer::health, value); }
  // Changes two variables in one call, so a single command can mark two bits.
  void CmdAim(Vector3 v, float s) {
    SetSyncVar(&TestPlayer::aim, v);
    SetSyncVar(&TestPlayer::speed, s);
  }
  void RpcPing(int n) { pings.push_back(n); }
  void RpcMove(Vector3 v) { moves.push_back(v); }
  // The connection parameter selects the receiver and is not used here; only the text is recorded.
  void TargetHello(NetworkConnection*, const std::string& text) { greetings.push_back(text); }

  void OnStartServer() override { ++startServer; }
  void OnStartClient() override { ++startClient; }
  void OnStartLocalPlayer() override { ++startLocalPlayer; }
  void OnStartAuthority() override { ++startAuthority; }
  void OnStopAuthority() override { ++stopAuthority; }
  void OnNetworkDestroy() override { ++netDestroy; }

  static void Reflect(TypeBuilder<TestPlayer>& t) {
    t.Field("health", &TestPlayer::health).Field("label", &TestPlayer::label);
  }
  // The Var order fixes the bits, from health at 0x1 to speed at 0x10. An id must be unique within
  // its kind of call, and the class table test depends on 1001 belonging to CmdSay.
  static void ReflectNet(NetBuilder<TestPlayer>& n) {
    n.Var("health", &TestPlayer::health, &TestPlayer::OnHealth)
        .Var("label", &TestPlayer::label)
        .Var("aim", &TestPlayer::aim)
        .Var("target", &TestPlayer::target)
        .Var("speed", &TestPlayer::speed)
        .Command("CmdSay", 1001, &TestPlayer::CmdSay)
        .Command("CmdSetHealth", 1002, &TestPlayer::CmdSetHealth)
        .Command("CmdAim", -1003, &TestPlayer::CmdAim, NetChannel::Unreliable)
        .ClientRpc("RpcPing", 2001, &TestPlayer::RpcPing)
        .ClientRpc("RpcMove", -2002, &TestPlayer::RpcMove, NetChannel::Unreliable)
        .TargetRpc("TargetHello", 3001, &TestPlayer::TargetHello);
  }
};

// A second behaviour on the same objects, so calls and updates must find the right one.
class TestTag : public NetworkBehaviour {
  VK_COMPONENT(TestTag, NetworkBehaviour)
 public:
  bool flag = false;
  std::vector<bool> flagHooks;
  // Assigns the field directly instead of through SetSyncVar as OnHealth does, so running the hook
  // marks nothing as changed.
  void OnFlag(bool v) {
    flagHooks.push_back(v);
    flag = v;
  }
  static void ReflectNet(NetBuilder<TestTag>& n) { n.Var("flag", &TestTag::flag, &TestTag::OnFlag); }
};

// A lobby row with variables of its own after the engine row's slot and ready state.
class TestLobbyRow : public NetworkLobbyPlayer {
  VK_COMPONENT(TestLobbyRow, NetworkLobbyPlayer)
 public:
  std::string playerName;
  int enterLobby = 0, exitLobby = 0;
  std::vector<bool> readyChanges;
  void OnClientEnterLobby() override { ++enterLobby; }
  void OnClientExitLobby() override { ++exitLobby; }
  void OnClientReady(bool r) override { readyChanges.push_back(r); }
  void CmdName(const std::string& n) { SetSyncVar(&TestLobbyRow::playerName, n); }
  static void ReflectNet(NetBuilder<TestLobbyRow>& n) {
    n.Var("playerName", &TestLobbyRow::playerName).Command("CmdName", 4001, &TestLobbyRow::CmdName);
  }
};

// Several suites call this in the same process, so it must stay repeatable. It has to run before a
// template or scene that names these types is turned into objects, because content finds
// components by name.
inline void RegisterTestNetTypes() {
  RegisterNetTypes();
  TypeRegistry::Add<TestPlayer>();
  TypeRegistry::Add<TestTag>();
  TypeRegistry::Add<TestLobbyRow>();
  NetRegistry::Register<TestPlayer>();
  NetRegistry::Register<TestTag>();
  NetRegistry::Register<TestLobbyRow>();
}

inline Json ObjectJson(const std::string& name, Json components, Json extra = Json::object()) {
  Json o = {{"name", name}, {"components", std::move(components)}};
  // Extra keys are written last, so an extra "name" or "components" would replace the one given as
  // an argument.
  for (auto it = extra.begin(); it != extra.end(); ++it) o[it.key()] = it.value();
  return o;
}

// Templates and scenes every test peer knows (each process registers the same ones).
inline void AddTestContent(World& w) {
  ContentDatabase& c = w.Content();
  c.AddTemplateJson("test/player",
                    {{"root", ObjectJson("Player", Json::array({{{"type", "NetworkIdentity"}},
                                                                 {{"type", "TestPlayer"}},
                                                                 {{"type", "TestTag"}}}))}});
  c.AddTemplateJson("test/item", {{"root", ObjectJson("Item", Json::array({{{"type", "NetworkIdentity"}},
                                                                           {{"type", "TestPlayer"}}}))}});
  c.AddTemplateJson("test/row", {{"root", ObjectJson("Row", Json::array({{{"type", "NetworkIdentity"}},
                                                                         {{"type", "TestLobbyRow"}}}))}});
  c.AddTemplateJson("test/plain", {{"root", ObjectJson("Plain", Json::array())}});
  c.AddSceneJson("mainmenu", {{"objects", Json::array({ObjectJson("Menu", Json::array())})}});
  // The door is the only networked object in these scenes. Its netId is fixed in the scene data as
  // 7 and its position is not the origin, so a test can find it by a known id.
  Json door = ObjectJson("Door", Json::array({{{"type", "NetworkIdentity"}}, {{"type", "TestPlayer"}}}),
                         {{"netId", 7u}, {"position", {1, 2, 3}}});
  c.AddSceneJson("arena", {{"objects", Json::array({ObjectJson("Ground", Json::array()), door})}});
  c.AddSceneJson("grimvale", {{"objects", Json::array({ObjectJson("Level", Json::array())})}});
}

struct Peer {
  std::unique_ptr<World> world;
  NetworkSystem* net = nullptr;
  std::vector<NetEvent> events;

  // Content is added before LoadScene, which looks the scene up by name. The listener comes after
  // it, so events raised while the first scene loads are not recorded.
  explicit Peer(const std::string& scene = "mainmenu") {
    world = std::make_unique<World>();
    // Each Frame call advances game time by exactly 1/60 s whatever the real time, so a test can
    // count frames: 60 of them are one second.
    world->SetFixedFrameTime(1.0f / 60.0f);
    AddTestContent(*world);
    world->LoadScene(scene);
    net = &NetworkSystem::Of(*world);
    net->AddListener([this](const NetEvent& e) { events.push_back(e); });
    for (const char* t : {"test/player", "test/item", "test/row"}) net->RegisterSpawnable(t);
  }
  // Members are destroyed in reverse order, so without this reset `events` would be gone before
  // the world is.
  ~Peer() { world.reset(); }  // the world's shutdown still raises events into `events`
  // The listener holds `this`, so a copied or moved Peer would leave it writing into the wrong
  // object.
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  int Count(NetEventType t) const {
    int n = 0;
    for (const NetEvent& e : events) n += e.type == t;
    return n;
  }
  // Searches from the newest event back and returns null if there is none. The pointer goes into
  // `events`, so it may dangle once another event is recorded; copy what is needed before pumping
  // again.
  const NetEvent* Last(NetEventType t) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->type == t) return &*it;
    return nullptr;
  }
  // The copy of the object with this instance id, with its TestPlayer.
  TestPlayer* Player(uint32_t netId) const {
    // Null means either that this peer has no such object or that the object has no TestPlayer.
    // Tests wait on this to see a spawn arrive.
    SceneObject* o = net->FindObject(netId);
    return o ? o->GetComponent<TestPlayer>() : nullptr;
  }
  // Creates the object at the origin and then spawns it on the network. A null result covers both
  // a failed Instantiate and a refused spawn.
  SceneObject* Spawn(const std::string& templateId, NetworkConnection* owner = nullptr) {
    SceneObject* o = world->Instantiate(templateId, Vector3{0, 0, 0}, Quaternion::Identity());
    if (o && !net->Spawn(*o, owner)) return nullptr;
    return o;
  }
};

// Runs one frame of every peer (with a short sleep so packets travel) until `done` or the timeout.
inline bool PumpUntil(const std::vector<Peer*>& peers, const std::function<bool()>& done, double seconds = 5.0) {
  // The limit is real time while each pass is 1/60 s of game time. With at least 1 ms of sleep a
  // pass, 0.2 s allows up to about 200 passes, or 3.3 s of game time.
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    for (Peer* p : peers) p->world->Frame();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look, so that a condition met during the final sleep, or a limit of zero, is still
  // judged.
  return done();
}

inline void PumpFor(const std::vector<Peer*>& peers, double seconds) {
  // The condition is never met, so this runs for the full time and the result carries no
  // information.
  PumpUntil(peers, [] { return false; }, seconds);
}

inline NetServerConfig LoopbackServer(int maxConnections = 4) {
  NetServerConfig c;
  c.bindAddress = "127.0.0.1";
  // Port 0 lets the system choose a free port, so tests running side by side do not collide.
  // ClientTo reads the chosen one back.
  c.port = 0;
  c.maxConnections = maxConnections;
  return c;
}

inline NetClientConfig ClientTo(const Peer& host) {
  NetClientConfig c;
  c.address = "127.0.0.1";
  // The host's server must already be started, as its port is not known before that.
  c.port = host.net->ServerPort();
  c.connectTimeout = 5.0f;
  return c;
}

// A client that connected, is ready and asked for no player (tests add players themselves).
inline bool ConnectReady(Peer& host, Peer& client, std::vector<Peer*> others = {}) {
  if (!client.net->StartClient(ClientTo(host))) return false;
  // Peers that are already connected belong in `others`, so that they keep running frames while
  // the new one joins.
  std::vector<Peer*> all{&host, &client};
  all.insert(all.end(), others.begin(), others.end());
  if (!PumpUntil(all, [&] { return client.net->ClientConnected(); })) return false;
  client.net->ClientReady();
  // Earlier clients left their own ServerReady events, so the search starts behind them. No host
  // frame runs between ClientReady and this line, so the new event cannot be missed.
  size_t before = host.events.size();
  return PumpUntil(all, [&] {
    for (size_t i = before; i < host.events.size(); ++i)
      if (host.events[i].type == NetEventType::ServerReady) return true;
    return false;
  });
}

}  // namespace vk::test
