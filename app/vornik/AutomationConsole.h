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

  World& world;
  std::map<std::string, Handler> extra;
  bool quit = false;
};

}  // namespace vk
