/*
 * Fills the skybox material with the default gradient and a white tint, which leaves the colours
 * unchanged, and finds the active settings by keeping the first enabled component met; a null
 * current world gives null.
 */
#include "platform/render/RenderSettings.h"

#include "platform/core/World.h"

namespace vk {

RenderSettings::RenderSettings() {
  skybox.unlit = true;
  skybox.SetColor("_Tint", Color::White());
  skybox.SetColor("_SkyColor", kSkyZenith);
  skybox.SetColor("_HorizonColor", kSkyHorizon);
  skybox.SetColor("_GroundColor", kSkyGround);
}

RenderSettings* RenderSettings::Active(World& world) {
  RenderSettings* found = nullptr;
  world.ForEachComponent<RenderSettings>([&](RenderSettings& s) {
    if (!found && s.Enabled()) found = &s;
  });
  return found;
}

RenderSettings* RenderSettings::Active() {
  World* w = World::Current();
  return w ? Active(*w) : nullptr;
}

}  // namespace vk
