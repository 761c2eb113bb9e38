#pragma once
// A short-lived effect (a tracer streak, a use effect): the object destroys itself Seconds of game
// time after it starts.
#include "platform/core/TypeBuilder.h"

namespace vk {

class EffectLifetime : public Behaviour {
  VK_COMPONENT(EffectLifetime, Behaviour)
 public:
  float Seconds = 0.1f;
  static void Reflect(TypeBuilder<EffectLifetime>& t) { t.Field("Seconds", &EffectLifetime::Seconds); }
  void OnStart() override;
};

}  // namespace vk
