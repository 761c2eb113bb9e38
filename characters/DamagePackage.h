#pragma once
// One hit, as damage sources send it by name (HitMessages::OnHit, DamageMessages::DirectDamage).
#include <cstdint>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

struct DamagePackage {
  VK_RECORD(DamagePackage)
  Vector3 Position;
  Vector3 Direction;
  Vector3 Normal;
  uint8_t Damage = 0;
  int ID = -1;         // the attacker's NetID
  uint8_t Team = 0;
  uint8_t DamageType = 0;
  static void Reflect(TypeBuilder<DamagePackage>& t) {
    t.Field("Position", &DamagePackage::Position)
        .Field("Direction", &DamagePackage::Direction)
        .Field("Normal", &DamagePackage::Normal)
        .Field("Damage", &DamagePackage::Damage)
        .Field("ID", &DamagePackage::ID)
        .Field("Team", &DamagePackage::Team)
        .Field("DamageType", &DamagePackage::DamageType);
  }
};

}  // namespace vk
