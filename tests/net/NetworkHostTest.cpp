// A host with its local client, in one world: life-cycle events, the dispatch order of commands
// and calls with their log texts, hooks on the host, instance ids, and the manager's player.
#include <gtest/gtest.h>

#include <functional>

#include "platform/log/Log.h"
#include "platform/net/MessageType.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkTestHooks.h"
#include "platform/net/PacketFraming.h"
#include "tests/net/NetTestSupport.h"

namespace vk::test {
namespace {

// Starting the host is left to each test, because some need no network at all, some start through
// a NetworkManager and one examines the start itself.
class NetworkHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTestNetTypes(); }
  void StartHost() {
    ASSERT_TRUE(host.net->StartHost(LoopbackServer()));
    // The local client announces itself at the next dispatch; make it ready like a client would.
    host.world->Frame();
    // Comes between the two frames on purpose: the first completes the local connection, and the
    // second lets the server process the ready message. Tests that call StartHost can then spawn
    // and send at once.
    host.net->ClientReady();
    host.world->Frame();
  }
  Peer host;
};

// Calls the net's own StartHost and not the fixture's helper, so the event list holds just the
// start and one dispatch, without the ready step.
TEST_F(NetworkHostTest, HostLifeCycleRaisesItsEventsInOrder) {
  ASSERT_TRUE(host.net->StartHost(LoopbackServer()));
  EXPECT_TRUE(host.net->ServerActive());
  EXPECT_TRUE(host.net->ClientActive());
  EXPECT_TRUE(host.net->HostHasLocalClient());
  EXPECT_NE(host.net->ServerPort(), 0) << "port 0 binds any free port";
  // The connect events need a dispatch, so the order is read only after this frame.
  host.world->Frame();
  std::vector<NetEventType> order;
  for (auto& e : host.events) order.push_back(e.type);
  EXPECT_EQ(order, (std::vector<NetEventType>{NetEventType::ServerStarted, NetEventType::ClientStarted,
                                              NetEventType::HostStarted, NetEventType::ServerConnect,
                                              NetEventType::ClientConnected}));
  ASSERT_EQ(host.net->Connections().size(), 1u);
  EXPECT_TRUE(host.net->Connections()[0]->IsLocal());

  host.net->StopHost();
  EXPECT_FALSE(host.net->NetworkActive());
  // Exactly one of each: stopping a host takes down both roles, and neither may report its end
  // twice.
  EXPECT_EQ(host.Count(NetEventType::ClientStopped), 1);
  EXPECT_EQ(host.Count(NetEventType::ServerStopped), 1);
  std::string error;
  EXPECT_FALSE(host.net->StartClient(NetClientConfig{"", 1, "", 5.0f, 0}, &error));
  // The failed start is reported twice over, by the return value and by an event whose code is the
  // close reason as an integer.
  EXPECT_EQ(host.Last(NetEventType::ClientError)->code, static_cast<int>(NetCloseReason::AddressInvalid));
}

TEST_F(NetworkHostTest, CommandsOnTheHostRunAtOnceWhoeverOwnsTheObject) {
  StartHost();
  // Serves as the remote owner of an object without a second peer.
  NetworkConnection& remote = NetworkTestHooks::AddTestConnection(*host.net);
  SceneObject* mine = host.Spawn("test/player", host.net->LocalConnection());
  SceneObject* theirs = host.Spawn("test/player", &remote);
  SceneObject* nobodys = host.Spawn("test/item");
  ASSERT_TRUE(mine && theirs && nobodys);
  // Opened after the spawns, so only what the commands log can fail the check below.
  LogCapture log;
  // Covers the three kinds of owner: the local client, a remote client and nobody. No frame runs
  // inside the loop, so a command that was queued would leave said empty.
  for (SceneObject* o : {mine, theirs, nobodys}) {
    auto* p = o->GetComponent<TestPlayer>();
    p->SendCommand(&TestPlayer::CmdSay, std::string("now"));
    EXPECT_EQ(p->said, std::vector<std::string>{"now"}) << o->Name() << ": the body ran within the call";
  }
  EXPECT_TRUE(log.Lines().empty()) << "no misuse is logged on the host";
  EXPECT_FALSE(theirs->GetComponent<TestPlayer>()->HasAuthority()) << "the host copy of a client's object";
}

TEST_F(NetworkHostTest, MisuseWithoutANetworkLogsTheExactTexts) {
  // An offline copy (a menu preview): every flag false, calls log and do nothing.
  SceneObject* o = host.world->Instantiate("test/player", Vector3{}, Quaternion::Identity());
  auto* p = o->GetComponent<TestPlayer>();
  LogCapture log;
  p->SendCommand(&TestPlayer::CmdSay, std::string("x"));
  p->SendRpc(&TestPlayer::RpcPing, 1);
  p->SendTargetRpc(&TestPlayer::TargetHello, nullptr, std::string("x"));
  // With no network running, the text depends on the kind of call: a command names the server,
  // both kinds of RPC name the client. The null target does not change the message for
  // TargetHello.
  EXPECT_TRUE(log.Contains("Command function CmdSay called on server.", LogLevel::Error));
  EXPECT_TRUE(log.Contains("RPC Function RpcPing called on client.", LogLevel::Error));
  EXPECT_TRUE(log.Contains("RPC Function TargetHello called on client.", LogLevel::Error));
  // A refused command must not fall back to running its body locally.
  EXPECT_TRUE(p->said.empty());
  EXPECT_FALSE(p->IsServer() || p->IsClient() || p->IsLocalPlayer() || p->HasAuthority());
  EXPECT_EQ(p->NetId(), 0u);
}

TEST_F(NetworkHostTest, HookOnTheHostSeesTheOldValueOnceAndMarksDirty) {
  StartHost();
  auto* p = host.Spawn("test/player")->GetComponent<TestPlayer>();
  // The value goes from 100 to 40. The hook receives the new value as its argument and can still
  // read the old one from the field.
  p->SetSyncVar(&TestPlayer::health, 40);
  EXPECT_EQ(p->healthHooks, std::vector<int>{40}) << "once: the hook's own SetSyncVar is guarded";
  EXPECT_EQ(p->healthSeenByHook, 100) << "the hook runs before the field is assigned";
  EXPECT_EQ(p->health, 40);
  EXPECT_EQ(p->DirtyBits(), 0x1u);
  p->SetSyncVar(&TestPlayer::label, std::string("a"));
  // health is bit 0x1 and label is bit 0x2, so 0x3 shows that a second change adds to the pending
  // bits and does not replace them.
  EXPECT_EQ(p->DirtyBits(), 0x3u);
  EXPECT_EQ(p->healthHooks.size(), 1u) << "other variables have no hook";
  host.world->Frames(10);  // past the send interval
  EXPECT_EQ(p->DirtyBits(), 0u) << "dirty state is cleared once sent";
}

TEST_F(NetworkHostTest, ClientCallsReachTheLocalClientThroughTheLoopback) {
  StartHost();
  SceneObject* o = host.world->Instantiate("test/player", Vector3{}, Quaternion::Identity());
  // The object was only instantiated, not spawned, so this call has to put it on the network as
  // well as make it the player.
  ASSERT_TRUE(host.net->AddPlayerForConnection(*host.net->LocalConnection(), *o));
  auto* p = o->GetComponent<TestPlayer>();
  EXPECT_TRUE(p->IsLocalPlayer());
  // One object serves as both the server's and the client's copy here, so each start callback must
  // run once, not once per role. They have run by the time AddPlayerForConnection returns, since
  // no frame comes between.
  EXPECT_EQ(p->startAuthority, 1);
  EXPECT_EQ(p->startServer, 1);
  EXPECT_EQ(p->startClient, 1);
  EXPECT_EQ(p->startLocalPlayer, 1);
  p->SendRpc(&TestPlayer::RpcPing, 5);
  p->SendRpc(&TestPlayer::RpcMove, Vector3{1, 2, 3});
  p->SendTargetRpc(&TestPlayer::TargetHello, host.net->LocalConnection(), std::string("hi"));
  EXPECT_TRUE(p->pings.empty()) << "delivered like any message: at the next dispatch";
  host.world->Frame();
  EXPECT_EQ(p->pings, std::vector<int>{5});
  ASSERT_EQ(p->moves.size(), 1u);
  EXPECT_EQ(p->greetings, std::vector<std::string>{"hi"});
  // Twice the tail delay leaves ample time for a resend. A second entry in moves would mean that
  // the tail also ran on the loopback.
  PumpFor({&host}, 2 * NetworkConnection::kTailDelay);
  EXPECT_EQ(p->moves.size(), 1u) << "the lossless loopback sends no reliable tail";
}

TEST_F(NetworkHostTest, InstanceIdsAreNeverReusedInASession) {
  StartHost();
  std::vector<uint32_t> ids;
  for (int round = 0; round < 3; ++round) {
    std::vector<SceneObject*> made;
    for (int i = 0; i < 4; ++i) made.push_back(host.Spawn("test/item"));
    // The ids are read before the objects are destroyed, in the order of spawning.
    for (SceneObject* o : made) ids.push_back(o->GetComponent<NetworkIdentity>()->NetId());
    for (SceneObject* o : made) host.world->Destroy(*o);
    // Lets the destruction finish before the next round, so an allocator that recycled ids would
    // have four free ones to hand out.
    host.world->Frame();
  }
  // Strictly rising over all 12 ids, which is stronger than unique: no later round may go back to
  // a lower number.
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
  EXPECT_EQ(host.net->FindObject(ids.front()), nullptr);
}

TEST_F(NetworkHostTest, SpawnRefusesObjectsThatCannotBeResolvedOnClients) {
  StartHost();
  LogCapture log;
  SceneObject& bare = host.world->CreateObject("Bare");
  bare.AddComponent<NetworkIdentity>();
  // The object does have an identity, so what is refused is its origin: clients would have no
  // template or scene object to build it from.
  EXPECT_FALSE(host.net->Spawn(bare));
  EXPECT_TRUE(log.Contains("neither a registered spawnable template instance nor a scene object"));
  EXPECT_FALSE(host.net->RegisterSpawnable("test/plain")) << "a template without a NetworkIdentity";
  EXPECT_FALSE(host.net->RegisterSpawnable("missing/template"));
  // A live object registered at run time becomes a spawnable template.
  SceneObject& made = host.world->CreateObject("Made");
  made.AddComponent<NetworkIdentity>();
  // Set before the object is registered, and expected in the copy below: a run-time template
  // carries its component values, not just its component types.
  made.AddComponent<TestPlayer>().label = "runtime";
  ASSERT_TRUE(host.net->RegisterSpawnable("runtime/made", made));
  SceneObject* copy = host.Spawn("runtime/made");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetComponent<NetworkIdentity>()->AssetId, "runtime/made");
  EXPECT_EQ(copy->GetComponent<TestPlayer>()->label, "runtime");
}

TEST_F(NetworkHostTest, ManagerCreatesThePlayerAndLoadsTheOfflineSceneWhenStopped) {
  SceneObject& go = host.world->CreateObject("GameManager");
  auto& manager = go.AddComponent<NetworkManager>();
  manager.playerPrefab = TemplateRef{"test/player"};
  manager.networkPort = 0;
  manager.serverBindAddress = "127.0.0.1";
  // Loaded before the host starts, so the scene's own networked objects are already there to be
  // spawned with it.
  host.world->LoadScene("arena");
  ASSERT_TRUE(manager.StartHost());
  // The test never calls ClientReady or AddPlayerForConnection; within these frames the manager
  // has to take its local client all the way to a player.
  host.world->Frames(3);
  ASSERT_EQ(host.net->LocalPlayerCount(), 1);
  auto* player = host.net->LocalConnection()->PlayerObject(0)->GetComponent<TestPlayer>();
  EXPECT_TRUE(player->IsLocalPlayer());
  EXPECT_EQ(player->startLocalPlayer, 1);
  // The scene object of "arena" was spawned with the host.
  SceneObject* door = host.world->FindByName("Door");
  ASSERT_NE(door, nullptr);
  // An object that was never spawned has id 0, so any other value proves that the door is on the
  // network.
  EXPECT_NE(door->GetComponent<NetworkIdentity>()->NetId(), 0u);

  manager.StopHost();
  host.world->Frame();
  EXPECT_EQ(host.world->ActiveSceneName(), "mainmenu");
  EXPECT_EQ(host.world->FindByName("Player"), nullptr) << "spawned instances go with the session";
}

TEST_F(NetworkHostTest, RepeatedPlayerRequestsMakeOnePlayer) {
  auto& manager = host.world->CreateObject("GameManager").AddComponent<NetworkManager>();
  manager.playerPrefab = TemplateRef{"test/player"};
  manager.networkPort = 0;
  manager.serverBindAddress = "127.0.0.1";
  // A server without a local client, so any player found later must come from the injected
  // requests.
  ASSERT_TRUE(manager.StartServer());
  NetworkConnection& remote = NetworkTestHooks::AddTestConnection(*host.net);
  std::vector<uint8_t> packet;
  const uint8_t controller0 = 0;
  // All ten requests sit in one packet and are handled in one go, with no frame in between in
  // which the first player could settle.
  for (int i = 0; i < 10; ++i) AppendFramed(packet, msg::kAddPlayer, &controller0, 1);
  LogCapture log;
  NetworkTestHooks::InjectServerPacket(*host.net, remote.Id(), 0, packet.data(), packet.size());
  EXPECT_EQ(host.world->FindAll<TestPlayer>().size(), 1u);
  // One request makes the player and the other nine are refused, each with its own log line.
  EXPECT_EQ(log.Count("already has a player for controller 0"), 9u);
}

// The behaviour list is kept between calls; every change of the subtree's structure must show in
// it at once, exactly as a fresh walk of the subtree would find it.
TEST_F(NetworkHostTest, BehaviourListFollowsEveryStructureChange) {
  World& w = *host.world;
  SceneObject& root = w.CreateObject("Root");
  root.AddComponent<NetworkIdentity>();
  auto& rootPlayer = root.AddComponent<TestPlayer>();
  SceneObject& arm = w.CreateObject("Arm", &root);
  SceneObject& hand = w.CreateObject("Hand", &arm);
  const NetworkIdentity& identity = *root.GetComponent<NetworkIdentity>();
  // Reference: depth first, self first, skipping subtrees under another identity and components
  // marked for destruction.
  std::function<void(SceneObject&, std::vector<NetworkBehaviour*>&)> walk = [&](SceneObject& o, auto& out) {
    // The root carries an identity too and must be exempt, or the walk would stop before it began.
    if (&o != &root && o.GetComponent<NetworkIdentity>()) return;
    for (NetworkBehaviour* b : o.GetComponents<NetworkBehaviour>()) out.push_back(b);
    for (Transform* c : o.GetTransform().Children()) walk(c->Owner(), out);
  };
  // Compares both accessors with a new walk, in order as well as content. It runs after nearly
  // every single change, because two changes checked together could hide one that failed to
  // refresh the kept list.
  auto expectFresh = [&](const char* step) {
    std::vector<NetworkBehaviour*> fresh;
    walk(root, fresh);
    EXPECT_EQ(identity.BehaviourList(), fresh) << step;
    EXPECT_EQ(identity.Behaviours(), fresh) << step;
  };
  expectFresh("start");
  EXPECT_EQ(identity.BehaviourList().size(), 1u);
  auto& handTag = hand.AddComponent<TestTag>();
  expectFresh("behaviour added deep down");
  SceneObject& leg = w.CreateObject("Leg", &root);
  leg.AddComponent<TestPlayer>();
  expectFresh("child created with a behaviour");
  // Changes the order only: leg moves ahead of arm while the members stay the same.
  leg.GetTransform().SetSiblingIndex(0);
  expectFresh("children reordered");
  ASSERT_EQ(identity.BehaviourList().size(), 3u) << "root, leg, hand";
  SceneObject& other = w.CreateObject("Other");
  arm.GetTransform().SetParent(&other.GetTransform());
  expectFresh("subtree moved away");
  arm.GetTransform().SetParent(&root.GetTransform());
  expectFresh("subtree moved back");
  // The arm's new identity takes over the hand's behaviour, so the list shrinks from three to two.
  arm.AddComponent<NetworkIdentity>();
  expectFresh("a child became a networked object of its own");
  EXPECT_EQ(identity.BehaviourList().size(), 2u);
  // Destroys the component and not the object, so the hand's behaviour returns to the root's list.
  // No frame runs in this test: something merely marked for destruction must already count as
  // gone.
  w.Destroy(*arm.GetComponent<NetworkIdentity>());
  expectFresh("that identity destroyed");
  w.Destroy(handTag);
  expectFresh("behaviour destroyed");
  // The instance brings its own identity, so its behaviours must stay out of the root's list
  // although it hangs below the hand.
  SceneObject* copy = w.Instantiate("test/item", Vector3::Zero(), Quaternion::Identity(), &hand);
  ASSERT_NE(copy, nullptr);
  expectFresh("networked template instantiated below");
  w.Destroy(*copy);
  w.Destroy(leg);
  expectFresh("objects destroyed");
  ASSERT_EQ(identity.BehaviourList(), std::vector<NetworkBehaviour*>{&rootPlayer});
}

}  // namespace
}  // namespace vk::test
