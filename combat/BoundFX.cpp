/*
 * Answers each collision start with a random clip, using the audio source resolved at start unless
 * content already set one.
 */
#include "combat/BoundFX.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/SceneObject.h"
#include "platform/random/Random.h"

namespace vk {

void BoundFX::Reflect(TypeBuilder<BoundFX>& t) {
  t.Field("Audiosource", &BoundFX::Audiosource).Field("Sounds", &BoundFX::Sounds);
}

void BoundFX::OnStart() {
  if (!Audiosource.Get()) Audiosource = Owner().GetComponent<AudioSource>();
}

void BoundFX::OnCollisionEnter(const Collision&) {
  if (Sounds.empty()) return;
  // The pick indexes Sounds directly, so it must stay below the size: three clips give 0 to 2.
  const int pick = Random::Global().Range(0, static_cast<int>(Sounds.size()));
  const std::string& clip = Sounds[static_cast<size_t>(pick)];
  AudioSource* source = Audiosource.Get();
  if (clip.empty() || !source) return;
  source->PlayOneShot(clip, 1.0f);
  ++played;
}

}  // namespace vk
