#pragma once
// Sound data: interleaved float samples (-1..1), mono or stereo, at any sample rate. Read from WAV
// files (PCM 8/16/24/32-bit or 32-bit float) or generated in code for placeholder sounds: tones and
// noise bursts, deterministic for a given seed. Clips are immutable once made; each has a unique id
// the backends key their copies by.
//
// Only mono clips are positioned in 3-D; stereo clips always play as they are.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vk {

class AudioClip {
 public:
  enum class Waveform : uint8_t { Sine, Square, Triangle, Saw };

  // Limits on what a file may ask for (keeps a hostile file from exhausting memory).
  static constexpr int kMaxChannels = 2;
  static constexpr int kMinRate = 1000;
  static constexpr int kMaxRate = 384000;
  static constexpr size_t kMaxDataBytes = 64u << 20;

  AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples);

  static std::shared_ptr<AudioClip> LoadWav(const std::string& path, std::string* error);
  static std::shared_ptr<AudioClip> FromWav(const void* data, size_t size, const std::string& name, std::string* error);
  // A tone with 5 ms fade-in and fade-out (no clicks).
  static std::shared_ptr<AudioClip> Tone(float frequency, float seconds, Waveform wave = Waveform::Sine,
                                         float volume = 0.5f, int sampleRate = 44100);
  // White noise with an exponential decay (`decay` per second; 0 = steady), from a seed.
  static std::shared_ptr<AudioClip> NoiseBurst(float seconds, uint32_t seed = 1, float decay = 8, float volume = 0.5f,
                                               int sampleRate = 44100);

  const std::string& Name() const { return name; }
  int SampleRate() const { return rate; }
  int Channels() const { return channels; }
  size_t Frames() const { return samples.size() / static_cast<size_t>(channels); }
  float Length() const { return static_cast<float>(Frames()) / rate; }
  const std::vector<float>& Samples() const { return samples; }
  uint64_t Id() const { return id; }

 private:
  std::string name;
  int rate;
  int channels;
  std::vector<float> samples;
  uint64_t id;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace vk
