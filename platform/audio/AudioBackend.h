#pragma once
// Voices (one playing sound each) and the listener, behind which sits OpenAL Soft or nothing at all.
// Positions and orientations are in world space (our left-handed, Y-up frame); the OpenAL backend
// converts to its right-handed one.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/audio/AudioClip.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace vk {

struct VoiceParams {
  Vector3 position;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool spatial = true;  // false: plays flat, at the listener, whatever the position
  float minDistance = 1;
  float maxDistance = 500;
};

class AudioBackend {
 public:
  using VoiceId = uint32_t;  // 0 = none
  virtual ~AudioBackend() = default;
  virtual const char* Name() const = 0;
  virtual bool IsNull() const { return false; }

  virtual VoiceId CreateVoice() = 0;
  virtual void DestroyVoice(VoiceId voice) = 0;
  // Starts the clip from its beginning.
  virtual void Play(VoiceId voice, const AudioClipPtr& clip, const VoiceParams& params) = 0;
  virtual void Stop(VoiceId voice) = 0;
  virtual void Update(VoiceId voice, const VoiceParams& params) = 0;
  virtual bool IsPlaying(VoiceId voice) const = 0;
  virtual void SetListener(const Vector3& position, const Quaternion& rotation, float volume) = 0;
  // Real seconds since the last call (the null backend plays its clips by this clock).
  virtual void Advance(double seconds) {}
};

// Plays nothing but keeps time: a voice is playing until its clip's length (over the pitch) has
// passed, or forever when looping. Opens no device.
class NullAudioBackend final : public AudioBackend {
 public:
  const char* Name() const override { return "null"; }
  bool IsNull() const override { return true; }
  VoiceId CreateVoice() override;
  void DestroyVoice(VoiceId voice) override { voices.erase(voice); }
  void Play(VoiceId voice, const AudioClipPtr& clip, const VoiceParams& params) override;
  void Stop(VoiceId voice) override;
  void Update(VoiceId voice, const VoiceParams& params) override;
  bool IsPlaying(VoiceId voice) const override;
  void SetListener(const Vector3&, const Quaternion&, float) override {}
  void Advance(double seconds) override;

 private:
  struct Voice {
    bool playing = false;
    bool loop = false;
    double remaining = 0;  // seconds of real time left
    float pitch = 1;
  };
  std::unordered_map<VoiceId, Voice> voices;
  VoiceId next = 1;
};

}  // namespace vk
