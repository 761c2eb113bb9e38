/*
 * Shows the crosshair, scope and hit marker by switching named images on the HUD. DrawGui works
 * out three flags from the controller's zoom, the sprite names and the time of the last Hit, then
 * applies each to its image. Hit only records the time, so the marker appears at the next DrawGui.
 */
#include "combat/Crosshair.h"

#include "characters/CharacterSystem.h"
#include "control/FPSController.h"
#include "core/Vornik.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/ui/Image.h"
#include "ui/PlayerHUDCanvas.h"

namespace vk {

void Crosshair::Reflect(TypeBuilder<Crosshair>& t) {
  t.Field("fpsController", &Crosshair::fpsController)
      .Field("CrosshairImg", &Crosshair::CrosshairImg)
      .Field("CrosshairZoomImg", &Crosshair::CrosshairZoomImg)
      .Field("CrosshairHit", &Crosshair::CrosshairHit)
      .Field("HitDuration", &Crosshair::HitDuration)
      .Field("timeTemp", &Crosshair::timeTemp)
      .Method("Hit", &Crosshair::Hit);
}

void Crosshair::OnStart() {
  if (!fpsController.Get()) fpsController = Owner().Root().GetComponent<FPSController>();
}

void Crosshair::Hit() {
  timeTemp = GetWorld().Time().time;
  everHit = true;
}

Image* Crosshair::HudImage(const char* name) const {
  PlayerHUDCanvas* hud = Vornik::Of(*this).Hud.Get();
  if (!hud) return nullptr;
  Image* found = nullptr;
  hud->Owner().VisitDepthFirst(true, [&](SceneObject& o) {
    if (o.Name() == name) found = o.GetComponent<Image>();
    // The visit goes on until an Image is found, so an object with the right name but no Image
    // does not end the search.
    return found == nullptr;
  });
  return found;
}

void Crosshair::DrawGui() {
  FPSController* controller = fpsController.Get();
  CharacterSystem* character = controller ? controller->character.Get() : nullptr;
  // The images belong to the HUD, not to this object, so a crosshair on someone else's character
  // must leave before touching them.
  if (!character || !character->IsMine) return;
  const bool zoomed = controller->zooming;
  const bool hasCrosshair = !CrosshairImg.empty();
  const bool hasScope = !CrosshairZoomImg.empty();
  // Zooming hides the crosshair only if a scope sprite exists to replace it; without one the
  // crosshair stays while zoomed.
  crosshairShown = hasCrosshair && !(hasScope && zoomed);
  scopeShown = hasScope && zoomed;
  // everHit keeps the marker hidden before the first hit, whatever timeTemp holds. A hit at 10.0
  // with a duration of 0.5 shows until just before 10.5.
  hitShown = everHit && GetWorld().Time().time < timeTemp + HitDuration;
  auto show = [&](const char* name, bool shown, const std::string& sprite) {
    Image* image = HudImage(name);
    if (!image) return;
    if (shown) image->sprite = sprite;
    image->SetEnabled(shown);
  };
  show(kCrosshairImage, crosshairShown, CrosshairImg);
  show(kScopeImage, scopeShown, CrosshairZoomImg);
  show(kHitImage, hitShown, CrosshairHit);
}

}  // namespace vk
