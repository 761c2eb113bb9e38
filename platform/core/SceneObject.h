#pragma once
// A scene object: name, tag, layer, active flag, a transform and an ordered list of components.
// Created and destroyed only through its World (Instantiate / CreateObject / Destroy).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Ref.h"
#include "platform/core/Transform.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class Scene;


class SceneObject final : public Object {
 public:
  const std::string& Name() const { return name; }
  void SetName(std::string n) { name = std::move(n); }
  const std::string& Tag() const { return tag; }
  void SetTag(std::string t) { tag = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag == t; }
  // Physics layer, 0..31. Out-of-range values are refused (logged) and leave the layer unchanged.
  int Layer() const { return layer; }
  void SetLayer(int l);

  bool ActiveSelf() const { return activeSelf; }
  bool ActiveInHierarchy() const { return activeInHierarchy; }
  // Activation runs the enable/disable callbacks of the whole subtree whose state changes.
  void SetActive(bool active);

  Transform& GetTransform() { return transform; }
  const Transform& GetTransform() const { return transform; }
  SceneObject* Parent() const;
  SceneObject& Root();
  // "/Root/Child/Leaf"
  std::string Path() const;

  // The scene the object belongs to (null for templates and objects not yet placed).
  Scene* GetScene() const;
  // Stable id of a networked object placed in a scene file (0 = none); identical on every peer.
  uint32_t SceneNetId() const { return sceneNetId; }
  void SetSceneNetId(uint32_t id) { sceneNetId = id; }
  // True for template prototypes held by the content database: they receive no callbacks.
  bool IsPrototype() const { return prototype; }

  // Components in order of addition.
  const std::vector<std::unique_ptr<Component>>& Components() const { return components; }
  // Adds a component. On an active object its OnCreate and OnEnable run before this returns.
  template <typename T>
  T& AddComponent() {
    static_assert(!std::is_abstract_v<T> && std::is_default_constructible_v<T>,
                  "a component added in code must be a concrete, default-constructible class");
    return static_cast<T&>(*AddComponentOfType(TypeInfo::Of<T>()));
  }
  // Null (logged) when the type cannot be created.
  Component* AddComponentOfType(const TypeInfo& type);

  // First component of type T (or derived) on this object; null when none.
  template <typename T>
  T* GetComponent() const {
    for (auto& c : components)
      if (!c->IsPendingDestroy())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  Component* GetComponentByTypeName(std::string_view typeName) const;
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components)
      if (!c->IsPendingDestroy())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Depth-first pre-order, self first. Inactive objects are skipped unless includeInactive.
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) {
    T* found = nullptr;
    VisitDepthFirst(includeInactive, [&](SceneObject& o) {
      found = o.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
    std::vector<T*> out;
    VisitDepthFirst(includeInactive, [&](SceneObject& o) {
      for (T* t : o.GetComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  // Self first, then each parent up to the root.
  template <typename T>
  T* GetComponentInParent() {
    for (SceneObject* o = this; o; o = o->Parent())
      if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
  }

  // Visits this object and its descendants depth-first pre-order; stop by returning false.
  // Returns false if the visit was stopped.
  template <typename F>
  bool VisitDepthFirst(bool includeInactive, F&& f) {
    if (!includeInactive && !activeInHierarchy) return true;
    if (!f(*this)) return false;
    for (Transform* child : transform.Children())
      if (!child->Owner().VisitDepthFirst(includeInactive, f)) return false;
    return true;
  }

 private:
  friend class World;
  friend class ContentBuilder;
  friend class Scene;
  SceneObject() : transform(*this) {}

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool activeSelf = true;
  bool activeInHierarchy = false;
  bool prototype = false;
  bool keepAcrossLoads = false;
  uint32_t sceneHandle = 0;  // index of the owning scene in the world (0 = none)
  uint32_t sceneNetId = 0;
  uint64_t creationOrder = 0;
  size_t listIndex = SIZE_MAX;  // position in the world's object list
  Transform transform;
  std::vector<std::unique_ptr<Component>> components;
};

}  // namespace vk
