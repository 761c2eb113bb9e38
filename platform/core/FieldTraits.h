/*
 * Maps each supported C++ field type to a FieldTraits specialisation that names it, writes it to
 * JSON, reads it back and copies it. FromJson returns an empty string on success and an error text
 * otherwise; lists and records put the element index or field name in front, so a nested error
 * carries its full path. The LoadContext resolves ids while reading and the CopyContext remaps
 * references while copying, and both are passed down through lists and records to the values
 * inside. Specialisations are chosen at compile time, by exact type or by a constraint.
 */
#pragma once
// How each kind of field value reads from and writes to content JSON and copies between objects.
// Supported: bool, integers, enums (as integers), float, double, std::string, Vector2/3/4, Quaternion
// (4 numbers x,y,z,w or {"euler":[x,y,z]}), Color ([r,g,b(,a)] or "#RRGGBB(AA)"), Curve
// ([[time,value],...] or [{"time","value","in","out"}]), Ref<T> ({"ref":"localId"}), TemplateRef
// ({"template":"id"}), std::vector of any of these, and records with a static Reflect.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/TemplateRef.h"
#include "platform/core/TypeInfo.h"
#include "platform/math/Color.h"
#include "platform/math/Curve.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"
#include "platform/math/Vector4.h"

namespace vk {

template <typename T>
struct FieldTraits;  // undefined for unsupported types: a compile error names the type

namespace detail {
std::string JsonKind(const Json& j);
std::string ExpectError(const char* expected, const Json& j);
// Why a JSON number cannot be stored in a field of type T ("" when it can): non-finite values and
// values beyond the type's range (1e39 would become +infinity in a float) are refused.
template <typename T>
std::string NumberDoesNotFit(double d) {
  if (!std::isfinite(d)) return "number is not finite";
  // Comparing the magnitude covers both signs. For a double this can't be true once the value is
  // known to be finite.
  if (std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
    return "number " + Json(d).dump() + " does not fit a " + (sizeof(T) == 4 ? "32-bit float" : "double");
  return {};
}
// Reads n numbers that fit a float from a JSON array.
std::string ReadFloats(const Json& j, float* out, size_t n, size_t minimum, const char* what);
// Ref helpers, implemented where the World is known.
Json RefToJson(ObjectId id);
// A null componentType asks for the object itself; otherwise the id of a component on that object
// is looked up.
std::string RefFromJson(const Json& j, LoadContext* ctx, const TypeInfo* componentType, ObjectId& out);
}  // namespace detail

// Components are left out even when they have a Reflect, so a component held by value does not
// match the record traits; fields point to components through Ref.
template <typename T>
concept ReflectedRecord = requires(TypeBuilder<T>& b) { T::Reflect(b); } && !std::is_base_of_v<Component, T>;

template <>
struct FieldTraits<bool> {
  static constexpr const char* Name() { return "bool"; }
  static Json ToJson(const bool& v) { return v; }
  // Only true and false are accepted; the numbers 0 and 1 are refused.
  static std::string FromJson(bool& v, const Json& j, LoadContext*) {
    if (!j.is_boolean()) return detail::ExpectError("a boolean", j);
    v = j.get<bool>();
    return {};
  }
  static void Copy(bool& d, const bool& s, const CopyContext*) { d = s; }
};

// Excluding bool keeps it on its own specialisation above, which expects a JSON boolean instead of
// a number.
template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct FieldTraits<T> {
  static constexpr const char* Name() { return "integer"; }
  static Json ToJson(const T& v) { return v; }
  static std::string FromJson(T& v, const Json& j, LoadContext*) {
    // A number stored as floating point, such as 5.0, fails this test and is refused even though
    // its value is whole.
    if (j.is_number_integer() || j.is_number_unsigned()) {
      // Unsigned values are read as uint64_t because those above the int64_t maximum would not
      // survive a signed read. With a uint8_t field, 300 is compared with 255 and refused.
      if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return "integer out of range";
        v = static_cast<T>(u);
        return {};
      }
      auto i = j.get<int64_t>();
      // The lower bound is compared signed, so -1 is refused for an unsigned T, whose minimum is
      // 0. The i > 0 test guards the unsigned comparison: for an int8_t field, -5 passes the lower
      // bound of -128, but cast to uint64_t it would become a huge number and be refused.
      if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
          (i > 0 && static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
        return "integer out of range";
      v = static_cast<T>(i);
      return {};
    }
    return detail::ExpectError("an integer", j);
  }
  static void Copy(T& d, const T& s, const CopyContext*) { d = s; }
};

template <typename T>
  requires std::is_enum_v<T>
struct FieldTraits<T> {
  using U = std::underlying_type_t<T>;
  static constexpr const char* Name() { return "enum"; }
  static Json ToJson(const T& v) { return static_cast<int64_t>(v); }
  // Reading goes through the underlying type, so the range check is that type's range and not the
  // list of enumerators. A number that matches no enumerator is stored as it is.
  static std::string FromJson(T& v, const Json& j, LoadContext* c) {
    U u{};
    std::string e = FieldTraits<U>::FromJson(u, j, c);
    if (e.empty()) v = static_cast<T>(u);
    return e;
  }
  static void Copy(T& d, const T& s, const CopyContext*) { d = s; }
};

template <typename T>
  requires std::is_floating_point_v<T>
struct FieldTraits<T> {
  static constexpr const char* Name() { return "number"; }
  // JSON has no notation for NaN or infinity, so null is written for them.
  static Json ToJson(const T& v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
  static std::string FromJson(T& v, const Json& j, LoadContext*) {
    // Integers count as numbers here, so both 2 and 2.0 can be read into a float field.
    if (!j.is_number()) return detail::ExpectError("a number", j);
    double d = j.get<double>();
    if (std::string e = detail::NumberDoesNotFit<T>(d); !e.empty()) return e;
    v = static_cast<T>(d);
    return {};
  }
  static void Copy(T& d, const T& s, const CopyContext*) { d = s; }
};

template <>
struct FieldTraits<std::string> {
  static constexpr const char* Name() { return "string"; }
  static Json ToJson(const std::string& v) { return v; }
  static std::string FromJson(std::string& v, const Json& j, LoadContext*) {
    if (!j.is_string()) return detail::ExpectError("a string", j);
    v = j.get<std::string>();
    return {};
  }
  static void Copy(std::string& d, const std::string& s, const CopyContext*) { d = s; }
};

template <>
struct FieldTraits<Vector2> {
  static constexpr const char* Name() { return "vector2"; }
  static Json ToJson(const Vector2& v) { return Json::array({v.x, v.y}); }
  // The list must have exactly two numbers, and v is assigned only after both were read, so an
  // error leaves the old value whole. The three and four element vectors below work the same way.
  static std::string FromJson(Vector2& v, const Json& j, LoadContext*) {
    float f[2];
    auto e = detail::ReadFloats(j, f, 2, 2, "[x, y]");
    if (e.empty()) v = Vector2{f[0], f[1]};
    return e;
  }
  static void Copy(Vector2& d, const Vector2& s, const CopyContext*) { d = s; }
};

template <>
struct FieldTraits<Vector3> {
  static constexpr const char* Name() { return "vector3"; }
  static Json ToJson(const Vector3& v) { return Json::array({v.x, v.y, v.z}); }
  static std::string FromJson(Vector3& v, const Json& j, LoadContext*) {
    float f[3];
    auto e = detail::ReadFloats(j, f, 3, 3, "[x, y, z]");
    if (e.empty()) v = Vector3{f[0], f[1], f[2]};
    return e;
  }
  static void Copy(Vector3& d, const Vector3& s, const CopyContext*) { d = s; }
};

template <>
struct FieldTraits<Vector4> {
  static constexpr const char* Name() { return "vector4"; }
  static Json ToJson(const Vector4& v) { return Json::array({v.x, v.y, v.z, v.w}); }
  static std::string FromJson(Vector4& v, const Json& j, LoadContext*) {
    float f[4];
    auto e = detail::ReadFloats(j, f, 4, 4, "[x, y, z, w]");
    if (e.empty()) v = Vector4{f[0], f[1], f[2], f[3]};
    return e;
  }
  static void Copy(Vector4& d, const Vector4& s, const CopyContext*) { d = s; }
};

template <>
struct FieldTraits<Quaternion> {
  static constexpr const char* Name() { return "rotation"; }
  static Json ToJson(const Quaternion& q) { return Json::array({q.x, q.y, q.z, q.w}); }
  static std::string FromJson(Quaternion& q, const Json& j, LoadContext*) {
    // The object form is tested first; an object without "euler" falls through to ReadFloats,
    // whose error text mentions both forms.
    if (j.is_object() && j.contains("euler")) {
      float f[3];
      auto e = detail::ReadFloats(j["euler"], f, 3, 3, "{\"euler\": [x, y, z]}");
      if (e.empty()) q = Quaternion::Euler(f[0], f[1], f[2]);
      return e;
    }
    float f[4];
    auto e = detail::ReadFloats(j, f, 4, 4, "[x, y, z, w] or {\"euler\": [x, y, z]}");
    if (!e.empty()) return e;
    // The length in double: the squares of large floats would overflow a float.
    double x = f[0], y = f[1], z = f[2], w = f[3];
    double n = std::sqrt(x * x + y * y + z * z + w * w);
    // Refusing tiny lengths keeps the division below away from zero, since no rotation can be
    // recovered from such values.
    if (n < 1e-6) return "rotation has zero length";
    // Dividing by the length stores a unit quaternion whatever the scale of the input: [0, 0, 0,
    // 2] has length 2 and becomes (0, 0, 0, 1).
    q = Quaternion{static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n),
                   static_cast<float>(w / n)};
    return {};
  }
  static void Copy(Quaternion& d, const Quaternion& s, const CopyContext*) { d = s; }
};

template <>
struct FieldTraits<Color> {
  static constexpr const char* Name() { return "color"; }
  static Json ToJson(const Color& c) { return Json::array({c.r, c.g, c.b, c.a}); }
  static std::string FromJson(Color& c, const Json& j, LoadContext*) {
    if (j.is_string()) {
      auto parsed = Color::FromHex(j.get<std::string>());
      if (!parsed) return "colour text is not #RRGGBB or #RRGGBBAA";
      c = *parsed;
      return {};
    }
    // Alpha starts at 1 because ReadFloats accepts three numbers here and then leaves the fourth
    // slot alone: [1, 0, 0] becomes (1, 0, 0, 1). The numbers are not clamped, so components above
    // 1 are kept.
    float f[4] = {0, 0, 0, 1};
    auto e = detail::ReadFloats(j, f, 4, 3, "[r, g, b(, a)] or \"#RRGGBB\"");
    if (e.empty()) c = Color{f[0], f[1], f[2], f[3]};
    return e;
  }
  static void Copy(Color& d, const Color& s, const CopyContext*) { d = s; }
};

template <>
struct FieldTraits<Curve> {
  static constexpr const char* Name() { return "curve"; }
  static Json ToJson(const Curve& c);
  static std::string FromJson(Curve& c, const Json& j, LoadContext*);
  static void Copy(Curve& d, const Curve& s, const CopyContext*) { d = s; }
};

template <>
struct FieldTraits<TemplateRef> {
  static constexpr const char* Name() { return "template"; }
  static Json ToJson(const TemplateRef& t) { return t.IsSet() ? Json{{"template", t.id}} : Json(nullptr); }
  static std::string FromJson(TemplateRef& t, const Json& j, LoadContext* ctx) {
    // Null is the written form of an unset reference, so reading it clears the id.
    if (j.is_null()) {
      t.id.clear();
      return {};
    }
    if (!j.is_object() || !j.contains("template") || !j["template"].is_string())
      return detail::ExpectError("{\"template\": \"<id>\"} or null", j);
    std::string id = j["template"].get<std::string>();
    // Whether the template exists can only be checked with a context; without one the id is stored
    // unchecked.
    if (ctx && !ctx->TemplateExists(id)) return "no template named \"" + id + "\"";
    t.id = id;
    return {};
  }
  static void Copy(TemplateRef& d, const TemplateRef& s, const CopyContext*) { d = s; }
};

template <typename T>
struct FieldTraits<Ref<T>> {
  static constexpr const char* Name() { return "reference"; }
  // A reference whose target can't be resolved is passed on as a null id instead of its stale one.
  static Json ToJson(const Ref<T>& r) { return detail::RefToJson(r.Get() ? r.Id() : ObjectId{}); }
  static std::string FromJson(Ref<T>& r, const Json& j, LoadContext* ctx) {
    ObjectId id;
    const TypeInfo* type = nullptr;
    // The type stays null for a T that is not a component, which makes RefFromJson look for the
    // object itself.
    if constexpr (std::is_base_of_v<Component, T>) type = &TypeInfo::Of<T>();
    std::string e = detail::RefFromJson(j, ctx, type, id);
    if (e.empty()) r = Ref<T>::FromId(id);
    return e;
  }
  // With a context the id goes through Remap, so the copy may point to a different object than the
  // source does. Without one the copy keeps the same target.
  static void Copy(Ref<T>& d, const Ref<T>& s, const CopyContext* ctx) {
    d = ctx ? Ref<T>::FromId(ctx->Remap(s.Id())) : s;
  }
};

template <typename T>
struct FieldTraits<std::vector<T>> {
  static constexpr const char* Name() { return "list"; }
  static Json ToJson(const std::vector<T>& v) {
    Json a = Json::array();
    for (const T& x : v) a.push_back(FieldTraits<T>::ToJson(x));
    return a;
  }
  static std::string FromJson(std::vector<T>& v, const Json& j, LoadContext* ctx) {
    if (!j.is_array()) return detail::ExpectError("a list", j);
    // Elements are read into a new list of default values, so T must be default constructible. The
    // old content of v is replaced only once every element was read.
    std::vector<T> out(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      std::string e = FieldTraits<T>::FromJson(out[i], j[i], ctx);
      // Prefixes add up from the outside in: a bad number in a list of lists reads like "[1]: [0]:
      // expected a number, got a string".
      if (!e.empty()) return "[" + std::to_string(i) + "]: " + e;
    }
    v = std::move(out);
    return {};
  }
  // Elements are copied one at a time through their own traits so that references inside them are
  // remapped; assigning the whole vector would keep the source's ids. The resize also drops
  // surplus elements of d.
  static void Copy(std::vector<T>& d, const std::vector<T>& s, const CopyContext* ctx) {
    d.resize(s.size());
    for (size_t i = 0; i < s.size(); ++i) FieldTraits<T>::Copy(d[i], s[i], ctx);
  }
};

// Records (plain structs with a static Reflect) read from JSON objects field by field.
template <ReflectedRecord T>
struct FieldTraits<T> {
  static constexpr const char* Name() { return "record"; }
  static Json ToJson(const T& v) {
    Json o = Json::object();
    // Each FieldInfo works on the address of the record and finds its own member from there, so
    // this loop needs no knowledge of the field types.
    for (const FieldInfo& f : TypeInfo::Of<T>().OwnFields()) o[f.name] = f.toJson(&v);
    return o;
  }
  // The JSON drives the loop, so fields it does not mention keep their current values. Values go
  // straight into v, and fields read before an error stay changed; a surrounding list still
  // discards the whole attempt, because it reads into a temporary.
  static std::string FromJson(T& v, const Json& j, LoadContext* ctx) {
    if (!j.is_object()) return detail::ExpectError("an object", j);
    const TypeInfo& info = TypeInfo::Of<T>();
    for (auto it = j.begin(); it != j.end(); ++it) {
      const FieldInfo* f = info.FindField(it.key());
      // An unknown key is an error instead of being skipped, so a misspelt field name shows up
      // while loading.
      if (!f) return "unknown field \"" + it.key() + "\" in " + info.Name();
      std::string e = f->fromJson(&v, it.value(), ctx);
      if (!e.empty()) return it.key() + ": " + e;
    }
    return {};
  }
  // Goes field by field so that the context reaches references nested in the record, which a plain
  // struct assignment would copy without remapping.
  static void Copy(T& d, const T& s, const CopyContext* ctx) {
    for (const FieldInfo& f : TypeInfo::Of<T>().OwnFields()) f.copy(&d, &s, ctx);
  }
};

}  // namespace vk
