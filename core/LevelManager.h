#pragma once
// Level presets for the level screens, and the loading overlay shown from the "begin" message until
// the next scene has loaded.
#include <string>
#include <vector>

#include "platform/core/TypeBuilder.h"

namespace vk {

struct LevelPreset {
  VK_RECORD(LevelPreset)
  std::string LevelName;
  std::string Detail;
  std::string SceneName;
  std::string Icon;  // picture asset id
  static void Reflect(TypeBuilder<LevelPreset>& t) {
    t.Field("LevelName", &LevelPreset::LevelName)
        .Field("Detail", &LevelPreset::Detail)
        .Field("SceneName", &LevelPreset::SceneName)
        .Field("Icon", &LevelPreset::Icon);
  }
};

class LevelManager : public Behaviour {
  VK_COMPONENT(LevelManager, Behaviour)
 public:
  std::vector<LevelPreset> LevelPresets;
  Ref<SceneObject> Preloader;

  static void Reflect(TypeBuilder<LevelManager>& t);

  void OnEnable() override;
  void OnDisable() override;
  // Received by name (with the session on the same object) when the match begins.
  void OnGameIsBegin();
  void OnGameplay();
  bool isSceneCurrentlyLoaded(const std::string& sceneName_no_extention) const;

 private:
  void HidePreloader();
  int listenerToken = 0;
};

}  // namespace vk
