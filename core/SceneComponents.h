#pragma once
// Small scene components of the game session: difficulty selection, scene hand-over, survival
// across scene loads, the pause panel and the interface skins.
#include <string>
#include <vector>

#include "platform/core/TypeBuilder.h"
#include "platform/ui/GuiSkin.h"

namespace vk {

// Activates the bot spawner that matches the stored difficulty ("Level": 0..3).
class Level : public Behaviour {
  VK_COMPONENT(Level, Behaviour)
 public:
  Ref<SceneObject> BotSpawner0;
  Ref<SceneObject> BotSpawner1;
  Ref<SceneObject> BotSpawner2;
  Ref<SceneObject> BotSpawner3;
  static void Reflect(TypeBuilder<Level>& t);
  void OnStart() override;
  void ModoEasy();
  void ModoMedium();
  void ModoHard();
  void ModoInsane();
};

// Loads SceneName at start, replacing the current scenes.
class NextScene : public Behaviour {
  VK_COMPONENT(NextScene, Behaviour)
 public:
  std::string SceneName = "mainmenu";
  static void Reflect(TypeBuilder<NextScene>& t) { t.Field("SceneName", &NextScene::SceneName); }
  void OnStart() override;
};

// Keeps its object across scene loads.
class SurviveSceneLoads : public Behaviour {
  VK_COMPONENT(SurviveSceneLoads, Behaviour)
 public:
  void OnStart() override;
};

// The in-game pause panel.
class GameMenuCanvas : public Behaviour {
  VK_COMPONENT(GameMenuCanvas, Behaviour)
 public:
  static void Reflect(TypeBuilder<GameMenuCanvas>& t) {
    t.Method("Resume", &GameMenuCanvas::Resume).Method("Disconnect", &GameMenuCanvas::Disconnect);
  }
  void Resume();
  void Disconnect();
};

// The skins of the immediate-mode interface.
class StyleManager : public Behaviour {
  VK_COMPONENT(StyleManager, Behaviour)
 public:
  std::vector<GuiSkin> Skins;
  static void Reflect(TypeBuilder<StyleManager>& t) { t.Field("Skins", &StyleManager::Skins); }
  // A negative index reads as 0; past the end gives null.
  const GuiSkin* GetSkin(int i) const;
};

}  // namespace vk
