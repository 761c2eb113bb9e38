// The player manager, spawn points and the spectator camera: the local player's character made at a
// spawn point by the host, found, respawned, shown the "Lose" page and watched by the spectator
// camera. Worlds run on a manual clock with a fixed frame time of 1/8 s, so every time is exact.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>
#include <set>
#include <string>
#include <utility>

#include "characters/CharacterSystem.h"
#include "characters/RagdollReplace.h"
#include "control/FPSFlyCamera.h"
#include "control/MouseLock.h"
#include "core/GameManager.h"
#include "core/PlayerManager.h"
#include "core/PlayerSpawner.h"
#include "core/SpectreCamera.h"
#include "core/Vornik.h"
#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/math/MathOstream.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/render/Camera.h"
#include "platform/time/Clock.h"
#include "tests/game/GamePeer.h"
#include "ui/PlayerHUDCanvas.h"

using namespace vk;
using namespace vk::test;

namespace {

constexpr float kDt = 0.125f;

struct Play;
// Runs the processes frame by frame (a moment apart, for the sockets) until `done` holds.
bool Pump(std::vector<Play*> all, const std::function<bool()>& done, double seconds = 5.0);
void PumpFor(std::vector<Play*> all, int frames);

// Managers, two spawn points on flat ground, a spectator camera with a free-fly camera, and a HUD
// whose pages are "Win" (first, closed when the HUD is created) and "Lose". %EXTRA% takes more objects.
const char* kPlayScene = R"({"objects":[
  {"name":"Registry","components":[{"type":"VornikManager"}]},
  {"name":"GameManager","components":[
    {"type":"GameNetwork","fields":{"spawnPrefabs":[{"template":"characters/player"}]}},
    {"type":"LevelManager"},{"type":"GameManager"}]},
  {"name":"Players","components":[{"type":"PlayerManager"}]},
  {"name":"Characters","components":[{"type":"CharacterManager","fields":{"CharacterPresets":[
    {"CharacterPrefab":{"template":"characters/player"},"Name":"Scout"},
    {"Name":"Unfinished"}]}}]},
  {"name":"SpawnA","position":[4,0,0],"components":[{"type":"PlayerSpawner"}]},
  {"name":"SpawnB","position":[-4,0,6],"components":[{"type":"PlayerSpawner"}]},
  {"name":"Ground","layer":8,"position":[0,-0.5,0],"scale":[60,1,60],"components":[{"type":"BoxCollider"}]},
  {"name":"Spectator","position":[0,8,-10],"components":[
    {"type":"Camera"},{"type":"SpectreCamera"},{"type":"FPSFlyCamera","enabled":false}]},
  {"name":"Hud","components":[{"type":"PlayerHUDCanvas","fields":{"Pages":[{"ref":"win"},{"ref":"lose"}]}}],
   "children":[{"name":"Win","id":"win","components":[{"type":"PanelInstance"}]},
               {"name":"Lose","id":"lose","active":false,"components":[{"type":"PanelInstance"}]}]}
  %EXTRA%
]})";

std::string Scene(const std::string& extra = "") {
  std::string s = kPlayScene;
  s.replace(s.find("%EXTRA%"), 7, extra.empty() ? "" : "," + extra);
  return s;
}

// One game process: a world with the shipped content, physics and networking on a manual clock.
struct Play {
  ManualClock clock;
  std::unique_ptr<World> world;
  NetworkSystem* net = nullptr;

  explicit Play(const std::string& scene = Scene()) {
    MouseLock::mouseLocked = false;
    MouseLock::IsMobileControl = false;
    RegisterAllTypes();
    world = std::make_unique<World>();
    world->SetClock(&clock);
    world->SetFixedFrameTime(kDt);
    world->AddSystem<PhysicsSystem>(PhysicsSettings::LoadOrDefault(SourceDir() + "/content/settings/physics.json"));
    world->Content().SetRoot(SourceDir() + "/content");
    net = &NetworkSystem::Of(*world);
    world->Content().AddSceneJson("play", Json::parse(scene));
    std::string error;
    EXPECT_TRUE(world->LoadScene("play", &error)) << error;
  }
  ~Play() {
    net->StopHost();
    MouseLock::mouseLocked = false;
  }

  Vornik& V() const { return Vornik::Of(*world); }
  PlayerManager& Pm() const { return *V().playerManager.Get(); }
  GameManager& Gm() const { return *V().gameManager.Get(); }
  PlayerHUDCanvas& Hud() const { return *V().Hud.Get(); }
  SpectreCamera& Spectre() const { return *world->FindFirst<SpectreCamera>(true); }
  CharacterSystem* Character() const { return Pm().PlayingCharacter.Get(); }
  double Now() const { return world->Time().time; }
  void Step(int frames = 1) { world->Frames(frames); }

  // Hosts on loopback; the session plays and the battle has begun. True once the local player's
  // character has been made and found.
  bool Host() {
    if (!net->StartHost(LoopbackHost())) return false;
    Gm().IsPlaying = true;
    Gm().IsBattleStart = true;
    return Pump({this}, [&] { return Character() != nullptr; });
  }
  // Damage on the host; 255 kills.
  static void Hurt(CharacterSystem& c, int damage = 255) {
    DamagePackage p;
    p.Damage = static_cast<uint8_t>(damage);
    p.Direction = Vector3{0, 0, 1};
    p.ID = 77;
    c.DirectDamage(p);
  }
};

bool Pump(std::vector<Play*> all, const std::function<bool()>& done, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    for (Play* p : all) p->Step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return done();
}

void PumpFor(std::vector<Play*> all, int frames) {
  for (int i = 0; i < frames; ++i) {
    for (Play* p : all) p->Step();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

// Within a capsule's width of a spawn point: two characters made at the same point push each
// other apart by up to 2 x 0.35 m.
bool AtASpawnPoint(const Vector3& p) {
  for (Vector3 s : {Vector3{4, 0, 0}, Vector3{-4, 0, 6}})
    if (std::hypot(p.x - s.x, p.z - s.z) < 0.75f && std::abs(p.y - s.y) < 0.1f) return true;
  return false;
}

// --- spawn points ---------------------------------------------------------------------------------

TEST(PlayerManagerTest, SpawnerIndexPicksThatSpawnPointOrARandomOne) {
  struct Case {
    int spawners;
    int index;
    std::set<float> allowedX;  // spawn point i sits at x = i + 1
    bool random;               // every allowed point turns up over many draws
  };
  const Case cases[] = {
      {3, 0, {1}, false},       {3, 2, {3}, false},          {3, -1, {1, 2, 3}, true},
      {3, 3, {1, 2, 3}, true},  {3, 1000, {1, 2, 3}, true},  {3, -7, {1, 2, 3}, true},
      {1, 0, {1}, false},       {1, -1, {1}, false},         {1, 1, {1}, false},
      {0, 0, {0}, false},       {0, -1, {0}, false},
  };
  for (const Case& c : cases) {
    std::string objects = R"({"name":"Players","components":[{"type":"PlayerManager"}]})";
    for (int i = 0; i < c.spawners; ++i)
      objects += R"(,{"name":"S","position":[)" + std::to_string(i + 1) + R"(,0,2],"components":[{"type":"PlayerSpawner"}]})";
    RegisterAllTypes();
    World world;
    world.Content().AddSceneJson("s", Json::parse("{\"objects\":[" + objects + "]}"));
    ASSERT_TRUE(world.LoadScene("s"));
    PlayerManager* pm = world.FindFirst<PlayerManager>();
    std::set<float> seen;
    for (int draw = 0; draw < 200; ++draw) {
      Vector3 p = pm->FindASpawnPoint(c.index);
      EXPECT_TRUE(c.allowedX.count(p.x)) << c.spawners << " spawners, index " << c.index << ": x " << p.x;
      EXPECT_EQ(p.z, c.spawners ? 2.0f : 0.0f) << "the spawner's own position, or the origin without any";
      seen.insert(p.x);
    }
    if (c.random) EXPECT_EQ(seen, c.allowedX) << c.spawners << " spawners, index " << c.index;
  }
}

TEST(PlayerManagerTest, DetectGroundCastsALongRayDownAndAddsTheOffset) {
  // Flat ground with its top at y = 0 under x < 50; terrain of known heights under x > 100.
  const char* scene = R"({"objects":[
    {"name":"Spawner","components":[{"type":"PlayerSpawner"}]},
    {"name":"Raised","components":[{"type":"PlayerSpawner","fields":{"Offset":[0,0.5,0]}}]},
    {"name":"Ground","position":[0,-0.5,0],"scale":[100,1,100],"components":[{"type":"BoxCollider"}]},
    {"name":"Hills","position":[100,0,0],"components":[{"type":"TerrainCollider","fields":{
      "samplesX":3,"samplesZ":3,"cellSize":[10,10],"heights":[0,2,4, 1,3,5, 2,4,12]}}]}]})";
  RegisterAllTypes();
  World world;
  world.AddSystem<PhysicsSystem>(PhysicsSettings{});
  world.Content().AddSceneJson("g", Json::parse(scene));
  ASSERT_TRUE(world.LoadScene("g"));
  world.Frame();
  PlayerSpawner* spawner = world.FindByName("Spawner")->GetComponent<PlayerSpawner>();
  PlayerSpawner* raised = world.FindByName("Raised")->GetComponent<PlayerSpawner>();
  float hill = 0;
  ASSERT_TRUE(world.FindFirst<TerrainCollider>()->SampleHeight(Vector3{113, 0, 7}, hill));
  ASSERT_GT(hill, 2.0f);
  struct Case {
    const char* what;
    PlayerSpawner* spawner;
    Vector3 from;
    Vector3 expected;
  };
  const Case cases[] = {
      {"over the ground", spawner, {3, 10, -4}, {3, 1, -4}},
      {"with its own offset", raised, {3, 10, -4}, {3, 0.5f, -4}},
      {"ground 999 units down", spawner, {-20, 999, 20}, {-20, 1, 20}},
      {"ground 1001 units down: out of reach", spawner, {-20, 1001, 20}, {-20, 1001, 20}},
      {"over terrain", spawner, {113, 50, 7}, {113, hill + 1, 7}},
      {"over empty space: unchanged, no offset", spawner, {70, 5, 7}, {70, 5, 7}},
      {"beside the terrain", spawner, {150, 5, 5}, {150, 5, 5}},
  };
  for (const Case& c : cases) {
    Vector3 got = c.spawner->DetectGround(c.from);
    EXPECT_NEAR(got.x, c.expected.x, 1e-3f) << c.what;
    EXPECT_NEAR(got.y, c.expected.y, 2e-3f) << c.what;
    EXPECT_NEAR(got.z, c.expected.z, 1e-3f) << c.what;
  }
}

TEST(PlayerManagerTest, SpawnPointDrawsWholeUnitsInTheAreaAndGroundsThem) {
  const char* scene = R"({"objects":[
    {"name":"Area","position":[10,20,-5],"scale":[4,1,6.9],"components":[{"type":"PlayerSpawner"}]},
    {"name":"Ground","position":[0,-0.5,0],"scale":[100,1,100],"components":[{"type":"BoxCollider"}]}]})";
  RegisterAllTypes();
  World world;
  world.AddSystem<PhysicsSystem>(PhysicsSettings{});
  world.Content().AddSceneJson("g", Json::parse(scene));
  ASSERT_TRUE(world.LoadScene("g"));
  world.Frame();
  PlayerSpawner* area = world.FindFirst<PlayerSpawner>();
  std::set<int> xs, zs;
  for (int i = 0; i < 400; ++i) {
    Vector3 p = area->SpawnPoint();
    EXPECT_NEAR(p.y, 1.0f, 2e-3f) << "on the ground, raised by Offset";
    xs.insert(static_cast<int>(std::lround(p.x - 10)));
    zs.insert(static_cast<int>(std::lround(p.z + 5)));
    EXPECT_NEAR(p.x - 10, std::round(p.x - 10), 1e-4f) << "whole units";
  }
  // Half of 4 is 2: -2..1 (the upper bound excluded); half of 6.9 truncates to 3: -3..2.
  EXPECT_EQ(xs, (std::set<int>{-2, -1, 0, 1}));
  EXPECT_EQ(zs, (std::set<int>{-3, -2, -1, 0, 1, 2}));
}

// --- making a player on the host ---------------------------------------------------------------

TEST(PlayerManagerTest, InstantiatePlayerSetsTheIdentityAtTheChosenSpawnPoint) {
  Play p;
  MouseLock::mouseLocked = false;
  SceneObject* o = p.Pm().InstantiatePlayer(12, "UID-1", "Mira", "KEY-9", 0, 3, 1);
  ASSERT_NE(o, nullptr);
  auto* c = o->GetComponent<CharacterSystem>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->NetID, 12);
  EXPECT_EQ(c->Team, 3);
  EXPECT_EQ(c->CharacterKey, "KEY-9");
  EXPECT_EQ(c->UserName, "Mira");
  EXPECT_EQ(c->UserID, "UID-1");
  EXPECT_EQ(o->GetTransform().Position(), (Vector3{-4, 0, 6})) << "spawn point 1";
  EXPECT_EQ(o->GetTransform().Rotation(), Quaternion::Identity());
  EXPECT_TRUE(MouseLock::MouseLocked());

  // What makes nothing: the caller then does nothing further.
  p.Step();
  const size_t before = p.world->FindAll<CharacterSystem>(true).size();
  struct Case {
    const char* what;
    int index;
  };
  for (Case c2 : {Case{"index -1", -1}, Case{"index equal to the preset count", 2}, Case{"index far out", 1 << 30},
                  Case{"a preset without a template", 1}})
    EXPECT_EQ(p.Pm().InstantiatePlayer(1, "u", "n", "k", c2.index, 0, -1), nullptr) << c2.what;
  p.world->Destroy(*p.world->FindByName("Characters"));
  p.Step();
  EXPECT_EQ(p.Pm().InstantiatePlayer(1, "u", "n", "k", 0, 0, -1), nullptr) << "no character manager";
  p.Step();
  EXPECT_EQ(p.world->FindAll<CharacterSystem>(true).size(), before) << "nothing was created";
}

// --- the local player ----------------------------------------------------------------------------

TEST(PlayerManagerTest, TheHostsLocalPlayerIsMadeAtASpawnPointAndFound) {
  Play p;
  ASSERT_TRUE(p.Host());
  CharacterSystem* c = p.Character();
  EXPECT_TRUE(c->IsMine);
  EXPECT_EQ(c->NetID, p.Gm().PlayerNetID) << "the id the host gave is the one the local player knows";
  EXPECT_NE(c->NetID, -1);
  EXPECT_TRUE(AtASpawnPoint(c->GetTransform().Position())) << c->GetTransform().Position();
  EXPECT_EQ(p.net->LocalConnection()->PlayerObject(0), &c->Owner()) << "the connection's player object";
  EXPECT_FALSE(p.Hud().IsPanelOpened("Win")) << "the HUD starts with its first page closed";
  // Outside a match nothing is looked after: the playing character is not found again.
  p.Gm().IsPlaying = false;
  p.Pm().PlayingCharacter = nullptr;
  p.Step(3);
  EXPECT_EQ(p.Character(), nullptr);
  p.Gm().IsPlaying = true;
  p.Step();
  EXPECT_EQ(p.Character(), c);
}

// With AutoRespawn and a delay of 3 s, a character last seen alive at t respawns on the first frame
// later than t + 3 s (not on the frame at exactly t + 3), at a spawn point, with one log line that
// gives the seconds since the scene was loaded. With or without a save component.
TEST(PlayerManagerTest, AutomaticRespawnWaitsTheDelayAfterTheCharacterWasLastSeenAlive) {
  for (bool withSave : {false, true}) {
    SCOPED_TRACE(withSave ? "with a save component" : "without a save component");
    Play p(Scene(withSave ? R"({"name":"Save","components":[{"type":"PlayerSave"}]})" : ""));
    ASSERT_TRUE(p.Host());
    p.Pm().AutoRespawn = true;
    // Later than the delay after the start, so a respawn timed from the start would come at once.
    while (p.Now() < 5.0) p.Step();
    CharacterSystem& c = *p.Character();
    const float lastAlive = p.Pm().timeAlivetmp;
    ASSERT_EQ(lastAlive, static_cast<float>(p.Now()));
    LogCapture log;
    Play::Hurt(c);
    ASSERT_FALSE(c.IsAlive);
    double respawnedAt = -1;
    double sceneTimeAtRespawn = -1;
    for (int frame = 0; frame < 40 && respawnedAt < 0; ++frame) {
      p.Step();
      if (c.IsAlive) {
        respawnedAt = p.Now();
        sceneTimeAtRespawn = p.world->Time().timeSinceSceneLoad;
      }
    }
    EXPECT_DOUBLE_EQ(respawnedAt, lastAlive + 3.0 + kDt);
    EXPECT_EQ(c.HP, c.HPmax);
    EXPECT_EQ(log.Count("Chaacter respawned ("), 1u);
    for (const LogLine& line : log.Lines())
      if (line.text.rfind("Chaacter respawned (", 0) == 0) {
        ASSERT_EQ(line.text.back(), ')') << line.text;
        const double logged = std::strtod(line.text.c_str() + 20, nullptr);
        EXPECT_NEAR(logged, sceneTimeAtRespawn, 1e-3) << line.text;
      }
    ASSERT_TRUE(Pump({&p}, [&] { return log.Contains("RPC respawn"); }));
    EXPECT_TRUE(AtASpawnPoint(c.GetTransform().Position())) << c.GetTransform().Position();
  }
}

// Without AutoRespawn "Lose" opens once the character is dead and stays open; it closes on the first
// frame the character is alive again (there is no save component in this scene). In spectate mode
// it is not opened; SpectreMode(true) closes it and hands over to the free-fly camera, and
// SpectreMode(false) gives the spectator camera back.
TEST(PlayerManagerTest, LosePageWhileDeadAndSpectateMode) {
  Play p;
  ASSERT_TRUE(p.Host());
  CharacterSystem& c = *p.Character();
  SpectreCamera& spectre = p.Spectre();
  FPSFlyCamera& fly = *spectre.Owner().GetComponent<FPSFlyCamera>();
  p.Step(2);
  EXPECT_FALSE(p.Hud().IsPanelOpened("Lose"));
  Play::Hurt(c);
  p.Step();
  EXPECT_TRUE(p.Hud().IsPanelOpened("Lose"));
  p.Step(40);
  EXPECT_TRUE(p.Hud().IsPanelOpened("Lose")) << "stays open while dead (5 s here)";
  EXPECT_FALSE(c.IsAlive) << "no automatic respawn";

  p.Pm().SpectreMode(true);
  EXPECT_FALSE(p.Hud().IsPanelOpened("Lose"));
  EXPECT_FALSE(spectre.Enabled());
  EXPECT_TRUE(fly.Enabled());
  p.Step(5);
  EXPECT_FALSE(p.Hud().IsPanelOpened("Lose")) << "not reopened while spectating";

  p.Pm().SpectreMode(false);
  EXPECT_TRUE(spectre.Enabled());
  EXPECT_FALSE(fly.Enabled());
  p.Step();
  EXPECT_TRUE(p.Hud().IsPanelOpened("Lose")) << "dead and no longer spectating";

  // The team death-match choice: a team and a spawn point (the other one than where it died).
  const bool atA = c.GetTransform().Position().x > 0;
  p.Pm().Respawn(uint8_t{2}, atA ? 1 : 0);
  ASSERT_TRUE(c.IsAlive);
  EXPECT_EQ(c.Team, 2);
  p.Step();
  EXPECT_FALSE(p.Hud().IsPanelOpened("Lose")) << "closed on the first living frame";
  const Vector3 target = atA ? Vector3{-4, 0, 6} : Vector3{4, 0, 0};
  EXPECT_TRUE(Pump({&p}, [&] { return Vector3::Distance(c.GetTransform().Position(), target) < 0.1f; }))
      << c.GetTransform().Position();
  // Respawn asks nothing of a living character.
  LogCapture log;
  p.Pm().Respawn(-1);
  PumpFor({&p}, 5);
  EXPECT_FALSE(log.Contains("RPC respawn"));
}

// The spectator camera is off and aimed at the living character; when the character dies it comes
// on and follows the dead body; when the body goes it stops following and stays where it is; when
// the character goes the player manager looks for the local player's next character.
TEST(PlayerManagerTest, SpectatorCameraWatchesTheCharacterThenItsBodyAndLetsGo) {
  Play p;
  ASSERT_TRUE(p.Host());
  CharacterSystem& c = *p.Character();
  SpectreCamera& spectre = p.Spectre();
  Camera& cam = *spectre.Owner().GetComponent<Camera>();
  p.Step(2);
  EXPECT_EQ(p.Pm().Spectre.Get(), &spectre) << "found in the scene";
  EXPECT_FALSE(cam.Enabled());
  EXPECT_EQ(spectre.LookAtPosition, c.GetTransform().Position());
  EXPECT_TRUE(c.spectreThis);

  Play::Hurt(c);
  p.Step();
  EXPECT_TRUE(cam.Enabled());
  SceneObject* body = spectre.LookAtObject.Get();
  ASSERT_NE(body, nullptr) << "the dead body is watched";
  EXPECT_EQ(body->Name(), "PlayerDead");
  p.Step(10);
  EXPECT_TRUE(spectre.lookAtSomething);
  const Vector3 expected = spectre.LookAtPosition + spectre.PositionOffset;
  EXPECT_EQ(spectre.GetTransform().Position(), expected) << "above and behind the body in world axes";
  EXPECT_GT(Vector3::Dot(spectre.GetTransform().Forward(), (spectre.LookAtPosition - expected).Normalized()), 0.99f)
      << "and turned towards it";

  // The body goes: nothing is followed any more, the camera stays put.
  p.world->Destroy(*body);
  p.Step();
  EXPECT_FALSE(spectre.lookAtSomething);
  const Vector3 rest = spectre.GetTransform().Position();
  p.Step(5);
  EXPECT_EQ(spectre.GetTransform().Position(), rest);

  // The character goes (its player gave it back): the player manager has none and looks for the
  // next one, which the host makes when the player asks again.
  p.world->Destroy(c.Owner());
  ASSERT_TRUE(Pump({&p}, [&] { return p.Character() == nullptr; }));
  p.Step(3);
  EXPECT_EQ(p.Character(), nullptr);
  EXPECT_EQ(p.Pm().Spectre.Get(), &spectre) << "the camera is kept";
  p.net->ClientAddPlayer(0);
  ASSERT_TRUE(Pump({&p}, [&] { return p.Character() != nullptr; }));
  EXPECT_TRUE(p.Character()->IsAlive);
  p.Step();
  EXPECT_FALSE(cam.Enabled()) << "alive again: the spectator camera is off";
}

TEST(PlayerManagerTest, SpectreCameraFollowsARagdollRootAndForgetsItForTheNextObject) {
  RegisterAllTypes();
  World world;
  world.SetFixedFrameTime(0.05f);
  SceneObject& camObject = world.CreateObject("Spectator");
  camObject.GetTransform().SetPosition({5, 5, 5});
  camObject.AddComponent<Camera>();
  SpectreCamera& spectre = camObject.AddComponent<SpectreCamera>();
  world.Frame();
  EXPECT_EQ(spectre.LookAtPosition, (Vector3{0, 0, 10})) << "the forward direction times 10, not a point ahead";
  EXPECT_EQ(camObject.GetTransform().Position(), (Vector3{5, 5, 5})) << "nothing followed: the camera keeps its pose";

  SceneObject& ragdollBody = world.CreateObject("BodyA");
  ragdollBody.GetTransform().SetPosition({10, 0, 0});
  SceneObject& hips = world.CreateObject("Hips", &ragdollBody);
  hips.GetTransform().SetPosition({10, 0.9f, 1});
  ragdollBody.AddComponent<RagdollReplace>().RootRagdoll = &hips;
  SceneObject& plainBody = world.CreateObject("BodyB");
  plainBody.GetTransform().SetPosition({-3, 0, 2});
  SceneObject& rootless = world.CreateObject("BodyC");
  rootless.GetTransform().SetPosition({0, 0, -7});
  rootless.AddComponent<RagdollReplace>();

  spectre.LookingAtObject(&ragdollBody);
  const Quaternion before = camObject.GetTransform().Rotation();
  world.Frame();
  EXPECT_TRUE(spectre.useragdoll);
  EXPECT_EQ(spectre.LookAtPosition, (Vector3{10, 0.9f, 1})) << "the ragdoll's root";
  EXPECT_EQ(camObject.GetTransform().Position(), (Vector3{10, 2.9f, 4}));
  const float turned = Quaternion::Angle(before, camObject.GetTransform().Rotation());
  EXPECT_GT(turned, 1.0f);
  EXPECT_LT(turned, Quaternion::Angle(before, Quaternion::LookRotation(Vector3{10, 0.9f, 1} - Vector3{5, 5, 5})))
      << "a blend towards the look rotation, not a snap";

  struct Case {
    const char* what;
    SceneObject* target;
    Vector3 lookAt;
    bool ragdoll;
  };
  for (const Case& c : {Case{"a body without a ragdoll after one with", &plainBody, {-3, 0, 2}, false},
                        Case{"a ragdoll without a root", &rootless, {0, 0, -7}, false},
                        Case{"the ragdoll again", &ragdollBody, {10, 0.9f, 1}, true}}) {
    spectre.LookingAtObject(c.target);
    world.Frame();
    EXPECT_EQ(spectre.LookAtPosition, c.lookAt) << c.what;
    EXPECT_EQ(spectre.useragdoll, c.ragdoll) << c.what;
    EXPECT_EQ(camObject.GetTransform().Position(), c.lookAt + spectre.PositionOffset) << c.what;
  }
  spectre.Active(false);
  EXPECT_FALSE(camObject.GetComponent<Camera>()->Enabled());
  spectre.Active(true);
  EXPECT_TRUE(camObject.GetComponent<Camera>()->Enabled());
}

// --- a host and a remote client ------------------------------------------------------------------

// Each process gets its own character from the host, at a spawn point, with the id the host gave
// its connection; a remote client's automatic respawn is asked for once, although the answer takes
// a round trip, and lands the character at a spawn point.
TEST(PlayerManagerTest, HostAndClientEachPlayTheirOwnCharacterAndTheClientRespawnsOnce) {
  Play host, client;
  ASSERT_TRUE(host.Host());
  NetClientConfig cc;
  cc.address = "127.0.0.1";
  cc.port = host.net->ServerPort();
  ASSERT_TRUE(client.net->StartClient(cc));
  client.Gm().IsPlaying = true;
  ASSERT_TRUE(Pump({&host, &client}, [&] { return client.Character() != nullptr; }));
  CharacterSystem& mine = *client.Character();
  EXPECT_TRUE(mine.IsMine);
  EXPECT_NE(client.Gm().PlayerNetID, -1);
  EXPECT_NE(client.Gm().PlayerNetID, host.Gm().PlayerNetID) << "two players, two ids";
  EXPECT_EQ(mine.NetID, client.Gm().PlayerNetID);
  ASSERT_TRUE(Pump({&host, &client}, [&] { return client.world->FindAll<CharacterSystem>().size() == 2; }));
  for (CharacterSystem* other : client.world->FindAll<CharacterSystem>())
    if (other != &mine) EXPECT_FALSE(other->IsMine) << "the host's character is not the client's";
  // On the host, the client's character is the copy with the client's id; the host plays its own.
  CharacterSystem* onHost = nullptr;
  for (CharacterSystem* c : host.world->FindAll<CharacterSystem>())
    if (c->NetID == mine.NetID) onHost = c;
  ASSERT_NE(onHost, nullptr);
  EXPECT_NE(onHost, host.Character());
  EXPECT_TRUE(AtASpawnPoint(onHost->GetTransform().Position())) << onHost->GetTransform().Position() << " / host " << host.Character()->GetTransform().Position();

  client.Pm().AutoRespawn = true;
  LogCapture log;
  Play::Hurt(*onHost);
  ASSERT_TRUE(Pump({&host, &client}, [&] { return !mine.IsAlive; }));
  // The host answers only when it runs: the client waits through its delay, asks, and goes on for
  // another 10 frames (1.25 s, less than the delay) without an answer.
  ASSERT_TRUE(Pump({&client}, [&] { return log.Contains("Chaacter respawned ("); }));
  client.Step(10);
  EXPECT_FALSE(mine.IsAlive);
  ASSERT_TRUE(Pump({&host, &client}, [&] { return mine.IsAlive; }));
  EXPECT_EQ(log.Count("Chaacter respawned ("), 1u) << "one request, not one per frame of the round trip";
  EXPECT_TRUE(onHost->IsAlive);
  EXPECT_TRUE(AtASpawnPoint(mine.GetTransform().Position())) << mine.GetTransform().Position();
  EXPECT_TRUE(host.Character()->IsAlive) << "the host's own character was not touched";
}

}  // namespace

namespace {

// Where the host's session turns for a new player's character: the player manager when the scene
// has one (nothing when it cannot make one), else the scene's player template at the origin.
TEST(PlayerManagerTest, TheSessionMakesPlayersThroughThePlayerManagerOrElseFromItsTemplate) {
  struct Case {
    const char* what;
    const char* objects;
    bool expectPlayer;
    Vector3 at;
  };
  const char* session = R"({"name":"GameManager","components":[
      {"type":"GameNetwork","fields":{"playerPrefab":{"template":"characters/player"}}},{"type":"GameManager"}]},
    {"name":"Registry","components":[{"type":"VornikManager"}]},
    {"name":"Spawn","position":[7,0,-3],"components":[{"type":"PlayerSpawner"}]})";
  const std::string characters =
      R"(,{"name":"Characters","components":[{"type":"CharacterManager","fields":{"CharacterPresets":[
         {"CharacterPrefab":{"template":"characters/player"}}]}}]})";
  const std::string manager = R"(,{"name":"Players","components":[{"type":"PlayerManager"}]})";
  const std::string withBoth = std::string(session) + manager + characters;
  const std::string withoutCatalogue = std::string(session) + manager;
  const Case cases[] = {
      {"player manager and catalogue: at the spawn point", withBoth.c_str(), true, {7, 0, -3}},
      {"player manager without a catalogue: nothing", withoutCatalogue.c_str(), false, {}},
      {"no player manager: the template at the origin", session, true, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play p(std::string(R"({"objects":[)") + c.objects + "]}");
    LogCapture log;
    ASSERT_TRUE(p.net->StartHost(LoopbackHost()));
    Pump({&p}, [&] { return p.net->LocalConnection() && p.net->LocalConnection()->PlayerObject(0); }, 0.5);
    SceneObject* player = p.net->LocalConnection()->PlayerObject(0);
    ASSERT_EQ(player != nullptr, c.expectPlayer);
    if (!player) {
      EXPECT_TRUE(log.Contains("The player manager made no character for connection 0", LogLevel::Warning));
      continue;
    }
    const Vector3 at = player->GetTransform().Position();  // no ground here: it may have begun to fall
    EXPECT_LT(std::hypot(at.x - c.at.x, at.z - c.at.z), 0.05f) << at;
  }
}

}  // namespace
