#pragma once
// The audio system (World "EndFrame" slot, after cameras took their final pose): places the listener,
// moves every playing voice to its source, releases finished one-shots and advances the null
// backend's clock. Headless hosts use the null backend: no device is opened, yet IsPlaying behaves
// as if the sounds played.
//
// Clip names (AudioSource::clip, FindClip):
//   "tone:<hz>[:<seconds>[:sine|square|triangle|saw]]"   a generated tone (default 0.25 s, sine)
//   "noise:<seconds>[:<seed>]"                            a generated noise burst
//   a name registered with RegisterClip
//   anything else: a WAV file <content root>/sounds/<name>[.wav] (relative, no "..").
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/core/Ref.h"
#include "platform/core/WorldSystem.h"

namespace vk {

class World;
class AudioSource;

class AudioSystem final : public WorldSystem {
 public:
  // No backend = the null backend.
  explicit AudioSystem(std::unique_ptr<AudioBackend> backend = nullptr);
  ~AudioSystem() override;

  void EndFrame(World& world) override;
  void Shutdown(World& world) override;

  AudioBackend& Backend() { return *backend; }
  // Replaces the backend (null = the null backend): every sound stops and the old device closes.
  void SetBackend(World& world, std::unique_ptr<AudioBackend> b);

  // Plays a clip once at a world position (full 3-D). Returns false when there is no clip.
  bool PlayClipAtPoint(const AudioClipPtr& clip, const Vector3& position, float volume = 1);

  AudioClipPtr FindClip(World& world, const std::string& name);
  void RegisterClip(const std::string& name, AudioClipPtr clip);

  // Listener pose used when no AudioListener is enabled (the presentation layer points it at the main
  // camera). Returns false when it has no pose either (then the listener stays where it was).
  using ListenerFallback = std::function<bool(Vector3& position, Quaternion& rotation)>;
  void SetListenerFallback(ListenerFallback f) { fallback = std::move(f); }

  // Muted (a headless host): the listener is not placed and voices are not moved; sounds still
  // start and end on time, so IsPlaying keeps its meaning.
  void SetMuted(bool on) { muted = on; }
  bool Muted() const { return muted; }

  // Number of one-shot voices still playing.
  size_t OneShotCount() const { return oneShots.size(); }
  // Most one-shots at once; the oldest is cut when a new one would exceed it.
  static constexpr size_t kMaxOneShots = 48;

  // ---- used by AudioSource ----
  void SourcePlay(AudioSource& source);
  void SourceStop(AudioSource& source);
  bool SourceIsPlaying(const AudioSource& source) const;
  void SourceOneShot(AudioSource& source, const AudioClipPtr& clip, float volumeScale);
  void SourceRelease(AudioSource& source);

 private:
  struct OneShot {
    AudioBackend::VoiceId voice;
    Ref<AudioSource> follow;  // unset for PlayClipAtPoint
    bool followed;
    float volume;
    VoiceParams params;
  };
  VoiceParams ParamsOf(const AudioSource& s, float volumeScale) const;
  bool StartOneShot(const AudioClipPtr& clip, const VoiceParams& params, Ref<AudioSource> follow, float volumeScale);

  std::unique_ptr<AudioBackend> backend;
  std::vector<OneShot> oneShots;
  std::map<std::string, AudioClipPtr, std::less<>> clips;
  ListenerFallback fallback;
  bool muted = false;
};

}  // namespace vk
