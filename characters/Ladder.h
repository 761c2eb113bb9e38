#pragma once
// Ladder: a trigger volume (a trigger collider on the same object). While a collider stays inside
// it, the first-person controller on that collider's object climbs at its forward input: up for
// forward input, down for backward input, that many units per second.
//
// The first-person controller is found by what it offers, not by its class: the first enabled
// component of the object that registers a vector field "inputDirection" (X sideways, Z forward)
// and a method "Climb" taking the speed. Objects without one (bots, dropped items) are ignored.
#include "platform/core/TypeBuilder.h"

namespace vk {

class Ladder : public Behaviour {
  VK_COMPONENT(Ladder, Behaviour)
 public:
  void OnTriggerStay(Collider& other) override;
};

}  // namespace vk
