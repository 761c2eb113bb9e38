#pragma once
// A directional light (the sun): it shines along its object's forward axis with colour x intensity.
// The render system lights the scene with the first enabled directional light (creation order).
#include "platform/core/TypeBuilder.h"
#include "platform/math/Color.h"

namespace vk {

enum class LightType : int { Directional = 0 };

class Light : public Component {
  VK_COMPONENT(Light, Component)
 public:
  LightType type = LightType::Directional;
  Color color = Color::White();
  float intensity = 1;

  static void Reflect(TypeBuilder<Light>& t) {
    t.Field("type", &Light::type).Field("color", &Light::color).Field("intensity", &Light::intensity);
  }
};

}  // namespace vk
