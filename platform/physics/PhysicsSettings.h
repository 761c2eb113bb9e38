#pragma once
// Project-wide physics settings: gravity, layer names, the layer collision matrix, which layers the
// default query mask leaves out, and sleeping thresholds. Read from content/settings/physics.json
// (format in docs/physics.md). A PhysicsSystem copies its settings when it is created; changing the
// matrix later goes through PhysicsSystem::SetLayersCollide so live objects are re-filtered.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/math/Vector3.h"

namespace vk {

struct PhysicsSettings {
  static constexpr int kLayerCount = 32;
  static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

  Vector3 gravity{0.0f, -9.81f, 0.0f};
  // Optional names; "" = unnamed. Names make the matrix and masks readable in content.
  std::array<std::string, kLayerCount> layerNames{};
  // Row i, bit j: objects on layers i and j collide (and produce contacts). Always symmetric.
  std::array<uint32_t, kLayerCount> collisionMatrix{};
  // Layers left out of DefaultQueryMask() (the "ignore raycast" kind of layer).
  uint32_t raycastIgnoreLayers = 0;
  // Whether queries that do not say otherwise report trigger colliders.
  bool queriesHitTriggers = true;
  int solverIterations = 10;
  // A body slower than both for two seconds goes to sleep (m/s, rad/s).
  float sleepLinearVelocity = 0.1f;
  float sleepAngularVelocity = 0.1f;
  // A contact point at most this far apart counts as touching for collision enter/exit.
  float contactDistance = 0.01f;

  PhysicsSettings();

  bool LayersCollide(int a, int b) const;
  // Symmetric; out-of-range layers are ignored (logged).
  void SetLayersCollide(int a, int b, bool collide);
  uint32_t CollisionMask(int layer) const {
    return layer >= 0 && layer < kLayerCount ? collisionMatrix[layer] : 0u;
  }
  uint32_t DefaultQueryMask() const { return ~raycastIgnoreLayers; }
  // Layer number for a name, or -1.
  int LayerIndex(std::string_view name) const;
  // Mask of the named layers; unknown names are logged and skipped.
  uint32_t MaskOf(std::initializer_list<std::string_view> names) const;

  // Parses the JSON form. On error returns false, leaves `out` untouched and says what was wrong.
  static bool FromJson(const nlohmann::json& json, PhysicsSettings& out, std::string* error);
  nlohmann::json ToJson() const;
  // Reads a settings file; a missing or bad file returns false with the reason.
  static bool LoadFile(const std::string& path, PhysicsSettings& out, std::string* error);
  // As LoadFile, but logs the problem and returns the defaults when the file cannot be used.
  static PhysicsSettings LoadOrDefault(const std::string& path);
};

}  // namespace vk
