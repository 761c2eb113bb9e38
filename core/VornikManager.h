#pragma once
// Fills the service registry (Vornik) when it is created. A scene lists it before every component
// that reads the registry while being created (scenes wake their objects in file order).
#include "platform/core/TypeBuilder.h"

namespace vk {

class VornikManager : public Behaviour {
  VK_COMPONENT(VornikManager, Behaviour)
 public:
  void OnCreate() override { Fill(*this); }
  // The fill itself: for each manager kind, in a fixed order, the first active one in the loaded
  // scenes (or null). NetworkGameplay is left alone: the match manager registers itself.
  static void Fill(Component& from);
};

}  // namespace vk
