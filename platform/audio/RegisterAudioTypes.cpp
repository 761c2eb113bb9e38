/*
 * Adds the source and listener component types to the shared type registry.
 */
#include "platform/audio/RegisterAudioTypes.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/TypeInfo.h"

namespace vk {

void RegisterAudioTypes() {
  TypeRegistry::Add<AudioSource>();
  TypeRegistry::Add<AudioListener>();
}

}  // namespace vk
