// vornik-nettest: a small peer for the networking layer's end-to-end tests. It runs a World with a
// NetworkSystem and a manager in real time and takes one JSON command per line on standard input,
// answering one JSON line on standard output (logs go to standard error):
//
//   {"cmd":"host","port":0}                       -> {"ok":true,"port":P}
//   {"cmd":"join","address":A,"port":P[,"token":T]}
//   {"cmd":"matchmaker","endpoint":"http://127.0.0.1:P"}
//   {"cmd":"create","name":N,"password":W}        (host through the service; asynchronous)
//   {"cmd":"list","filter":F}  {"cmd":"matchjoin","id":"I","password":W}
//   {"cmd":"spawn","label":L}                     -> {"ok":true,"netId":N}   (host)
//   {"cmd":"set","netId":N,"health":H,"label":L}  (host: synchronised variables)
//   {"cmd":"say","text":T}                        (command on this client's player)
//   {"cmd":"announce","netId":N,"text":T}         (host: client call)
//   {"cmd":"whisper","netId":N,"connection":C,"text":T}   (host: target call)
//   {"cmd":"scene","name":S}  {"cmd":"destroy","netId":N}  {"cmd":"leave"}
//   {"cmd":"garbage","count":N,"seed":S}          (client: hostile traffic)
//   {"cmd":"holdslots","port":P,"from":[A,...],"peers":N}   (hostile: from each source address A,
//                                                 N transport connections to 127.0.0.1:P that
//                                                 never say Hello, each reopened when closed)
//   {"cmd":"stream","netId":N,"period":S}       (host: RpcMove on N, unreliable, every S seconds;
//                                                 0 = every frame)
//   {"cmd":"holdstate"}                           -> {"ok":true,"connects":C,"closed":D,"open":O}
//   {"cmd":"state"}  {"cmd":"quit"}
//
// The process ends on "quit", at the end of its input, or after --max-seconds (default 60).
#include <enet/enet.h>
#include <poll.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "app/nettest/PeerBehaviours.h"
#include "platform/log/Log.h"
#include "platform/net/MessageType.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/PacketFraming.h"

namespace vk::nettest {
namespace {

// One test peer: a world with its network system and manager, driven by main's loop. Handle
// carries out one command and answers at once, while ServiceHolders and ServiceStreams do the work
// that goes on between commands. All of it runs on the loop's thread, so the fields need no locks.
// Results that come later, such as a match list, land in PeerManager or in events and are read
// with "state".
class Console {
 public:
  // RegisterPeerTypes must have run before this. The content is added before LoadScene, which
  // looks up "mainmenu" in it.
  explicit Console(int peerTimeoutMs) {
    AddPeerContent(world);
    world.LoadScene("mainmenu");
    SceneObject& go = world.CreateObject("GameManager");
    manager = &go.AddComponent<PeerManager>();
    manager->playerPrefab = TemplateRef{"peer/player"};
    manager->spawnPrefabs = {TemplateRef{"peer/item"}};
    manager->serverBindAddress = "127.0.0.1";
    manager->offlineScene = "mainmenu";
    manager->peerTimeoutMs = peerTimeoutMs;
    net = &NetworkSystem::Of(world);
    // The listener captures this and appends to events for as long as the world can raise them,
    // which includes the world's own destruction. Members are destroyed in reverse order of
    // declaration, so events must stay above world.
    net->AddListener([this](const NetEvent& e) { events.push_back(NetEventTypeName(e.type)); });
  }

  // The holder hosts are raw ENet objects owned here. Destroying a host resets its peers without
  // telling the far side.
  ~Console() {
    for (ENetHost* h : holders) enet_host_destroy(h);
  }

  World& GetWorld() { return world; }
  bool quit = false;

  // The slot holders' transport work: connections that complete are left silent; closed ones are
  // opened again at once.
  void ServiceHolders() {
    for (ENetHost* h : holders) {
      ENetEvent e;
      // A timeout of 0 takes what is ready and returns, so holders do not delay the frame.
      while (enet_host_service(h, &e, 0) > 0) {
        if (e.type == ENET_EVENT_TYPE_CONNECT) ++holdConnects;
        // ENet hands a received packet to the application, which has to free it.
        if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
          // ENet also reports a disconnect when an attempt never completed, so this can grow
          // faster than holdConnects. The peer slot is free again by now, which lets the connect
          // below reuse it.
          ++holdClosed;
          enet_host_connect(h, &holdTarget, 3, kProtocolMagic);
        }
      }
    }
  }

  // An absent field takes its default, but one of the wrong type throws; main catches that and
  // answers with the error. For "create", "list" and "matchjoin", ok means that the request was
  // started, not that it succeeded.
  Json Handle(const Json& c) {
    std::string cmd = c.value("cmd", "");
    if (cmd == "holdslots") {
      if (enet_initialize() != 0) return Fail("no ENet");
      holdTarget.host = 0;
      enet_address_set_host(&holdTarget, "127.0.0.1");
      holdTarget.port = static_cast<uint16_t>(c.value("port", 0));
      int peers = std::clamp(c.value("peers", 16), 1, 1024);
      for (const Json& from : c.value("from", Json::array())) {
        ENetAddress bind{};
        // A failure here or below leaves the hosts made for earlier addresses in holders, where
        // they keep being serviced.
        if (!from.is_string() || enet_address_set_host(&bind, from.get<std::string>().c_str()) != 0)
          return Fail("from: IPv4 addresses");
        // Port 0 lets the system pick a source port, so one address can be given more than once.
        bind.port = 0;
        ENetHost* h = enet_host_create(&bind, static_cast<size_t>(peers), 3, 0, 0);
        if (!h) return Fail("cannot bind " + from.get<std::string>());
        // This only starts the handshakes; ServiceHolders completes them. Each host has exactly as
        // many slots as attempts, so two addresses with 16 peers give 32 connections.
        for (int i = 0; i < peers; ++i) enet_host_connect(h, &holdTarget, 3, kProtocolMagic);
        holders.push_back(h);
      }
      return Ok();
    }
    if (cmd == "stream") {
      // A next time of 0 makes the first call due on the coming pass. The counter is raised before
      // sending, so the first move is 1, above the receiver's initial lastMove of 0.
      streams.push_back(Stream{c.value("netId", 0u), c.value("period", 0.0), 0.0, 0});
      return Ok();
    }
    if (cmd == "holdstate") {
      // Open connections are counted from the peer states, since connects minus closed would be
      // wrong. With 16 connects and 4 closed, of which 3 never completed, 15 are open and not 12.
      int open = 0;
      for (ENetHost* h : holders)
        for (size_t i = 0; i < h->peerCount; ++i) open += h->peers[i].state == ENET_PEER_STATE_CONNECTED;
      return {{"ok", true}, {"connects", holdConnects}, {"closed", holdClosed}, {"open", open}};
    }
    if (cmd == "host") {
      manager->networkPort = c.value("port", 0);
      if (!manager->StartHost()) return Fail("cannot host");
      // The port is read back from the network system, because a request for port 0 does not tell
      // which one was chosen.
      return {{"ok", true}, {"port", net->ServerPort()}};
    }
    if (cmd == "join") {
      manager->networkAddress = c.value("address", "127.0.0.1");
      manager->networkPort = c.value("port", 7777);
      // A token given by hand goes into a MatchInfo, so a test can present one without asking the
      // matchmaker.
      if (c.contains("token")) {
        MatchInfo m;
        m.address = manager->networkAddress;
        m.port = static_cast<uint16_t>(manager->networkPort);
        m.joinToken = c["token"].get<std::string>();
        return manager->StartClient(m) ? Ok() : Fail("cannot start the client");
      }
      return manager->StartClient() ? Ok() : Fail("cannot start the client");
    }
    if (cmd == "matchmaker") {
      std::string endpoint = c.value("endpoint", "");
      auto colon = endpoint.rfind(':');
      if (endpoint.rfind("http://", 0) != 0 || colon == std::string::npos) return Fail("endpoint: http://host:port");
      manager->matchHost = endpoint.substr(7, colon - 7);
      manager->matchPort = std::stoi(endpoint.substr(colon + 1));
      manager->StartMatchMaker();
      return Ok();
    }
    if (cmd == "create") {
      manager->networkPort = 0;
      manager->CreateMatch(c.value("name", "default"), c.value("size", 4), true, c.value("password", ""));
      return Ok();
    }
    if (cmd == "list") {
      manager->ListMatches(0, 50, c.value("filter", ""));
      return Ok();
    }
    if (cmd == "matchjoin") {
      // The id travels as text, in the form "state" lists it, and stoull throws if it is not a
      // number.
      manager->JoinMatch(std::stoull(c.value("id", "0")), c.value("password", ""));
      return Ok();
    }
    if (cmd == "spawn") {
      SceneObject* o = world.Instantiate("peer/item", Vector3{}, Quaternion::Identity());
      if (!o) return Fail("no template");
      // Set before Spawn, so the object already has its label when it enters the network. Later
      // changes go through SetSyncVar, as in "set".
      o->GetComponent<PeerPlayer>()->label = c.value("label", "");
      if (!net->Spawn(*o)) return Fail("cannot spawn");
      return {{"ok", true}, {"netId", o->GetComponent<NetworkIdentity>()->NetId()}};
    }
    if (cmd == "set") {
      PeerPlayer* p = Player(c.value("netId", 0u));
      if (!p) return Fail("no such object");
      // Only the fields present are changed, so health can be set without touching the label.
      if (c.contains("health")) p->SetSyncVar(&PeerPlayer::health, c["health"].get<int>());
      if (c.contains("label")) p->SetSyncVar(&PeerPlayer::label, c["label"].get<std::string>());
      return Ok();
    }
    if (cmd == "say") {
      NetworkConnection* conn = net->ClientConnection();
      SceneObject* me = conn ? conn->PlayerObject(0) : nullptr;
      if (!me) return Fail("no local player");
      me->GetComponent<PeerPlayer>()->SendCommand(&PeerPlayer::CmdSay, c.value("text", ""));
      return Ok();
    }
    if (cmd == "announce") {
      PeerPlayer* p = Player(c.value("netId", 0u));
      if (!p) return Fail("no such object");
      p->SendRpc(&PeerPlayer::RpcAnnounce, c.value("text", ""));
      return Ok();
    }
    if (cmd == "whisper") {
      PeerPlayer* p = Player(c.value("netId", 0u));
      NetworkConnection* to = net->FindConnection(c.value("connection", -1));
      if (!p || !to) return Fail("no such object or connection");
      p->SendTargetRpc(&PeerPlayer::TargetWhisper, to, c.value("text", ""));
      return Ok();
    }
    if (cmd == "scene") {
      net->ServerChangeScene(c.value("name", ""));
      return Ok();
    }
    if (cmd == "destroy") {
      SceneObject* o = net->FindObject(c.value("netId", 0u));
      if (!o) return Fail("no such object");
      world.Destroy(*o);
      return Ok();
    }
    if (cmd == "leave") {
      net->StopHost();
      return Ok();
    }
    if (cmd == "garbage") return Garbage(c.value("count", 100), c.value("seed", 1u));
    if (cmd == "state") return State();
    if (cmd == "quit") {
      quit = true;
      return Ok();
    }
    return Fail("unknown command \"" + cmd + "\"");
  }

 private:
  static Json Ok() { return {{"ok", true}}; }
  static Json Fail(const std::string& why) { return {{"ok", false}, {"error", why}}; }

  // Null for an unknown id and also for an object without a PeerPlayer. Callers look the player up
  // each time instead of keeping the pointer, as the object may be destroyed between commands.
  PeerPlayer* Player(uint32_t netId) {
    SceneObject* o = net->FindObject(netId);
    return o ? o->GetComponent<PeerPlayer>() : nullptr;
  }

  // Framed messages of random types with random bodies, and raw unframed packets.
  Json Garbage(int count, uint32_t seed) {
    if (!net->ClientConnected()) return Fail("not connected");
    // The same seed and count repeat the same packets, so a failing run can be replayed.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255), len(0, 48);
    int sent = 0;
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> packet;
      if (i % 2 == 0) {
        std::vector<uint8_t> body(static_cast<size_t>(len(rng)));
        for (auto& b : body) b = static_cast<uint8_t>(byte(rng));
        // Types fall in 0 to 63 and bodies are 0 to 48 bytes long, so empty bodies occur.
        AppendFramed(packet, static_cast<uint16_t>(byte(rng) % 64), body.data(), body.size());
      } else {
        // The added 1 keeps a raw packet from being empty: its length is 1 to 49.
        packet.resize(static_cast<size_t>(len(rng)) + 1);
        for (auto& b : packet) b = static_cast<uint8_t>(byte(rng));
      }
      // Kinds alternate by 2 and channels by 3, so six packets put one framed and one raw packet
      // on each of the channels 0 to 2.
      sent += net->SendRawPacket(static_cast<uint8_t>(i % 3), packet.data(), packet.size(), true);
    }
    return {{"ok", true}, {"sent", sent}};
  }

  // A snapshot that clears nothing: the recorded lists keep growing, so a test compares against
  // what it saw before.
  Json State() {
    Json objects = Json::array();
    for (NetworkIdentity* id : net->SpawnedIdentities()) {
      auto* p = id->Owner().GetComponent<PeerPlayer>();
      if (!p) continue;
      objects.push_back({{"netId", id->NetId()},
                         {"name", id->Owner().Name()},
                         {"health", p->health},
                         {"label", p->label},
                         {"hooks", p->healthHooks},
                         {"said", p->said},
                         {"announced", p->announced},
                         {"announcedAt", p->announcedAt},
                         {"moves", p->moves},
                         {"longestMoveGap", p->longestMoveGap},
                         {"whispers", p->whispers},
                         {"local", id->IsLocalPlayer()},
                         {"owner", id->OwnerConnectionId()}});
    }
    Json matches = Json::array();
    // Ids are written as text because many JSON readers hold numbers as doubles, which are exact
    // only up to 2^53.
    for (const MatchSummary& m : manager->matches)
      matches.push_back({{"id", std::to_string(m.networkId)}, {"name", m.name}, {"private", m.isPrivate}});
    std::vector<int> connections;
    for (NetworkConnection* c : net->Connections()) connections.push_back(c->Id());
    // Null when there is no client connection; dropped is then reported as 0.
    NetworkConnection* me = net->ClientConnection();
    return {{"ok", true},
            {"server", net->ServerActive()},
            {"client", net->ClientActive()},
            {"connected", net->ClientConnected()},
            {"scene", world.ActiveSceneName()},
            {"events", events},
            {"log", manager->log},
            {"lastClientError", manager->lastClientError},
            {"lastDisconnect", manager->lastDisconnect},
            {"matchError", manager->lastMatchError},
            {"matches", matches},
            {"connections", connections},
            {"localPlayers", net->LocalPlayerCount()},
            {"hostPort", net->ServerPort()},
            {"dropped", me ? me->Stats().messagesDropped : 0},
            {"objects", objects}};
  }

  struct Stream {
    uint32_t netId;
    // Both are in seconds, and next is on the clock of PeerPlayer::NowMs.
    double period, next;
    int counter;
  };
  std::vector<Stream> streams;
 public:
  // The next call is timed from the actual send, so a late pass causes no burst: with period 0.1,
  // a call due at 5.00 but sent at 5.03 is next due at 5.13. While the object is missing, neither
  // next nor counter moves, so the stream resumes without skipping a number.
  void ServiceStreams() {
    double now = PeerPlayer::NowMs() / 1000.0;
    for (Stream& s : streams)
      if (now >= s.next)
        if (PeerPlayer* p = Player(s.netId)) {
          p->SendRpc(&PeerPlayer::RpcMove, ++s.counter);
          s.next = now + s.period;
        }
  }
  std::vector<ENetHost*> holders;
  ENetAddress holdTarget{};
  uint64_t holdConnects = 0, holdClosed = 0;
  std::vector<std::string> events;  // declared first: the world's shutdown still reports into it
  World world;
  // This and manager point to objects that belong to world; they are not deleted here.
  NetworkSystem* net = nullptr;
  PeerManager* manager = nullptr;
};

}  // namespace
}  // namespace vk::nettest

// Runs input, slot holders, streams and one world frame in turn on a single thread. The types are
// registered before the console is built, since its constructor already creates objects from them.
int main(int argc, char** argv) {
  CLI::App app{"Networking test peer"};
  double maxSeconds = 60;
  int peerTimeoutMs = 3000;
  app.add_option("--max-seconds", maxSeconds, "stop after this long")->check(CLI::Range(1.0, 3600.0));
  app.add_option("--peer-timeout-ms", peerTimeoutMs, "a welcomed peer silent this long is gone")
      ->check(CLI::Range(100, 600000));
  CLI11_PARSE(app, argc, argv);
  vk::nettest::RegisterPeerTypes();
  vk::nettest::Console console(peerTimeoutMs);

  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
  std::string pending;
  bool inputOpen = true;
  while (!console.quit && inputOpen && std::chrono::steady_clock::now() < end) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // The wait of up to 2 ms also paces the loop, which would otherwise spin when no input comes.
    if (poll(&p, 1, 2) > 0) {
      char buf[4096];
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      // End of input or a read error ends the loop after this pass, so complete lines already held
      // are still answered.
      if (n <= 0) inputOpen = false;
      else pending.append(buf, static_cast<size_t>(n));
    }
    size_t nl;
    // A read may bring several commands or part of one. Complete lines are handled, and the rest
    // waits in pending for more bytes. After "quit", lines behind it are left unanswered.
    while (!console.quit && (nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (line.empty()) continue;
      // With exceptions off, bad text gives a discarded value, which fails is_object and gets an
      // error answer like any other non-object.
      vk::Json cmd = vk::Json::parse(line, nullptr, false);
      vk::Json answer;
      try {
        answer = cmd.is_object() ? console.Handle(cmd) : vk::Json{{"ok", false}, {"error", "not a JSON object"}};
      } catch (const std::exception& e) {
        answer = {{"ok", false}, {"error", e.what()}};
      }
      // dump escapes line breaks inside strings, so an answer stays on one line.
      std::string text = answer.dump() + "\n";
      std::fwrite(text.data(), 1, text.size(), stdout);
      // Output to a pipe is buffered in full, so without the flush the test would wait for an
      // answer still held here.
      std::fflush(stdout);
    }
    // ENet makes progress only when serviced, so this runs each pass, with or without input.
    console.ServiceHolders();
    console.ServiceStreams();
    console.GetWorld().Frame();
  }
  return 0;
}
