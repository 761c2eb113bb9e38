#include "app/vornik/GameApp.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/vornik/AutomationConsole.h"
#include "app/vornik/BakeNav.h"
#include "app/vornik/CombatCommands.h"
#include "app/vornik/CommandLineSession.h"
#include "app/vornik/Presentation.h"
#include "control/MouseLock.h"
#include "core/GameManager.h"
#include "core/RegisterAllTypes.h"
#include "platform/core/FieldTraits.h"
#include "platform/core/FrameTimers.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/input/InputSystem.h"
#include "platform/log/Log.h"
#include "platform/nav/NavSystem.h"
#include "platform/net/JoinToken.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkSystem.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/Preferences.h"
#include "platform/ui/UiSystem.h"
#include "session/GameNetwork.h"
#include "session/PlayerConnector.h"
#include "session/PlayerLobby.h"

#ifndef VK_DEFAULT_CONTENT_DIR
#define VK_DEFAULT_CONTENT_DIR "content"
#endif

namespace vk {

namespace {
// Folds the preference store's log into its file when the application pauses or quits, so that
// values also survive a power loss from then on.
class PreferencesCheckpoint final : public WorldSystem {
 public:
  explicit PreferencesCheckpoint(PreferenceStore& store) : store(store) {}
  void ApplicationPaused(World&, bool paused) override {
    if (paused) store.Checkpoint();
  }
  void ApplicationQuit(World&) override { store.Checkpoint(); }

 private:
  PreferenceStore& store;
};

// The content folder: the option, else VORNIK_CONTENT, else next to the executable's build tree,
// else the source tree this binary was built from.
std::string FindContent(const std::string& option) {
  if (!option.empty()) return option;
  if (const char* env = std::getenv("VORNIK_CONTENT")) return env;
  return VK_DEFAULT_CONTENT_DIR;
}

constexpr const char* kStartupScene = "showcase";
constexpr const char* kSessionScene = "session_lobby";
// The play scene a game type plays when neither --scene nor --level names one (the menu's default).
constexpr const char* kDefaultPlayScene = "grimvale";
constexpr double kHeadlessFrameSeconds = 1.0 / 60.0;
}  // namespace

GameApp::GameApp(GameOptions o) : options(std::move(o)) {}

GameApp::~GameApp() { Shutdown(); }

bool GameApp::Start() {
  if (!options.logFile.empty() && !Log::SetFile(options.logFile))
    Log::Warning("Cannot open log file \"{}\"", options.logFile);
  RegisterAllTypes();
  world = std::make_unique<World>();
  // The console steps frames on command; unless told otherwise each such frame is 1/60 s of game
  // time, so that a script gives the same result on any machine.
  float frameTime = options.fixedDt > 0 ? options.fixedDt : (options.control ? 1.0f / 60.0f : 0.0f);
  if (frameTime > 0) world->SetFixedFrameTime(frameTime);
  world->SetTimeScale(options.timeScale);
  std::string error;
  std::string content = FindContent(options.contentDir);
  world->AddSystem<PhysicsSystem>(PhysicsSettings::LoadOrDefault(content + "/settings/physics.json"));
  NavSystem::Of(*world);
  NetworkSystem::Of(*world);
  if (!world->Content().SetRoot(content, &error)) {
    Log::Error("{}", error);
    return false;
  }
  PresentationOptions present;
  present.headless = options.headless;
  present.width = options.width;
  present.height = options.height;
  present.gles = options.gles;
  present.vsync = options.vsync;
  present.fullscreen = options.fullscreen;
  present.touch = options.touch;
  present.stats = options.stats;
  present.screenshotPath = options.screenshot;
  present.frames = options.frames > 0 && options.frames < (1LL << 30) ? static_cast<int>(options.frames) : 0;
  if (!options.headless) {
    frameTimers = std::make_unique<FrameTimers>();
    present.timers = frameTimers.get();
  }
  if (!StartPresentation(*world, present)) return false;
  MouseLock::platformLock = [](bool locked) { Input::SetCursorLocked(locked); };
  MouseLock::IsMobileControl = options.touch;

  std::string prefsPath = options.prefsPath.empty() ? PreferenceStore::DefaultPath() : options.prefsPath;
  prefs = PreferenceStore::Open(prefsPath, &error);
  if (prefs) {
    Preferences::Use(prefs.get());
    world->AddSystem<PreferencesCheckpoint>(*prefs);
  } else {
    Log::Warning("Preferences are not available: {}", error);
  }

  // A game type without a scene starts in the session's lobby scene.
  bool gameType = options.host || options.single || !options.join.empty() || !options.hostOnline.empty() ||
                  !options.joinMatch.empty() || options.listMatches;
  std::string scene =
      !options.scene.empty() ? options.scene : (gameType && !options.matchId ? kSessionScene : kStartupScene);
  if (!options.name.empty()) (void)Preferences::SetString("user_name", options.name);
  if (!world->LoadScene(scene, &error)) {
    Log::Error("Cannot start: {}", error);
    return false;
  }
  if (!options.name.empty())
    if (GameManager* gm = world->FindFirst<GameManager>()) gm->UserName = options.name;
  return StartNetworking();
}

int GameApp::Run() {
  if (!options.bakeNav.empty()) return RunBakeNav(options.bakeNav, FindContent(options.contentDir));
  if (!Start()) return 1;
  int code = options.control ? RunConsole() : RunLoop();
  Shutdown();
  return code;
}

int GameApp::RunLoop() {
  using clock = std::chrono::steady_clock;
  auto next = clock::now();
  // --profile N: the first N frames are timed, then the table goes to standard output.
  std::unique_ptr<FrameTimers> timers;
  if (options.profile > 0) {
    timers = std::make_unique<FrameTimers>();
    timers->SetWindow(static_cast<size_t>(std::min<long long>(options.profile, 600)));
    world->SetFrameTimers(timers.get());
  }
  auto report = [&] {
    if (!timers) return;
    world->SetFrameTimers(nullptr);
    std::cout << timers->Table() << std::flush;
    timers.reset();
  };
  for (long long frame = 0; options.frames < 0 || frame < options.frames; ++frame) {
    world->Frame();
    if (timers && static_cast<long long>(timers->Frames()) >= options.profile) {
      report();
      break;
    }
    if (world->QuitRequested()) break;
    // With no display to pace us, keep a headless real-time loop at 60 frames per second.
    if (options.fixedDt <= 0 && options.headless) {
      next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(kHeadlessFrameSeconds));
      auto now = clock::now();
      if (next > now) {
        std::this_thread::sleep_until(next);
      } else {
        next = now;
      }
    }
  }
  report();  // the run ended first: what was measured so far
  return 0;
}

bool GameApp::StartNetworking() {
  NetworkSystem& net = NetworkSystem::Of(*world);
  // A client (the host's own one too) takes part in the session as soon as it is connected.
  net.AddListener([&net](const NetEvent& e) {
    if (e.type == NetEventType::ClientConnected && net.ClientConnection() && !net.ClientConnection()->IsReady())
      net.ClientReady();
  });
  for (const std::string& t : options.spawnables)
    if (!net.IsSpawnable(t) && !net.RegisterSpawnable(t)) {
      Log::Error("Cannot register \"{}\" as spawnable", t);
      return false;
    }
  if (GameNetwork* session = world->FindFirst<GameNetwork>(); session && !options.matchId)
    return StartSession(*session);
  std::string error;
  if (options.host) {
    NetServerConfig config;
    config.port = static_cast<uint16_t>(options.port);
    config.maxConnections = options.maxPlayers;
    if (options.matchId) {
      MatchKey key;
      if (!MatchKeyFromHex(options.joinSecret, key)) {
        Log::Error("Cannot host: the match key must be 64 hex digits");  // the key itself is never logged
        return false;
      }
      config.joinSecret = options.joinSecret;
      config.matchId = options.matchId;
    }
    if (!net.StartHost(config, &error)) {
      Log::Error("Cannot host: {}", error);
      return false;
    }
    if (options.matchId)
      Log::Info("Hosting match {} on port {}; remote players need a join token", options.matchId, net.ServerPort());
    else
      Log::Info("Hosting on port {}", net.ServerPort());
    if (options.headless) {
      SetPresentationIdle(*world, true);
      // Nothing on a match host writes a static collider's fields directly (the console writes by
      // name): the step looks only at static colliders that moved.
      if (auto* physics = world->GetSystem<PhysicsSystem>()) physics->SetStaticFieldsWatched(false);
    }
  } else if (!options.join.empty()) {
    NetClientConfig config;
    config.address = options.joinAddress;
    config.port = static_cast<uint16_t>(options.joinPort);
    if (!net.StartClient(config, &error)) {
      Log::Error("Cannot join: {}", error);
      return false;
    }
  }
  return true;
}

// A scene with the game's session: the game types go through it, as the menu would choose them.
bool GameApp::StartSession(GameNetwork& session) {
  bool any = options.host || options.single || !options.join.empty() || !options.hostOnline.empty() ||
             !options.joinMatch.empty() || options.listMatches;
  if (!any) return true;
  TypeRegistry::Add<CommandLineSession>();
  auto& cli = session.Owner().AddComponent<CommandLineSession>();
  session.SetMenu(&cli);
  cli.password = options.password;
  cli.printList = !options.control;
  // Started from the session's lobby by a game type alone, the game plays its play scene; a scene
  // given with --scene keeps the play scene its own session names.
  if (!options.level.empty())
    cli.scene = options.level;
  else if (options.scene.empty() && GetWorld().Content().HasScene(kDefaultPlayScene))
    cli.scene = kDefaultPlayScene;
  else
    cli.scene = session.playScene;
  if (!options.matchmaker.empty()) {
    session.matchHost = options.matchmakerHost;
    session.matchPort = options.matchmakerPort;
  }
  bool hosting = options.host || options.single || !options.hostOnline.empty();
  if (hosting) {
    session.networkPort = options.port;
    // --max-players raises what the scene's session admits (remote connections and lobby seats).
    session.maxConnections = std::max(session.maxConnections, options.maxPlayers);
    session.maxPlayers = std::max(session.maxPlayers, options.maxPlayers);
    if (options.dedicated && !options.single) {
      // A dedicated host: its own client takes no seat, matches start when everyone is ready, and
      // an emptied match returns to the lobby for the next one.
      session.autoCreatePlayer = false;
      session.AutoStart = true;
      session.ServeForever = true;
    }
  }
  if (options.single) {
    session.EnterGame(VornikGameType::Single, cli.scene);
  } else if (options.host) {
    session.EnterGame(VornikGameType::HostLan, cli.scene);
  } else if (!options.hostOnline.empty()) {
    session.matchName = options.hostOnline;
    session.HostPassword = options.password;
    session.EnterGame(VornikGameType::HostOnline, cli.scene);
  } else if (!options.join.empty()) {
    session.networkPort = options.joinPort;
    session.networkAddress = options.joinAddress;
    session.EnterGame(VornikGameType::Connect, cli.scene);
  } else {
    cli.task = options.listMatches ? CommandLineSession::Task::ListMatches : CommandLineSession::Task::JoinMatch;
    cli.matchName = options.joinMatch;
    cli.Begin(session);
    return true;
  }
  if (hosting && !options.hostOnline.empty()) return true;  // the host starts when the service answers
  if (hosting && !session.IsServerActive()) {
    Log::Error("Cannot host on port {}", options.port);
    return false;
  }
  if (hosting) Log::Info("Hosting on port {}", session.System().ServerPort());
  return true;
}

void GameApp::AddNetworkCommands(AutomationConsole& console) {
  using Json = nlohmann::json;
  auto fail = [](const std::string& e) { return Json{{"ok", false}, {"error", e}}; };
  // {"cmd":"host","port":P,"maxPlayers":N}: starts a host (server and local client) on 127.0.0.1;
  // port 0 = any; maxPlayers defaults to --max-players.
  console.AddCommand("host", [this, fail](const Json& c) {
    NetServerConfig config;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    config.maxConnections = options.maxPlayers;
    if (c.contains("maxPlayers")) {
      if (!c["maxPlayers"].is_number_integer() || c["maxPlayers"].get<int64_t>() < 1 || c["maxPlayers"].get<int64_t>() > 1000)
        return fail("\"maxPlayers\" must be 1..1000");
      config.maxConnections = c["maxPlayers"].get<int>();
    }
    if (c.contains("port")) {
      if (!c["port"].is_number_unsigned() || c["port"].get<uint64_t>() > 65535) return fail("\"port\" must be 0..65535");
      config.port = c["port"].get<uint16_t>();
    }
    NetworkSystem& net = NetworkSystem::Of(*world);
    std::string why;
    if (!net.StartHost(config, &why)) return fail(why);
    if (options.headless) SetPresentationIdle(*world, true);
    return Json{{"ok", true}, {"port", net.ServerPort()}};
  });
  // {"cmd":"join","address":A,"port":P}
  console.AddCommand("join", [this, fail](const Json& c) {
    NetClientConfig config;
    if (c.contains("address")) {
      if (!c["address"].is_string()) return fail("\"address\" must be a string");
      config.address = c["address"].get<std::string>();
    }
    if (!c.contains("port") || !c["port"].is_number_unsigned() || c["port"].get<uint64_t>() > 65535)
      return fail("\"port\" must be 1..65535");
    config.port = c["port"].get<uint16_t>();
    std::string why;
    if (!NetworkSystem::Of(*world).StartClient(config, &why)) return fail(why);
    return Json{{"ok", true}};
  });
  // {"cmd":"net"}: the session's state (clients become ready by themselves once connected).
  console.AddCommand("net", [this](const Json&) {
    NetworkSystem& net = NetworkSystem::Of(*world);
    return Json{{"ok", true},
                {"server", net.ServerActive()},
                {"client", net.ClientActive()},
                {"connected", net.ClientConnected()},
                {"ready", net.ClientConnection() && net.ClientConnection()->IsReady()},
                {"players", net.ClientConnection() ? net.ClientConnection()->PlayerObjects().size() : 0},
                {"port", net.ServerActive() ? net.ServerPort() : 0},
                {"connections", [&] {
                   Json ids = Json::array();
                   for (NetworkConnection* conn : net.Connections()) ids.push_back(conn->Id());
                   return ids;
                 }()}};
  });
  // {"cmd":"session"}: the game session's state (scene, countdown, lobby rows and their readiness).
  console.AddCommand("session", [this, fail](const Json&) {
    GameNetwork* gn = world->FindFirst<GameNetwork>();
    if (!gn) return fail("no game session here");
    Json rows = Json::array();
    for (PlayerLobby* r : world->FindAll<PlayerLobby>(true))
      rows.push_back(
          {{"slot", r->Slot()}, {"ready", r->ReadyToBegin()}, {"mine", r->IsLocalPlayer()}, {"name", r->playerName}});
    Json list = Json::array();
    for (const MatchSummary& m : gn->MatchListResponse)
      list.push_back({{"name", m.name}, {"current", m.currentSize}, {"max", m.maxSize}, {"private", m.isPrivate}});
    return Json{
        {"ok", true},      {"scene", world->ActiveSceneName()}, {"counting", gn->startingServer}, {"rows", rows},
        {"matches", list}, {"matchId", gn->currentMatchID}};
  });
  // {"cmd":"ready"}: this client's lobby rows report ready.
  console.AddCommand("ready", [this](const Json&) {
    int n = 0;
    for (PlayerLobby* r : world->FindAll<PlayerLobby>(true))
      if (r->IsLocalPlayer()) r->SendReadyToBeginMessage(), ++n;
    return Json{{"ok", n > 0}, {"rows", n}};
  });
  // {"cmd":"start"}: the host starts the match (when everyone is ready).
  console.AddCommand("start", [this, fail](const Json&) {
    GameNetwork* gn = world->FindFirst<GameNetwork>();
    if (!gn) return fail("no game session here");
    gn->StartServerGame();
    return Json{{"ok", true}, {"counting", gn->startingServer}};
  });
  // {"cmd":"kick","connection":ID}: the host removes a client.
  console.AddCommand("kick", [this, fail](const Json& c) {
    GameNetwork* gn = world->FindFirst<GameNetwork>();
    NetworkConnection* conn = nullptr;
    if (!gn || !c.contains("connection") || !c["connection"].is_number_integer() ||
        !(conn = NetworkSystem::Of(*world).FindConnection(c["connection"].get<int>())))
      return fail("\"connection\" names no connection of a session host");
    gn->KickPlayer(*conn);
    return Json{{"ok", true}};
  });
  // {"cmd":"ignore-kick"}: this client drops message 48 (plays a client that will not leave).
  console.AddCommand("ignore-kick", [this, fail](const Json&) {
    NetworkConnection* conn = NetworkSystem::Of(*world).ClientConnection();
    if (!conn) return fail("no client connection");
    conn->UnregisterHandler(GameNetwork::MsgKicked);
    conn->RegisterHandler(GameNetwork::MsgKicked, [](NetMessage&) {});
    return Json{{"ok", true}};
  });
  // {"cmd":"forge-claim"}: a test hook that plays a cheating client. This client's player connector
  // tells the host it is another player (the id of the first other connector it knows), then asks
  // twice for a character under that id, and goes. Answers {"own":ID,"claimed":ID}. Only the
  // automation console (--control) has it; nothing else sends such requests.
  console.AddCommand("forge-claim", [this, fail](const Json&) {
    PlayerConnector* own = PlayerConnector::Local(*world);
    if (!own) return fail("no player connector of this client");
    PlayerConnector* other = nullptr;
    for (PlayerConnector* c : world->FindAll<PlayerConnector>())
      if (c != own && !c->IsPendingDestroy()) other = other ? other : c;
    if (!other) return fail("no other player's connector to claim");
    int claimed = static_cast<int>(other->NetId());
    own->SendCommand(&PlayerConnector::CmdTellServerMyInfo, claimed, std::string("forger"), std::string(""),
                     std::string(""));
    for (int i = 0; i < 2; ++i)
      own->SendCommand(&PlayerConnector::CmdRequestSpawnPlayer, Vector3::Zero(), claimed, std::string(""),
                       std::string("forger"), 0, std::string(""), -1);
    uint32_t ownId = own->NetId();
    world->Destroy(own->Owner());
    return Json{{"ok", true}, {"own", ownId}, {"claimed", claimed}};
  });
  // {"cmd":"spawn","template":T,"position":[x,y,z]}: host only; answers the instance id.
  console.AddCommand("spawn", [this, fail](const Json& c) {
    if (!c.contains("template") || !c["template"].is_string()) return fail("\"template\" must be a string");
    Vector3 at;
    if (c.contains("position")) {
      std::string e = FieldTraits<Vector3>::FromJson(at, c["position"], nullptr);
      if (!e.empty()) return fail("position: " + e);
    }
    NetworkSystem& net = NetworkSystem::Of(*world);
    if (!net.ServerActive()) return fail("no server runs here");
    std::string id = c["template"].get<std::string>();
    if (!net.IsSpawnable(id) && !net.RegisterSpawnable(id)) return fail("\"" + id + "\" cannot be spawned");
    SceneObject* o = world->Instantiate(id, at, Quaternion::Identity());
    if (!o) return fail("no template \"" + id + "\"");
    NetworkConnection* owner = nullptr;
    if (c.contains("owner")) {
      if (!c["owner"].is_number_integer() || !(owner = net.FindConnection(c["owner"].get<int>()))) {
        world->Destroy(*o);
        return fail("\"owner\" names no connection");
      }
    }
    if (!net.Spawn(*o, owner)) {
      world->Destroy(*o);
      return fail("\"" + id + "\" cannot be spawned");
    }
    return Json{{"ok", true}, {"netId", o->GetComponent<NetworkIdentity>()->NetId()}, {"path", o->Path()}};
  });
  // {"cmd":"register","template":T}: makes a template spawnable here (every peer does the same).
  console.AddCommand("register", [this, fail](const Json& c) {
    if (!c.contains("template") || !c["template"].is_string()) return fail("\"template\" must be a string");
    if (!NetworkSystem::Of(*world).RegisterSpawnable(c["template"].get<std::string>()))
      return fail("cannot register \"" + c["template"].get<std::string>() + "\"");
    return Json{{"ok", true}};
  });
}

int GameApp::RunConsole() {
  // Answers own standard output; log lines go to standard error only.
  AutomationConsole console(*world);
  console.AddCommand("input", [this](const nlohmann::json& c) {
    auto* input = world->GetSystem<InputSystem>();
    if (!input) return nlohmann::json{{"ok", false}, {"error", "no input system"}};
    std::string why = input->ApplyCommand(c);
    if (!why.empty()) return nlohmann::json{{"ok", false}, {"error", why}};
    return nlohmann::json{{"ok", true}};
  });
  console.AddCommand("ui", [this](const nlohmann::json& c) {
    auto* ui = world->GetSystem<UiSystem>();
    if (!ui) return nlohmann::json{{"ok", false}, {"error", "no interface system"}};
    nlohmann::json answer{{"ok", true}};
    std::string why = ui->ApplyCommand(c, answer);
    if (!why.empty()) return nlohmann::json{{"ok", false}, {"error", why}};
    return answer;
  });
  AddNetworkCommands(console);
  AddCombatCommands(console, *world);
  console.findByNetId = [this](uint32_t id) { return NetworkSystem::Of(*world).FindObject(id); };
  console.netIdOf = [](const SceneObject& o) {
    const NetworkIdentity* identity = o.GetComponent<NetworkIdentity>();
    return identity ? identity->NetId() : 0u;
  };
  console.afterSet = [](Component& c) {
    if (auto* nb = dynamic_cast<NetworkBehaviour*>(&c)) nb->SetDirtyBits(0xFFFFFFFFu);
  };
  console.AddCommand("screenshot", [this](const nlohmann::json& c) {
    if (!c.contains("file") || !c["file"].is_string())
      return nlohmann::json{{"ok", false}, {"error", "\"file\" must be a string"}};
    std::string why;
    if (!SaveScreenshot(*world, c["file"].get<std::string>(), &why))
      return nlohmann::json{{"ok", false}, {"error", why}};
    return nlohmann::json{{"ok", true}};
  });
  std::string line;
  while (!console.QuitRequested() && !world->QuitRequested() && std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::cout << console.HandleLine(line) << '\n' << std::flush;
  }
  return 0;
}

void GameApp::Shutdown() {
  if (!world) return;
  world->NotifyQuit();
  StopPresentation(*world);
  MouseLock::platformLock = nullptr;
  world.reset();
  Preferences::Use(nullptr);
  prefs.reset();
}

}  // namespace vk
