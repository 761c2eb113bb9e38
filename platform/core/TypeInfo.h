#pragma once
// Run-time type information for components and plain records: one registration per class feeds the
// content loader (fields by name), template copying, the automation console and named calls.
//
//   class Door : public Behaviour {
//     VK_COMPONENT(Door, Behaviour)
//    public:
//     float speed = 1;
//     void Open();
//     static void Reflect(TypeBuilder<Door>& t) { t.Field("speed", &Door::speed).Method("Open", &Door::Open); }
//   };
//   TypeRegistry::Add<Door>();   // makes "Door" known by name to content files
//
// Reflect is optional; fields of base classes are inherited (base fields come first).
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Object.h"

namespace vk {

class Component;
class TypeInfo;
template <typename T>
class TypeBuilder;
using Json = nlohmann::json;

// Resolves references while a content file is instantiated.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // Object declared in the same file under this local id; null id when missing.
  virtual ObjectId FindObject(const std::string& localId) = 0;
  // Component of the given type on that object (first match), or null id.
  virtual ObjectId FindComponent(const std::string& localId, const TypeInfo& type,
                                 const std::string& typeName) = 0;
  virtual bool TemplateExists(const std::string& templateId) = 0;
};

// Maps objects of a copied tree to their copies, so references inside the tree follow the copy.
class CopyContext {
 public:
  virtual ~CopyContext() = default;
  // The copy of `original`, or `original` itself when it lies outside the copied tree.
  virtual ObjectId Remap(ObjectId original) const = 0;
};

struct FieldInfo {
  std::string name;
  std::string typeName;
  // `self` points at the registering type (see TypeInfo::CastFrom).
  std::function<Json(const void* self)> toJson;
  // Returns an empty string on success, else what was wrong with the value.
  std::function<std::string(void* self, const Json& value, LoadContext* ctx)> fromJson;
  std::function<void(void* dst, const void* src, const CopyContext* ctx)> copy;
};

struct MethodInfo {
  std::string name;
  bool takesArgument = false;
  std::string argumentType;
  // Calls with a native argument (may be empty). Returns false if the argument has the wrong type.
  std::function<bool(Component& self, const std::any& arg)> invoke;
  // Calls with an argument given as JSON (automation console). Returns an error text or "".
  std::function<std::string(Component& self, const Json& arg)> invokeJson;
};

class TypeInfo {
 public:
  const std::string& Name() const { return name; }
  // Dense number of this type in the process (0, 1, 2, ... in order of first use): the world's
  // per-type component index is addressed by it.
  uint32_t Id() const { return id; }
  const TypeInfo* Base() const { return base; }
  bool IsComponent() const { return isComponent; }
  // The per-frame passes (bit per UpdatePass) whose hook this component class overrides; the world
  // calls a component only in those.
  uint8_t Passes() const { return passes; }
  // Whether the class overrides Component::OnControllerHit (a controller's move reports its
  // contacts only to components that listen).
  bool HearsControllerHits() const { return controllerHits; }
  bool CanCreate() const { return static_cast<bool>(factory); }
  bool IsA(const TypeInfo& other) const;
  // New default-constructed instance of a component type (null for abstract ones).
  std::unique_ptr<Component> Create() const;
  // Pointer to this type's sub-object of a component (for field access).
  void* CastFrom(Component& c) const { return castFromComponent(&c); }
  const void* CastFrom(const Component& c) const { return castFromComponent(const_cast<Component*>(&c)); }

  // Own fields and methods of this level.
  const std::vector<FieldInfo>& OwnFields() const { return fields; }
  // Searches this level, then the bases.
  const FieldInfo* FindField(std::string_view field, const TypeInfo** owner = nullptr) const;
  const MethodInfo* FindMethod(std::string_view method) const;
  // Every level from the root base down to this type.
  std::vector<const TypeInfo*> Chain() const;
  // Every field name, base first.
  std::vector<std::string> FieldNames() const;

  // Field access on a component through its registered name. Return "" on success or an error.
  std::string SetField(Component& c, std::string_view field, const Json& value, LoadContext* ctx = nullptr) const;
  bool GetField(const Component& c, std::string_view field, Json& out) const;
  // Copies every registered field of every level from src to dst (same type).
  void CopyFields(Component& dst, const Component& src, const CopyContext* ctx) const;

  template <typename T>
  static const TypeInfo& Of();

 private:
  template <typename T>
  friend class TypeBuilder;
  template <typename T>
  friend const TypeInfo& BuildTypeInfo();
  static uint32_t NextId();
  std::string name;
  uint32_t id = NextId();
  const TypeInfo* base = nullptr;
  bool isComponent = false;
  uint8_t passes = 0xFF;
  bool controllerHits = true;
  std::function<std::unique_ptr<Component>()> factory;
  void* (*castFromComponent)(Component*) = nullptr;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
};

// Name -> type for everything content files may name.
class TypeRegistry {
 public:
  template <typename T>
  static const TypeInfo& Add() {
    const TypeInfo& t = TypeInfo::Of<T>();
    AddInfo(t);
    return t;
  }
  static void AddInfo(const TypeInfo& t);
  static const TypeInfo* Find(std::string_view name);
  static std::vector<const TypeInfo*> All();
};

}  // namespace vk
