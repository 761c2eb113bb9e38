// The lobby and the player connection over real loopback UDP: a host and two clients on the lobby
// scene with its screen, clicked with the mouse and by touch; names, readiness, the kick button and
// the bot count; the start, after which every connection's connector asks for its character and
// each peer plays exactly its own; and connectors that claim what is not theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Vornik.h"
#include "match/NetworkGameplayManager.h"
#include "platform/input/InputSystem.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/ui/UiSystem.h"
#include "session/GameLobby.h"
#include "session/PlayerConnector.h"
#include "session/PlayerInfoMessage.h"
#include "session/PlayerLobby.h"
#include "session/PlayerName.h"
#include "tests/game/session/SessionTestSupport.h"

namespace vk::test {
namespace {

constexpr int kScreenW = 1280, kScreenH = 720;

// A session peer with the interface running, so the lobby screen lays out and takes pointers.
struct LobbyPeer : SessionPeer {
  LobbyPeer() {
    input = &world->AddSystem<InputSystem>();
    input->SetScreenSize(kScreenW, kScreenH);
    ui = &world->AddSystem<UiSystem>();
    ui->SetScreenSize(kScreenW, kScreenH);
    world->Frame();  // the game manager starts (and reads its stored name)
  }
  GameManager* Gm() const { return Vornik::Of(*world).gameManager.Get(); }
  GameLobby* Screen() const { return GameLobby::Instance(*world); }
  std::vector<PlayerLobby*> Rows() const { return world->FindAll<PlayerLobby>(true); }
  PlayerLobby* OwnRow() const {
    for (PlayerLobby* r : Rows())
      if (r->IsLocalPlayer()) return r;
    return nullptr;
  }
  PlayerLobby* RowOfSlot(uint32_t slot) const {
    for (PlayerLobby* r : Rows())
      if (r->Slot() == slot) return r;
    return nullptr;
  }
  // A press and release at the centre of `node`: the mouse (pointer -1) or a finger (pointer 0).
  void Tap(RectTransform& node, bool touch) {
    Vector2 at = node.ScreenBounds().Center();
    int pointer = touch ? 0 : -1;
    ui->InjectPointer(pointer, 0, at, 0);
    world->Frame();
    ui->InjectPointer(pointer, 2, at, 0);
    world->Frame();
  }
  std::vector<CharacterSystem*> Characters() const { return world->FindAll<CharacterSystem>(); }
  InputSystem* input = nullptr;
  UiSystem* ui = nullptr;
};

RectTransform& NodeOf(Component* c) { return *c->Owner().GetComponent<RectTransform>(); }

// Stands in for the match's players table: keeps the records the connectors report.
class PlayerInfoSink : public Behaviour {
  VK_COMPONENT(PlayerInfoSink, Behaviour)
 public:
  std::vector<PlayerInfoUpdate> got;
  void UpdatePlayerInfo(PlayerInfoUpdate info) { got.push_back(std::move(info)); }
  static void Reflect(TypeBuilder<PlayerInfoSink>& t) {
    t.Method("UpdatePlayerInfo", &PlayerInfoSink::UpdatePlayerInfo);
  }
};

class LobbyLan : public ::testing::Test {
 protected:
  // A name with markup and every delimiter the shared formats use.
  const std::string annRaw = "<b>Ann</b>,x|y^z\t";

  void SetUp() override {
    ASSERT_TRUE(host.session && c1.session && c2.session);
    host.Gm()->UserName = "Host";
    host.Gm()->UserID = "u-host";
    c1.Gm()->UserName = annRaw;
    c1.Gm()->UserID = "u-ann";
    c2.Gm()->UserName = "Bob";
    c2.Gm()->UserID = "u-bob";
    host.session->HostGame("session_play", false);
    ASSERT_TRUE(PumpUntil(all, [&] { return host.OwnRow() != nullptr; }));
    Connect(c1);
    Connect(c2);
    ASSERT_TRUE(PumpUntil(all, [&] {
      for (LobbyPeer* p : {&host, &c1, &c2})
        if (p->Rows().size() != 3 || p->Screen()->players.size() != 3) return false;
      return true;
    }));
    // The names travel: host, then client, then every peer.
    ASSERT_TRUE(PumpUntil(all, [&] {
      for (LobbyPeer* p : {&host, &c1, &c2})
        for (uint32_t s = 0; s < 3; ++s)
          if (p->RowOfSlot(s)->playerName != ExpectedName(s)) return false;
      return true;
    })) << host.RowOfSlot(1)->playerName;
  }
  void Connect(LobbyPeer& c) {
    c.session->networkAddress = "127.0.0.1";
    c.session->networkPort = host.net->ServerPort();
    c.session->JoinGame();
    ASSERT_TRUE(PumpUntil(all, [&] { return c.OwnRow() != nullptr; }));
  }
  // The local set-up asks for UserName + (rows on that peer's screen - 1): each newcomer sees the
  // rows before it and its own.
  std::string ExpectedName(uint32_t slot) const {
    if (slot == 0) return "Host0";
    if (slot == 1) return CleanPlayerName(annRaw + "1");
    return "Bob2";
  }
  void StartAndPlay(const std::function<void()>& eachRound = [] {}) {
    for (LobbyPeer* c : {&c1, &c2}) c->Tap(NodeOf(c->Screen()->ReadyButton.Get()), c == &c2);
    ASSERT_TRUE(PumpUntil(all, [&] {
      for (PlayerLobby* r : host.Rows())
        if (!r->ReadyToBegin()) return false;
      return true;
    }));
    host.Tap(NodeOf(host.Screen()->StartButton.Get()), false);
    ASSERT_TRUE(host.session->startingServer) << "the start button starts the countdown";
    ASSERT_TRUE(PumpUntil(
        all,
        [&] {
          eachRound();
          return c1.Scene() == "session_play" && c2.Scene() == "session_play";
        },
        8.0));
  }
  LobbyPeer host, c1, c2;
  std::vector<GamePeer*> all{&host, &c1, &c2};
};

TEST_F(LobbyLan, RowsShowCleanedNamesReadinessAndKickButtonsOnlyWhereTheyBelong) {
  for (LobbyPeer* p : {&host, &c1, &c2}) {
    SCOPED_TRACE(p == &host ? "host" : p == &c1 ? "c1" : "c2");
    GameLobby* screen = p->Screen();
    ASSERT_EQ(screen->currentPlayerLobby.Get(), p->OwnRow());
    for (uint32_t s = 0; s < 3; ++s) {
      PlayerLobby* row = p->RowOfSlot(s);
      ASSERT_NE(row->Name.Get(), nullptr) << "every row has its view";
      EXPECT_EQ(row->Name.Get()->text, ExpectedName(s));
      EXPECT_FALSE(row->Name.Get()->richText) << "names are shown as typed";
      EXPECT_EQ(row->playerName.find_first_of(",|^<>\t"), std::string::npos) << row->playerName;
      EXPECT_EQ(row->playerTeam, 0);
      // The host's row is ready without anyone pressing anything; the clients' wait.
      EXPECT_EQ(row->Status.Get()->text, s == 0 ? "Ready" : "Waiting");
      // The remove button: the own row's (leave) is not usable with one local player; the host
      // has kick buttons on the other rows; clients have none on others' rows.
      Button* remove = row->RemoveButton.Get();
      ASSERT_NE(remove, nullptr);
      const std::string& label = remove->Owner().GetTransform().Find("Label")->Owner().GetComponent<Text>()->text;
      if (row->IsLocalPlayer()) {
        EXPECT_TRUE(remove->Owner().ActiveInHierarchy());
        EXPECT_FALSE(remove->interactable);
        EXPECT_EQ(label, "Leave");
      } else {
        EXPECT_EQ(remove->Owner().ActiveInHierarchy(), p == &host);
        EXPECT_EQ(label, "Kick");
      }
    }
    // Rows in list order, one row height plus the gap apart.
    ASSERT_EQ(screen->players.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      RectTransform* v = screen->players[i].Get()->view.Get();
      EXPECT_FLOAT_EQ(v->anchoredPosition.y, -(v->Height() + PlayerLobby::kRowGap) * static_cast<float>(i));
    }
    bool isHost = p == &host;
    EXPECT_EQ(screen->StartButton.Get()->Owner().ActiveSelf(), isHost);
    EXPECT_EQ(screen->ReadyButton.Get()->Owner().ActiveSelf(), !isHost);
    EXPECT_EQ(screen->BotNumber.Get()->Owner().ActiveSelf(), isHost) << "the bot count is the host's";
    EXPECT_EQ(screen->ReadyIcon.Get()->ActiveSelf(), isHost);
    EXPECT_EQ(screen->warningDirectPlayServer.Get()->ActiveSelf(), isHost)
        << "a host without the matchmaking service is warned";
  }

  // c1 clicks Ready with the mouse; c2 uses the gamepad: the first usable widget of a client's
  // screen is its Ready button (its own row's remove button is not usable, the bot count is the
  // host's), and A presses it.
  c1.Tap(NodeOf(c1.Screen()->ReadyButton.Get()), false);
  for (GamepadButton b : {GamepadButton::DPadDown, GamepadButton::A}) {
    c2.input->Scripted().PressGamepadButton(b);
    c2.world->Frame();
    c2.input->Scripted().ReleaseGamepadButton(b);
    c2.world->Frame();
  }
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (LobbyPeer* p : {&host, &c1, &c2})
      for (PlayerLobby* r : p->Rows())
        if (r->Status.Get()->text != "Ready") return false;
    return true;
  }));
  EXPECT_TRUE(c1.Screen()->ReadyIcon.Get()->ActiveSelf());
  EXPECT_TRUE(c2.OwnRow()->IsReady);

  // A client's own (not interactable) remove button does nothing when tapped.
  c1.Tap(NodeOf(c1.OwnRow()->RemoveButton.Get()), true);
  PumpFrames(all, 5);
  EXPECT_TRUE(c1.net->ClientActive());

  // The host taps the kick button of c2's row: c2 is out and its row goes from every list.
  host.Tap(NodeOf(host.RowOfSlot(2)->RemoveButton.Get()), true);
  ASSERT_TRUE(PumpUntil(
      all, [&] { return !c2.net->ClientActive() && host.Rows().size() == 2 && c1.Rows().size() == 2; }, 5.0));
  ASSERT_TRUE(PumpUntil(all, [&] { return host.Screen()->players.size() == 2 && c1.Screen()->players.size() == 2; }));
  EXPECT_EQ(host.Screen()->playerListContentTransform.Get()->Owner().GetTransform().ChildCount(), 2)
      << "the kicked row's view went with it";
}

TEST_F(LobbyLan, TheBotCountIsTheHostsAndFollowsItsTextRules) {
  InputField* field = host.Screen()->BotNumber.Get();
  GameManager* gm = host.Gm();
  gm->BotMax = 20;
  struct Case {
    const char* typed;
    const char* shown;
    int bots;
  } cases[] = {{"7", "7", 7}, {"abc", "0", 0}, {"25", "20", 20}, {"-3", "-3", -3}, {"", "0", 0}, {"4x", "0", 0}};
  for (const Case& c : cases) {
    field->SetText(c.typed);
    host.world->Frame();
    EXPECT_EQ(field->text, c.shown) << c.typed;
    EXPECT_EQ(gm->BotNumber, c.bots) << c.typed;
    EXPECT_EQ(gm->BotsToSpawn(), std::max(c.bots, 0)) << "a negative count spawns none";
  }
}

TEST_F(LobbyLan, AGameWithTeamsLetsEachPlayerPickHisTeamOnTheLobbyScreen) {
  // The battle royale has no teams: no team button.
  for (LobbyPeer* p : {&host, &c1, &c2}) EXPECT_FALSE(p->Screen()->TeamButton.Get()->Owner().ActiveSelf());
  c1.Screen()->Teams = {"Red", "Blue"};
  c1.world->Frame();
  Button* team = c1.Screen()->TeamButton.Get();
  ASSERT_TRUE(team->Owner().ActiveSelf());
  Text* label = team->Owner().GetTransform().Find("Label")->Owner().GetComponent<Text>();
  EXPECT_EQ(label->text, "Choose a team");
  std::vector<std::string> teams, labels;
  for (int i = 0; i < 3; ++i) {
    c1.Tap(NodeOf(team), i == 1);
    teams.push_back(c1.Gm()->Team);
    labels.push_back(label->text);
  }
  EXPECT_EQ(teams, (std::vector<std::string>{"1", "2", "1"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"Team: Red", "Team: Blue", "Team: Red"}));
  EXPECT_EQ(c1.OwnRow()->playerTeam, 0) << "the lobby row itself stays on team 0";
}

TEST_F(LobbyLan, EveryPeerPlaysExactlyItsOwnCharacterAfterTheStart) {
  TypeRegistry::Add<PlayerInfoSink>();
  c1.Gm()->Team = "2|x";
  Vornik::Of(*c1.world).GameKeyVersion = "v7";
  PlayerInfoSink* sink = nullptr;
  // The players table hears every player who connects (from the match manager's first frame on).
  StartAndPlay([&] {
    if (sink) return;
    if (auto* m = host.world->FindFirst<NetworkGameplayManager>()) sink = &m->Owner().AddComponent<PlayerInfoSink>();
  });
  ASSERT_TRUE(PumpUntil(
      all,
      [&] {
        if (!sink)
          if (auto* m = host.world->FindFirst<NetworkGameplayManager>())
            sink = &m->Owner().AddComponent<PlayerInfoSink>();
        for (LobbyPeer* p : {&host, &c1, &c2})
          if (p->Characters().size() != 3) return false;
        return true;
      },
      8.0));
  PumpFrames(all, 10);
  std::set<int> ids;
  for (LobbyPeer* p : {&host, &c1, &c2}) {
    SCOPED_TRACE(p == &host ? "host" : p == &c1 ? "c1" : "c2");
    EXPECT_TRUE(p->world->FindAll<PlayerConnector>(true).empty()) << "the connectors went once the characters came";
    int mine = 0;
    for (CharacterSystem* c : p->Characters())
      if (c->IsMine) {
        ++mine;
        EXPECT_EQ(c->NetID, p->Gm()->PlayerNetID);
        ids.insert(c->NetID);
      }
    EXPECT_EQ(mine, 1);
  }
  EXPECT_EQ(ids.size(), 3u) << "three players, three ids";
  ASSERT_NE(sink, nullptr);
  bool annHeard = false;
  for (const PlayerInfoUpdate& info : sink->got)
    if (info.username == CleanPlayerName(annRaw)) {
      annHeard = true;
      EXPECT_EQ(info.team, "2 x") << "teams are cleaned like names";
      EXPECT_EQ(info.gamekey, "v7") << "the client's game key version";
      EXPECT_EQ(ids.count(info.id), 1u) << "reported under the id the host gave";
      EXPECT_TRUE(info.connected);
    }
  EXPECT_TRUE(annHeard);

  // On the host each connection's player object is the character with that player's id.
  for (NetworkConnection* conn : host.net->Connections()) {
    auto* c = conn->PlayerObject(0) ? conn->PlayerObject(0)->GetComponent<CharacterSystem>() : nullptr;
    ASSERT_NE(c, nullptr) << "connection " << conn->Id();
    EXPECT_EQ(ids.count(c->NetID), 1u);
  }

  // Back in the lobby for the next match: every screen lists the three rows again, showing their
  // names (each row asks for its name again, numbered by the rows its screen shows by then).
  host.session->ServerReturnToLobby();
  auto listed = [&](LobbyPeer& p) {
    GameLobby* screen = p.Screen();
    if (p.Scene() != "session_lobby" || !screen || screen->players.size() != 3) return false;
    for (uint32_t s = 0; s < 3; ++s) {
      PlayerLobby* r = p.RowOfSlot(s);
      std::string base = ExpectedName(s).substr(0, ExpectedName(s).size() - 1);
      if (!r->Name.Get() || r->Name.Get()->text != r->playerName || r->playerName.rfind(base, 0) != 0) return false;
    }
    return true;
  };
  ASSERT_TRUE(PumpUntil(all, [&] { return listed(host) && listed(c1) && listed(c2); }))
      << "the new lobby screen shows the rows that lived through the match";
  // Readiness starts over; the host's own row is ready again at once.
  EXPECT_TRUE(PumpUntil(all,
                        [&] {
                          for (LobbyPeer* p : {&host, &c1, &c2})
                            for (uint32_t s = 0; s < 3; ++s)
                              if (p->RowOfSlot(s)->Status.Get()->text != (s == 0 ? "Ready" : "Waiting")) return false;
                          return true;
                        }))
      << [&] {
           std::string d;
           for (LobbyPeer* p : {&host, &c1, &c2}) {
             for (uint32_t s = 0; s < 3; ++s)
               d += " " + p->RowOfSlot(s)->Status.Get()->text + "/" + (p->RowOfSlot(s)->ReadyToBegin() ? "r" : "-") +
                    "/" + (p->RowOfSlot(s)->IsReady ? "R" : "-");
             d += "\n";
           }
           return d;
         }();
}

// The connector of `p`'s own player once it exists, with its automatic request switched off.
PlayerConnector* HeldConnector(LobbyPeer& p, const std::vector<GamePeer*>& all) {
  PlayerConnector* c = nullptr;
  PumpUntil(all, [&] {
    c = PlayerConnector::Local(*p.world);
    if (c) c->AutoSpawn = false;
    return c && c->ConnectID != -1;
  });
  return c;
}

TEST_F(LobbyLan, AConnectorThatClaimsAnotherPlayerGetsOnlyItsOwnCharacterOnce) {
  LogRecorder log;
  StartAndPlay();
  PlayerConnector* ann = HeldConnector(c1, all);
  PlayerConnector* bob = HeldConnector(c2, all);
  ASSERT_TRUE(ann && bob);
  ASSERT_TRUE(PumpUntil(
      all, [&] { return host.Characters().size() == 1; }, 5.0))
      << "the host's own player arrived";
  CharacterSystem* hostPlayer = host.Characters()[0];
  const int annId = static_cast<int>(ann->NetId());
  auto* annOnHost = host.Find<PlayerConnector>(ann->NetId());
  ASSERT_NE(annOnHost, nullptr);

  // Ann says she is the host's player and that the host's character is hers.
  ann->SendCommand(&PlayerConnector::CmdTellServerMyInfo, hostPlayer->NetID, std::string("Ann"), std::string("1"),
                   std::string(""));
  SceneObject* hostCharacterOnC1 = c1.net->FindObject(hostPlayer->Identity()->NetId());
  ASSERT_NE(hostCharacterOnC1, nullptr);
  ann->SendCommand(&PlayerConnector::CmdTellServerMyCharacter, hostCharacterOnC1);
  ASSERT_TRUE(PumpUntil(all, [&] { return log.Has("claimed network id " + std::to_string(hostPlayer->NetID)); }));
  PumpFrames(all, 5);
  EXPECT_EQ(annOnHost->ConnectID, annId) << "the host uses the connector's own id";
  EXPECT_EQ(annOnHost->PlayingCharacter.Get(), nullptr) << "someone else's character is not taken";

  // Two spawn requests in one go, both claiming the host's id.
  for (int i = 0; i < 2; ++i)
    ann->SendCommand(&PlayerConnector::CmdRequestSpawnPlayer, Vector3::Zero(), hostPlayer->NetID, std::string("u-ann"),
                     std::string("Ann"), 0, std::string("k"), -1);
  // Bob claims Ann's user id.
  bob->SendCommand(&PlayerConnector::CmdRequestSpawnPlayer, Vector3::Zero(), static_cast<int>(bob->NetId()),
                   std::string("u-ann"), std::string("Bob"), 0, std::string("k"), -1);
  ASSERT_TRUE(PumpUntil(
      all, [&] { return host.Characters().size() == 2; }, 5.0));
  PumpFrames(all, 30);
  std::vector<CharacterSystem*> chars = host.Characters();
  ASSERT_EQ(chars.size(), 2u) << "Ann got one character, Bob none";
  CharacterSystem* annChar = chars[0] == hostPlayer ? chars[1] : chars[0];
  EXPECT_EQ(annChar->NetID, annId) << "her own id, not the one she claimed";
  EXPECT_EQ(hostPlayer->NetID, host.Gm()->PlayerNetID) << "the host's player is untouched";
  EXPECT_TRUE(log.Has("claims a user id that connection")) << log.All();
  EXPECT_TRUE(PumpUntil(all, [&] { return c2.world->FindAll<PlayerConnector>(true).empty(); }))
      << "a refused request still ends the connector";
  int mineOnC1 = 0;
  for (CharacterSystem* c : c1.Characters()) mineOnC1 += c->IsMine ? 1 : 0;
  EXPECT_EQ(mineOnC1, 1);
}

TEST_F(LobbyLan, AConnectorWithoutItsIdAsksForNothing) {
  StartAndPlay();
  PlayerConnector* ann = HeldConnector(c1, all);
  ASSERT_NE(ann, nullptr);
  PumpFrames(all, 10);  // the host's copy of ConnectID has arrived; nothing more will come
  ann->ConnectID = -1;
  ann->AutoSpawn = true;
  PumpFrames(all, 150);  // 2.5 s of game time, well past the spawn delay
  EXPECT_EQ(PlayerConnector::Local(*c1.world), ann);
  for (CharacterSystem* c : c1.Characters()) EXPECT_FALSE(c->IsMine);
  ann->ConnectID = static_cast<int>(ann->NetId());
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (CharacterSystem* c : c1.Characters())
      if (c->IsMine) return true;
    return false;
  }));
}

TEST_F(LobbyLan, TheTeamChoiceOfTheMatchComesThroughTheConnector) {
  StartAndPlay();
  PlayerConnector* bob = HeldConnector(c2, all);
  ASSERT_NE(bob, nullptr);
  const int bobId = static_cast<int>(bob->NetId());
  bob->RequestSpawnWithTeam(2, 0);
  EXPECT_EQ(PlayerConnector::Local(*c2.world), nullptr) << "the connector is gone on its client at once";
  CharacterSystem* bobChar = nullptr;
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (CharacterSystem* c : host.Characters())
      if (c->NetID == bobId) bobChar = c;
    return bobChar != nullptr;
  }));
  EXPECT_EQ(bobChar->Team, 2);
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (CharacterSystem* c : c2.Characters())
      if (c->IsMine) return c->Team == 2 && c->NetID == bobId;
    return false;
  }));
}

}  // namespace
}  // namespace vk::test
