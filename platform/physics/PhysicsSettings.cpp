/*
 * Holds the physics settings in memory and moves them to and from JSON and a file on disk. A load
 * runs from LoadOrDefault through LoadFile to FromJson, which fills a local copy and hands it over
 * only once the whole document has passed, so a failed load changes nothing for the caller. Layer
 * names are read before the keys that may use them, because ReadLayer looks names up in the copy
 * being built. The collision matrix starts full and SetLayersCollide edits both halves of it,
 * which keeps it symmetric.
 */
#include "platform/physics/PhysicsSettings.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/log/Log.h"

namespace vk {

namespace {

using Json = nlohmann::json;

// A layer given as a number 0..31 or as a name declared in "layers".
bool ReadLayer(const Json& j, const PhysicsSettings& s, int& out, std::string& error) {
  // A layer written as 3.0 is a float to the JSON library, so it misses both branches and ends at
  // the last error.
  if (j.is_number_integer()) {
    int v = j.get<int>();
    if (v < 0 || v >= PhysicsSettings::kLayerCount) {
      error = "layer " + std::to_string(v) + " is outside 0..31";
      return false;
    }
    out = v;
    return true;
  }
  if (j.is_string()) {
    // An empty string is reported as unknown here, because LayerIndex never matches an unnamed
    // layer.
    int v = s.LayerIndex(j.get<std::string>());
    if (v < 0) {
      error = "unknown layer name \"" + j.get<std::string>() + "\"";
      return false;
    }
    out = v;
    return true;
  }
  error = "a layer must be a number or a layer name";
  return false;
}

bool ReadNumber(const Json& j, const char* key, float lo, float hi, float& out, std::string& error) {
  if (!j.is_number()) {
    error = std::string(key) + " must be a number";
    return false;
  }
  // The range is tested on the double, before narrowing, so a number too large for a float is
  // refused instead of turning into infinity.
  double d = j.get<double>();
  if (!std::isfinite(d) || d < lo || d > hi) {
    error = std::string(key) + " must lie in " + std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  out = static_cast<float>(d);
  return true;
}

}  // namespace

PhysicsSettings::PhysicsSettings() {
  // Each pair, a layer with itself included, collides until told otherwise, so content lists only
  // the exceptions.
  collisionMatrix.fill(kAllLayers);
  layerNames[0] = "Default";
}

bool PhysicsSettings::LayersCollide(int a, int b) const {
  // The test comes before the shift because shifting a 32-bit value by 32 or more, or by a
  // negative count, is undefined.
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
  return (collisionMatrix[a] >> b) & 1u;
}

void PhysicsSettings::SetLayersCollide(int a, int b, bool collide) {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
    Log::Error("Physics: layers {} and {} are not both in 0..31", a, b);
    return;
  }
  // Both rows are edited to keep the matrix symmetric: for layers 3 and 5, bit 5 of row 3 and bit
  // 3 of row 5. When a equals b, both statements touch the same bit, which does no harm.
  if (collide) {
    collisionMatrix[a] |= 1u << b;
    collisionMatrix[b] |= 1u << a;
  } else {
    collisionMatrix[a] &= ~(1u << b);
    collisionMatrix[b] &= ~(1u << a);
  }
}

int PhysicsSettings::LayerIndex(std::string_view name) const {
  // Unnamed layers are stored as "", so without this test an empty name would match the first of
  // them.
  if (name.empty()) return -1;
  for (int i = 0; i < kLayerCount; ++i)
    if (layerNames[i] == name) return i;
  return -1;
}

uint32_t PhysicsSettings::MaskOf(std::initializer_list<std::string_view> names) const {
  // Names on layers 0 and 3 give 1 | 8 = 9. If no name is known the mask stays 0, which selects no
  // layer.
  uint32_t mask = 0;
  for (std::string_view n : names) {
    int i = LayerIndex(n);
    if (i < 0)
      Log::Error("Physics: unknown layer name \"{}\"", n);
    else
      mask |= 1u << i;
  }
  return mask;
}

bool PhysicsSettings::FromJson(const Json& json, PhysicsSettings& out, std::string* error) {
  std::string err;
  // Returns false so that callers can write "return fail(...)"; the message is dropped when the
  // caller passed no error string.
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  if (!json.is_object()) return fail("physics settings must be a JSON object");

  // Starts from the defaults, so a key absent from the JSON keeps its default value.
  PhysicsSettings s;
  // Layer names first: the other keys may refer to them.
  if (json.contains("layers")) {
    const Json& layers = json["layers"];
    if (!layers.is_object()) return fail("\"layers\" must map layer numbers to names");
    // Given names replace the defaults entirely.
    s.layerNames.fill(std::string());
    for (auto it = layers.begin(); it != layers.end(); ++it) {
      int index = -1;
      try {
        // stoi stops at the first character it cannot use, so "3a" gives 3 with one character used
        // out of two and is refused. Text without a number, or a number too big for an int, throws
        // and ends in the catch.
        size_t used = 0;
        index = std::stoi(it.key(), &used);
        if (used != it.key().size()) index = -1;
      } catch (...) {
        index = -1;
      }
      if (index < 0 || index >= kLayerCount) return fail("\"layers\": key \"" + it.key() + "\" is not a layer number 0..31");
      if (!it.value().is_string()) return fail("\"layers\": the name of layer " + it.key() + " must be a string");
      std::string name = it.value().get<std::string>();
      s.layerNames[index] = name;
    }
    // LayerIndex returns the first match, so a name given twice would hide the higher layer.
    // Unnamed layers are skipped because many may share "".
    for (int a = 0; a < kLayerCount; ++a)
      for (int b = a + 1; b < kLayerCount; ++b)
        if (!s.layerNames[a].empty() && s.layerNames[a] == s.layerNames[b])
          return fail("\"layers\": the name \"" + s.layerNames[a] + "\" is used twice");
  }
  for (auto it = json.begin(); it != json.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    if (key == "layers") continue;
    if (key == "gravity") {
      if (!v.is_array() || v.size() != 3) return fail("\"gravity\" must be [x, y, z]");
      float g[3];
      for (int i = 0; i < 3; ++i)
        if (!ReadNumber(v[i], "gravity", -1e4f, 1e4f, g[i], err)) return fail(err);
      s.gravity = Vector3{g[0], g[1], g[2]};
    } else if (key == "ignoreCollisions") {
      if (!v.is_array()) return fail("\"ignoreCollisions\" must be a list of [layer, layer] pairs");
      for (const Json& pair : v) {
        if (!pair.is_array() || pair.size() != 2) return fail("\"ignoreCollisions\": each entry must be [layer, layer]");
        int a = 0, b = 0;
        if (!ReadLayer(pair[0], s, a, err) || !ReadLayer(pair[1], s, b, err)) return fail("\"ignoreCollisions\": " + err);
        s.SetLayersCollide(a, b, false);
      }
    } else if (key == "raycastIgnoreLayers") {
      if (!v.is_array()) return fail("\"raycastIgnoreLayers\" must be a list of layers");
      // The list replaces the mask as a whole: [2, 4] gives 4 | 16 = 20.
      s.raycastIgnoreLayers = 0;
      for (const Json& l : v) {
        int a = 0;
        if (!ReadLayer(l, s, a, err)) return fail("\"raycastIgnoreLayers\": " + err);
        s.raycastIgnoreLayers |= 1u << a;
      }
    } else if (key == "queriesHitTriggers") {
      if (!v.is_boolean()) return fail("\"queriesHitTriggers\" must be true or false");
      s.queriesHitTriggers = v.get<bool>();
    } else if (key == "solverIterations") {
      // Read as 64 bits for the range test, since 4294967297 cut down to an int would become 1 and
      // pass.
      if (!v.is_number_integer() || v.get<int64_t>() < 1 || v.get<int64_t>() > 100)
        return fail("\"solverIterations\" must be an integer in 1..100");
      s.solverIterations = v.get<int>();
    } else if (key == "sleepLinearVelocity") {
      if (!ReadNumber(v, "sleepLinearVelocity", 0.0f, 100.0f, s.sleepLinearVelocity, err)) return fail(err);
    } else if (key == "sleepAngularVelocity") {
      if (!ReadNumber(v, "sleepAngularVelocity", 0.0f, 100.0f, s.sleepAngularVelocity, err)) return fail(err);
    } else if (key == "contactDistance") {
      if (!ReadNumber(v, "contactDistance", 0.0f, 1.0f, s.contactDistance, err)) return fail(err);
    } else {
      return fail("unknown key \"" + key + "\"");
    }
  }
  // The single write to the caller's object, reached after the last key has been accepted.
  out = std::move(s);
  return true;
}

Json PhysicsSettings::ToJson() const {
  Json j = Json::object();
  j["gravity"] = Json::array({gravity.x, gravity.y, gravity.z});
  Json layers = Json::object();
  // Unnamed layers are left out. Since FromJson clears the default names when "layers" is present,
  // a layer 0 without a name does not come back as "Default".
  for (int i = 0; i < kLayerCount; ++i)
    if (!layerNames[i].empty()) layers[std::to_string(i)] = layerNames[i];
  j["layers"] = layers;
  Json ignore = Json::array();
  // b starts at a, so a symmetric pair is written once, as [2, 5] and not also [5, 2], while a
  // layer that ignores itself still appears as [a, a].
  for (int a = 0; a < kLayerCount; ++a)
    for (int b = a; b < kLayerCount; ++b)
      if (!LayersCollide(a, b)) ignore.push_back(Json::array({a, b}));
  j["ignoreCollisions"] = ignore;
  Json rays = Json::array();
  for (int i = 0; i < kLayerCount; ++i)
    if ((raycastIgnoreLayers >> i) & 1u) rays.push_back(i);
  j["raycastIgnoreLayers"] = rays;
  j["queriesHitTriggers"] = queriesHitTriggers;
  j["solverIterations"] = solverIterations;
  j["sleepLinearVelocity"] = sleepLinearVelocity;
  j["sleepAngularVelocity"] = sleepAngularVelocity;
  j["contactDistance"] = contactDistance;
  return j;
}

bool PhysicsSettings::LoadFile(const std::string& path, PhysicsSettings& out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  // With exceptions off, a syntax error comes back as a discarded value, which the next test turns
  // into an ordinary failure.
  Json j = Json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (j.is_discarded()) {
    if (error) *error = path + ": not valid JSON";
    return false;
  }
  // Collected locally because the caller's error pointer may be null, and so that the path can be
  // put in front.
  std::string why;
  if (!FromJson(j, out, &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  return true;
}

PhysicsSettings PhysicsSettings::LoadOrDefault(const std::string& path) {
  PhysicsSettings s;
  std::string error;
  if (!LoadFile(path, s, &error)) {
    Log::Error("Physics settings not used ({}); using the defaults", error);
    return PhysicsSettings{};
  }
  return s;
}

}  // namespace vk
