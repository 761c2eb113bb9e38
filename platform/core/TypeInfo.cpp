/*
 * Answers questions about registered types by walking base links from a class to its root, and
 * keeps a process-wide list of types to find by name. Field reads and writes first find the level
 * that declares the field, then cast the component to that level, because the stored accessors
 * expect that sub-object. Work that must go base first uses Chain. The list of types is guarded by
 * a mutex.
 */
#include "platform/core/TypeInfo.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/core/Component.h"

namespace vk {

uint32_t TypeInfo::NextId() {
  // Relaxed order is enough: only the uniqueness of the number matters, and no other data is
  // published through it.
  static std::atomic<uint32_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}

std::unique_ptr<Component> TypeInfo::Create() const { return factory ? factory() : nullptr; }

const FieldInfo* TypeInfo::FindField(std::string_view field, const TypeInfo** owner) const {
  // The walk starts at the most derived level, so a field there hides one of the same name in a
  // base.
  for (const TypeInfo* t = this; t; t = t->base)
    for (const FieldInfo& f : t->fields)
      if (f.name == field) {
        if (owner) *owner = t;
        return &f;
      }
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view method) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const MethodInfo& m : t->methods)
      if (m.name == method) return &m;
  return nullptr;
}

std::vector<const TypeInfo*> TypeInfo::Chain() const {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = this; t; t = t->base) chain.push_back(t);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::vector<std::string> TypeInfo::FieldNames() const {
  std::vector<std::string> names;
  for (const TypeInfo* t : Chain())
    for (const FieldInfo& f : t->fields) names.push_back(f.name);
  return names;
}

std::string TypeInfo::SetField(Component& c, std::string_view field, const Json& value, LoadContext* ctx) const {
  const TypeInfo* owner = nullptr;
  const FieldInfo* f = FindField(field, &owner);
  if (!f) return "unknown field \"" + std::string(field) + "\" of " + name;
  std::string error = f->fromJson(owner->CastFrom(c), value, ctx);
  // The hook runs only after a successful write; a rejected value returns its error without it.
  if (error.empty()) c.OnFieldWritten();
  return error;
}

bool TypeInfo::GetField(const Component& c, std::string_view field, Json& out) const {
  const TypeInfo* owner = nullptr;
  const FieldInfo* f = FindField(field, &owner);
  if (!f) return false;
  out = f->toJson(owner->CastFrom(c));
  return true;
}

void TypeInfo::CopyFields(Component& dst, const Component& src, const CopyContext* ctx) const {
  for (const TypeInfo* t : Chain())
    for (const FieldInfo& f : t->fields) f.copy(t->CastFrom(dst), t->CastFrom(src), ctx);
}

namespace {
struct Registry {
  std::mutex mutex;
  std::vector<const TypeInfo*> types;
};
Registry& Types() {
  // Built on first use, so types can register from static initializers in other source files.
  static Registry r;
  return r;
}
}  // namespace

void TypeRegistry::AddInfo(const TypeInfo& t) {
  auto& r = Types();
  std::lock_guard lock(r.mutex);
  // Duplicates are judged by address, not name. If two types share a name, both stay listed and
  // Find returns the one added first.
  if (std::find(r.types.begin(), r.types.end(), &t) == r.types.end()) r.types.push_back(&t);
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
  auto& r = Types();
  std::lock_guard lock(r.mutex);
  for (const TypeInfo* t : r.types)
    if (t->Name() == name) return t;
  return nullptr;
}

std::vector<const TypeInfo*> TypeRegistry::All() {
  auto& r = Types();
  std::lock_guard lock(r.mutex);
  return r.types;
}

}  // namespace vk
