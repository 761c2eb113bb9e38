// The game's network session over real loopback UDP: single player, LAN lobby and countdown, the
// begin and kick messages, the match manager of the play scene, and online hosting and joining
// through an in-process matchmaking service.
#include <gtest/gtest.h>

#include "app/matchmaker/MatchmakerService.h"
#include "core/GameManager.h"
#include "core/Vornik.h"
#include "match/NetworkGameplayManager.h"
#include "session/PlayerLobby.h"
#include "tests/game/session/SessionTestSupport.h"

namespace vk::test {
namespace {

// Each peer has a world of its own, so this is that peer's view of the lobby. The views can differ
// until the network traffic between them has been pumped.
std::vector<PlayerLobby*> Rows(SessionPeer& p) { return p.world->FindAll<PlayerLobby>(true); }

// Null until this peer's own row has arrived, which the tests use as the sign that it has joined.
PlayerLobby* OwnRow(SessionPeer& p) {
  for (PlayerLobby* r : Rows(p))
    if (r->IsLocalPlayer()) return r;
  return nullptr;
}

// A count rather than a yes or no, so that a second manager spawned by mistake shows up.
int MatchManagers(SessionPeer& p) { return static_cast<int>(p.world->FindAll<NetworkGameplayManager>(true).size()); }

// The host must already be serving, since its actual port is read here. Both peers are pumped
// because the host has to answer before the client can get its row; false means the row did not
// appear in time.
bool Connect(SessionPeer& host, SessionPeer& client) {
  client.session->networkAddress = "127.0.0.1";
  client.session->networkPort = host.net->ServerPort();
  client.session->JoinGame();
  return PumpUntil({&host, &client}, [&] { return OwnRow(client) != nullptr; });
}

TEST(GameNetworkSingle, StartsAtOnceAndChangesToThePlaySceneAfterOneSecond) {
  LogRecorder log;
  SessionPeer p;
  ASSERT_TRUE(p.loaded) << p.loadError;
  ASSERT_TRUE(p.session);
  p.session->EnterGame(VornikGameType::Single, "session_play");
  EXPECT_TRUE(p.session->startingServer) << "no lobby player yet still counts as everyone ready";
  EXPECT_TRUE(log.Has("Single Game"));
  EXPECT_TRUE(log.Has("Host game Max4"));
  // 1/60 s per frame: the second is not over after 50 frames, and is after 70.
  p.world->Frames(50);
  // 50 frames are 0.83 s, just short of the one-second countdown.
  EXPECT_EQ(p.Scene(), "session_lobby");
  EXPECT_TRUE(p.session->startingServer);
  ASSERT_TRUE(PumpUntil(
      {&p}, [&] { return p.Scene() == "session_play"; }, 5.0));
  EXPECT_FALSE(p.session->startingServer);
  PumpFrames({&p}, 5);
  EXPECT_EQ(MatchManagers(p), 1) << "the play scene gets its match manager";
  EXPECT_EQ(Vornik::Of(*p.world).NetworkGameplay.Get(), p.world->FindFirst<NetworkGameplayManager>());
  // The menu keeps each change of the indicator in order, so the first and last entries show that
  // it came on and went off again.
  ASSERT_FALSE(p.menu->processing.empty());
  EXPECT_TRUE(p.menu->processing.front());
  EXPECT_FALSE(p.menu->processing.back()) << "the processing indicator is hidden after the countdown";
  EXPECT_NE(std::find(p.menu->opened.begin(), p.menu->opened.end(), "Lobby"), p.menu->opened.end());

  // Loading the play scene again keeps the one match manager.
  p.session->ServerChangeScene("session_play");
  // The extra frames give a second manager the time to appear before the count is taken.
  PumpFrames({&p}, 10);
  EXPECT_EQ(MatchManagers(p), 1);
  // Back in the lobby and into a second match: the first match manager went with its scene, so
  // the second match gets its own.
  p.session->ServerChangeScene("session_lobby");
  PumpFrames({&p}, 5);
  EXPECT_EQ(MatchManagers(p), 0);
  p.session->ServerChangeScene("session_play");
  PumpFrames({&p}, 5);
  EXPECT_EQ(MatchManagers(p), 1);
}

class GameNetworkLan : public ::testing::Test {
 protected:
  // Brings up a lobby of three before each test. The host waits for its own row before anyone
  // joins, and the last wait needs all three rows on all three peers, so no test starts with a
  // peer that has yet to see another. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(host.session && c1.session && c2.session);
    host.session->HostGame("session_play", false);
    ASSERT_TRUE(host.session->IsServerActive());
    ASSERT_TRUE(PumpUntil({&host}, [&] { return OwnRow(host) != nullptr; }));
    ASSERT_TRUE(Connect(host, c1));
    ASSERT_TRUE(Connect(host, c2));
    ASSERT_TRUE(PumpUntil(all, [&] { return Rows(host).size() == 3 && Rows(c1).size() == 3 && Rows(c2).size() == 3; }));
  }
  // Sends from the given peers but waits until every row on the host is ready, as the host's
  // copies decide the start. The list must therefore hold everyone who is not ready yet; leaving
  // one out makes the wait fail.
  void AllReady(const std::vector<SessionPeer*>& who) {
    for (SessionPeer* p : who) OwnRow(*p)->SendReadyToBeginMessage();
    ASSERT_TRUE(PumpUntil(all, [&] {
      for (PlayerLobby* r : Rows(host))
        if (!r->ReadyToBegin()) return false;
      return true;
    }));
  }
  SessionPeer host, c1, c2;
  // Typed as the base class because the pump helpers take GamePeer pointers. Order does not matter
  // to them, but a peer whose world is gone must not be pumped through this list.
  std::vector<GamePeer*> all{&host, &c1, &c2};
};

TEST_F(GameNetworkLan, StartWaitsForEveryoneThenCountsDownBeginsAndChangesScene) {
  LogRecorder log;
  EXPECT_TRUE(host.session->IsOnLobby(""));
  EXPECT_TRUE(host.session->IsOnLobby("session_lobby"));
  EXPECT_FALSE(host.session->IsOnLobby("session_play"));
  // Only the host is ready at this point, so two of the three rows hold the start back and the
  // message is logged twice.
  OwnRow(host)->SendReadyToBeginMessage();
  PumpFrames(all, 5);
  host.session->StartServerGame();
  EXPECT_FALSE(host.session->startingServer);
  EXPECT_EQ(log.Count("Can't Start!, Some one not ready"), 2) << "once per row that is not ready";

  AllReady({&c1, &c2});
  // Nothing should happen here, so there is no condition to wait for; the frames give a wrong
  // automatic start its chance to show.
  PumpFrames(all, 20);
  EXPECT_FALSE(host.session->startingServer) << "AutoStart is off: readiness alone starts nothing";
  EXPECT_EQ(host.Scene(), "session_lobby");

  host.session->StartServerGame();
  ASSERT_TRUE(host.session->startingServer);
  host.session->StartServerGame();  // a second start while counting is ignored
  ASSERT_TRUE(PumpUntil(
      all,
      [&] { return host.Scene() == "session_play" && c1.Scene() == "session_play" && c2.Scene() == "session_play"; },
      8.0));
  EXPECT_EQ(log.Count("Game is begin.."), 3) << "message 49 reached every lobby player, the host's own included";
  // Looks at each peer's own copies of the rows, so a countdown that reached only the host's
  // copies, or only a client's own row, would fail.
  for (SessionPeer* p : {&host, &c1, &c2})
    for (PlayerLobby* r : Rows(*p)) {
      EXPECT_EQ(r->lastCountdown, 0) << "the countdown ends at 0";
      EXPECT_GE(r->countdownCalls, 2) << "the change to 0 and the final 0";
    }
  PumpFrames(all, 10);
  EXPECT_EQ(MatchManagers(host), 1);
  EXPECT_EQ(MatchManagers(c1), 1) << "spawned on every client";
}

// StartServerGame is not called: the last row to become ready must set off the countdown by
// itself.
TEST_F(GameNetworkLan, AutoStartBeginsOnceEveryoneIsReady) {
  host.session->AutoStart = true;
  AllReady({&host, &c1, &c2});
  ASSERT_TRUE(PumpUntil(
      all, [&] { return c2.Scene() == "session_play"; }, 8.0));
}

// From a match in the play scene: the match flow decides it; everyone keeps the results for
// ResultsSeconds, then the host moves everyone on to `nextScene`, with the decision cleared.
void ExpectADecidedMatchEndsAfterTheResults(SessionPeer& host, SessionPeer& c1, SessionPeer& c2,
                                            const std::vector<GamePeer*>& all, const std::string& nextScene) {
  // Waits for the host's match manager as well as the scene, since a match can be decided only
  // once it is running.
  ASSERT_TRUE(PumpUntil(
      all, [&] { return c2.Scene() == "session_play" && MatchManagers(host) == 1; }, 8.0));
  GameManager* gm = Vornik::Of(*host.world).gameManager.Get();
  ASSERT_NE(gm, nullptr);
  PumpFrames(all, 30);
  EXPECT_EQ(host.Scene(), "session_play") << "an undecided match goes on";
  gm->IsBattleEnded = true;  // the match flow has decided the match
  double decided = host.world->Time().time;
  std::vector<double> inScene;
  // Scene names cannot show that the play scene was loaded again, so the time since the last load
  // is noted for each peer. It grows until a load sets it back: noted at 0.5 s, it may reach 2.5 s
  // and then drop to 0.02 s, and only that drop below 0.5 counts as reloaded. The indices are 0
  // for the host, 1 for c1 and 2 for c2.
  for (SessionPeer* p : {&host, &c1, &c2}) inScene.push_back(p->world->Time().timeSinceSceneLoad);
  auto reloaded = [&](size_t i, SessionPeer& p) { return p.world->Time().timeSinceSceneLoad < inScene[i]; };
  ASSERT_TRUE(PumpUntil(
      all, [&] { return reloaded(0, host); }, 8.0))
      << "the match ends: the host loads the next scene";
  // The 2 seconds are the ResultsSeconds both callers set, so the numbers must change together.
  // The small allowance covers rounding in the summed frame times.
  EXPECT_GE(host.world->Time().time - decided, 2.0 - 1e-3) << "the results were shown first";
  ASSERT_TRUE(PumpUntil(
      all, [&] { return reloaded(1, c1) && reloaded(2, c2); }, 8.0))
      << "the clients follow";
  EXPECT_EQ(c1.Scene(), nextScene);
  EXPECT_EQ(c2.Scene(), nextScene);
  EXPECT_EQ(host.Scene(), nextScene);
  // Reads the same GameManager that was marked as decided, so the flag must have been cleared on
  // it and not merely be unset on a new one.
  EXPECT_FALSE(gm->IsBattleEnded) << "the next match starts undecided";
}

TEST_F(GameNetworkLan, ADedicatedHostTakesEveryoneBackToTheLobbyAfterADecidedMatch) {
  // With this set the host goes back to the lobby after the results. AutoStart is needed too,
  // because the shared check waits for the play scene without starting the game itself.
  host.session->ServeForever = true;
  host.session->ResultsSeconds = 2;
  host.session->AutoStart = true;
  AllReady({&host, &c1, &c2});
  ExpectADecidedMatchEndsAfterTheResults(host, c1, c2, all, "session_lobby");
}

TEST_F(GameNetworkLan, AHostWhoPlaysStartsTheNextMatchInThePlaySceneAfterADecidedMatch) {
  // The next scene is the one already running, which is why the shared check watches for a reload
  // and not for a new name.
  host.session->RestartMatchInPlace = true;
  host.session->ResultsSeconds = 2;
  host.session->AutoStart = true;
  AllReady({&host, &c1, &c2});
  ExpectADecidedMatchEndsAfterTheResults(host, c1, c2, all, "session_play");
}

TEST_F(GameNetworkLan, AKickedClientIsClosedEvenWhenItIgnoresTheKick) {
  LogRecorder log;
  // c2 plays a modified client: message 48 does nothing there.
  c2.net->ClientConnection()->UnregisterHandler(GameNetwork::MsgKicked);
  c2.net->ClientConnection()->RegisterHandler(GameNetwork::MsgKicked, [](NetMessage&) {});
  // The ids are gathered before the first kick and each connection is looked up again by id, so
  // the kicking loop does not depend on a list that kicks can change. The local connection is left
  // out because it is the host's own player.
  std::vector<int> ids;
  for (NetworkConnection* c : host.net->Connections())
    if (!c->IsLocal()) ids.push_back(c->Id());
  ASSERT_EQ(ids.size(), 2u);
  for (int id : ids) host.session->KickPlayer(*host.net->FindConnection(id));
  // c2 ignores the message, so its connection can end only if the host closes it.
  ASSERT_TRUE(PumpUntil(
      all, [&] { return !c1.net->ClientActive() && !c2.net->ClientActive(); }, 5.0));
  EXPECT_EQ(log.Count("Kicked by Server"), 1) << "the obeying client logs it";
  // The one connection left is the host's own local client.
  ASSERT_TRUE(PumpUntil(all, [&] { return host.net->Connections().size() == 1; }));
  EXPECT_EQ(Rows(host).size(), 1u) << "the kicked rows are gone on the host";
  EXPECT_TRUE(host.net->ServerActive()) << "the host goes on";
}

TEST_F(GameNetworkLan, AVanishedHostSendsClientsBackToTheirPreviousPanelWithAMessage) {
  host.session->ServerChangeScene("session_play");
  ASSERT_TRUE(PumpUntil(
      all, [&] { return c1.Scene() == "session_play"; }, 5.0));
  // The host calls neither Disconnect nor LeaveMatch first. From here on only the clients are
  // pumped, as the host has no world left to run.
  host.world.reset();  // the host's process is gone
  std::vector<GamePeer*> clients{&c1, &c2};
  ASSERT_TRUE(PumpUntil(
      clients, [&] { return c1.Scene() == "session_lobby" && c2.Scene() == "session_lobby"; }, 10.0));
  EXPECT_FALSE(c1.net->ClientActive());
  EXPECT_NE(std::find(c1.menu->opened.begin(), c1.menu->opened.end(), "<previous>"), c1.menu->opened.end());
  EXPECT_EQ(c1.menu->messages, std::vector<std::string>{"Disconnected from the host"});
}

TEST_F(GameNetworkLan, RowsAreRefreshedWhenPlayersComeAndGo) {
  LogRecorder log;
  PlayerLobby* firstRowOnC1 = OwnRow(c1);
  int before = firstRowOnC1->lobbyRefreshes;
  EXPECT_GT(before, 0) << "c2's arrival refreshed c1's rows";
  c2.session->LeaveMatch();
  EXPECT_EQ(c2.menu->opened.back(), "<previous>");
  // Two waits, because the row can vanish a few frames before the remaining rows are refreshed.
  // The pointer stays usable since it is c1's own row and c2 is the one leaving.
  ASSERT_TRUE(PumpUntil(all, [&] { return Rows(c1).size() == 2; }));
  EXPECT_TRUE(PumpUntil(all, [&] { return firstRowOnC1->lobbyRefreshes > before; }));
  EXPECT_TRUE(log.Has("On server disconnect"));
  // Back from a match, a client that loads the lobby again sees "Home".
  host.session->ServerChangeScene("session_play");
  ASSERT_TRUE(PumpUntil(all, [&] { return c1.Scene() == "session_play"; }));
  host.session->ServerReturnToLobby();
  ASSERT_TRUE(PumpUntil(all, [&] { return c1.Scene() == "session_lobby"; }));
  // The scene name changes before the menu is sure to have been told, so a few frames pass before
  // the panel is checked.
  PumpFrames(all, 5);
  EXPECT_EQ(c1.menu->opened.back(), "Home");
}

TEST_F(GameNetworkLan, DisconnectStopsTheHostAndItsClientsFollow) {
  // The host's server and local client are down as soon as the call returns, while the remote
  // clients learn of it only through the network and need pumping.
  host.session->Disconnect();
  EXPECT_FALSE(host.net->ServerActive());
  EXPECT_FALSE(host.net->ClientActive());
  ASSERT_TRUE(PumpUntil(
      all, [&] { return !c1.net->ClientActive() && !c2.net->ClientActive(); }, 5.0));
}

// --- online ---

class GameNetworkOnline : public ::testing::Test {
 protected:
  void SetUp() override {
    MatchmakerConfig config;
    config.secret = "session test secret";
    config.passwordCost = PasswordCost::Minimum;
    config.threads = 2;
    service = std::make_unique<MatchmakerService>(config, std::make_shared<InMemoryMatchStore>(16));
    // Port 0 lets the system pick a free one. Start returns the port it got, which both peers need
    // before they can reach the service.
    port = service->Start("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    for (SessionPeer* p : {&host, &c1}) {
      p->session->matchHost = "127.0.0.1";
      p->session->matchPort = port;
    }
  }
  // Stop has to accept a second call, because the test of the failed list has already stopped the
  // service when this runs.
  void TearDown() override { service->Stop(); }
  // An empty password makes the match public. Unlike the LAN setup, the server is waited for and
  // not expected at once, since hosting online first goes through the matchmaking service.
  void Host(const std::string& name, const std::string& password) {
    host.session->matchName = name;
    host.session->HostPassword = password;
    host.session->HostGame("session_play", true);
    ASSERT_TRUE(PumpUntil(
        {&host}, [&] { return host.session->IsServerActive() && OwnRow(host); }, 5.0));
  }
  // True means the request is over, not that it succeeded: the wait ends when the processing
  // indicator has been shown and then hidden. A failed request ends the same way, so callers look
  // at MatchListResponse or the log for the outcome.
  bool List(const std::string& filter = "") {
    c1.session->HostNameFillter = filter;
    c1.session->FindInternetMatch();
    return PumpUntil(
        {&host, &c1}, [&] { return !c1.menu->processing.empty() && !c1.menu->processing.back(); }, 5.0);
  }
  std::unique_ptr<MatchmakerService> service;
  int port = 0;
  SessionPeer host, c1;
};

TEST_F(GameNetworkOnline, AListedPublicMatchIsJoinedAndTheListShowsItsPlayers) {
  LogRecorder log;
  Host("public one", "");
  EXPECT_NE(host.session->currentMatchID, 0u);
  EXPECT_TRUE(log.Has("On Match created!! True"));
  ASSERT_TRUE(List());
  ASSERT_EQ(c1.session->MatchListResponse.size(), 1u);
  // The host's own player is the 1 in 1/4.
  EXPECT_TRUE(log.Has("Game public one 1/4 (Private)False")) << log.All();
  // Selecting a match makes JoinGame go through the service; with nothing selected it would
  // connect straight to the network address.
  c1.session->MatchSelect(c1.session->MatchListResponse[0]);
  c1.session->JoinGame();
  ASSERT_TRUE(PumpUntil(
      {&host, &c1}, [&] { return OwnRow(c1) != nullptr; }, 5.0));
  EXPECT_TRUE(log.Has("Connected!"));
  // The join token admits its holder to the match, so the log line about the connection must not
  // contain it. Searching with rfind at position 0 matches only at the start of a line.
  for (const std::string& l : log.lines)
    if (l.rfind("Connecting success", 0) == 0)
      EXPECT_EQ(l.find(c1.net->ClientConnection()->JoinToken()), std::string::npos);
}

TEST_F(GameNetworkOnline, APrivateMatchAsksForThePasswordAndRefusesAWrongOne) {
  Host("secret one", "opensesame");
  ASSERT_TRUE(List("secret"));
  ASSERT_EQ(c1.session->MatchListResponse.size(), 1u);
  EXPECT_TRUE(c1.session->MatchListResponse[0].isPrivate);
  c1.session->MatchSelect(c1.session->MatchListResponse[0]);
  c1.session->JoinGame();
  ASSERT_TRUE(c1.menu->promptOpen) << "a private match never joins without the prompt";
  c1.menu->typedPassword = "wrong";
  // Choice 0 confirms the prompt with the typed password, and choice 1 cancels it.
  c1.menu->RunPopupCallback(0);
  ASSERT_TRUE(PumpUntil(
      {&host, &c1}, [&] { return !c1.menu->messages.empty(); }, 5.0));
  EXPECT_EQ(c1.menu->messages.back(), "Unable to connect");
  EXPECT_FALSE(c1.net->ClientActive());

  // The match is not selected again: a wrong password leaves the selection in place, so the player
  // can simply try once more.
  c1.session->JoinGame();
  c1.menu->typedPassword = "opensesame";
  c1.menu->RunPopupCallback(0);
  ASSERT_TRUE(PumpUntil(
      {&host, &c1}, [&] { return OwnRow(c1) != nullptr; }, 5.0));
}

TEST_F(GameNetworkOnline, AnOnlineHostRefusesADirectConnection) {
  LogRecorder log;
  Host("tokens only", "");
  c1.session->networkAddress = "127.0.0.1";
  c1.session->networkPort = host.net->ServerPort();
  c1.session->JoinGame();  // no match selected: straight to the address
  // A refused client never gets a row to wait for, so a fixed number of frames passes before
  // checking that nothing was let in.
  PumpFrames({&host, &c1}, 120);
  EXPECT_EQ(OwnRow(c1), nullptr);
  EXPECT_EQ(host.net->Connections().size(), 1u) << "only the host's own client";
  EXPECT_TRUE(log.Has("Cient error : ")) << log.All();
  EXPECT_EQ(c1.menu->opened.back(), "<previous>");
}

TEST_F(GameNetworkOnline, CancellingThePasswordPromptLeavesTheMatch) {
  Host("cancel me", "pw");
  ASSERT_TRUE(List());
  c1.session->isMatchMaking = true;
  c1.session->MatchSelect(c1.session->MatchListResponse.at(0));
  c1.session->JoinGame();
  ASSERT_TRUE(c1.menu->promptOpen);
  c1.menu->RunPopupCallback(1);
  EXPECT_FALSE(c1.menu->promptOpen);
  // Cancelling must drop the selection as well, or the next JoinGame would go for this match
  // again.
  EXPECT_FALSE(c1.session->MatchSelected.has_value());
  EXPECT_FALSE(c1.session->IsMatchMakerRunning());
  EXPECT_EQ(c1.menu->opened.back(), "<previous>");
}

TEST_F(GameNetworkOnline, DestroyingTheMatchUnlistsItAndStopsHosting) {
  LogRecorder log;
  Host("short lived", "");
  host.session->DestroyMatch();
  ASSERT_TRUE(PumpUntil(
      {&host}, [&] { return log.Has("On Destroy match"); }, 5.0));
  // The log line tells that the service has answered; the host gets a few more frames to shut down
  // its server after it.
  PumpFrames({&host}, 3);
  EXPECT_FALSE(host.net->ServerActive());
  EXPECT_FALSE(host.session->IsMatchMakerRunning());
  ASSERT_TRUE(List());
  EXPECT_TRUE(c1.session->MatchListResponse.empty());
  EXPECT_TRUE(log.Has("No matches in requested room!"));
}

TEST_F(GameNetworkOnline, AFailedListLeavesTheListEmpty) {
  LogRecorder log;
  service->Stop();
  // Succeeds with the service stopped, because a failed request also hides the indicator that List
  // waits for.
  ASSERT_TRUE(List());
  EXPECT_TRUE(c1.session->MatchListResponse.empty());
  EXPECT_TRUE(log.Has("Couldn't connect to match maker"));
}

}  // namespace
}  // namespace vk::test

#include "characters/DamageManager.h"
#include "platform/net/NetworkIdentity.h"

namespace vk::test {
namespace {

// The session with a stand-in player manager: a copy of the player template with the user id set.
class SpawningGameNetwork : public GameNetwork {
  VK_COMPONENT(SpawningGameNetwork, GameNetwork)
 public:
  // Goes up on every call, even if no object results, so an unchanged value proves that a request
  // was refused before a character was made.
  int made = 0;

 protected:
  SceneObject* InstantiatePlayerCharacter(int, const std::string& userid, const std::string& usename,
                                          const std::string&, int, uint8_t, int) override {
    ++made;
    SceneObject* o = GetWorld().Instantiate("characters/player", Vector3::Zero(), Quaternion::Identity());
    // If the template cannot be instantiated, dm stays null and the null object is handed back to
    // the caller.
    if (auto* dm = o ? o->GetComponent<DamageManager>() : nullptr) {
      dm->UserID = userid;
      dm->UserName = usename;
    }
    return o;
  }
};

struct SpawnPeer : GamePeer {
  SpawnPeer() : GamePeer("session_play") {
    // Registered before the scene is loaded, since the scene below names this type.
    TypeRegistry::Add<SpawningGameNetwork>();
    // Port 0 gives each host a free port, which clients read back through ServerPort. Players are
    // not created automatically, so the tests' own requests account for every character, and the
    // player template is listed as one that may be spawned over the network.
    world->Content().AddSceneJson("spawn_play", Json::parse(R"({"objects":[
      {"name":"Registry","components":[{"type":"VornikManager"}]},
      {"name":"GameManager","components":[{"type":"SpawningGameNetwork","fields":{
        "lobbyScene":"session_lobby","playScene":"spawn_play","serverBindAddress":"127.0.0.1","networkPort":0,
        "autoCreatePlayer":false,"spawnPrefabs":[{"template":"characters/player"}]}}]},
      {"name":"Ground","layer":8,"position":[0,-0.5,0],"scale":[80,1,80],"components":[{"type":"BoxCollider"}]}]})"));
    std::string error;
    loaded = world->LoadScene("spawn_play", &error);
    loadError = error;
    session = world->FindFirst<SpawningGameNetwork>();
  }
  SpawningGameNetwork* session = nullptr;
};

TEST(GameNetworkSpawn, APlayerGetsOneCharacterAndNoOneElsesUserId) {
  LogRecorder log;
  SpawnPeer host, c1, c2;
  ASSERT_TRUE(host.loaded && host.session) << host.loadError;
  ASSERT_TRUE(host.session->StartHost());
  for (SpawnPeer* c : {&c1, &c2}) {
    c->session->networkPort = host.net->ServerPort();
    ASSERT_TRUE(c->session->StartClient());
  }
  ASSERT_TRUE(PumpUntil({&host, &c1, &c2}, [&] { return host.net->Connections().size() == 3; }));
  // Index 0 is the host's own connection. Which client comes first does not matter, because each
  // has a character by the end.
  NetworkConnection* a = host.net->Connections()[1];
  NetworkConnection* b = host.net->Connections()[2];
  int aId = a->Id(), bId = b->Id();

  host.session->RequestSpawnPlayer({}, aId, "user-a", "Ann,a|<b>", 0, "key", 0, -1, *a);
  SceneObject* ann = host.net->FindConnection(aId)->PlayerObject(0);
  ASSERT_NE(ann, nullptr);
  auto* dm = ann->GetComponent<DamageManager>();
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(dm->NetID, aId);
  // The comma, the bar and both angle brackets each become one space, so the length stays the same
  // and two spaces stand before the b.
  EXPECT_EQ(dm->UserName, "Ann a  b ") << "names are cleaned before they are shared";
  EXPECT_TRUE(log.Has("Spawn player Net ID" + std::to_string(aId) + " info 0 key key"));

  host.session->RequestSpawnPlayer({}, aId, "user-a", "Ann", 0, "key", 0, -1, *host.net->FindConnection(aId));
  EXPECT_EQ(host.session->made, 1) << "a second character for the same connection is refused";
  EXPECT_EQ(host.net->FindConnection(aId)->PlayerObject(0), ann);

  // The user id is already held by the first client's character, so the request fails although
  // this connection has no character of its own.
  host.session->RequestSpawnPlayer({}, bId, "user-a", "Bob", 0, "key", 0, -1, *host.net->FindConnection(bId));
  EXPECT_EQ(host.session->made, 1) << "another connection cannot claim user-a";
  EXPECT_EQ(host.net->FindConnection(bId)->PlayerObject(0), nullptr);

  // The same connection succeeds with an id of its own: the earlier refusal leaves nothing behind
  // that blocks it.
  host.session->RequestSpawnPlayer({}, bId, "user-b", "Bob", 0, "key", 0, -1, *host.net->FindConnection(bId));
  EXPECT_EQ(host.session->made, 2);
  ASSERT_TRUE(PumpUntil({&host, &c1, &c2}, [&] { return c2.net->LocalPlayerCount() == 1; }));
}

TEST(GameNetworkSpawn, SpawnOperationsMakeLiveCopiesEverywhere) {
  SpawnPeer host, client;
  ASSERT_TRUE(host.session->StartHost());
  client.session->networkPort = host.net->ServerPort();
  ASSERT_TRUE(client.session->StartClient());
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return host.net->Connections().size() == 2; }));
  PumpFrames({&host, &client}, 5);
  SceneObject* o =
      host.session->RequestSpawnObject(TemplateRef{"characters/player"}, Vector3{3, 0, 4}, Quaternion::Identity());
  ASSERT_NE(o, nullptr);
  // The network id is the same on every peer, while the objects are separate copies in separate
  // worlds, so the client's copy is looked up by it.
  uint32_t id = o->GetComponent<NetworkIdentity>()->NetId();
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] { return client.net->FindObject(id) != nullptr; }));
  EXPECT_FLOAT_EQ(client.net->FindObject(id)->GetTransform().Position().x, 3.0f);
  // An unknown template gives null, so callers must check the result before using it.
  EXPECT_EQ(host.session->RequestSpawnObject(TemplateRef{"no/such"}, {}, Quaternion::Identity()), nullptr);
}

}  // namespace
}  // namespace vk::test

namespace vk::test {
namespace {

TEST(GameNetworkSpawn, ThePlayerManagerMakesTheRequestedCharacter) {
  SessionPeer host;
  // Switched off before hosting, so a character in slot 0 can only come from the request below.
  host.session->autoCreatePlayer = false;
  host.session->HostGame("session_play", false);
  host.session->ServerChangeScene("session_play");
  ASSERT_TRUE(PumpUntil({&host}, [&] { return host.Scene() == "session_play"; }));
  PumpFrames({&host}, 3);
  NetworkConnection* local = host.net->LocalConnection();
  ASSERT_NE(local, nullptr);
  host.session->RequestSpawnPlayer({}, 0, "u-host", "Host", 0, "key-1", 0, -1, *local);
  SceneObject* player = host.net->LocalConnection()->PlayerObject(0);
  ASSERT_NE(player, nullptr) << "the scene's player manager made the character";
  auto* dm = player->GetComponent<DamageManager>();
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(dm->UserID, "u-host");
  EXPECT_EQ(dm->UserName, "Host");
  EXPECT_EQ(dm->NetID, 0);
  // The id reaches the host's own client a little later than the character, so frames pass before
  // it is checked.
  PumpFrames({&host}, 3);
  EXPECT_EQ(Vornik::Of(*host.world).gameManager.Get()->PlayerNetID, 0) << "the host's own client learns its id";
}

}  // namespace
}  // namespace vk::test
