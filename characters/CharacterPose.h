#pragma once
// Feeds a character's procedural body pose on every peer: the ground speed, crouching, death and the
// aim pitch go into the animator parameters that the humanoid controller reads ("MoveSpeed",
// "Crouch", "Dead", "AimPitch"; content/animation/characters/humanoid.json). Everything it reads is
// known on every copy of the character (the replicated body state and alive flag, the velocity each
// copy measures), so other players see the body walk, run, crouch and fall. The aim pitch comes
// from the head camera where the character has one (its owner's copy); on other copies the upper
// chest is bent in the animator's IK pass by whatever replicates the pitch.
#include "platform/core/Ref.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class Animator;
class CharacterSystem;
class SceneObject;

class CharacterPose : public Behaviour {
  VK_COMPONENT(CharacterPose, Behaviour)
 public:
  Ref<Animator> animator;          // found on the same object at start when unset
  Ref<CharacterSystem> character;  // found on the same object at start when unset
  // Source of the aim pitch; unset: the object of the first-person camera rig (FPSCamera) among the
  // children at start, else of the first camera among them.
  Ref<SceneObject> headCamera;
  int CrouchState = 1;  // the body state (MovementIndex) that is a crouch

  static void Reflect(TypeBuilder<CharacterPose>& t);

  void OnStart() override;
  void FrameUpdate() override;

  // The camera's local pitch as a signed angle in degrees (positive looks down).
  static float SignedPitch(float eulerX);
};

}  // namespace vk
