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

namespace vk {

void RegisterControlTypes() {
  TypeRegistry::Add<FPSController>();
  TypeRegistry::Add<PlayerInputController>();
  TypeRegistry::Add<MobileController>();
  TypeRegistry::Add<PlayerView>();
  TypeRegistry::Add<FPSCamera>();
  TypeRegistry::Add<OrbitCamera>();
  TypeRegistry::Add<Raycast>();
  TypeRegistry::Add<EnableAndDisable>();
  TypeRegistry::Add<MouseLooking>();
  TypeRegistry::Add<FPSFlyCamera>();
  TypeRegistry::Add<CameraSwing>();
  TypeRegistry::Add<Rotation>();
  TypeRegistry::Add<LocalPlayStarter>();
}

}  // namespace vk
