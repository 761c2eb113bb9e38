#pragma once
// The game process: builds the world with its engine systems, opens the content and the preference
// store, loads the first scene and runs the loop (or the automation console).
#include <memory>

#include "app/vornik/GameOptions.h"

namespace vk {

class World;
class PreferenceStore;

// Makes every engine and game component type known to content files.
void RegisterAllTypes();

class GameApp {
 public:
  explicit GameApp(GameOptions options);
  ~GameApp();
  // Returns the process exit code.
  int Run();

  World& GetWorld() { return *world; }

 private:
  bool Start();
  int RunLoop();
  int RunConsole();
  void Shutdown();

  GameOptions options;
  std::unique_ptr<World> world;
  std::unique_ptr<PreferenceStore> prefs;
};

}  // namespace vk
