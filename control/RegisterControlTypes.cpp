/*
 * Registers the player-control components, one RegisterType call for each class, so that content
 * can refer to them by name.
 */
#include "control/RegisterControlTypes.h"

#include "control/CameraSwing.h"
#include "control/EnableAndDisable.h"
#include "control/FPSCamera.h"
#include "control/FPSController.h"
#include "control/FPSFlyCamera.h"
#include "control/LocalPlayStarter.h"
#include "control/MobileController.h"
#include "control/MouseLooking.h"
#include "control/OrbitCamera.h"
#include "control/PlayerInputController.h"
#include "control/PlayerView.h"
#include "control/Raycast.h"
#include "control/Rotation.h"
#include "platform/net/RegisterType.h"

namespace vk {

// Nothing here discovers classes by itself: a new control component needs its include above and
// its own line in this list.
void RegisterControlTypes() {
  RegisterType<FPSController>();
  RegisterType<PlayerInputController>();
  RegisterType<MobileController>();
  RegisterType<PlayerView>();
  RegisterType<FPSCamera>();
  RegisterType<OrbitCamera>();
  RegisterType<Raycast>();
  RegisterType<EnableAndDisable>();
  RegisterType<MouseLooking>();
  RegisterType<FPSFlyCamera>();
  RegisterType<CameraSwing>();
  RegisterType<Rotation>();
  RegisterType<LocalPlayStarter>();
}

}  // namespace vk
