// Sessions of several worlds in one process over real UDP on 127.0.0.1: connecting, players,
// calls, synchronised variables, late joiners, scene changes, destruction, disconnects and the
// connection handshake (tokens, limits, refusals).
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <cmath>
#include <limits>

#include "platform/log/Log.h"
#include "platform/net/MessageType.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/PacketFraming.h"
#include "tests/net/NetTestSupport.h"

namespace vk::test {
namespace {

// Serves both roles. A host passes port 0 and lets the system pick a free one, which it then
// reports through ServerPort; a client passes that number. The world owns the manager, so the
// reference lasts as long as its object.
NetworkManager& AddManager(Peer& p, uint16_t port) {
  SceneObject& go = p.world->CreateObject("GameManager");
  auto& m = go.AddComponent<NetworkManager>();
  m.playerPrefab = TemplateRef{"test/player"};
  m.networkPort = port;
  m.serverBindAddress = "127.0.0.1";
  m.networkAddress = "127.0.0.1";
  return m;
}

// Goes by object name because "test/item" objects carry a TestPlayer as well. With two players and
// two items spawned, the result holds 2 entries, not 4.
std::vector<TestPlayer*> Players(Peer& p) {
  std::vector<TestPlayer*> out;
  for (NetworkIdentity* id : p.net->SpawnedIdentities())
    if (id->Owner().Name() == "Player") out.push_back(id->Owner().GetComponent<TestPlayer>());
  return out;
}

// Returns null while there is no client connection, or no player yet for controller 0, so it is
// meaningful only once the session is up.
TestPlayer* LocalPlayer(Peer& p) {
  NetworkConnection* c = p.net->ClientConnection();
  SceneObject* o = c ? c->PlayerObject(0) : nullptr;
  return o ? o->GetComponent<TestPlayer>() : nullptr;
}

// A host and one client, each with a manager that makes a "test/player" per connection.
class NetworkSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTestNetTypes(); }
  // The host has to start first, as its port is known only once it listens. The pump then waits
  // until both worlds show both players, which lets the tests use either side's copies straight
  // away.
  void SetUp() override {
    hostManager = &AddManager(host, 0);
    ASSERT_TRUE(hostManager->StartHost());
    clientManager = &AddManager(client, host.net->ServerPort());
    ASSERT_TRUE(clientManager->StartClient());
    ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return Players(host).size() == 2 && Players(client).size() == 2; }));
    hostPlayer = LocalPlayer(host);
    clientPlayer = LocalPlayer(client);
    ASSERT_TRUE(hostPlayer && clientPlayer);
    // Connections are listed in joining order. The host's own client comes first, so the last
    // entry is the remote one.
    clientConnId = host.net->Connections().back()->Id();
  }
  // The host's copy of the client's player, and the client's copy of the host's player.
  TestPlayer* HostCopyOfClientPlayer() { return host.Player(clientPlayer->NetId()); }
  // Net ids are the same on every peer, so an id read from one side's object finds its counterpart
  // on the other.
  TestPlayer* ClientCopyOfHostPlayer() { return client.Player(hostPlayer->NetId()); }

  Peer host, client;
  NetworkManager* hostManager = nullptr;
  NetworkManager* clientManager = nullptr;
  TestPlayer* hostPlayer = nullptr;
  TestPlayer* clientPlayer = nullptr;
  int clientConnId = -1;
};

TEST_F(NetworkSessionTest, EachConnectionGetsOnePlayerSeenEverywhere) {
  EXPECT_EQ(host.net->Connections().size(), 2u);
  EXPECT_TRUE(hostPlayer->IsLocalPlayer());
  EXPECT_TRUE(clientPlayer->IsLocalPlayer());
  EXPECT_TRUE(clientPlayer->HasAuthority());
  EXPECT_EQ(clientPlayer->startLocalPlayer, 1);
  EXPECT_EQ(clientPlayer->startClient, 1);
  EXPECT_EQ(clientPlayer->startServer, 0);

  TestPlayer* hostCopy = HostCopyOfClientPlayer();
  ASSERT_NE(hostCopy, nullptr);
  EXPECT_TRUE(hostCopy->IsServer());
  EXPECT_FALSE(hostCopy->IsLocalPlayer());
  // Being the server does not give authority: that lies with the client that owns the object, as
  // checked on `clientPlayer` above. On this copy IsServer is true and HasAuthority false at the
  // same time.
  EXPECT_FALSE(hostCopy->HasAuthority());
  EXPECT_EQ(hostCopy->ConnectionToClient()->Id(), clientConnId);

  TestPlayer* remoteCopy = ClientCopyOfHostPlayer();
  ASSERT_NE(remoteCopy, nullptr);
  EXPECT_TRUE(remoteCopy->IsClient());
  EXPECT_FALSE(remoteCopy->IsLocalPlayer());
  EXPECT_FALSE(remoteCopy->HasAuthority());
  EXPECT_EQ(client.net->LocalPlayerCount(), 1);
}

TEST_F(NetworkSessionTest, CommandsRunOnTheHostCopyOfTheSendersOwnObjectOnly) {
  clientPlayer->SendCommand(&TestPlayer::CmdSay, std::string("from client"));
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return !HostCopyOfClientPlayer()->said.empty(); }));
  EXPECT_EQ(HostCopyOfClientPlayer()->said, std::vector<std::string>{"from client"});
  EXPECT_EQ(HostCopyOfClientPlayer()->lastCommandConnection, clientConnId);
  EXPECT_TRUE(clientPlayer->said.empty()) << "a client never runs a command body";

  // Without authority the client does not send at all...
  LogCapture log;
  ClientCopyOfHostPlayer()->SendCommand(&TestPlayer::CmdSay, std::string("not mine"));
  EXPECT_TRUE(log.Contains("Trying to send command for object without authority.", LogLevel::Warning));
  // ...and a crafted command for it is refused by the host, which trusts only the connection.
  NetWriter w;
  // Written by hand to get round the check in SendCommand, which would stop it at the client. The
  // order is that of any command: call id, net id, arguments.
  w.WritePackedUInt32(1001);
  w.WritePackedUInt32(hostPlayer->NetId());
  w.WriteString("forged");
  client.net->ClientConnection()->Send(msg::kCommand, w);
  NetworkConnection* onHost = host.net->FindConnection(clientConnId);
  // Waiting for the counter shows that the message did arrive and was refused. Without it, an
  // empty `said` could just mean that nothing had come in yet.
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return onHost->Stats().messagesDropped == 1; }));
  PumpFor({&host, &client}, 0.05);
  EXPECT_TRUE(hostPlayer->said.empty());
}

TEST_F(NetworkSessionTest, ClientCallsReachEveryClientAndTargetCallsOnlyTheirs) {
  hostPlayer->SendRpc(&TestPlayer::RpcPing, 7);
  hostPlayer->SendTargetRpc(&TestPlayer::TargetHello, host.net->FindConnection(clientConnId), std::string("you"));
  hostPlayer->SendTargetRpc(&TestPlayer::TargetHello, host.net->LocalConnection(), std::string("me"));
  TestPlayer* remote = ClientCopyOfHostPlayer();
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return remote->pings.size() == 1 && hostPlayer->pings.size() == 1; }));
  // Gives a second copy of a call the time to arrive. The comparisons below are exact and would
  // then fail on {7, 7}.
  PumpFor({&host, &client}, 0.05);
  EXPECT_EQ(remote->pings, std::vector<int>{7});
  EXPECT_EQ(hostPlayer->pings, std::vector<int>{7}) << "the host's local client too, once";
  EXPECT_EQ(remote->greetings, std::vector<std::string>{"you"});
  EXPECT_EQ(hostPlayer->greetings, std::vector<std::string>{"me"});
}

TEST_F(NetworkSessionTest, VariablesReplicateMaskedWithHooksOnTheClient) {
  TestPlayer* onHost = HostCopyOfClientPlayer();
  // No frame runs between the three assignments, so 90 and 80 are overwritten before anything is
  // sent, and the client's hook sees only 70.
  for (int v : {90, 80, 70}) onHost->SetSyncVar(&TestPlayer::health, v);  // one send interval
  onHost->SetSyncVar(&TestPlayer::label, std::string("seventy"));
  onHost->SetSyncVar(&TestPlayer::target, Ref<SceneObject>(&hostPlayer->Owner()));
  onHost->Owner().GetComponent<TestTag>()->SetSyncVar(&TestTag::flag, true);
  // Waits for `label` alone. The checks that follow therefore need the other variables, including
  // the flag on the second component, to come in together with it.
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return clientPlayer->label == "seventy"; }));
  EXPECT_EQ(clientPlayer->healthHooks, std::vector<int>{70}) << "the last value of the interval, through the hook";
  EXPECT_EQ(clientPlayer->health, 70);
  EXPECT_EQ(clientPlayer->target.Get(), &ClientCopyOfHostPlayer()->Owner()) << "references name the receiver's copy";
  EXPECT_EQ(clientPlayer->Owner().GetComponent<TestTag>()->flagHooks, std::vector<bool>{true});

  // A client's own assignment stays local until the host says otherwise.
  clientPlayer->SetSyncVar(&TestPlayer::label, std::string("mine"));
  // Nothing is marked for sending, so the value can't leave the client. The pump below gives a
  // stray update 0.2 seconds to prove otherwise.
  EXPECT_EQ(clientPlayer->DirtyBits(), 0u);
  PumpFor({&host, &client}, 0.2);
  EXPECT_EQ(onHost->label, "seventy");
}

TEST_F(NetworkSessionTest, CommandsOnTheUnreliableChannelStillDeliverTheirLastValue) {
  // The x of each command is its number, so 200 can only come from the last. Earlier ones may be
  // lost on this channel, which is why the test waits for the final value and doesn't count calls.
  for (int i = 1; i <= 200; ++i) clientPlayer->SendCommand(&TestPlayer::CmdAim, Vector3{float(i), 0, 0}, 2.0f);
  hostPlayer->SendRpc(&TestPlayer::RpcMove, Vector3{5, 0, 0});
  TestPlayer* onHost = HostCopyOfClientPlayer();
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return onHost->aim.x == 200.0f; }));
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return !ClientCopyOfHostPlayer()->moves.empty(); }));
  EXPECT_EQ(ClientCopyOfHostPlayer()->moves.back().x, 5.0f);
}

TEST_F(NetworkSessionTest, ACallWithANonFiniteNumberIsNotSentAndCostsNoConnection) {
  TestPlayer* onHost = HostCopyOfClientPlayer();
  LogCapture log;
  const float inf = std::numeric_limits<float>::infinity();
  // The owner's own position or aim became infinite: the call stops at the sender, named.
  clientPlayer->SendCommand(&TestPlayer::CmdAim, Vector3{inf, 0, 0}, 2.0f);
  // The vector is finite here and only the second argument is NaN. Together with the call above it
  // makes the two CmdAim lines counted below, so each argument is checked.
  clientPlayer->SendCommand(&TestPlayer::CmdAim, Vector3{1, 0, 0}, std::nanf(""));
  hostPlayer->SendRpc(&TestPlayer::RpcMove, Vector3{0, -inf, 0});
  EXPECT_EQ(log.Count("CmdAim on /Player: an argument is not a finite number: not sent"), 2u);
  EXPECT_TRUE(log.Contains("RpcMove on /Player: an argument is not a finite number: not sent", LogLevel::Error));
  // Finite calls before and after go through, and the client keeps its connection.
  clientPlayer->SendCommand(&TestPlayer::CmdAim, Vector3{7, 0, 0}, 3.0f);
  hostPlayer->SendRpc(&TestPlayer::RpcMove, Vector3{5, 0, 0});
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return onHost->aim.x == 7.0f; }));
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return !ClientCopyOfHostPlayer()->moves.empty(); }));
  // Goes on after the good values have arrived, so that a bad one sent by mistake would still show
  // up in the checks below.
  PumpFor({&host, &client}, 0.3);
  EXPECT_TRUE(std::isfinite(onHost->aim.x) && std::isfinite(onHost->speed));
  // (The stream's last value may arrive twice: once sent, once resent as the stream's tail.)
  for (const Vector3& m : ClientCopyOfHostPlayer()->moves) EXPECT_EQ(m, (Vector3{5, 0, 0}));
  EXPECT_TRUE(client.net->ClientConnected());
  EXPECT_EQ(host.net->Connections().size(), 2u);
  EXPECT_EQ(host.net->FindConnection(clientConnId)->Stats().messagesDropped, 0u);
}

TEST_F(NetworkSessionTest, AnObjectWithANonFinitePoseIsNotSpawnedAndTheClientKeepsItsConnection) {
  LogCapture log;
  SceneObject* bad = host.world->Instantiate("test/item", Vector3{std::numeric_limits<float>::infinity(), 0, 0},
                                             Quaternion::Identity());
  ASSERT_NE(bad, nullptr);
  // Spawning succeeds on the host even with an infinite position. The refusal comes later and for
  // each connection, when the spawn message for the client would be written.
  ASSERT_TRUE(host.net->Spawn(*bad));
  // Spawned after the bad object, so once the client has this one, the bad one has had its turn,
  // and its absence means that it was held back.
  SceneObject* good = host.Spawn("test/item");
  uint32_t badId = bad->GetComponent<NetworkIdentity>()->NetId(), goodId = good->GetComponent<NetworkIdentity>()->NetId();
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return client.net->FindObject(goodId) != nullptr; }));
  EXPECT_EQ(client.net->FindObject(badId), nullptr);
  EXPECT_TRUE(log.Contains("is not spawned on connection", LogLevel::Error));
  EXPECT_TRUE(log.Contains(bad->Path()));
  EXPECT_TRUE(client.net->ClientConnected());
  EXPECT_EQ(client.net->ClientConnection()->Stats().messagesDropped, 0u) << "nothing malformed was sent";
}

TEST_F(NetworkSessionTest, ALateJoinerGetsTheFullStateWithoutHooks) {
  SceneObject* a = host.Spawn("test/item");
  SceneObject* b = host.Spawn("test/item");  // spawned after a, referenced by a
  auto* pa = a->GetComponent<TestPlayer>();
  pa->SetSyncVar(&TestPlayer::health, 12);
  pa->SetSyncVar(&TestPlayer::label, std::string("crate"));
  pa->SetSyncVar(&TestPlayer::target, Ref<SceneObject>(b));
  // Lets the changes go out to the present client first. The late joiner then gets them as part of
  // the initial state and not as an update, which would have called the hooks.
  PumpFor({&host, &client}, 0.15);

  Peer late;
  AddManager(late, host.net->ServerPort()).StartClient();
  uint32_t ida = pa->NetId();
  // The three players are those of the host, the client and the newcomer. The two items have
  // TestPlayer components too, but Players leaves them out.
  ASSERT_TRUE(PumpUntil({&host, &client, &late}, [&] { return late.Player(ida) && Players(late).size() == 3; }));
  TestPlayer* copy = late.Player(ida);
  EXPECT_EQ(copy->health, 12);
  EXPECT_EQ(copy->label, "crate");
  EXPECT_TRUE(copy->healthHooks.empty());
  EXPECT_EQ(copy->startClient, 1);
  EXPECT_EQ(copy->target.Get(), late.net->FindObject(b->GetComponent<NetworkIdentity>()->NetId()))
      << "a forward reference inside the late-join batch resolves";
  EXPECT_NE(copy->target.Get(), nullptr);
  EXPECT_EQ(Players(client).size(), 3u) << "the others see the newcomer's player";
}

// Both ways a host changes scene: through the network layer, and by loading a scene as any game
// code (or the console) does; clients follow either way, with the new scene's objects.
void ExpectClientFollowsToArena(Peer& host, Peer& client) {
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] {
    return client.Count(NetEventType::ClientSceneLoaded) == 1 && Players(client).size() == 2;
  }));
  EXPECT_EQ(host.Count(NetEventType::ServerSceneLoaded), 1);
  EXPECT_EQ(host.Count(NetEventType::ClientSceneLoaded), 1) << "the host's local client follows too";
  EXPECT_EQ(client.world->ActiveSceneName(), "arena");
  SceneObject* door = client.world->FindByName("Door");
  ASSERT_NE(door, nullptr) << "the scene object is active once the host spawned it";
  // The client's door received its net id from the host. Looking that id up on the host must lead
  // to the object with scene id 7, which shows that both sides paired the same scene object.
  uint32_t doorId = door->GetComponent<NetworkIdentity>()->NetId();
  EXPECT_NE(doorId, 0u);
  EXPECT_EQ(host.net->FindObject(doorId)->SceneNetId(), 7u);
  // A call from the host's door must reach the client's door, so the pairing holds for traffic and
  // not just for the lookup.
  host.net->FindObject(doorId)->GetComponent<TestPlayer>()->SendRpc(&TestPlayer::RpcPing, 3);
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return !door->GetComponent<TestPlayer>()->pings.empty(); }));
}

TEST_F(NetworkSessionTest, ClientsFollowAServerSceneChange) {
  hostManager->offlineScene = clientManager->offlineScene = "";
  host.net->ServerChangeScene("arena");
  ExpectClientFollowsToArena(host, client);
}

TEST_F(NetworkSessionTest, ClientsFollowAPlainSceneLoadOnTheHost) {
  hostManager->offlineScene = clientManager->offlineScene = "";
  // Goes past the network layer on purpose. The host must notice the load by itself and raise the
  // same events as after ServerChangeScene, because the same helper checks both.
  ASSERT_TRUE(host.world->LoadScene("arena"));
  ExpectClientFollowsToArena(host, client);
}

// Changes the host's scene from inside a frame, as game code does: the load itself waits for the
// start of the next frame, after that frame's messages.
class SceneChangeInFrame : public Behaviour {
  VK_COMPONENT(SceneChangeInFrame, Behaviour)
 public:
  std::string scene;
  static void Reflect(TypeBuilder<SceneChangeInFrame>&) {}
  void FrameUpdate() override {
    // An empty name means that there is nothing to do. The name is cleared after use, so one
    // assignment makes one scene change and not one per frame.
    if (scene.empty()) return;
    NetworkSystem::Of(GetWorld()).ServerChangeScene(scene);
    scene.clear();
  }
};

TEST_F(NetworkSessionTest, AClientThatLoadsBeforeTheHostGetsTheNewScenesObjects) {
  hostManager->offlineScene = clientManager->offlineScene = "";
  host.net->ServerChangeScene("arena");
  ExpectClientFollowsToArena(host, client);
  TypeRegistry::Add<SceneChangeInFrame>();
  host.world->CreateObject("Changer").AddComponent<SceneChangeInFrame>().scene = "grimvale";
  LogCapture log;
  host.world->Frame();  // announces the change; loads on its next frame
  // The client loads at once and says it is ready before the host has loaded.
  ASSERT_TRUE(PumpUntil({&client}, [&] { return client.Count(NetEventType::ClientSceneLoaded) == 2; }));
  ASSERT_EQ(client.world->ActiveSceneName(), "grimvale");
  client.world->Frame();  // its answers leave
  // Gives the client's answers time to reach the host's socket. They are then read at the start of
  // the host's next frame, before its load, which is the order that this test is about.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  host.world->Frame();
  ASSERT_EQ(host.world->ActiveSceneName(), "grimvale");
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return Players(client).size() == 2; }));
  PumpFor({&host, &client}, 0.2);
  // The log would hold this text if the host had answered the early ready message with objects
  // from "arena", which the client has already unloaded.
  EXPECT_FALSE(log.Contains("does not have")) << "no object of the old scene reaches the client";
  EXPECT_EQ(client.world->FindByName("Door"), nullptr);
  EXPECT_TRUE(client.net->ClientConnected());
  EXPECT_EQ(host.net->Connections().size(), 2u);
}

TEST_F(NetworkSessionTest, DestroyReachesEveryCopyAndToleratesOneAlreadyGone) {
  SceneObject* a = host.Spawn("test/item");
  SceneObject* b = host.Spawn("test/item");
  uint32_t ida = a->GetComponent<NetworkIdentity>()->NetId(), idb = b->GetComponent<NetworkIdentity>()->NetId();
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return client.Player(ida) && client.Player(idb); }));
  // The host's later destroy message for `b` then names an object that the client no longer has.
  // It must be ignored without being counted as a dropped message.
  client.world->Destroy(*client.net->FindObject(idb));  // the client drops its copy first
  host.world->Destroy(*a);
  host.world->Destroy(*b);
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return !client.Player(ida); }));
  // `a` was destroyed first, so the message for `b` may still be on its way when the wait above
  // ends.
  PumpFor({&host, &client}, 0.05);
  EXPECT_EQ(client.net->ClientConnection()->Stats().messagesDropped, 0u);
  EXPECT_EQ(host.net->FindObject(idb), nullptr);
}

TEST_F(NetworkSessionTest, DisconnectsAreSeenOnBothSides) {
  // Copied now because `clientPlayer` is destroyed along with the session, and the host is asked
  // about this id afterwards.
  uint32_t clientPlayerId = clientPlayer->NetId();
  host.net->Disconnect(clientConnId, NetCloseReason::Kicked);
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return client.Count(NetEventType::ClientDisconnected) == 1; }));
  EXPECT_EQ(client.Last(NetEventType::ClientDisconnected)->code, static_cast<int>(NetCloseReason::Kicked));
  EXPECT_FALSE(client.net->ClientActive());
  EXPECT_TRUE(Players(client).empty()) << "the session's objects go when the client stops";
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return host.Count(NetEventType::ServerDisconnect) == 1; }));
  EXPECT_EQ(host.Last(NetEventType::ServerDisconnect)->code, static_cast<int>(NetCloseReason::Kicked));
  EXPECT_EQ(host.net->FindObject(clientPlayerId), nullptr) << "the manager destroys the leaver's player";
  EXPECT_EQ(host.net->Connections().size(), 1u);
}

TEST_F(NetworkSessionTest, StoppingTheHostDisconnectsItsClients) {
  // Takes the client out of "mainmenu" first; otherwise the last check would pass even if nothing
  // had been loaded.
  client.world->LoadScene("arena");
  hostManager->StopHost();
  // The host is not pumped any more, so StopHost itself has to send the shutdown reason before it
  // returns.
  ASSERT_TRUE(PumpUntil({&client}, [&] { return !client.net->ClientActive(); }));
  EXPECT_EQ(client.Last(NetEventType::ClientDisconnected)->code, static_cast<int>(NetCloseReason::Shutdown));
  client.world->Frame();
  EXPECT_EQ(client.world->ActiveSceneName(), "mainmenu") << "the offline scene comes back";
}

TEST_F(NetworkSessionTest, CustomMessagesTravelWithTheirConnection) {
  int kicked = 0;
  // The handler closes the very connection whose message is being handled, so the client must be
  // able to stop in the middle of its own dispatch. Waiting for the ServerDisconnect event shows
  // that the host hears of it too.
  client.net->ClientConnection()->RegisterHandler(48, [&](NetMessage& m) {
    ++kicked;
    EXPECT_FALSE(m.connection->IsServerSide());
    m.connection->Disconnect();
  });
  host.net->FindConnection(clientConnId)->Send(48, NetWriter());
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return kicked == 1 && !client.net->ClientActive(); }));
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return host.Count(NetEventType::ServerDisconnect) == 1; }));
}

TEST_F(NetworkSessionTest, TrafficIsCountedPerConnectionAndOnTheWire) {
  for (int i = 0; i < 20; ++i) hostPlayer->SendRpc(&TestPlayer::RpcPing, i);
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return ClientCopyOfHostPlayer()->pings.size() == 20; }));
  PumpFor({&host, &client}, 0.3);  // let the reliable tails and acknowledgements settle
  NetworkConnection* out = host.net->FindConnection(clientConnId);
  NetworkConnection* in = client.net->ClientConnection();
  // Both ends must agree exactly, which works only when nothing is in flight: a single message
  // still under way would make the sender's count one higher.
  EXPECT_EQ(out->Stats().messagesSent, in->Stats().messagesReceived);
  EXPECT_EQ(out->Stats().bytesSent, in->Stats().bytesReceived);
  // A deliberately low floor. Each ping has a two-byte type, a length, a call id and a net id, so
  // 20 of them come to more than 80 bytes before any argument is counted.
  EXPECT_GT(host.net->OutgoingUserBytes(), 20u * 4);
  EXPECT_GT(host.net->OutgoingTotalBytes(), host.net->OutgoingUserBytes()) << "the transport adds its headers";
  EXPECT_GT(client.net->IncomingTotalBytes(), 0u);
}

// ------------------------------------------------------------------------------------------------
// Handshake

class NetworkHandshakeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTestNetTypes(); }
  // Connects a client and pumps until it is connected or refused; returns the refusal code (0 = in).
  int Join(Peer& host, const std::string& token) {
    Peer client;
    NetClientConfig c = ClientTo(host);
    c.joinToken = token;
    if (!client.net->StartClient(c)) return -1;
    PumpUntil({&host, &client}, [&] { return client.net->ClientConnected() || !client.net->ClientActive(); });
    if (client.net->ClientConnected()) return 0;
    const NetEvent* e = client.Last(NetEventType::ClientError);
    return e ? e->code : -2;
  }
};

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char may hold.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

TEST_F(NetworkHandshakeTest, APrivateHostAdmitsOnlyValidUnusedTokensForItsMatch) {
  const uint64_t match = 4242;
  MatchKey key = DeriveMatchKey("service secret", match);
  Peer host;
  NetServerConfig c = LoopbackServer();
  // The host gets the key derived for this one match, not the secret behind it. A token made with
  // the key of match 7 therefore fails here even though both keys come from the same secret.
  c.joinSecret = MatchKeyToHex(key);
  c.matchId = match;
  c.backoff.failuresBeforeBackoff = 100;  // every token is judged on its own here; back-off has its own test
  ASSERT_TRUE(host.net->StartHost(c));
  // Used by three cases, whose order matters: the first spends the token, and the two after it
  // must find it spent. All joins have to finish within its 60 seconds.
  std::string good = IssueJoinToken(key, NewClaims(match, UnixNow() + 60));
  struct Case {
    const char* what;
    std::string token;
    NetCloseReason expected;
  };
  const Case cases[] = {
      {"no token (a direct connection)", "", NetCloseReason::TokenRequired},
      {"garbage", "zz", NetCloseReason::TokenInvalid},
      {"signed with another key", IssueJoinToken(DeriveMatchKey("other secret", match), NewClaims(match, UnixNow() + 60)),
       NetCloseReason::TokenInvalid},
      {"for another match", IssueJoinToken(DeriveMatchKey("service secret", 7), NewClaims(7, UnixNow() + 60)),
       NetCloseReason::TokenInvalid},
      {"expired", IssueJoinToken(key, NewClaims(match, UnixNow() - 1)), NetCloseReason::TokenInvalid},
      {"valid", good, NetCloseReason::None},
      {"the same token again", good, NetCloseReason::TokenInvalid},
      // Hex digits are read in either case; a token spent in one case is spent in the other.
      {"the same token in upper case", Upper(good), NetCloseReason::TokenInvalid},
      {"a fresh token in upper case", Upper(IssueJoinToken(key, NewClaims(match, UnixNow() + 60))),
       NetCloseReason::None},
  };
  // Runs the cases in table order against the same host, which has to remember spent tokens after
  // the client that used them has left.
  for (const Case& k : cases) EXPECT_EQ(Join(host, k.token), static_cast<int>(k.expected)) << k.what;
}

TEST_F(NetworkHandshakeTest, ALanHostNeedsNoTokenAndRefusesConnectionsBeyondItsLimit) {
  Peer host;
  // The limit of 1 counts remote clients only. The host's own client is already connected, and
  // `first` still gets in.
  ASSERT_TRUE(host.net->StartHost(LoopbackServer(1)));
  Peer first;
  ASSERT_TRUE(first.net->StartClient(ClientTo(host)));
  ASSERT_TRUE(PumpUntil({&host, &first}, [&] { return first.net->ClientConnected(); }));
  Peer second;
  // Starting succeeds even though the host is full. The refusal arrives over the network, so it
  // shows only when the client stops being active.
  ASSERT_TRUE(second.net->StartClient(ClientTo(host)));
  ASSERT_TRUE(PumpUntil({&host, &first, &second}, [&] { return !second.net->ClientActive(); }));
  EXPECT_EQ(second.Last(NetEventType::ClientError)->code, static_cast<int>(NetCloseReason::ServerFull));
  EXPECT_TRUE(first.net->ClientConnected());
}

TEST_F(NetworkHandshakeTest, AHostedMatchAdmitsAsManyAsItsMatchSize) {
  // The manager's own limit would admit four; the match it hosts was made for one remote player.
  Peer host;
  NetworkManager& m = AddManager(host, 0);
  m.autoCreatePlayer = false;
  m.maxConnections = 4;
  // The smaller number must win: with a limit of 4 and a match size of 1, the second client is
  // already one too many.
  m.matchSize = 1;
  MatchInfo match;
  match.networkId = 77;
  ASSERT_TRUE(m.StartHost(match));
  Peer first, second;
  ASSERT_TRUE(first.net->StartClient(ClientTo(host)));
  ASSERT_TRUE(PumpUntil({&host, &first}, [&] { return first.net->ClientConnected(); }));
  ASSERT_TRUE(second.net->StartClient(ClientTo(host)));
  ASSERT_TRUE(PumpUntil({&host, &first, &second}, [&] { return !second.net->ClientActive(); }));
  EXPECT_EQ(second.Last(NetEventType::ClientError)->code, static_cast<int>(NetCloseReason::ServerFull));
  EXPECT_TRUE(first.net->ClientConnected());
}

TEST_F(NetworkHandshakeTest, ABattleRoyaleHostAdmitsAHundredRemotePlayersAndRefusesTheNext) {
  Peer host;
  ASSERT_TRUE(host.net->StartHost(LoopbackServer(100)));
  // Held through pointers because `all` keeps the address of every peer, and those must stay valid
  // while this vector grows.
  std::vector<std::unique_ptr<Peer>> clients;
  std::vector<Peer*> all{&host};
  for (int i = 0; i < 100; ++i) {
    clients.push_back(std::make_unique<Peer>());
    ASSERT_TRUE(clients.back()->net->StartClient(ClientTo(host)));
    all.push_back(clients.back().get());
  }
  auto connected = [&] {
    int n = 0;
    for (auto& c : clients) n += c->net->ClientConnected();
    return n;
  };
  // A hundred clients share this one loop, hence the 20 seconds. The count in the message is
  // worked out only on failure and then tells how far the joining got.
  ASSERT_TRUE(PumpUntil(all, [&] { return connected() == 100; }, 20.0)) << connected() << " of 100 connected";
  EXPECT_EQ(host.net->Connections().size(), 101u);  // the host's own client too
  Peer late;
  ASSERT_TRUE(late.net->StartClient(ClientTo(host)));
  all.push_back(&late);
  ASSERT_TRUE(PumpUntil(all, [&] { return !late.net->ClientActive(); }));
  EXPECT_EQ(late.Last(NetEventType::ClientError)->code, static_cast<int>(NetCloseReason::ServerFull));
  // The refused client must not have pushed anyone out: the first hundred are all still connected.
  EXPECT_EQ(connected(), 100);
}

// A raw ENet peer speaking just enough of the protocol to misbehave.
struct RawPeer {
  std::unique_ptr<EnetHost> host;
  PeerId server = 0;
  bool connected = false, closed = false;
  uint32_t closeData = 0;
  // Connect only begins the connection and fills in `server`. `connected` turns true in a later
  // Pump, and nothing should be sent before that.
  explicit RawPeer(uint16_t port, EnetHostSettings s = {}) {
    host = EnetHost::Connect("127.0.0.1", port, 0, s, &server, nullptr);
  }
  // PumpUntil knows only Peer objects, so the tests call this from inside its condition. It also
  // keeps the number that came with the disconnect, in which the host sends its NetCloseReason.
  void Pump() {
    host->Service([&](const TransportEvent& e) {
      if (e.kind == TransportEvent::Kind::Connected) connected = true;
      if (e.kind == TransportEvent::Kind::Disconnected) {
        closed = true;
        closeData = e.data;
      }
    });
  }
  void Send(uint16_t type, const NetWriter& body) {
    std::vector<uint8_t> p;
    AppendFramed(p, type, body.Data(), body.Size());
    host->Send(server, 0, p.data(), p.size(), EnetHost::Delivery::Reliable);
    // Sends the packet at once, without waiting for the next Pump to do it.
    host->Flush();
  }
};

// Writes the handshake fields in the order in which the host reads them. Magic and hash have a
// fixed width and the version is packed; the final string stays empty. Callers change one argument
// to provoke one particular refusal.
NetWriter Hello(uint32_t magic, uint32_t version, uint32_t hash) {
  NetWriter w;
  w.WriteUInt32Fixed(magic);
  w.WritePackedUInt32(version);
  w.WriteUInt32Fixed(hash);
  w.WriteString("");
  return w;
}

TEST_F(NetworkHandshakeTest, PeersThatDoNotShakeHandsProperlyAreRefusedWithAReason) {
  Peer host;
  NetServerConfig c = LoopbackServer();
  // Keeps the silent case short. The other cases must be refused because of what they sent before
  // these 0.3 seconds are over, or they would report HandshakeTimeout instead.
  c.handshakeTimeout = 0.3f;
  // A server without a local client, so the ServerConnect count at the end can be compared with 0.
  // With StartHost the host's own client would already make it 1.
  ASSERT_TRUE(host.net->StartServer(c));
  struct Case {
    const char* what;
    std::function<void(RawPeer&)> act;
    NetCloseReason expected;
  };
  // The hello cases each spoil one field and keep the rest correct, so the reason shows which
  // check refused them. `TableHash() ^ 1` flips the lowest bit and so differs from the real hash
  // whatever its value.
  const Case cases[] = {
      {"says nothing", [](RawPeer&) {}, NetCloseReason::HandshakeTimeout},
      {"sends a command first",
       [](RawPeer& p) {
         NetWriter w;
         w.WritePackedUInt32(1001);
         w.WritePackedUInt32(1);
         p.Send(msg::kCommand, w);
       },
       NetCloseReason::ProtocolViolation},
      {"wrong magic", [](RawPeer& p) { p.Send(msg::kHello, Hello(1, kProtocolVersion, NetRegistry::TableHash())); },
       NetCloseReason::ProtocolViolation},
      {"other protocol version",
       [](RawPeer& p) { p.Send(msg::kHello, Hello(kProtocolMagic, kProtocolVersion + 1, NetRegistry::TableHash())); },
       NetCloseReason::VersionMismatch},
      {"other class table",
       [](RawPeer& p) { p.Send(msg::kHello, Hello(kProtocolMagic, kProtocolVersion, NetRegistry::TableHash() ^ 1)); },
       NetCloseReason::ClassTableMismatch},
  };
  for (const Case& k : cases) {
    RawPeer raw(host.net->ServerPort());
    ASSERT_TRUE(PumpUntil({&host}, [&] {
      raw.Pump();
      return raw.connected;
    })) << k.what;
    k.act(raw);
    EXPECT_TRUE(PumpUntil({&host}, [&] {
      raw.Pump();
      return raw.closed;
    })) << k.what;
    EXPECT_EQ(raw.closeData, static_cast<uint32_t>(k.expected)) << k.what;
  }
  EXPECT_EQ(host.Count(NetEventType::ServerConnect), 0) << "none of them was ever admitted";
}

// Whatever a connection owns leaves with it, on every peer, whether it says goodbye or simply
// vanishes (a killed process); an object that asks to be kept passes to the host.
class NetworkLeavingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTestNetTypes(); }
};

TEST_F(NetworkLeavingTest, ObjectsOwnedByALeavingConnectionAreDestroyedEverywhere) {
  Peer host, watcher, leaver, vanisher;
  NetServerConfig config = LoopbackServer();
  // Makes the loss of a silent peer quick to detect, but it holds for all of them: a peer that
  // should stay connected has to be in every pump list from here on.
  config.peerTimeoutMs = 400;
  ASSERT_TRUE(host.net->StartHost(config));
  ASSERT_TRUE(ConnectReady(host, watcher));
  ASSERT_TRUE(ConnectReady(host, leaver, {&watcher}));
  ASSERT_TRUE(ConnectReady(host, vanisher, {&watcher, &leaver}));
  // The host's connections in joining order: its own client, then watcher, leaver, vanisher.
  ASSERT_EQ(host.net->Connections().size(), 4u);
  // Maps the two owners to their places in the joining order. It is valid only for `leaver` and
  // `vanisher`, and only until someone leaves, because the later entries then move up.
  auto connectionOf = [&](Peer& p) { return host.net->Connections()[&p == &leaver ? 2 : 3]; };
  SceneObject* leaverItem = host.Spawn("test/item", connectionOf(leaver));
  SceneObject* vanisherItem = host.Spawn("test/item", connectionOf(vanisher));
  // Instantiated and spawned in separate steps, so that KeepWhenOwnerLeaves is already set when
  // the object gets its owner.
  SceneObject* keptTemplate = host.world->Instantiate("test/item", Vector3{}, Quaternion::Identity());
  ASSERT_TRUE(leaverItem && vanisherItem && keptTemplate);
  keptTemplate->GetComponent<NetworkIdentity>()->KeepWhenOwnerLeaves = true;
  ASSERT_TRUE(host.net->Spawn(*keptTemplate, connectionOf(vanisher)));
  uint32_t leaverId = leaverItem->GetComponent<NetworkIdentity>()->NetId();
  uint32_t vanisherId = vanisherItem->GetComponent<NetworkIdentity>()->NetId();
  uint32_t keptId = keptTemplate->GetComponent<NetworkIdentity>()->NetId();
  // The watcher must have all three objects first. Otherwise the waits below would succeed at once
  // on objects that had not arrived yet.
  ASSERT_TRUE(PumpUntil({&host, &watcher, &leaver, &vanisher}, [&] {
    return watcher.net->FindObject(leaverId) && watcher.net->FindObject(vanisherId) && watcher.net->FindObject(keptId);
  }));

  leaver.net->StopClient();
  ASSERT_TRUE(PumpUntil({&host, &watcher, &vanisher}, [&] { return !watcher.net->FindObject(leaverId); }));
  EXPECT_EQ(host.net->FindObject(leaverId), nullptr);
  EXPECT_NE(host.net->FindObject(vanisherId), nullptr) << "only the leaver's own objects go";

  // The vanisher is never pumped again: the host notices it through the transport's time-out.
  LogCapture log;
  // `vanisher` is missing from the list and so falls silent without a goodbye. The limit of 5
  // seconds leaves ample room for the 400 ms time-out and for the destroy message to reach the
  // watcher.
  ASSERT_TRUE(PumpUntil({&host, &watcher}, [&] { return !watcher.net->FindObject(vanisherId); }, 5.0));
  EXPECT_EQ(host.net->FindObject(vanisherId), nullptr);
  EXPECT_TRUE(log.Contains("closed: timeout"));
  SceneObject* kept = host.net->FindObject(keptId);
  ASSERT_NE(kept, nullptr) << "an object marked to be kept stays";
  EXPECT_EQ(kept->GetComponent<NetworkIdentity>()->OwnerConnectionId(), -1) << "and now belongs to the host";
  EXPECT_NE(watcher.net->FindObject(keptId), nullptr);
}

// A peer that says goodbye without a reason has left; only silence is reported as a time-out.
TEST_F(NetworkHandshakeTest, AGoodbyeWithoutAReasonIsNotATimeout) {
  Peer host;
  ASSERT_TRUE(host.net->StartHost(LoopbackServer()));
  LogCapture log;
  RawPeer raw(host.net->ServerPort());
  ASSERT_TRUE(PumpUntil({&host}, [&] {
    raw.Pump();
    return raw.connected;
  }));
  raw.Send(msg::kHello, Hello(kProtocolMagic, kProtocolVersion, NetRegistry::TableHash()));
  ASSERT_TRUE(PumpUntil({&host}, [&] {
    raw.Pump();
    // The count includes the host's own client, so 2 means that the raw peer has been admitted.
    // Leaving before that would not raise the ServerDisconnect event awaited below.
    return host.Count(NetEventType::ServerConnect) == 2;
  }));
  // The 0 is the number sent along with the goodbye and stands for no reason given. The host has
  // to report it as Shutdown and must not take it for a lost connection.
  raw.host->Disconnect(raw.server, 0);
  raw.host->Flush();
  ASSERT_TRUE(PumpUntil({&host}, [&] {
    // The raw peer has to be serviced as well, since ENet's orderly disconnect is completed by an
    // exchange between both sides.
    raw.Pump();
    return host.Count(NetEventType::ServerDisconnect) == 1;
  }));
  EXPECT_EQ(host.Last(NetEventType::ServerDisconnect)->code, static_cast<int>(NetCloseReason::Shutdown));
  EXPECT_TRUE(log.Contains("closed: shutdown"));
  EXPECT_FALSE(log.Contains("timeout"));
}

// A packet above the limit, or a peer that opened too few channels, is closed at once with a reason
// and a log line, instead of stalling (or going deaf) until a time-out.
TEST_F(NetworkHandshakeTest, OversizedPacketsAndMissingChannelsCloseThePeerAtOnce) {
  Peer host;
  ASSERT_TRUE(host.net->StartHost(LoopbackServer()));
  LogCapture log;
  {
    EnetHostSettings big;
    big.maximumPacketSize = 3u << 20;  // this peer lets itself send more than the host accepts
    RawPeer raw(host.net->ServerPort(), big);
    ASSERT_TRUE(PumpUntil({&host}, [&] {
      raw.Pump();
      return raw.connected;
    }));
    raw.Send(msg::kHello, Hello(kProtocolMagic, kProtocolVersion, NetRegistry::TableHash()));
    ASSERT_TRUE(PumpUntil({&host}, [&] {
      raw.Pump();
      return host.Count(NetEventType::ServerConnect) == 2;  // the host's own client and this peer
    }));
    // 2 MiB is 2097152 bytes: below the 3145728 that this peer allows itself, so the send
    // succeeds, and above the host's limit of 1048640, so the host has to refuse it.
    std::vector<uint8_t> huge((2u << 20), 0);
    // Channel 2 is the last of the three. The size limit must hold there too, not just on the
    // channel that carried the handshake.
    ASSERT_TRUE(raw.host->Send(raw.server, 2, huge.data(), huge.size(), EnetHost::Delivery::Reliable));
    raw.host->Flush();
    EXPECT_TRUE(PumpUntil({&host}, [&] {
      raw.Pump();
      return raw.closed;
    }, 2.0)) << "closed well before any time-out";
    EXPECT_EQ(raw.closeData, static_cast<uint32_t>(NetCloseReason::ProtocolViolation));
    EXPECT_TRUE(log.Contains("above the limit of 1048640"));
  }
  {
    // Uses ENet directly to get a peer with just two channels. The null address makes it a client
    // that accepts no connections, with room for one peer and no bandwidth limits.
    ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
    ASSERT_NE(client, nullptr);
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = host.net->ServerPort();
    ASSERT_NE(enet_host_connect(client, &a, 2, kProtocolMagic), nullptr);
    bool closed = false;
    uint32_t reason = 0;
    EXPECT_TRUE(PumpUntil({&host}, [&] {
      ENetEvent e;
      // A wait time of 0 takes the events that are ready and returns at once. Blocking here would
      // hold up the host, which is pumped by the same loop.
      while (enet_host_service(client, &e, 0) > 0) {
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
          closed = true;
          reason = e.data;
        }
        // ENet hands a received packet over to the caller, which has to free it even when its
        // contents don't matter.
        if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
      }
      return closed;
    }, 2.0));
    EXPECT_EQ(reason, static_cast<uint32_t>(NetCloseReason::ProtocolViolation));
    EXPECT_TRUE(log.Contains("opened 2 channels, 3 are required"));
    enet_host_destroy(client);
  }
  // The two are the host's own client and the oversized sender, which had completed its handshake
  // before it was closed.
  EXPECT_EQ(host.Count(NetEventType::ServerConnect), 2) << "the two-channel peer was never admitted";
}

}  // namespace
}  // namespace vk::test
