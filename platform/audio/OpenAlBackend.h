#pragma once
// OpenAL Soft: a device (the system's default output, or a loopback device that renders on demand
// for tests), one context, one AL source per voice and one AL buffer per clip (16-bit).
// Distance model: inverse distance, clamped between a voice's min and max distance.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/AudioBackend.h"

namespace vk {

class OpenAlBackend final : public AudioBackend {
 public:
  // The default output device. Null with the reason when there is none (then use the null backend).
  static std::unique_ptr<OpenAlBackend> OpenDefault(std::string* error);
  // A loopback device: stereo float at `sampleRate`, HRTF off, rendered only by RenderSamples.
  static std::unique_ptr<OpenAlBackend> OpenLoopback(int sampleRate, std::string* error);
  ~OpenAlBackend() override;

  const char* Name() const override { return loopback ? "OpenAL loopback" : "OpenAL"; }
  std::string DeviceName() const;

  VoiceId CreateVoice() override;
  void DestroyVoice(VoiceId voice) override;
  void Play(VoiceId voice, const AudioClipPtr& clip, const VoiceParams& params) override;
  void Stop(VoiceId voice) override;
  void Update(VoiceId voice, const VoiceParams& params) override;
  bool IsPlaying(VoiceId voice) const override;
  void SetListener(const Vector3& position, const Quaternion& rotation, float volume) override;

  // Loopback only: mixes `frames` stereo frames (interleaved L, R floats) into out.
  bool RenderSamples(float* out, int frames);

 private:
  OpenAlBackend() = default;
  bool MakeContext(const int* attributes, std::string* error);
  unsigned BufferFor(const AudioClipPtr& clip);
  void Apply(unsigned source, const VoiceParams& p);

  void* device = nullptr;   // ALCdevice*
  void* context = nullptr;  // ALCcontext*
  bool loopback = false;
  void* renderSamples = nullptr;  // LPALCRENDERSAMPLESSOFT
  std::unordered_map<VoiceId, unsigned> voices;
  struct Buffer {
    unsigned id;
    AudioClipPtr clip;  // keeps the clip alive while its buffer exists
  };
  std::unordered_map<uint64_t, Buffer> buffers;
  VoiceId next = 1;
};

}  // namespace vk
