#pragma once
// The game's content: scene files and template files (see docs/content.md), indexed by name, and
// templates registered at run time. Template prototypes are built once, on first use, as hidden
// object trees that never receive callbacks; instances are copies of them.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Ref.h"

namespace vk {

class World;
class SceneObject;
using Json = nlohmann::json;

class ContentDatabase {
 public:
  explicit ContentDatabase(World& world) : world(world) {}

  // Indexes a content folder: <root>/scenes/<name>.json and <root>/templates/<id>.json (id may hold
  // '/', e.g. "characters/player"). Returns false if the folder does not exist.
  bool SetRoot(const std::string& root, std::string* error = nullptr);
  const std::string& Root() const { return root; }

  std::vector<std::string> SceneNames() const;
  bool HasScene(std::string_view name) const;
  std::vector<std::string> TemplateIds() const;
  bool HasTemplate(std::string_view id) const;

  // Scenes and templates given as JSON at run time (tests, generated content). Same format as files.
  void AddSceneJson(const std::string& name, Json scene);
  // Adds (or replaces, if not yet built) a template from an object description.
  void AddTemplateJson(const std::string& id, Json description);
  // Registers a copy of a live object as a template.
  void AddTemplateFromObject(const std::string& id, SceneObject& original);

  // The prototype of a template, built on first use; null (with the error) when unknown or bad.
  SceneObject* Prototype(std::string_view id, std::string* error = nullptr);

  // Reads a scene's JSON. `file` receives the name used in error messages.
  bool ReadScene(std::string_view name, Json& out, std::string& file, std::string* error);
  // Parses and builds every scene and template without keeping anything; returns one line per error.
  std::vector<std::string> ValidateAll();
  // Parses content text under the content rules: any JSON fault, a number beyond a double and a
  // document nesting deeper than ContentBuilder::kMaxJsonDepth are errors naming `file`; never throws.
  static bool ParseJsonText(const std::string& text, const std::string& file, Json& out, std::string* error);

 private:
  struct TemplateEntry {
    std::string file;        // path, or "<runtime>"
    Json json;               // runtime description (when no file)
    bool hasJson = false;
    Ref<SceneObject> prototype;
    std::string error;       // sticky build error
  };
  bool ReadJsonFile(const std::string& path, Json& out, std::string* error) const;

  World& world;
  std::string root;
  std::map<std::string, std::string, std::less<>> sceneFiles;
  std::map<std::string, Json, std::less<>> runtimeScenes;
  std::map<std::string, TemplateEntry, std::less<>> templates;
};

}  // namespace vk
