#pragma once
// On a first-person object: drives the HUD's three crosshair images ("Crosshair", "CrosshairScope"
// and "CrosshairHit", found under the HUD root) while this character is the local player's: the
// normal crosshair, the scope picture exactly while zoomed, and the hit marker for HitDuration
// seconds after the last confirmed hit (HitMark calls Hit on the attacker's machine).
#include <string>

#include "platform/core/TypeBuilder.h"

namespace vk {

class FPSController;
class Image;

class Crosshair : public Behaviour {
  VK_COMPONENT(Crosshair, Behaviour)
 public:
  Ref<FPSController> fpsController;  // found at start on the root object
  std::string CrosshairImg;          // sprites (content texture names); "" = none
  std::string CrosshairZoomImg;
  std::string CrosshairHit;
  float HitDuration = 0.2f;
  double timeTemp = 0;  // game time of the last confirmed hit

  // What the last interface pass showed (the HUD images follow these).
  bool crosshairShown = false;
  bool scopeShown = false;
  bool hitShown = false;

  static void Reflect(TypeBuilder<Crosshair>& t);

  void OnStart() override;
  void DrawGui() override;
  void Hit();

  // The HUD image names this drives.
  static constexpr const char* kCrosshairImage = "Crosshair";
  static constexpr const char* kScopeImage = "CrosshairScope";
  static constexpr const char* kHitImage = "CrosshairHit";

 private:
  bool everHit = false;  // no marker before the first hit, even in the first HitDuration of a game
  Image* HudImage(const char* name) const;
};

}  // namespace vk
