/*
 * Builds the runtime description of a class once, on first request, and returns the same object
 * afterwards. TypeInfo::Of leads to BuildTypeInfo, which fills in name, base, factory and
 * overridden passes, then lets the class's Reflect add fields and methods through a TypeBuilder.
 * Each entry is a lambda that captures a member pointer and hides its type behind void*,
 * Component, std::any or Json, so callers can work without knowing the class.
 */
#pragma once
// TypeBuilder<T>: what a class's static Reflect uses to register its fields and named methods.
// Include this header (not TypeInfo.h) wherever a component class is declared.
#include <any>
#include <string>
#include <type_traits>

#include "platform/core/Component.h"
#include "platform/core/FieldTraits.h"
#include "platform/core/TypeMacros.h"
#include "platform/core/TypeInfo.h"

namespace vk {

namespace detail {
// Converts a loosely typed argument to the parameter type. An exact match is tried first;
// arithmetic targets then accept the listed source types through static_cast, so int 3 fits a
// float parameter and float 2.7 becomes 2 for an int. Other types fail with false and leave out
// untouched.
template <typename A>
bool AnyTo(const std::any& arg, A& out) {
  using V = std::remove_cvref_t<A>;
  // An empty argument means "none given", and the method receives a default value.
  if (!arg.has_value()) {
    out = V{};
    return true;
  }
  if (auto* p = std::any_cast<V>(&arg)) {
    out = *p;
    return true;
  }
  if constexpr (std::is_arithmetic_v<V>) {
    if (auto* p = std::any_cast<int>(&arg)) { out = static_cast<V>(*p); return true; }
    if (auto* p = std::any_cast<float>(&arg)) { out = static_cast<V>(*p); return true; }
    if (auto* p = std::any_cast<double>(&arg)) { out = static_cast<V>(*p); return true; }
    if (auto* p = std::any_cast<bool>(&arg)) { out = static_cast<V>(*p); return true; }
    if (auto* p = std::any_cast<uint8_t>(&arg)) { out = static_cast<V>(*p); return true; }
    if (auto* p = std::any_cast<uint32_t>(&arg)) { out = static_cast<V>(*p); return true; }
  }
  if constexpr (std::is_same_v<V, std::string>) {
    // A string literal put into std::any is held as const char*, so the exact match above misses
    // it.
    if (auto* p = std::any_cast<const char*>(&arg)) { out = *p; return true; }
  }
  return false;
}

// Tests whether V's traits offer FromJson, so that a method with another argument type can still
// be registered and refuses JSON only when called.
template <typename V>
concept JsonReadable = requires(V& v, const Json& j) { FieldTraits<V>::FromJson(v, j, nullptr); };
}  // namespace detail

template <typename T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info(info) {}

  template <typename V, typename C>
  TypeBuilder& Field(const char* name, V C::*member) {
    // The member may be declared in T or in one of its bases.
    static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
    FieldInfo f;
    f.name = name;
    f.typeName = FieldTraits<V>::Name();
    // self is cast straight to T, so the void* must have been made from a T*, as castFromComponent
    // does; one made from a Component* could point to the wrong address.
    f.toJson = [member](const void* self) { return FieldTraits<V>::ToJson(static_cast<const T*>(self)->*member); };
    f.fromJson = [member](void* self, const Json& j, LoadContext* ctx) {
      return FieldTraits<V>::FromJson(static_cast<T*>(self)->*member, j, ctx);
    };
    f.copy = [member](void* dst, const void* src, const CopyContext* ctx) {
      FieldTraits<V>::Copy(static_cast<T*>(dst)->*member, static_cast<const T*>(src)->*member, ctx);
    };
    info.fields.push_back(std::move(f));
    return *this;
  }

  // A named method: void() or void(A). Named messages, delayed calls and content bindings use it.
  template <typename C>
  TypeBuilder& Method(const char* name, void (C::*method)()) {
    MethodInfo m;
    m.name = name;
    // Any argument passed to a method without parameters is ignored.
    m.invoke = [method](Component& self, const std::any&) {
      (static_cast<T&>(self).*method)();
      return true;
    };
    m.invokeJson = [method](Component& self, const Json&) {
      (static_cast<T&>(self).*method)();
      return std::string();
    };
    info.methods.push_back(std::move(m));
    return *this;
  }

  template <typename C, typename A>
  TypeBuilder& Method(const char* name, void (C::*method)(A)) {
    using V = std::remove_cvref_t<A>;
    MethodInfo m;
    m.name = name;
    m.takesArgument = true;
    // The text of typeid names depends on the compiler, so it should not be stored or compared
    // across builds.
    m.argumentType = typeid(V).name();
    m.invoke = [method](Component& self, const std::any& arg) {
      V value{};
      // On a failed conversion the method is not called and the caller gets false.
      if (!detail::AnyTo(arg, value)) return false;
      (static_cast<T&>(self).*method)(value);
      return true;
    };
    m.invokeJson = [method](Component& self, const Json& j) -> std::string {
      V value{};
      if constexpr (detail::JsonReadable<V>) {
        // JSON null leaves the default value in place, like an empty std::any. An empty string
        // reports success; other text is the error, and the method is then not run.
        if (!j.is_null()) {
          std::string e = FieldTraits<V>::FromJson(value, j, nullptr);
          if (!e.empty()) return e;
        }
      } else if (!j.is_null()) {
        return "this method's argument cannot be given as JSON";
      }
      (static_cast<T&>(self).*method)(value);
      return {};
    };
    info.methods.push_back(std::move(m));
    return *this;
  }

 private:
  TypeInfo& info;
};

// A Reflect taking a base class's builder does not match, because builders of different classes do
// not convert to each other.
template <typename T>
concept HasOwnReflect = requires(TypeBuilder<T>& b) { T::Reflect(b); };

namespace detail {
// A hook is left out only when T provably inherits Component's empty one: the member pointer then
// still has Component's type. Anything else (an override anywhere below Component, or one that is
// not accessible here) counts as overridden.
#define VK_INHERITS_HOOK(Hook)                                                                    \
  template <typename T>                                                                           \
  constexpr bool Inherits##Hook() {                                                               \
    if constexpr (requires { &T::Hook; }) return std::is_same_v<decltype(&T::Hook), void (Component::*)()>; \
    else return false;                                                                            \
  }
VK_INHERITS_HOOK(PhysicsStep)
VK_INHERITS_HOOK(FrameUpdate)
VK_INHERITS_HOOK(LateUpdate)
VK_INHERITS_HOOK(DrawGui)
#undef VK_INHERITS_HOOK
template <typename T>
constexpr bool InheritsControllerHit() {
  // Checked apart from the macro's hooks because this one takes a parameter, so its member pointer
  // has another type.
  if constexpr (requires { &T::OnControllerHit; })
    return std::is_same_v<decltype(&T::OnControllerHit), void (Component::*)(const ControllerHit&)>;
  else
    return false;
}

template <typename T>
constexpr uint8_t PassesOf() {
  // One bit per pass: a class that overrides only LateUpdate gets just 1 << kPassLateUpdate.
  return static_cast<uint8_t>((InheritsPhysicsStep<T>() ? 0 : 1 << kPassPhysicsStep) |
                              (InheritsFrameUpdate<T>() ? 0 : 1 << kPassFrameUpdate) |
                              (InheritsLateUpdate<T>() ? 0 : 1 << kPassLateUpdate) |
                              (InheritsDrawGui<T>() ? 0 : 1 << kPassDrawGui));
}
}  // namespace detail

template <typename T>
const TypeInfo& BuildTypeInfo() {
  // The static runs the lambda once per T. Reflect must not ask for TypeInfo::Of of its own class,
  // since that would re-enter this initialization.
  static TypeInfo* info = [] {
    auto* t = new TypeInfo();  // lives for the process, like the class itself
    t->name = T::kTypeName;
    if constexpr (std::is_base_of_v<Component, T>) {
      t->isComponent = true;
      t->passes = detail::PassesOf<T>();
      t->controllerHits = !detail::InheritsControllerHit<T>();
      // Requesting the base's info builds it first if needed. Direct children of Component set no
      // base, so the chain ends with them.
      if constexpr (!std::is_same_v<typename T::Super, Component>) t->base = &TypeInfo::Of<typename T::Super>();
      // The cast adjusts the address if Component is not at the start of T, but checks nothing:
      // the component must really be a T.
      t->castFromComponent = [](Component* c) -> void* { return static_cast<T*>(c); };
      // Abstract classes and those without a default constructor are still described, but get no
      // factory.
      if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
        t->factory = [] { return std::unique_ptr<Component>(new T()); };
    }
    if constexpr (HasOwnReflect<T>) {
      TypeBuilder<T> b(*t);
      T::Reflect(b);
    }
    return t;
  }();
  return *info;
}

template <typename T>
const TypeInfo& TypeInfo::Of() {
  return BuildTypeInfo<T>();
}

}  // namespace vk
