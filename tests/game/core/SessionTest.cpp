// The service registry and the game session's scene components.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "ai/AIManager.h"
#include "characters/CharacterManager.h"
#include "crafting/ItemCrafterManager.h"
#include "items/ItemManager.h"
#include "save/PlayerSave.h"
#include "control/MouseLock.h"
#include "core/GameManager.h"
#include "core/LevelManager.h"
#include "core/PlayerManager.h"
#include "core/RegisterAllTypes.h"
#include "core/GameMenuCanvas.h"
#include "core/Level.h"
#include "core/StyleManager.h"
#include "core/Vornik.h"
#include "match/NetworkGameplayManager.h"
#include "platform/core/Messages.h"
#include "platform/core/World.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/Preferences.h"
#include "session/GameNetwork.h"
#include "ui/PlayerHUDCanvas.h"

using namespace vk;

namespace {

// A component that reads the registry while it is created, as the team death-match does.
class RegistryReader : public Behaviour {
  VK_COMPONENT(RegistryReader, Behaviour)
 public:
  // Set once, while the scene is being created, so it records what the registry held at that
  // moment and not what it holds when the test reads it.
  bool sawPlayerManager = false;
  void OnCreate() override { sawPlayerManager = Vornik::Of(*this).playerManager.Get() != nullptr; }
};

// Gives each test a fresh world and its own preference store. The store is installed behind the
// static Preferences calls, so components that read or write preferences reach it without being
// handed a pointer.
class SessionTest : public ::testing::Test {
 protected:
  // Types have to be registered before Load, because scenes name their components by type string.
  // RegistryReader exists only in these tests, so it is added by hand.
  void SetUp() override {
    RegisterAllTypes();
    TypeRegistry::Add<RegistryReader>();
    std::string dir = ::testing::TempDir() + "/vk_session_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The directory is named after the test and wiped first, so preferences left by an earlier run
    // or by another test cannot decide a result.
    std::filesystem::remove_all(dir);
    store = PreferenceStore::Open(dir + "/prefs.db");
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // without a store.
    ASSERT_TRUE(store);
    Preferences::Use(store.get());
    world.SetFixedFrameTime(0.1f);
  }
  // Runs before the fixture's members are destroyed, so Preferences lets go of its raw pointer
  // while the store still exists.
  void TearDown() override { Preferences::Use(nullptr); }
  // Takes the JSON array of scene objects and wraps it into a full scene. The name is "scene" each
  // time, so a second call replaces the earlier definition before loading it. A failed assertion
  // here only leaves this helper; the calling test carries on.
  void Load(const char* objects) {
    world.Content().AddSceneJson("scene", Json::parse(std::string("{\"objects\":") + objects + "}"));
    std::string error;
    ASSERT_TRUE(world.LoadScene("scene", &error)) << error;
  }
  // Declared before the world and therefore destroyed after it, since members are destroyed in
  // reverse order.
  std::unique_ptr<PreferenceStore> store;
  World world;
};

TEST_F(SessionTest, RegistryFillsInSceneOrderAndToleratesAMissingHud) {
  Load(R"([
    {"name":"Registry","components":[{"type":"VornikManager"}]},
    {"name":"GameManager","components":[{"type":"GameNetwork"},{"type":"LevelManager"},{"type":"GameManager"}]},
    {"name":"Players","components":[{"type":"PlayerManager"},{"type":"RegistryReader"}]},
    {"name":"Managers","components":[{"type":"CharacterManager"},{"type":"ItemManager"},{"type":"ItemCrafterManager"},
                                     {"type":"PlayerSave"},{"type":"AIManager"}]},
    {"name":"Match","components":[{"type":"ChatLog"},{"type":"NetworkGameplayManager"}]}
  ])");
  SceneObject* gm = world.FindByName("GameManager");
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(Vornik::Of(world).gameNetwork.Get(), gm->GetComponent<GameNetwork>());
  EXPECT_EQ(Vornik::Of(world).gameManager.Get(), gm->GetComponent<GameManager>());
  EXPECT_EQ(Vornik::Of(world).levelManager.Get(), gm->GetComponent<LevelManager>());
  EXPECT_NE(Vornik::Of(world).playerManager.Get(), nullptr);
  EXPECT_NE(Vornik::Of(world).characterManager.Get(), nullptr);
  EXPECT_NE(Vornik::Of(world).itemManager.Get(), nullptr);
  EXPECT_NE(Vornik::Of(world).itemCraftManager.Get(), nullptr);
  EXPECT_NE(Vornik::Of(world).playerSave.Get(), nullptr);
  EXPECT_NE(Vornik::Of(world).aiManager.Get(), nullptr);
  EXPECT_EQ(Vornik::Of(world).Hud.Get(), nullptr) << "no HUD in this scene";
  EXPECT_EQ(Vornik::Of(world).NetworkGameplay.Get(), world.FindFirst<NetworkGameplayManager>()) << "registers itself";
  // RegistryReader sits on an object after the registry's, so its OnCreate can see the player
  // manager only if the entry is in place by then. Moving the registry further down the scene
  // would change what this checks.
  EXPECT_TRUE(world.FindFirst<RegistryReader>()->sawPlayerManager)
      << "the registry is filled before later objects are created";

  // A HUD created later registers itself.
  SceneObject& hud = world.CreateObject("Hud");
  hud.AddComponent<PlayerHUDCanvas>();
  EXPECT_EQ(Vornik::Of(world).Hud.Get(), hud.GetComponent<PlayerHUDCanvas>());

  // The session survives the next scene; a manager that went with its scene reads null.
  Load(R"([{"name":"Registry","components":[{"type":"VornikManager"}]}])");
  // The second scene lists no GameManager, so an entry that is not null can only be the one
  // carried over from the first scene.
  EXPECT_NE(Vornik::Of(world).gameManager.Get(), nullptr);
  EXPECT_EQ(Vornik::Of(world).playerManager.Get(), nullptr);
  EXPECT_EQ(Vornik::Of(world).NetworkGameplay.Get(), nullptr) << "the old match manager is gone, not dangling";
}

TEST_F(SessionTest, EachWorldHasItsOwnRegistry) {
  // A host and a client in one process: the second world's fill must not replace the first's.
  const char* scene = R"({"objects":[
    {"name":"Registry","components":[{"type":"VornikManager"}]},
    {"name":"GameManager","components":[{"type":"GameManager"}]},
    {"name":"Players","components":[{"type":"PlayerManager"}]}]})";
  Load(R"([
    {"name":"Registry","components":[{"type":"VornikManager"}]},
    {"name":"GameManager","components":[{"type":"GameManager"}]},
    {"name":"Players","components":[{"type":"PlayerManager"}]}])");
  // Loaded after the fixture's world, so a registry shared between worlds would now hold this
  // world's managers and the first comparison below would fail.
  World other;
  other.Content().AddSceneJson("scene", Json::parse(scene));
  ASSERT_TRUE(other.LoadScene("scene"));
  World empty;  // never filled

  EXPECT_EQ(Vornik::Of(world).gameManager.Get(), world.FindFirst<GameManager>());
  EXPECT_EQ(Vornik::Of(other).gameManager.Get(), other.FindFirst<GameManager>());
  EXPECT_NE(Vornik::Of(world).gameManager.Get(), Vornik::Of(other).gameManager.Get());
  EXPECT_EQ(Vornik::Of(world).playerManager.Get(), world.FindFirst<PlayerManager>());
  EXPECT_EQ(Vornik::Of(empty).gameManager.Get(), nullptr);
  EXPECT_EQ(Vornik::Of(empty).playerManager.Get(), nullptr);
  // A component reaches its own world's registry.
  EXPECT_EQ(&Vornik::Of(*other.FindFirst<PlayerManager>()), &Vornik::Of(other));

  // Frames of either world leave the other's entries alone.
  other.Frame();
  world.Frame();
  EXPECT_EQ(Vornik::Of(world).gameManager.Get(), world.FindFirst<GameManager>());
  EXPECT_EQ(Vornik::Of(other).gameManager.Get(), other.FindFirst<GameManager>());
}

TEST_F(SessionTest, ProfileNameIsStoredAndReadAtStart) {
  // Stored before the scene is loaded, because the game manager picks the name up when it starts,
  // which has happened once the frame below has run.
  ASSERT_TRUE(Preferences::SetString("user_name", "Mira"));
  Load(R"([{"name":"GameManager","components":[{"type":"GameManager"}]}])");
  world.Frame();
  GameManager* gm = world.FindFirst<GameManager>();
  EXPECT_EQ(gm->UserName, "Mira");
  // No session is hosted or joined in this test, so the id keeps its "none" value of -1.
  EXPECT_EQ(gm->PlayerNetID, -1);
  EXPECT_EQ(gm->BotNumber, 1);
  EXPECT_EQ(gm->BotMax, 20);
  gm->UserName = "Tomas";
  gm->UpdateProfile();
  // Reads the store directly, which shows that UpdateProfile wrote the name through and did not
  // just keep it in the component.
  EXPECT_EQ(store->GetString("user_name"), "Tomas");
}

TEST_F(SessionTest, StartLoadLevelLoadsAsynchronouslyAndKeepsTheHandle) {
  world.Content().AddSceneJson("next", Json::parse(R"({"objects":[{"name":"There"}]})"));
  Load(R"([{"name":"GameManager","components":[{"type":"GameManager"}]}])");
  GameManager* gm = world.FindFirst<GameManager>();
  gm->StartLoadLevel("next");
  ASSERT_TRUE(gm->loadingScene);
  // No frame has run since the request, so a handle that was already done would mean the load had
  // happened inside the call.
  EXPECT_FALSE(gm->loadingScene->IsDone());
  // Bounded to five frames, so a load that never finishes fails the check below instead of hanging
  // the test.
  for (int i = 0; i < 5 && !gm->loadingScene->IsDone(); ++i) world.Frame();
  EXPECT_TRUE(gm->loadingScene->IsDone());
  EXPECT_EQ(world.ActiveSceneName(), "next");
  EXPECT_EQ(world.FindFirst<GameManager>(), gm) << "the session survives the load";
}

TEST_F(SessionTest, RestartAndQuitRestorePlayerFlagsAndSkipMissingManagers) {
  Load(R"([
    {"name":"Registry","components":[{"type":"VornikManager"}]},
    {"name":"GameManager","components":[{"type":"GameManager"}]},
    {"name":"Players","components":[{"type":"PlayerManager","fields":{"AutoRespawn":true,"SavePlayer":false}}]},
    {"name":"AI","components":[{"type":"AIManager"}]},
    {"name":"Match","components":[{"type":"ChatLog"},{"type":"NetworkGameplayManager"}]}])");
  world.Frame();
  auto* pm = world.FindFirst<PlayerManager>();
  // The scene sets AutoRespawn to true and SavePlayer to false. All four flags are turned to the
  // opposite of what is expected after the restart, so a RestartGame that left any of them alone
  // would be caught.
  pm->AutoRespawn = false;
  pm->SavePlayer = true;
  pm->AskForRespawn = false;
  pm->spectreMode = true;
  Vornik::Of(world).gameManager->RestartGame();
  EXPECT_TRUE(pm->AutoRespawn);
  EXPECT_FALSE(pm->SavePlayer);
  EXPECT_TRUE(pm->AskForRespawn);
  EXPECT_FALSE(pm->spectreMode);

  world.FindFirst<ChatLog>()->Lines = {"a", "b"};
  auto* ai = world.FindFirst<AIManager>();
  // The test keeps its own shared reference, so the collector outlives its entry in TargetList and
  // can still be checked for emptiness after QuitGame.
  auto collector = std::make_shared<TargetCollector>(world, "Player");
  world.CreateObject("P").SetTag("Player");
  collector->SetTarget("Player");
  ai->TargetList["Player"] = collector;
  // A key without a collector: QuitGame has to step over the null entry and still empty the whole
  // list.
  ai->TargetList["Empty"] = nullptr;
  // RestartGame has just put this back to true, so it is cleared again; otherwise the check after
  // QuitGame would pass without QuitGame doing anything.
  pm->AutoRespawn = false;
  // No session (GameNetwork) is registered in this scene: that step is skipped, the rest runs.
  Vornik::Of(world).gameManager->QuitGame();
  EXPECT_TRUE(world.FindFirst<ChatLog>()->Lines.empty());
  EXPECT_TRUE(pm->AutoRespawn);
  EXPECT_TRUE(ai->TargetList.empty());
  EXPECT_TRUE(collector->Targets.empty());
}

TEST_F(SessionTest, DifficultyPicksOneBotSpawner) {
  struct Case {
    int stored;
    int active;  // index of the spawner expected active, -1 none
  };
  // Values 0, 2 and 3 each select the spawner with that number, while 7 and -1 lie outside the
  // four spawners and select none.
  for (Case c : {Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{7, -1}, Case{-1, -1}}) {
    // Written before Load because the level chooses its spawner from the stored value when it
    // starts. Each pass reloads the scene with all four spawners inactive, so nothing carries over
    // from the previous case.
    ASSERT_TRUE(Preferences::SetInt("Level", c.stored));
    Load(R"([
      {"name":"S0","id":"s0","active":false},{"name":"S1","id":"s1","active":false},
      {"name":"S2","id":"s2","active":false},{"name":"S3","id":"s3","active":false},
      {"name":"Level","components":[{"type":"Level","fields":{"BotSpawner0":{"ref":"s0"},"BotSpawner1":{"ref":"s1"},
                                                               "BotSpawner2":{"ref":"s2"},"BotSpawner3":{"ref":"s3"}}}]}])");
    world.Frame();
    // Every spawner is compared, not just the chosen one. With an expected index of -1, i ==
    // c.active is false for 0 to 3, so all four must be inactive.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(world.FindByPath("/S" + std::to_string(i))->ActiveSelf(), i == c.active)
          << "stored " << c.stored << ", spawner " << i;
  }
  Level* level = world.FindFirst<Level>();
  level->ModoHard();
  EXPECT_EQ(store->GetInt("Level"), 2);
  level->ModoInsane();
  EXPECT_EQ(store->GetInt("Level"), 3);
}

TEST_F(SessionTest, PausePanelDisconnectWorksWithoutASession) {
  // This world never filled its registry: no session at all, whatever other worlds hold.
  Load(R"([{"name":"Pause","components":[{"type":"GameMenuCanvas"}]}])");
  // Locked first, so that the release by Disconnect is visible.
  MouseLock::SetMouseLocked(true);
  SceneObject* panel = world.FindByName("Pause");
  panel->GetComponent<GameMenuCanvas>()->Disconnect();
  EXPECT_FALSE(MouseLock::MouseLocked());
  EXPECT_FALSE(panel->ActiveSelf());
  // Disconnect hid the panel, so it is shown again before Resume, which hides it too but locks the
  // mouse instead of freeing it.
  panel->SetActive(true);
  panel->GetComponent<GameMenuCanvas>()->Resume();
  EXPECT_TRUE(MouseLock::MouseLocked());
  EXPECT_FALSE(panel->ActiveSelf());
  MouseLock::IsMobileControl = true;
  MouseLock::SetMouseLocked(true);
  EXPECT_FALSE(MouseLock::MouseLocked()) << "never locked on phones";
  // The flag is static and outlives this test; left set, it would keep the mouse unlocked for
  // later tests in the same process.
  MouseLock::IsMobileControl = false;
}

TEST_F(SessionTest, SkinsByIndexAndSceneHandOver) {
  world.Content().AddSceneJson("mainmenu", Json::parse(R"({"objects":[{"name":"Menu"}]})"));
  Load(R"([{"name":"Style","components":[{"type":"StyleManager","fields":{"Skins":[{"name":"a"},{"name":"b"}]}}]},
           {"name":"Survivor","components":[{"type":"SurviveSceneLoads"}]},
           {"name":"Next","components":[{"type":"NextScene"}]}])");
  StyleManager* style = world.FindFirst<StyleManager>();
  ASSERT_NE(style->GetSkin(-3), nullptr);
  // A negative index falls back to the first skin, whereas an index past the end, 2 with two skins
  // here, gives null.
  EXPECT_EQ(style->GetSkin(-3)->name, "a");
  EXPECT_EQ(style->GetSkin(1)->name, "b");
  EXPECT_EQ(style->GetSkin(2), nullptr);
  // The load destroys the Style object, so the style pointer must not be used after this line.
  world.Frames(2);  // NextScene starts, asks for "mainmenu"; the load runs at the next frame
  EXPECT_EQ(world.ActiveSceneName(), "mainmenu");
  EXPECT_NE(world.FindByName("Survivor"), nullptr);
  EXPECT_EQ(world.FindByName("Style"), nullptr);
}

TEST_F(SessionTest, LoadingOverlayShowsOnBeginAndHidesWhenASceneLoads) {
  world.Content().AddSceneJson("play", Json::parse(R"({"objects":[{"name":"Arena"}]})"));
  Load(R"([{"name":"GameManager","components":[{"type":"GameManager"},
             {"type":"LevelManager","fields":{"Preloader":{"ref":"pre"}}}],
           "children":[{"name":"Preloader","id":"pre","active":false}]}])");
  // The overlay is a child of the game manager's object, which survives scene loads, so this
  // pointer and the level manager's stay valid after "play" is loaded.
  SceneObject* pre = world.FindByPath("/GameManager/Preloader");
  LevelManager* lm = world.FindFirst<LevelManager>();
  EXPECT_EQ(SendMessage(lm->Owner(), "OnGameIsBegin"), 1);
  EXPECT_TRUE(pre->ActiveSelf());
  EXPECT_TRUE(lm->isSceneCurrentlyLoaded("scene"));
  EXPECT_FALSE(lm->isSceneCurrentlyLoaded("play"));
  // This load is synchronous and no frame follows it, so the overlay has to be hidden during the
  // load itself.
  ASSERT_TRUE(world.LoadScene("play"));
  EXPECT_FALSE(pre->ActiveSelf());
  EXPECT_TRUE(lm->isSceneCurrentlyLoaded("play"));
}

TEST_F(SessionTest, SpawnPointByIndexOrAtRandom) {
  Load(R"([{"name":"Players","components":[{"type":"PlayerManager"}]},
           {"name":"A","position":[1,0,0],"components":[{"type":"PlayerSpawner"}]},
           {"name":"B","position":[2,0,0],"components":[{"type":"PlayerSpawner"}]}])");
  auto* pm = world.FindFirst<PlayerManager>();
  // Indices follow scene order: A is 0 and B is 1.
  EXPECT_EQ(pm->FindASpawnPoint(0), (Vector3{1, 0, 0}));
  EXPECT_EQ(pm->FindASpawnPoint(1), (Vector3{2, 0, 0}));
  std::set<float> seen;
  // Alternates between 5 and -1, both out of range with two spawners. With 64 draws, an even
  // random choice practically never misses one of the two points.
  for (int i = 0; i < 64; ++i) seen.insert(pm->FindASpawnPoint(i % 2 ? -1 : 5).x);
  EXPECT_EQ(seen, (std::set<float>{1, 2})) << "out of range picks a random spawn point";
  world.Destroy(*world.FindByName("A"));
  world.Destroy(*world.FindByName("B"));
  // No frame runs after the two Destroy calls, so destroyed spawners must stop counting at once.
  // With none left, even index 0 gives the origin.
  EXPECT_EQ(pm->FindASpawnPoint(0), Vector3::Zero());
}

}  // namespace
