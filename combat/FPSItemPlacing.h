#pragma once
// A first-person placeable (building part): the primary trigger places one unit where the
// placement ray finds a qualifying place and asks the host to spawn Item there. This form holds
// every field and runs the trigger, the checks and the consumption; finding the place (the ray
// against placing areas, snapping, the preview indicator) and the host's spawn command are handed
// off through `findPlace` and `requestPlacement`, which the placing code sets. Until it is set no
// place qualifies and nothing is consumed.
#include <functional>
#include <string>
#include <vector>

#include "combat/FPSItemEquipment.h"
#include "platform/core/TemplateRef.h"

namespace vk {

class FPSItemPlacing : public FPSItemEquipment {
  VK_COMPONENT(FPSItemPlacing, FPSItemEquipment)
 public:
  bool HoldFire = false;
  TemplateRef Item;           // the placed object (networked, with an ObjectPlacing)
  TemplateRef ItemIndicator;  // preview shown while aiming
  float FireRate = 0.1f;
  int UsingType = 0;
  TemplateRef ItemUsed;
  bool InfinityAmmo = false;
  bool OnAnimationEvent = false;
  bool PlacingNormal = true;
  std::string SoundPlaced;
  float Ranged = 4;
  std::vector<std::string> KeyPair{""};
  Ref<CharacterSystem> character;
  Ref<FPSController> fpsController;
  float timeTemp = 0;
  Ref<AudioSource> audioSource;
  Ref<Animator> animator;
  Ref<SceneObject> preplacingObject;
  Ref<SceneObject> objectToSnap;

  // Where the object would go now (position, rotation); false when no place qualifies.
  std::function<bool(FPSItemPlacing&, Vector3&, Quaternion&)> findPlace;
  // Asks the host to spawn Item for item ItemID at the pose.
  std::function<void(FPSItemPlacing&, Vector3, Quaternion)> requestPlacement;

  static void Reflect(TypeBuilder<FPSItemPlacing>& t);
  void OnStart() override;
  void Trigger() override;
  void OnAction() override;
  void Use();
};

}  // namespace vk
