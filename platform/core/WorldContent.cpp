// World: copying object trees, instantiating templates and replacing scenes.
#include <unordered_map>

#include "platform/core/ContentBuilder.h"
#include "platform/core/StructureStamp.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {

namespace {
struct IdHash {
  // Generation fills the upper 32 bits and index the lower ones, so with a 64-bit size_t two
  // different ids never share a hash: generation 2, index 5 gives 0x200000005.
  size_t operator()(const ObjectId& id) const { return (static_cast<size_t>(id.generation) << 32) ^ id.index; }
};

class TreeRemap final : public CopyContext {
 public:
  // An id that was not copied comes back unchanged, so a reference leaving the tree still points
  // at the same outside object.
  ObjectId Remap(ObjectId original) const override {
    auto it = map.find(original);
    return it == map.end() ? original : it->second;
  }
  std::unordered_map<ObjectId, ObjectId, IdHash> map;
};
}  // namespace

// Works in two passes because a field may refer to an object or component that is created later in
// the tree; the id map has to be complete before any field is copied. The copy comes back without
// a scene or world pose and has not been woken, which for live copies is left to PlaceInstance.
SceneObject& World::CloneTree(SceneObject& original, bool asPrototype) {
  TreeRemap remap;
  std::vector<std::pair<Component*, const Component*>> pairs;
  // Pass 1: objects and components, mirroring the tree.
  struct Frame {
    SceneObject* src;
    SceneObject* parentCopy;
  };
  SceneObject* rootCopy = nullptr;
  std::vector<Frame> stack{{&original, nullptr}};
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    SceneObject* src = f.src;
    SceneObject* copy = NewObject(src->name);
    copy->tag = src->tag;
    copy->layer = src->layer;
    copy->activeSelf = src->activeSelf;
    // Findable rejects prototypes, so no find can return a half-built copy.
    copy->prototype = true;  // inert while being built
    copy->transform.localPosition = src->transform.localPosition;
    copy->transform.localRotation = src->transform.localRotation;
    copy->transform.localScale = src->transform.localScale;
    if (f.parentCopy) {
      copy->transform.parent = &f.parentCopy->transform;
      f.parentCopy->transform.children.push_back(&copy->transform);
      StructureStamp::Bump();
    } else {
      rootCopy = copy;
    }
    remap.map[src->Id()] = copy->Id();
    for (auto& c : src->components) {
      // A skipped component gets no map entry either, so a reference to it inside the tree keeps
      // the original id.
      if (c->IsPendingDestroy()) continue;
      Component& cc = NewComponent(*copy, c->Type());
      cc.enabled = c->enabled;
      remap.map[c->Id()] = cc.Id();
      pairs.emplace_back(&cc, c.get());
    }
    // Push children in reverse so they are created in order.
    auto& kids = src->transform.children;
    // The stack pops last in, first out: children A, B, C are pushed as C, B, A, so A and its
    // whole subtree are created before B. This keeps both sibling order and creation order, which
    // finds and update passes follow.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      if (!(*it)->owner->IsPendingDestroy()) stack.push_back(Frame{(*it)->owner, copy});
  }
  // Pass 2: fields, with references inside the tree pointing at the copies.
  for (auto& [dst, src] : pairs) dst->Type().CopyFields(*dst, *src, &remap);
  // Only a live copy has its flag cleared and its components listed for finds and update passes; a
  // prototype stays inert.
  if (!asPrototype) {
    rootCopy->VisitDepthFirst(true, [&](SceneObject& x) {
      x.prototype = false;
      for (auto& c : x.components) ListComponent(*c);
      return true;
    });
  }
  return *rootCopy;
}

void World::PlaceInstance(SceneObject& root, const Vector3& position, const Quaternion& rotation,
                          SceneObject* parent) {
  // A parent that is a template or about to be destroyed is ignored, and the copy becomes a root
  // of the active scene, or of the persistent scene when none is active.
  if (parent && !parent->prototype && !parent->IsPendingDestroy()) {
    root.transform.parent = &parent->transform;
    parent->transform.children.push_back(&root.transform);
    StructureStamp::Bump();
    AttachToScene(root, parent->sceneHandle);
  } else {
    AttachToScene(root, ActiveScene() ? ActiveScene()->handle : scenes[0]->handle);
  }
  // The pose is in world space, so it is set after the parent link it depends on. SyncTree comes
  // last so that OnCreate and OnEnable already see the final parent, scene and pose.
  root.transform.SetPosition(position);
  root.transform.SetRotation(rotation);
  SyncTree(root);
}

SceneObject* World::Instantiate(std::string_view templateId, const Vector3& position, const Quaternion& rotation,
                                SceneObject* parent) {
  std::string error;
  SceneObject* proto = content->Prototype(templateId, &error);
  if (!proto) {
    Log::Error("Cannot create from template: {}", error);
    return nullptr;
  }
  SceneObject& copy = CloneTree(*proto, false);
  PlaceInstance(copy, position, rotation, parent);
  return &copy;
}

SceneObject* World::Instantiate(const TemplateRef& tmpl, const Vector3& position, const Quaternion& rotation,
                                SceneObject* parent) {
  if (!tmpl.IsSet()) {
    Log::Error("Cannot create from an empty template reference");
    return nullptr;
  }
  return Instantiate(tmpl.id, position, rotation, parent);
}

SceneObject* World::Instantiate(const TemplateRef& tmpl) {
  std::string error;
  SceneObject* proto = tmpl.IsSet() ? content->Prototype(tmpl.id, &error) : nullptr;
  if (!proto) {
    Log::Error("Cannot create from template: {}", tmpl.IsSet() ? error : "empty template reference");
    return nullptr;
  }
  // With no parent, the template root's local pose is also its world pose.
  return Instantiate(tmpl.id, proto->transform.localPosition, proto->transform.localRotation, nullptr);
}

SceneObject& World::Instantiate(SceneObject& original, const Vector3& position, const Quaternion& rotation,
                                SceneObject* parent) {
  SceneObject& copy = CloneTree(original, false);
  PlaceInstance(copy, position, rotation, parent);
  return copy;
}

SceneObject& World::Instantiate(SceneObject& original) {
  return Instantiate(original, original.transform.Position(), original.transform.Rotation(), nullptr);
}

// Everything that can fail runs first: reading, the shape check and the inert build. Only then are
// the old scenes torn down and the new trees made real, so each early return leaves the loaded
// scenes in place.
bool World::ReplaceScenes(std::string_view name, std::string* error) {
  Json doc;
  std::string file, err;
  if (!content->ReadScene(name, doc, file, &err)) {
    Log::Error("Cannot load scene \"{}\": {}", name, err);
    if (error) *error = err;
    return false;
  }
  if (!doc.is_object() || !doc.contains("objects")) {
    err = file + ": a scene file needs an \"objects\" list";
    Log::Error("Cannot load scene \"{}\": {}", name, err);
    if (error) *error = err;
    return false;
  }
  // One above the highest handle in use, and at least 2: handles 1 and 4 give 5. The outgoing
  // scenes are still counted, so the new handle differs from theirs.
  uint32_t handle = 2;
  for (auto& s : scenes) handle = std::max(handle, s->handle + 1);
  ContentBuilder builder(*this, file);
  // Built inert (as if templates) so that a fault leaves the current scenes untouched.
  if (!builder.Build(doc["objects"], true, 0, err)) {
    Log::Error("Cannot load scene \"{}\": {}", name, err);
    if (error) *error = err;
    return false;
  }

  // The old scenes go.
  ForEachSystem([&](WorldSystem& s) { s.BeforeSceneUnload(*this); });
  tearingDownScenes = true;
  // Only roots are queued, since MarkTree covers their children. The prototype test is what spares
  // the newly built trees, which are still inert here, along with the templates.
  for (SceneObject* o : std::vector<SceneObject*>(objects))
    if (o && !o->Parent() && !o->prototype && o->sceneHandle != scenes[0]->handle && Resolve(o->Id())) {
      MarkTree(*o);
      destroyQueue.push_back(o->Id());
    }
  ProcessDestroys();
  tearingDownScenes = false;
  for (auto& s : scenes)
    if (!s->persistent) s->loaded = false;
  // Erasing frees the Scene objects, so it waits until ProcessDestroys has torn down what belonged
  // to them.
  std::erase_if(scenes, [](auto& s) { return !s->persistent && !s->loaded; });

  auto scene = std::make_unique<Scene>();
  scene->name = std::string(name);
  scene->handle = handle;
  scene->loaded = true;
  scene->world = this;
  Scene* sp = scene.get();
  scenes.push_back(std::move(scene));
  activeScene = handle;
  time.timeSinceSceneLoad = 0;

  // Make the new trees real, then wake them in file order.
  for (SceneObject* root : builder.Roots())
    root->VisitDepthFirst(true, [&](SceneObject& x) {
      x.prototype = false;
      x.sceneHandle = handle;
      for (auto& c : x.components) ListComponent(*c);
      return true;
    });
  // Every object of the new scene is active (and findable) before the first one wakes, so a
  // component woken early can find the scene's other objects.
  for (SceneObject* root : builder.Roots()) RefreshActive(*root, true);
  for (SceneObject* root : builder.Roots())
    if (Resolve(root->Id())) SyncTree(*root);
  Log::Info("Scene \"{}\" loaded", sp->name);
  ForEachSystem([&](WorldSystem& s) { s.AfterSceneLoad(*this); });
  // Iterates over a copy so that a listener may add or remove listeners; one removed during the
  // loop is still called this time.
  for (auto& [token, listener] : std::vector<std::pair<int, SceneLoadedListener>>(sceneLoadedListeners))
    listener(*sp);
  return true;
}

}  // namespace vk
