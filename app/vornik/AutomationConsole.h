#pragma once
// The automation console: one JSON command per line in, one JSON answer per line out (see
// docs/automation.md). Tests, demos and bots drive the game through it. A bad line gets an error
// answer; nothing a line says can crash the process.
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace vk {

class World;
class Component;
class SceneObject;

class AutomationConsole {
 public:
  using Json = nlohmann::json;
  // Extra commands supplied by other layers (input, screenshot, ...): given the command object,
  // return the answer object.
  using Handler = std::function<Json(const Json& command)>;

  explicit AutomationConsole(World& world) : world(world) {}

  void AddCommand(const std::string& name, Handler handler);
  // Runs after a field was set (the game marks replicated state dirty, so a set value reaches peers).
  std::function<void(Component&)> afterSet;
  // Network addressing, supplied by the networking layer: the object of a network id here (or
  // null), and an object's network id (0 when it has none). Without them `{"net": N}` finds nothing.
  std::function<SceneObject*(uint32_t netId)> findByNetId;
  std::function<uint32_t(const SceneObject&)> netIdOf;
  // Handles one line; returns the answer line (no trailing newline).
  std::string HandleLine(const std::string& line);
  Json Handle(const Json& command);
  bool QuitRequested() const { return quit; }

 private:
  Json Step(const Json& c);
  Json Scenes(const Json& c);
  Json Load(const Json& c);
  Json Objects(const Json& c);
  Json GetOrSet(const Json& c, bool set);
  Json Message(const Json& c);
  Json TransformCommand(const Json& c);
  // The object a command names: `{"net": N}` (a network id) or `{"path": P}` where each step of
  // P may carry an index among same-named siblings, "/Player[2]". Null with `error` set otherwise.
  SceneObject* Locate(const Json& c, Json& error, std::string& label);
  SceneObject* FindByIndexedPath(const std::string& path) const;
  // A path with an index on every step that shares its name with an earlier sibling, so that
  // `FindByIndexedPath` finds this very object.
  std::string IndexedPath(const SceneObject& o) const;

  World& world;
  std::map<std::string, Handler> extra;
  bool quit = false;
};

}  // namespace vk
