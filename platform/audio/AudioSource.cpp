/*
 * Connects an emitter component to the world's audio system, which owns the backend and does the
 * playing. Playback calls look the system up each time and have no effect when the world has none.
 * Enabling may start the main voice; disabling and destroying both hand the voices back.
 */
#include "platform/audio/AudioSource.h"

#include "platform/audio/AudioSystem.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {

AudioSystem* AudioSource::System() const { return GetWorld().GetSystem<AudioSystem>(); }

AudioClipPtr AudioSource::GetClip() {
  // Looks the name up only when `clip` differs from the last name resolved, so a null result is
  // kept as well.
  if (!fromCode && resolvedName != clip) {
    resolvedName = clip;
    AudioSystem* s = System();
    clipData = clip.empty() || !s ? nullptr : s->FindClip(GetWorld(), clip);
  }
  return clipData;
}

void AudioSource::SetClip(AudioClipPtr c) {
  clipData = std::move(c);
  fromCode = clipData != nullptr;
  // Forgetting the resolved name makes the next GetClip look `clip` up again.
  if (!fromCode) resolvedName.clear();
}

void AudioSource::Play() {
  if (!IsActiveAndEnabled()) return;
  if (AudioSystem* s = System()) s->SourcePlay(*this);
}

void AudioSource::Stop() {
  if (AudioSystem* s = System()) s->SourceStop(*this);
}

bool AudioSource::IsPlaying() const {
  AudioSystem* s = System();
  return s && s->SourceIsPlaying(*this);
}

void AudioSource::PlayOneShot(const AudioClipPtr& c, float volumeScale) {
  if (!c || !IsActiveAndEnabled()) return;
  if (AudioSystem* s = System()) s->SourceOneShot(*this, c, volumeScale);
}

void AudioSource::PlayOneShot(const std::string& clipName, float volumeScale) {
  AudioSystem* s = System();
  if (!s || !IsActiveAndEnabled()) return;
  if (AudioClipPtr c = s->FindClip(GetWorld(), clipName)) s->SourceOneShot(*this, c, volumeScale);
}

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
  if (AudioSystem* s = System()) s->SourceRelease(*this);
}

void AudioSource::OnDestroy() {
  if (AudioSystem* s = System()) s->SourceRelease(*this);
}

}  // namespace vk
