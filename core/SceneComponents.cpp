/*
 * Small behaviours that act once, at scene start or on a menu call. The difficulty methods only
 * store a number under "Level"; Level reads it back in OnStart to choose a spawner, so a change
 * made later waits for the next start. The pause panel's two methods set the mouse lock and then
 * deactivate their own object.
 */
#include "core/SceneComponents.h"

#include "control/MouseLock.h"
#include "core/GameManager.h"
#include "core/Vornik.h"
#include "platform/core/World.h"
#include "platform/store/Preferences.h"

namespace vk {

void Level::Reflect(TypeBuilder<Level>& t) {
  t.Field("BotSpawner0", &Level::BotSpawner0)
      .Field("BotSpawner1", &Level::BotSpawner1)
      .Field("BotSpawner2", &Level::BotSpawner2)
      .Field("BotSpawner3", &Level::BotSpawner3)
      .Method("ModoEasy", &Level::ModoEasy)
      .Method("ModoMedium", &Level::ModoMedium)
      .Method("ModoHard", &Level::ModoHard)
      .Method("ModoInsane", &Level::ModoInsane);
}

void Level::OnStart() {
  // An empty first slot turns the whole selection off, even when the stored level points at
  // another slot.
  if (!BotSpawner0.Get()) return;
  const Ref<SceneObject>* spawners[] = {&BotSpawner0, &BotSpawner1, &BotSpawner2, &BotSpawner3};
  int level = Preferences::GetInt("Level", 0);
  // The stored number indexes the array, so anything outside 0..3 must stop here. For example, 2
  // activates BotSpawner2, while 4 activates nothing.
  if (level < 0 || level > 3) return;
  if (SceneObject* s = spawners[level]->Get()) s->SetActive(true);
}

void Level::ModoEasy() { (void)Preferences::SetInt("Level", 0); }
void Level::ModoMedium() { (void)Preferences::SetInt("Level", 1); }
void Level::ModoHard() { (void)Preferences::SetInt("Level", 2); }
void Level::ModoInsane() { (void)Preferences::SetInt("Level", 3); }

void NextScene::OnStart() { GetWorld().LoadScene(SceneName); }

void SurviveSceneLoads::OnStart() { GetWorld().KeepAcrossSceneLoads(Owner()); }

void GameMenuCanvas::Resume() {
  MouseLock::SetMouseLocked(true);
  Owner().SetActive(false);
}

void GameMenuCanvas::Disconnect() {
  if (GameManager* gm = Vornik::gameManager.Get()) gm->QuitGame();
  MouseLock::SetMouseLocked(false);
  Owner().SetActive(false);
}

const GuiSkin* StyleManager::GetSkin(int i) const {
  if (i < 0) i = 0;
  // The pointer refers into Skins, so changing the list can invalidate it. With three skins, -1
  // gives the first and 3 gives null; an empty list always gives null.
  return i < static_cast<int>(Skins.size()) ? &Skins[static_cast<size_t>(i)] : nullptr;
}

}  // namespace vk
