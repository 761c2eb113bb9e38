#pragma once
// The game process: builds the world with its engine systems, opens the content and the preference
// store, loads the first scene and runs the loop (or the automation console).
#include <memory>

#include "app/vornik/GameOptions.h"
#include "core/RegisterAllTypes.h"

namespace vk {

class World;
class PreferenceStore;
class FrameTimers;
class AutomationConsole;
class GameNetwork;

class GameApp {
 public:
  explicit GameApp(GameOptions options);
  ~GameApp();
  // Opens everything and runs until the end; returns the process exit code.
  int Run();
  // Opens the world, content, preferences and first scene without running (Run does this first).
  bool Start();

  World& GetWorld() { return *world; }

 private:
  int RunLoop();
  int RunConsole();
  void AddNetworkCommands(AutomationConsole& console);
  bool StartNetworking();
  bool StartSession(GameNetwork& session);
  void Shutdown();

  GameOptions options;
  // The frame timers behind the performance overlay; declared before the world so they outlive it.
  std::unique_ptr<FrameTimers> frameTimers;
  std::unique_ptr<World> world;
  std::unique_ptr<PreferenceStore> prefs;
};

}  // namespace vk
