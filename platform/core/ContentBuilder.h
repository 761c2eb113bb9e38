#pragma once
// Builds object trees from content JSON (see docs/content.md). Two passes: first every object and
// component is created (so references may point forwards), then every field is set. Any error
// discards everything built so far without running a single callback, and names the file, the
// object path and the field.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/TypeInfo.h"

namespace vk {

class World;
class SceneObject;

class ContentBuilder final : public LoadContext {
 public:
  // Limits on the structure of a content file, far above any real scene (ours nest objects fewer
  // than ten deep) and far below what the loader's recursion and the stack can take.
  static constexpr int kMaxJsonDepth = 512;    // nested JSON arrays and objects, anywhere in a file
  static constexpr int kMaxObjectDepth = 128;  // objects nested through "children"

  // How deeply `j` nests arrays and objects (a scalar is 0), counted without recursion, so that
  // any document can be measured before anything recursive touches it.
  static int JsonDepth(const Json& j);

  ContentBuilder(World& world, std::string file) : world(world), file(std::move(file)) {}

  // Builds the trees of `descriptions` (a JSON array of objects). Prototype trees live outside scenes.
  // Returns false with `error` set; nothing is left behind then.
  bool Build(const Json& descriptions, bool prototype, uint32_t sceneHandle, std::string& error);
  const std::vector<SceneObject*>& Roots() const { return roots; }

  ObjectId FindObject(const std::string& localId) override;
  ObjectId FindComponent(const std::string& localId, const TypeInfo& type, const std::string& typeName) override;
  bool TemplateExists(const std::string& templateId) override;

 private:
  struct PendingFields {
    Component* component;
    const Json* fields;
    std::string path;
  };
  SceneObject* BuildObject(const Json& d, SceneObject* parent, const std::string& parentPath, bool prototype,
                           int depth, std::string& error);
  bool BuildAll(const Json& descriptions, bool prototype, std::string& error);
  void Discard();

  World& world;
  std::string file;
  std::map<std::string, SceneObject*> byLocalId;
  std::vector<SceneObject*> roots;
  std::vector<ObjectId> created;
  std::vector<PendingFields> pending;
};

}  // namespace vk
