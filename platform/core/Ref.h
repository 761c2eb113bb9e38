#pragma once
// Ref<T>: the only way a component keeps a reference to another object or component across frames.
// It reads as null once the target is destroyed (or its world is gone), never dangles.
#include <cstddef>
#include <type_traits>

#include "platform/core/Object.h"

namespace vk {

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const T* target) {
    if (target) id = target->Id();
  }
  template <typename U, typename = std::enable_if_t<std::is_base_of_v<T, U>>>
  Ref(const Ref<U>& other) : id(other.Id()) {}

  // The live target, or null.
  T* Get() const {
    if (id.IsNull()) return nullptr;
    Object* o = ResolveObject(id);
    if constexpr (std::is_same_v<T, Object>) {
      return o;
    } else {
      return o ? dynamic_cast<T*>(o) : nullptr;
    }
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  // True when the ref was never set (a destroyed target is "set but null": use Get()).
  bool IsUnset() const { return id.IsNull(); }
  void Reset() { id = ObjectId{}; }

  ObjectId Id() const { return id; }
  static Ref FromId(ObjectId id) {
    Ref r;
    r.id = id;
    return r;
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

 private:
  ObjectId id;
};

}  // namespace vk
