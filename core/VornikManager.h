#pragma once
// Fills the service registry (Vornik) when it is created. A scene lists it before every component
// that reads the registry while being created (scenes wake their objects in file order).
#include <string>

#include "core/Vornik.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class VornikManager : public Behaviour {
  VK_COMPONENT(VornikManager, Behaviour)
 public:
  // Written into the registry's GameKeyVersion when it is created (left alone when empty).
  std::string GameKeyVersion;

  static void Reflect(TypeBuilder<VornikManager>& t) { t.Field("GameKeyVersion", &VornikManager::GameKeyVersion); }
  void OnCreate() override {
    Fill(*this);
    if (!GameKeyVersion.empty()) Vornik::Of(*this).GameKeyVersion = GameKeyVersion;
  }
  // The fill itself: for each manager kind, in a fixed order, the first active one in the loaded
  // scenes (or null). NetworkGameplay is left alone: the match manager registers itself.
  static void Fill(Component& from);
};

}  // namespace vk
