#pragma once
// A sound emitter on an object. `clip` names the sound (see AudioSystem::FindClip for the names);
// SetClip gives one from code. The main voice plays `clip` (Play / Stop / IsPlaying, follows the
// object); PlayOneShot layers extra sounds on top without interrupting it. A disabled source (or one
// on an inactive object) plays nothing: Play and PlayOneShot are ignored and its sounds stop.
// `spatial` false plays flat (same level in both ears, no distance fade).
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class AudioSystem;

class AudioSource : public Component {
  VK_COMPONENT(AudioSource, Component)
 public:
  std::string clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool spatial = true;
  bool playOnAwake = false;
  bool mute = false;
  float minDistance = 1;
  float maxDistance = 500;

  void Play();
  void Stop();
  bool IsPlaying() const;
  void PlayOneShot(const AudioClipPtr& c, float volumeScale = 1);
  // By clip name; unknown names are logged and ignored.
  void PlayOneShot(const std::string& clipName, float volumeScale = 1);

  // The clip Play uses: one set from code, else the one `clip` names (null if none).
  AudioClipPtr GetClip();
  void SetClip(AudioClipPtr c);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Used by the audio system.
  uint32_t Voice() const { return voice; }

  static void Reflect(TypeBuilder<AudioSource>& t) {
    t.Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume)
        .Field("pitch", &AudioSource::pitch)
        .Field("loop", &AudioSource::loop)
        .Field("spatial", &AudioSource::spatial)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Field("mute", &AudioSource::mute)
        .Field("minDistance", &AudioSource::minDistance)
        .Field("maxDistance", &AudioSource::maxDistance)
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop);
  }

 private:
  friend class AudioSystem;
  AudioSystem* System() const;
  AudioClipPtr clipData;
  std::string resolvedName;
  bool fromCode = false;
  uint32_t voice = 0;
};

// Where the world is heard from. Without any enabled listener the audio system hears from the
// main camera (see AudioSystem::SetListenerFallback).
class AudioListener : public Component {
  VK_COMPONENT(AudioListener, Component)
 public:
  float volume = 1;
  static void Reflect(TypeBuilder<AudioListener>& t) { t.Field("volume", &AudioListener::volume); }
};

}  // namespace vk
