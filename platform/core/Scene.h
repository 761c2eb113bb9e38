#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vk {

class SceneObject;

// A loaded scene: a name and its root objects in creation order.
class Scene {
 public:
  const std::string& Name() const { return name; }
  // Position in the world's list of loaded scenes' history; stable while the scene is loaded.
  uint32_t Handle() const { return handle; }
  bool IsLoaded() const { return loaded; }
  // The scene that holds objects kept across scene loads.
  bool IsPersistent() const { return persistent; }
  std::vector<SceneObject*> RootObjects() const;

 private:
  friend class World;
  std::string name;
  uint32_t handle = 0;
  bool loaded = false;
  bool persistent = false;
  class World* world = nullptr;
};

// Progress of an asynchronous scene load.
class SceneLoadOperation {
 public:
  const std::string& SceneName() const { return sceneName; }
  float Progress() const { return progress; }
  bool IsDone() const { return done; }
  bool Failed() const { return failed; }
  const std::string& Error() const { return error; }

 private:
  friend class World;
  std::string sceneName;
  float progress = 0;
  bool done = false;
  bool failed = false;
  std::string error;
  int stage = 0;
};

}  // namespace vk
