/*
 * Copies a character's state into its animator every frame. OnStart fills the references left
 * unset, and FrameUpdate then turns movement, body state, life and camera angle into animator
 * parameters. Without both an animator and a character, FrameUpdate writes nothing.
 */
#include "characters/CharacterPose.h"

#include <cmath>

#include "characters/CharacterSystem.h"
#include "control/FPSCamera.h"
#include "platform/anim/Animator.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Camera.h"

namespace vk {

void CharacterPose::Reflect(TypeBuilder<CharacterPose>& t) {
  t.Field("animator", &CharacterPose::animator)
      .Field("character", &CharacterPose::character)
      .Field("headCamera", &CharacterPose::headCamera)
      .Field("CrouchState", &CharacterPose::CrouchState);
}

void CharacterPose::OnStart() {
  if (animator.IsUnset()) animator = Owner().GetComponent<Animator>();
  if (character.IsUnset()) character = Owner().GetComponent<CharacterSystem>();
  // The first-person camera rig pitches with the look; without one, any camera below.
  if (headCamera.IsUnset()) {
    if (FPSCamera* rig = Owner().GetComponentInChildren<FPSCamera>(true)) headCamera = &rig->Owner();
    else if (Camera* cam = Owner().GetComponentInChildren<Camera>(true)) headCamera = &cam->Owner();
  }
}

float CharacterPose::SignedPitch(float eulerX) {
  // fmod keeps the sign and leaves less than one full turn, so a single correction is enough: 350
  // becomes -10, and -350 becomes 10.
  float a = std::fmod(eulerX, 360.0f);
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  return a;
}

void CharacterPose::FrameUpdate() {
  Animator* a = animator.Get();
  CharacterSystem* c = character.Get();
  if (!a || !c) return;
  Vector3 v = c->MoveVelocity;
  // Vertical speed is dropped so that falling does not play as walking.
  v.y = 0;
  a->SetFloat("MoveSpeed", v.Magnitude());
  a->SetFloat("Crouch", c->MovementIndex == CrouchState ? 1.0f : 0.0f);
  a->SetFloat("Dead", c->IsAlive ? 0.0f : 1.0f);
  // Without a head camera AimPitch is left untouched, not reset to zero.
  if (SceneObject* cam = headCamera.Get()) a->SetFloat("AimPitch", SignedPitch(cam->GetTransform().LocalEulerAngles().x));
}

}  // namespace vk
