/*
 * Converts the field kinds whose JSON handling needs real logic: short float lists, object
 * references and curves. Readers return an error text, with an empty string meaning success, and
 * the helpers in detail word those texts for the traits in the header as well. References are
 * written from live objects, but read by looking up ids through the LoadContext. Curves are read
 * key by key with the same float checks as the vector types.
 */
#include "platform/core/FieldTraits.h"

#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"

namespace vk {
namespace detail {

std::string JsonKind(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_float: return "a number";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    default: return "an unsupported value";
  }
}

std::string ExpectError(const char* expected, const Json& j) {
  return std::string("expected ") + expected + ", got " + JsonKind(j);
}

// Accepts between minimum and n elements and leaves the rest of out untouched, so a caller that
// allows a shorter list must fill in defaults first. An error can come after some elements were
// already written, so callers use out only when the result is empty.
std::string ReadFloats(const Json& j, float* out, size_t n, size_t minimum, const char* what) {
  if (!j.is_array() || j.size() < minimum || j.size() > n) return ExpectError(what, j);
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return ExpectError(what, j);
    double d = j[i].get<double>();
    // The check must come before the cast, because converting a double outside the float range is
    // undefined behaviour.
    if (std::string e = NumberDoesNotFit<float>(d); !e.empty()) return e;
    out[i] = static_cast<float>(d);
  }
  return {};
}

Json RefToJson(ObjectId id) {
  Object* o = ResolveObject(id);
  if (!o) return nullptr;
  if (auto* so = dynamic_cast<SceneObject*>(o)) return Json{{"path", so->Path()}};
  // A component is identified by its owner's path together with its type name.
  if (auto* c = dynamic_cast<Component*>(o)) return Json{{"path", c->Owner().Path()}, {"component", c->TypeName()}};
  return nullptr;
}

std::string RefFromJson(const Json& j, LoadContext* ctx, const TypeInfo* componentType, ObjectId& out) {
  // Cleared first, so a JSON null and every early error leave the caller with a null id.
  out = ObjectId{};
  if (j.is_null()) return {};
  if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string())
    return ExpectError("{\"ref\": \"<object id>\"} or null", j);
  // Null was handled above, so a reference can be cleared without a context but not set.
  if (!ctx) return "references can only be set from a content file";
  std::string localId = j["ref"].get<std::string>();
  if (componentType) {
    std::string typeName = componentType->Name();
    // The optional "component" entry replaces the field's own type name in the lookup, while
    // componentType is still passed along with it.
    if (j.contains("component")) {
      if (!j["component"].is_string()) return ExpectError("a component type name", j["component"]);
      typeName = j["component"].get<std::string>();
    }
    // Looked up separately so that a missing object and a missing component give different
    // messages.
    if (ctx->FindObject(localId).IsNull()) return "dangling reference: no object with id \"" + localId + "\"";
    out = ctx->FindComponent(localId, *componentType, typeName);
    if (out.IsNull())
      return "dangling reference: object \"" + localId + "\" has no " + typeName + " component";
    return {};
  }
  out = ctx->FindObject(localId);
  if (out.IsNull()) return "dangling reference: no object with id \"" + localId + "\"";
  return {};
}

}  // namespace detail

Json FieldTraits<Curve>::ToJson(const Curve& c) {
  Json a = Json::array();
  for (const auto& k : c.Keys())
    a.push_back(Json{{"time", k.time}, {"value", k.value}, {"in", k.inTangent}, {"out", k.outTangent}});
  return a;
}

std::string FieldTraits<Curve>::FromJson(Curve& c, const Json& j, LoadContext*) {
  if (!j.is_array()) return detail::ExpectError("a list of keys", j);
  // Keys collect in a local curve, so an error in a later key leaves c as it was.
  Curve out;
  for (size_t i = 0; i < j.size(); ++i) {
    const Json& k = j[i];
    Curve::Keyframe key{};
    if (k.is_array()) {
      float f[2];
      auto e = detail::ReadFloats(k, f, 2, 2, "[time, value]");
      if (!e.empty()) return "key " + std::to_string(i) + ": " + e;
      key = Curve::Keyframe{f[0], f[1], 0, 0};
    } else if (k.is_object() && k.contains("time") && k.contains("value")) {
      // A missing entry counts as success and leaves dst alone, which makes "in" and "out"
      // optional; the enclosing condition already requires "time" and "value".
      auto num = [&](const char* name, float& dst) -> bool {
        if (!k.contains(name)) return true;
        if (!k[name].is_number() || !detail::NumberDoesNotFit<float>(k[name].get<double>()).empty()) return false;
        dst = static_cast<float>(k[name].get<double>());
        return true;
      };
      if (!num("time", key.time) || !num("value", key.value) || !num("in", key.inTangent) ||
          !num("out", key.outTangent))
        return "key " + std::to_string(i) + ": expected numbers that fit a 32-bit float";
    } else {
      return "key " + std::to_string(i) + ": " + detail::ExpectError("[time, value] or {time, value}", k);
    }
    out.AddKey(key);
  }
  c = std::move(out);
  return {};
}

}  // namespace vk
