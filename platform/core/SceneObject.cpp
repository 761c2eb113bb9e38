/*
 * Answers a scene object's questions about hierarchy and scene by walking its transform's parent
 * links, and hands activation and component creation to the World. The scene handle is read from
 * the root alone, so children follow their root's scene.
 */
#include "platform/core/SceneObject.h"

#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {

void SceneObject::SetLayer(int l) {
  if (l < 0 || l > 31) {
    Log::Error("Layer {} of \"{}\" is outside 0..31", l, name);
    return;
  }
  layer = l;
  // A layer change reaches move watchers through the same queue as a move; moveQueued keeps the
  // transform from being listed twice.
  if (transform.watchesBelow > 0 && !transform.moveQueued) transform.QueueWatchedMove();
}

void SceneObject::SetActive(bool active) {
  if (activeSelf == active) return;
  activeSelf = active;
  GetWorld().OnObjectActiveChanged(*this);
}

SceneObject* SceneObject::Parent() const {
  return transform.Parent() ? &transform.Parent()->Owner() : nullptr;
}

SceneObject& SceneObject::Root() { return transform.Root().Owner(); }

std::string SceneObject::Path() const {
  std::string path = "/" + name;
  for (SceneObject* p = Parent(); p; p = p->Parent()) path.insert(0, "/" + p->name);
  return path;
}

Scene* SceneObject::GetScene() const {
  const SceneObject* root = this;
  while (root->Parent()) root = root->Parent();
  if (root->sceneHandle == 0) return nullptr;
  for (Scene* s : GetWorld().LoadedScenes())
    if (s->Handle() == root->sceneHandle) return s;
  // The persistent scene is tried separately, in case the loaded list does not hold it.
  if (root->sceneHandle == GetWorld().PersistentScene().Handle()) return &GetWorld().PersistentScene();
  return nullptr;
}

Component* SceneObject::AddComponentOfType(const TypeInfo& type) { return GetWorld().AddComponentTo(*this, type); }

Component* SceneObject::GetComponentByTypeName(std::string_view typeName) const {
  const TypeInfo* type = TypeRegistry::Find(typeName);
  for (auto& c : components) {
    if (c->IsPendingDestroy()) continue;
    // A registered name also matches derived types; an unregistered one needs an exact name match.
    if (type ? c->Type().IsA(*type) : c->TypeName() == typeName) return c.get();
  }
  return nullptr;
}

}  // namespace vk
