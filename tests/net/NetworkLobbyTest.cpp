// The lobby manager over real UDP: slots, replicated ready state, the all-ready notification, the
// scene change every client follows, and add-player in the lobby versus the play scene.
#include <gtest/gtest.h>

#include "platform/log/Log.h"
#include "tests/net/NetTestSupport.h"

namespace vk::test {
namespace {

// Gives the host and the clients identical scenes, prefabs and limits. The host passes port 0 to
// bind any free port, and clients then pass the port it reports, so the host has to be started
// first.
NetworkLobbyManager& AddLobby(Peer& p, uint16_t port, int maxPlayers = 4) {
  SceneObject& go = p.world->CreateObject("GameManager");
  auto& m = go.AddComponent<NetworkLobbyManager>();
  m.lobbyScene = "mainmenu";
  m.playScene = "arena";
  m.lobbyPlayerPrefab = TemplateRef{"test/row"};
  m.playerPrefab = TemplateRef{"test/player"};
  m.maxPlayers = maxPlayers;
  m.networkPort = port;
  m.serverBindAddress = "127.0.0.1";
  m.offlineScene = "";
  return m;
}

std::vector<TestLobbyRow*> Rows(Peer& p) { return p.world->FindAll<TestLobbyRow>(true); }

// Null while the peer has no row as its player: before it has joined, and during a match, when a
// game player has taken the row's place.
TestLobbyRow* OwnRow(Peer& p) {
  for (TestLobbyRow* r : Rows(p))
    if (r->IsLocalPlayer()) return r;
  return nullptr;
}

// Looks at the peer's own replicated copies, so the answer can lag behind the host.
TestLobbyRow* RowInSlot(Peer& p, uint32_t slot) {
  for (TestLobbyRow* r : Rows(p))
    if (r->Slot() == slot) return r;
  return nullptr;
}

class NetworkLobbyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTestNetTypes(); }
  void SetUp() override {
    hostLobby = &AddLobby(host, 0);
    ASSERT_TRUE(hostLobby->StartHost());
    host.world->Frames(2);  // the host's own row takes slot 0
    // One client at a time, each waiting for its row before the next connects. This fixes c1 in
    // slot 1 and c2 in slot 2, which the tests rely on.
    for (Peer* c : {&c1, &c2}) {
      ASSERT_TRUE(AddLobby(*c, host.net->ServerPort()).StartClient());
      ASSERT_TRUE(PumpUntil(all, [&] { return OwnRow(*c) != nullptr; }));
    }
    // A client that has its own row need not have received the others yet, so wait until all three
    // peers hold three.
    ASSERT_TRUE(PumpUntil(all, [&] { return Rows(host).size() == 3 && Rows(c1).size() == 3 && Rows(c2).size() == 3; }));
    PumpFor(all, 0.05);
  }
  Peer host, c1, c2;
  // Declared after the peers whose addresses it holds.
  std::vector<Peer*> all{&host, &c1, &c2};
  NetworkLobbyManager* hostLobby = nullptr;
};

TEST_F(NetworkLobbyTest, ConnectionsTakeTheFirstFreeSlotsAndEveryoneSeesEveryRow) {
  for (uint32_t slot = 0; slot < 3; ++slot) {
    NetworkLobbyPlayer* row = hostLobby->SlotPlayer(static_cast<int>(slot));
    ASSERT_NE(row, nullptr) << slot;
    EXPECT_EQ(row->Slot(), slot);
  }
  EXPECT_EQ(hostLobby->SlotPlayer(3), nullptr);
  EXPECT_EQ(OwnRow(host)->Slot(), 0u);
  EXPECT_EQ(OwnRow(c1)->Slot(), 1u);
  EXPECT_EQ(OwnRow(c2)->Slot(), 2u);
  for (Peer* p : all)
    for (TestLobbyRow* r : Rows(*p)) EXPECT_EQ(r->enterLobby, 1) << "every copy of every row entered the lobby";
  auto* clientLobby = NetworkLobbyManager::ActiveLobby(*c2.world);
  EXPECT_EQ(clientLobby->SlotPlayer(1), RowInSlot(c2, 1)) << "clients keep a copy of the slots";
  EXPECT_EQ(NetRegistry::LevelOf(TypeInfo::Of<TestLobbyRow>())->vars[0].bit, 0x1u)
      << "the engine row replicates its own data: a derived row's first variable is bit 0x1";
}

TEST_F(NetworkLobbyTest, ReadyStateIsReplicatedAndOnlyTheRowsOwnerMayReport) {
  OwnRow(c1)->SendReadyToBeginMessage();
  // Waits on c2 because its copy is the far end of the path: c1 reports to the host, and the host
  // replicates to c2.
  ASSERT_TRUE(PumpUntil(all, [&] { return RowInSlot(c2, 1)->ReadyToBegin(); }));
  EXPECT_TRUE(hostLobby->SlotPlayer(1)->ReadyToBegin());
  EXPECT_EQ(RowInSlot(c2, 1)->readyChanges, std::vector<bool>{true});
  EXPECT_EQ(RowInSlot(host, 1)->readyChanges, std::vector<bool>{true}) << "the host's local client hears it too";
  EXPECT_EQ(host.world->ActiveSceneName(), "mainmenu") << "not everyone is ready";

  // c2 reports ready for the host's slot: refused.
  c2.net->ClientSendLobbyReady(0, true);
  // c2 joined last, so its connection is at the back.
  NetworkConnection* c2OnHost = host.net->Connections().back();
  // The drop counter proves that the report arrived and was refused. Without this wait the next
  // check would also pass while the message was still under way.
  ASSERT_TRUE(PumpUntil(all, [&] { return c2OnHost->Stats().messagesDropped == 1; }));
  EXPECT_FALSE(hostLobby->SlotPlayer(0)->ReadyToBegin());
}

TEST_F(NetworkLobbyTest, WhenAllAreReadyEveryoneMovesToThePlaySceneAndGetsAGamePlayer) {
  for (Peer* p : all) OwnRow(*p)->SendReadyToBeginMessage();
  // The scene name alone is not enough, as a peer can be in the arena before its player arrives.
  // Requiring a TestPlayer also makes sure that the row has been replaced.
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (Peer* p : all)
      if (p->world->ActiveSceneName() != "arena" || !p->net->ClientConnection()->PlayerObject(0) ||
          !p->net->ClientConnection()->PlayerObject(0)->GetComponent<TestPlayer>())
        return false;
    return true;
  }));
  PumpFor(all, 0.1);
  for (Peer* p : all) {
    // The door carries a TestPlayer as well, hence 3 + 1 = 4.
    EXPECT_EQ(p->world->FindAll<TestPlayer>().size(), 4u) << "three game players and the door";
    ASSERT_EQ(Rows(*p).size(), 3u) << "rows live on through the match";
    for (TestLobbyRow* r : Rows(*p)) EXPECT_EQ(r->exitLobby, 1);
  }
  EXPECT_TRUE(NetworkLobbyManager::ActiveLobby(*c1.world)->ClientLoadedGameScene());
  EXPECT_FALSE(OwnRow(c1)) << "the game player replaced the row as the connection's player";

  // Back to the lobby: rows are players again, and not ready.
  hostLobby->ServerReturnToLobby();
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (Peer* p : all)
      if (p->world->ActiveSceneName() != "mainmenu" || !OwnRow(*p)) return false;
    return true;
  }));
  PumpFor(all, 0.1);
  EXPECT_FALSE(hostLobby->SlotPlayer(1)->ReadyToBegin());
  // Once on joining and once on returning from the match.
  EXPECT_EQ(RowInSlot(c2, 1)->enterLobby, 2);
}

TEST_F(NetworkLobbyTest, RowVariablesFollowTheEngineRowData) {
  OwnRow(c1)->SendCommand(&TestLobbyRow::CmdName, std::string("bob"));
  ASSERT_TRUE(PumpUntil(all, [&] { return RowInSlot(c2, 1)->playerName == "bob"; }));
  EXPECT_EQ(RowInSlot(host, 1)->playerName, "bob");
  // An update of the derived row's variable must leave the slot, which belongs to the base row,
  // untouched.
  EXPECT_EQ(RowInSlot(c2, 1)->Slot(), 1u);
}

TEST_F(NetworkLobbyTest, ALeaverFreesItsSlotEverywhere) {
  c2.net->StopClient();
  // Checks both the host's slot table and the other client's rows, since the removal reaches c1
  // only by message.
  ASSERT_TRUE(PumpUntil(all, [&] { return hostLobby->SlotPlayer(2) == nullptr && Rows(c1).size() == 2; }));
  EXPECT_EQ(Rows(host).size(), 2u);
  EXPECT_TRUE(Rows(c2).empty());
  // A newcomer takes the free slot.
  Peer c3;
  ASSERT_TRUE(AddLobby(c3, host.net->ServerPort()).StartClient());
  ASSERT_TRUE(PumpUntil({&host, &c1, &c3}, [&] { return OwnRow(c3) != nullptr; }));
  // Slots 0 and 1 are still held, so 2 is the first free one.
  EXPECT_EQ(OwnRow(c3)->Slot(), 2u);
}

// Stands outside the fixture, whose setup needs three rows. With a single slot the host's own row
// fills the lobby before c1 connects.
TEST(NetworkLobbyFullTest, ConnectionsBeyondTheSlotsGetNoRow) {
  RegisterTestNetTypes();
  Peer host, c1;
  auto& lobby = AddLobby(host, 0, 1);
  ASSERT_TRUE(lobby.StartHost());
  host.world->Frames(2);
  LogCapture log;
  ASSERT_TRUE(AddLobby(c1, host.net->ServerPort(), 1).StartClient());
  // The client gets nothing to wait for, so the host's log line marks the moment its request was
  // handled; only then does the row count mean anything.
  ASSERT_TRUE(PumpUntil({&host, &c1}, [&] { return log.Contains("The lobby is full"); }));
  EXPECT_EQ(Rows(host).size(), 1u);
}

}  // namespace
}  // namespace vk::test
