#pragma once
// Impact sounds: whenever its object starts touching something, plays one of Sounds (picked at
// random) once at full volume through the object's audio source. An empty name plays nothing.
#include <string>
#include <vector>

#include "platform/core/TypeBuilder.h"

namespace vk {

class AudioSource;

class BoundFX : public Behaviour {
  VK_COMPONENT(BoundFX, Behaviour)
 public:
  Ref<AudioSource> Audiosource;     // found at start on the same object
  std::vector<std::string> Sounds;  // clip names
  int played = 0;                   // impacts that played a clip

  static void Reflect(TypeBuilder<BoundFX>& t);
  void OnStart() override;
  void OnCollisionEnter(const Collision& collision) override;
};

}  // namespace vk
