/*
 * Shows the loading overlay on the begin message and hides it on the gameplay message or after a
 * scene load, whichever comes first. The scene listener lives from OnEnable to OnDisable.
 */
#include "core/LevelManager.h"

#include "core/SessionMessages.h"
#include "platform/core/World.h"

namespace vk {

void LevelManager::Reflect(TypeBuilder<LevelManager>& t) {
  t.Field("LevelPresets", &LevelManager::LevelPresets)
      .Field("Preloader", &LevelManager::Preloader)
      .Method(SessionMessages::OnGameIsBegin, &LevelManager::OnGameIsBegin)
      .Method(SessionMessages::OnGameplay, &LevelManager::OnGameplay);
}

void LevelManager::OnEnable() {
  // The listener holds a Ref and tests it on each call, so it does not depend on a raw this.
  Ref<LevelManager> self(this);
  listenerToken = GetWorld().AddSceneLoadedListener([self](Scene&) {
    if (LevelManager* m = self.Get()) m->HidePreloader();
  });
}

void LevelManager::OnDisable() {
  if (listenerToken) GetWorld().RemoveSceneLoadedListener(listenerToken);
  // Zero means no listener, so a second OnDisable removes nothing.
  listenerToken = 0;
}

void LevelManager::HidePreloader() {
  if (SceneObject* p = Preloader.Get()) p->SetActive(false);
}

void LevelManager::OnGameIsBegin() {
  if (SceneObject* p = Preloader.Get()) p->SetActive(true);
}

void LevelManager::OnGameplay() { HidePreloader(); }

bool LevelManager::isSceneCurrentlyLoaded(const std::string& name) const {
  for (Scene* s : GetWorld().LoadedScenes())
    if (s->Name() == name) return true;
  return false;
}

}  // namespace vk
