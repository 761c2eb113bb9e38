// The networking layer's send path beside bare ENet doing the same work:
//   - one client call: serialise + queue + flush to a connected peer, vs. the same bytes as one
//     ENet packet;
//   - one synchronised-variable update: set + masked update + flush, vs. the same bytes bare;
//   - bytes on the wire per call (counters), and the round trip of a command answered by a
//     client call on loopback, vs. an ENet ping-pong.
// Both ends are serviced (received data, acknowledgements) every 64 iterations in both variants.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <chrono>
#include <thread>

#include "platform/core/World.h"
#include "platform/net/MessageType.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkSystem.h"
#include "platform/net/PacketFraming.h"

namespace vk {
namespace {

// Sets up loopback connections and times the networking layer against plain ENet in matching pairs
// of benchmarks. One-way layer runs use ServerFixture, a world with a spawned BenchPlayer that
// sends to a RawReceiver, while the bare runs use BarePair. The hand-built messages pass through
// the same NetWriter and AppendFramed calls as the handshake, so their ids, field order and values
// have to follow what BenchPlayer registers and sends. Connecting happens before the timed loop,
// but the periodic servicing of both ends is inside it. The layer's round trip instead pumps two
// whole worlds in turn on one thread.
class BenchPlayer : public NetworkBehaviour {
  VK_COMPONENT(BenchPlayer, NetworkBehaviour)
 public:
  int health = 0;
  Vector3 position;
  // Starts at -1 because the round trip counts from 1, so the first wait cannot end before a reply
  // has arrived.
  int echoed = -1;
  void RpcMove(Vector3 v, float yaw, int seq) {}
  // Runs on the server and sends the number straight back; RpcEcho then stores it in the client's
  // copy, where the timed loop is waiting for it.
  void CmdEcho(int n) { SendRpc(&BenchPlayer::RpcEcho, n); }
  void RpcEcho(int n) { echoed = n; }
  // RpcMovePacket repeats the id 77001, and the hand-built variable update uses mask 0x1 for
  // health, the first variable here. Changing that id or the order of variables means changing
  // those messages too.
  static void ReflectNet(NetBuilder<BenchPlayer>& n) {
    n.Var("health", &BenchPlayer::health)
        .Var("position", &BenchPlayer::position)
        .ClientRpc("RpcMove", 77001, &BenchPlayer::RpcMove)
        .Command("CmdEcho", 77002, &BenchPlayer::CmdEcho)
        .ClientRpc("RpcEcho", 77003, &BenchPlayer::RpcEcho);
  }
};

void RegisterOnce() {
  // A static's initialiser runs once per process, so the types are registered a single time
  // however often the benchmarks build their worlds.
  static bool done = [] {
    RegisterNetTypes();
    TypeRegistry::Add<BenchPlayer>();
    NetRegistry::Register<BenchPlayer>();
    return true;
  }();
  (void)done;
}

void AddContent(World& w) {
  w.Content().AddTemplateJson(
      "bench/player",
      {{"root", {{"name", "P"}, {"components", Json::array({{{"type", "NetworkIdentity"}}, {{"type", "BenchPlayer"}}})}}}});
  w.Content().AddSceneJson("s", {{"objects", Json::array()}});
  w.LoadScene("s");
}

// A bare ENet client that completes the layer's handshake, becomes ready, then only drains.
struct RawReceiver {
  std::unique_ptr<EnetHost> host;
  PeerId server = 0;
  bool welcomed = false;
  uint64_t packets = 0;
  void Connect(uint16_t port) {
    EnetHostSettings s;
    host = EnetHost::Connect("127.0.0.1", port, 0, s, &server, nullptr);
  }
  // Must be called repeatedly: the handshake is sent from here when the connection event arrives,
  // and later calls only take in what the server sent.
  void Drain() {
    host->Service([&](const TransportEvent& e) {
      if (e.kind == TransportEvent::Kind::Connected) {
        NetWriter hello;
        hello.WriteUInt32Fixed(kProtocolMagic);
        hello.WritePackedUInt32(kProtocolVersion);
        // The hash is taken from the registered types, so RegisterOnce has to run before the
        // connection is made.
        hello.WriteUInt32Fixed(NetRegistry::TableHash());
        hello.WriteString("");
        std::vector<uint8_t> p;
        AppendFramed(p, msg::kHello, hello.Data(), hello.Size());
        // The ready message is appended to the same buffer as the hello, so both leave in one
        // reliable packet without waiting for the server's answer.
        AppendFramed(p, msg::kReady, nullptr, 0);
        host->Send(server, 0, p.data(), p.size(), EnetHost::Delivery::Reliable);
        host->Flush();
      } else if (e.kind == TransportEvent::Kind::Received) {
        // Any received packet counts as the welcome; its contents are not decoded.
        welcomed = true;
        ++packets;
      }
    });
  }
};

// A server world with one spawned player and one connected, ready raw receiver.
struct ServerFixture {
  World world;
  // Points into world, as player does, so neither may be used once the fixture is gone.
  NetworkSystem* net;
  BenchPlayer* player = nullptr;
  RawReceiver receiver;
  ServerFixture() {
    RegisterOnce();
    AddContent(world);
    net = &NetworkSystem::Of(world);
    net->RegisterSpawnable("bench/player");
    NetServerConfig c;
    c.bindAddress = "127.0.0.1";
    // Port 0 lets the system pick a free port, which is why the receiver asks ServerPort() after
    // the server has started.
    c.port = 0;
    net->StartServer(c);
    SceneObject* o = world.Instantiate("bench/player", Vector3{}, Quaternion::Identity());
    net->Spawn(*o);
    player = o->GetComponent<BenchPlayer>();
    receiver.Connect(net->ServerPort());
    // Both ends share this thread, so each must be serviced in turn for the handshake to advance.
    // The loop stops early once the receiver has a packet and the first connection is ready; the
    // emptiness test has to come before the [0].
    for (int i = 0; i < 2000 && !(receiver.welcomed && !net->Connections().empty() && net->Connections()[0]->IsReady()); ++i) {
      net->DispatchMessages(world);
      net->Flush();
      receiver.Drain();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    net->SetSendInterval(1e-9f);  // every EndFrame sends the dirty state
  }
};

// A bare ENet pair with the same three channels.
struct BarePair {
  ENetHost* server = nullptr;
  ENetHost* client = nullptr;
  // The server's handle for the client, set when its connect event arrives; toServer is the
  // opposite direction. Both peers belong to their hosts and are not freed separately.
  ENetPeer* toClient = nullptr;
  ENetPeer* toServer = nullptr;
  BarePair() {
    enet_initialize();
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = 0;
    server = enet_host_create(&a, 4, 3, 0, 0);
    ENetAddress bound{};
    // The host was bound to port 0, so the port really chosen has to be read back from the socket.
    enet_socket_get_address(server->socket, &bound);
    client = enet_host_create(nullptr, 1, 3, 0, 0);
    ENetAddress to{};
    enet_address_set_host(&to, "127.0.0.1");
    to.port = bound.port;
    toServer = enet_host_connect(client, &to, 3, 0);
    ENetEvent e;
    for (int i = 0; i < 2000 && !toClient; ++i) {
      while (enet_host_service(server, &e, 0) > 0)
        if (e.type == ENET_EVENT_TYPE_CONNECT) toClient = e.peer;
      // Servicing the client is what answers the server's side of the handshake; its own events
      // need no handling.
      while (enet_host_service(client, &e, 0) > 0) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  ~BarePair() {
    enet_host_destroy(client);
    enet_host_destroy(server);
    enet_deinitialize();
  }
  static void Drain(ENetHost* h) {
    ENetEvent e;
    // A timeout of 0 returns at once when nothing is pending. Servicing also handles
    // acknowledgements, and a received packet belongs to the caller, who must destroy it.
    while (enet_host_service(h, &e, 0) > 0)
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
  }
};

// The exact packet our layer sends for one RpcMove: framed call message.
std::vector<uint8_t> RpcMovePacket(uint32_t netId) {
  NetWriter w;
  w.WritePackedUInt32(77001);
  w.WritePackedUInt32(netId);
  w.WriteVector3({1, 2, 3});
  w.WriteFloat(90);
  w.WritePackedInt32(12345);
  std::vector<uint8_t> p;
  AppendFramed(p, msg::kRpc, w.Data(), w.Size());
  return p;
}

void BM_CallSend_Layer(benchmark::State& state) {
  ServerFixture f;
  // Read after the fixture has connected, so the handshake traffic stays out of the per-call
  // figures.
  uint64_t wire0 = f.net->OutgoingTotalBytes(), user0 = f.net->OutgoingUserBytes();
  int i = 0;
  for (auto _ : state) {
    f.player->SendRpc(&BenchPlayer::RpcMove, Vector3{1, 2, 3}, 90.0f, 12345);
    f.net->Flush();
    // Runs on iterations 64, 128 and so on. The receiver goes first so that its acknowledgements
    // can be on their way when the server reads.
    if (++i % 64 == 0) f.receiver.Drain(), f.net->DispatchMessages(f.world);
  }
  f.receiver.Drain();
  state.counters["wire_bytes_per_call"] =
      double(f.net->OutgoingTotalBytes() - wire0) / double(std::max<int64_t>(1, state.iterations()));
  state.counters["message_bytes_per_call"] =
      double(f.net->OutgoingUserBytes() - user0) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_CallSend_Layer);

void BM_CallSend_BareEnet(benchmark::State& state) {
  BarePair b;
  std::vector<uint8_t> bytes = RpcMovePacket(1);
  uint32_t sent0 = b.server->totalSentData;
  int i = 0;
  for (auto _ : state) {
    // Without a no-allocate flag ENet copies the bytes, so the one buffer serves every iteration.
    // Once queued, the packet is ENet's to free.
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(b.toClient, 0, p);
    // Flushing after each send keeps calls from being gathered into one datagram, matching the
    // layer's flush per call.
    enet_host_flush(b.server);
    if (++i % 64 == 0) BarePair::Drain(b.client), BarePair::Drain(b.server);
  }
  state.counters["wire_bytes_per_call"] =
      double(b.server->totalSentData - sent0) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_CallSend_BareEnet);

void BM_SyncVarUpdate_Layer(benchmark::State& state) {
  ServerFixture f;
  uint64_t wire0 = f.net->OutgoingTotalBytes();
  int i = 0;
  for (auto _ : state) {
    // i rises by one per pass, so every update after the first sets a value different from the one
    // held.
    f.player->SetSyncVar(&BenchPlayer::health, i);
    f.net->EndFrame(f.world);  // masked update of the dirty object, then flush
    if (++i % 64 == 0) f.receiver.Drain(), f.net->DispatchMessages(f.world);
  }
  state.counters["wire_bytes_per_update"] =
      double(f.net->OutgoingTotalBytes() - wire0) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_SyncVarUpdate_Layer);

void BM_SyncVarUpdate_BareEnet(benchmark::State& state) {
  BarePair b;
  int i = 0;
  for (auto _ : state) {
    // The same update message, built by hand: netId, one behaviour, its index, mask, value.
    NetWriter w;
    w.WritePackedUInt32(1);
    w.WritePackedUInt32(1);
    w.WritePackedUInt32(0);
    w.WritePackedUInt32(0x1);
    // Uses the running counter, as the layer's variant does, so the packed value follows the same
    // sequence in both.
    w.WritePackedInt32(i);
    std::vector<uint8_t> packet;
    AppendFramed(packet, msg::kUpdateVars, w.Data(), w.Size());
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(b.toClient, 0, p);
    enet_host_flush(b.server);
    if (++i % 64 == 0) BarePair::Drain(b.client), BarePair::Drain(b.server);
  }
}
BENCHMARK(BM_SyncVarUpdate_BareEnet);

// Command from a client, answered by a client call: both ends run only the network system.
void BM_RoundTrip_Layer(benchmark::State& state) {
  RegisterOnce();
  World hw, cw;
  AddContent(hw);
  AddContent(cw);
  NetworkSystem& h = NetworkSystem::Of(hw);
  NetworkSystem& c = NetworkSystem::Of(cw);
  h.RegisterSpawnable("bench/player");
  c.RegisterSpawnable("bench/player");
  NetServerConfig sc;
  sc.bindAddress = "127.0.0.1";
  sc.port = 0;
  h.StartServer(sc);
  NetClientConfig cc;
  cc.port = h.ServerPort();
  c.StartClient(cc);
  // Order matters for latency: the server reads and sends before the client reads, so a command
  // already delivered can be answered and received within a single pump.
  auto pump = [&] {
    h.DispatchMessages(hw);
    h.EndFrame(hw);
    c.DispatchMessages(cw);
    c.EndFrame(cw);
  };
  for (int i = 0; i < 5000 && !c.ClientConnected(); ++i) pump();
  c.ClientReady();
  // Gives the ready message time to reach the server before a player is attached to the
  // connection.
  for (int i = 0; i < 200; ++i) pump();
  SceneObject* o = hw.Instantiate("bench/player", Vector3{}, Quaternion::Identity());
  h.AddPlayerForConnection(*h.Connections()[0], *o);
  BenchPlayer* mine = nullptr;
  for (int i = 0; i < 5000 && !mine; ++i) {
    pump();
    // This is the client's own copy of the player, not the server's o; commands are sent from it
    // and replies land in it.
    if (SceneObject* p = c.ClientConnection()->PlayerObject(0)) mine = p->GetComponent<BenchPlayer>();
  }
  if (!mine) {
    state.SkipWithError("no player");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    ++n;
    // With n = 1 the server runs CmdEcho(1), the client runs RpcEcho(1), and echoed becomes 1,
    // ending the wait. The next pass waits for 2, so an old reply cannot satisfy it.
    mine->SendCommand(&BenchPlayer::CmdEcho, n);
    c.Flush();
    while (mine->echoed != n) pump();
  }
}
// Wall time is measured because a round trip includes waiting for delivery, not just processor
// work.
BENCHMARK(BM_RoundTrip_Layer)->UseRealTime();

void BM_RoundTrip_BareEnet(benchmark::State& state) {
  BarePair b;
  uint8_t payload[12] = {0};
  for (auto _ : state) {
    ENetPacket* p = enet_packet_create(payload, sizeof payload, ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(b.toServer, 0, p);
    enet_host_flush(b.client);
    bool back = false;
    ENetEvent e;
    while (!back) {
      while (enet_host_service(b.server, &e, 0) > 0)
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          // Sending hands the received packet back to ENet, so it must not be destroyed here,
          // unlike the client's copy below.
          enet_peer_send(b.toClient, 0, e.packet);  // echo the same packet
          enet_host_flush(b.server);
        }
      while (enet_host_service(b.client, &e, 0) > 0)
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          enet_packet_destroy(e.packet);
          back = true;
        }
    }
  }
}
BENCHMARK(BM_RoundTrip_BareEnet)->UseRealTime();

}  // namespace
}  // namespace vk
