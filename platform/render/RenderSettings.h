#pragma once
// Scene-wide look: ambient light, linear fog and the sky. One per scene (the first enabled one wins;
// without any the defaults below apply). The sky is a gradient drawn by cameras that clear to the
// skybox, read from the `skybox` material's colours "_SkyColor" (zenith), "_HorizonColor" and
// "_GroundColor", each multiplied by "_Tint" (a day-night cycle changes just the tint).
//
// Fog is linear in distance from the camera: full scene colour up to fogStartDistance, pure fog
// colour from fogEndDistance on. It applies to meshes and lines, not to the sky.
#include "platform/core/TypeBuilder.h"
#include "platform/math/Color.h"
#include "platform/render/Material.h"

namespace vk {

class World;

class RenderSettings : public Component {
  VK_COMPONENT(RenderSettings, Component)
 public:
  RenderSettings();

  Color ambientLight{0.35f, 0.38f, 0.45f, 1};
  bool fog = false;
  Color fogColor{0.62f, 0.72f, 0.82f, 1};
  float fogStartDistance = 30;
  float fogEndDistance = 300;
  Material skybox;

  // The first enabled settings of the world, or null (then the defaults apply).
  static RenderSettings* Active(World& world);
  static RenderSettings* Active();
  // Default sky colours before tinting.
  static constexpr Color kSkyZenith{0.32f, 0.55f, 0.86f, 1};
  static constexpr Color kSkyHorizon{0.72f, 0.82f, 0.92f, 1};
  static constexpr Color kSkyGround{0.36f, 0.34f, 0.32f, 1};

  // Skybox tint helpers (the material's "_Tint").
  Color SkyTint() const { return skybox.GetColor("_Tint"); }
  void SetSkyTint(Color c) { skybox.SetColor("_Tint", c); }

  static void Reflect(TypeBuilder<RenderSettings>& t) {
    t.Field("ambientLight", &RenderSettings::ambientLight)
        .Field("fog", &RenderSettings::fog)
        .Field("fogColor", &RenderSettings::fogColor)
        .Field("fogStartDistance", &RenderSettings::fogStartDistance)
        .Field("fogEndDistance", &RenderSettings::fogEndDistance)
        .Field("skybox", &RenderSettings::skybox);
  }
};

}  // namespace vk
