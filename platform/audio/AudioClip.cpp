/*
 * Builds clips of interleaved float samples from WAV data, generated tones or noise. LoadWav reads
 * a whole file into memory and leaves the parsing to FromWav, which refuses bad input with a
 * message and converts the rest to floats within -1..1. Tone and NoiseBurst clamp their numbers
 * instead of failing, so a zero or non-finite length gives an empty clip. Each path ends in the
 * constructor, which takes an id from a shared counter.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>

namespace vk {

namespace {

// Atomic, so clips built on several threads still get different ids; counting starts at 1, which
// leaves 0 unused.
std::atomic<uint64_t> nextId{1};
constexpr float kPi = 3.14159265358979f;

// Assembling bytes by hand reads little-endian values on any host and at any alignment. The top
// byte is cast first because shifting it as a signed int could overflow.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

AudioClip::AudioClip(std::string n, int sampleRate, int ch, std::vector<float> s)
    : name(std::move(n)), rate(std::clamp(sampleRate, kMinRate, kMaxRate)), channels(std::clamp(ch, 1, kMaxChannels)),
      samples(std::move(s)), id(nextId.fetch_add(1)) {
  // Drops a trailing partial frame: 7 samples in stereo become 7 / 2 * 2 = 6. The clamped member
  // is used, so the divisor is at least 1.
  samples.resize(samples.size() / static_cast<size_t>(channels) * static_cast<size_t>(channels));
}

std::shared_ptr<AudioClip> AudioClip::LoadWav(const std::string& path, std::string* error) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) {
    if (error) *error = "cannot open \"" + path + "\"";
    return nullptr;
  }
  std::streamoff size = f.tellg();
  // The file was opened at its end, so tellg gives its size. The extra 4096 bytes leave room for
  // headers and small chunks around the largest allowed data.
  if (size < 0 || static_cast<uint64_t>(size) > kMaxDataBytes + 4096) {
    if (error) *error = "\"" + path + "\" is too large for a sound";
    return nullptr;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(bytes.data()), size);
  std::string e;
  auto clip = FromWav(bytes.data(), bytes.size(), path, &e);
  if (!clip && error) *error = "\"" + path + "\": " + e;
  return clip;
}

// RIFF/WAVE: "RIFF" <size> "WAVE", then chunks <id:4> <size:4> <data, padded to even>. We need "fmt "
// (format tag 1 = integer PCM, 3 = float, 0xFFFE = extensible with the real tag in its sub-format)
// and "data"; every other chunk is skipped. Every size is checked against what is left.
std::shared_ptr<AudioClip> AudioClip::FromWav(const void* data, size_t size, const std::string& name, std::string* error) {
  auto fail = [&](const std::string& what) -> std::shared_ptr<AudioClip> {
    if (error) *error = what;
    return nullptr;
  };
  auto* p = static_cast<const uint8_t*>(data);
  if (!p || size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
    return fail("not a RIFF/WAVE file");
  size_t pos = 12;
  bool haveFmt = false;
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  const uint8_t* pcm = nullptr;
  size_t pcmSize = 0;
  // Chunks may come in any order, so the format is judged only after the loop. Fewer than 8 bytes
  // left cannot hold a chunk header and are ignored.
  while (pos + 8 <= size) {
    const uint8_t* chunk = p + pos;
    uint32_t len = U32(chunk + 4);
    size_t body = pos + 8;
    // Compared with what is left rather than by adding to body, so a huge length cannot wrap
    // around.
    if (len > size - body) return fail("chunk \"" + std::string(reinterpret_cast<const char*>(chunk), 4) + "\" runs past the end");
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (len < 16) return fail("format chunk is too short");
      const uint8_t* f = p + body;
      format = U16(f);
      channels = U16(f + 2);
      rate = U32(f + 4);
      blockAlign = U16(f + 12);
      bits = U16(f + 14);
      if (format == 0xFFFE) {
        if (len < 40) return fail("extensible format chunk is too short");
        format = U16(f + 24);
      }
      haveFmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      pcm = p + body;
      pcmSize = len;
    }
    // An odd chunk has a pad byte its length leaves out: a length of 5 advances 8 + 5 + 1 = 14
    // bytes.
    pos = body + len + (len & 1);
  }
  if (!haveFmt) return fail("no format chunk");
  if (!pcm) return fail("no data chunk");
  if (channels < 1 || channels > kMaxChannels) return fail("only mono and stereo sounds are supported");
  if (rate < static_cast<uint32_t>(kMinRate) || rate > static_cast<uint32_t>(kMaxRate))
    return fail("sample rate " + std::to_string(rate) + " is out of range");
  if (pcmSize > kMaxDataBytes) return fail("sound data is too large");
  bool isFloat = format == 3;
  if (format != 1 && !isFloat) return fail("format " + std::to_string(format) + " is neither PCM nor float");
  if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return fail(std::to_string(bits) + "-bit samples are not supported");
  size_t bytesPerSample = bits / 8;
  // The conversion loop steps by bytesPerSample alone, so samples must be packed without gaps:
  // 16-bit stereo needs 2 * 2 = 4.
  if (blockAlign != bytesPerSample * channels) return fail("block alignment does not match the format");
  // Keeps whole frames only: 10 bytes of 16-bit stereo hold 5 samples, of which 4 are used.
  size_t count = pcmSize / bytesPerSample / channels * channels;
  std::vector<float> out(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* s = pcm + i * bytesPerSample;
    float v = 0;
    if (isFloat) {
      uint32_t u = U32(s);
      std::memcpy(&v, &u, 4);
      // Must come before the clamp, which would let NaN through.
      if (!std::isfinite(v)) v = 0;
      v = std::clamp(v, -1.0f, 1.0f);
    } else if (bits == 8) {
      // 8-bit samples are unsigned with silence at 128: 0 gives -1 and 255 gives about 0.99.
      v = (static_cast<int>(s[0]) - 128) / 128.0f;
    } else if (bits == 16) {
      v = static_cast<int16_t>(U16(s)) / 32768.0f;
    } else if (bits == 24) {
      int32_t x = s[0] | (s[1] << 8) | (s[2] << 16);
      // Extends the sign from bit 23: 0xFFFFFF becomes 16777215 - 16777216 = -1.
      if (x & 0x800000) x -= 0x1000000;
      v = x / 8388608.0f;
    } else {
      v = static_cast<float>(static_cast<int32_t>(U32(s)) / 2147483648.0);
    }
    out[i] = v;
  }
  return std::make_shared<AudioClip>(name, static_cast<int>(rate), channels, std::move(out));
}

std::shared_ptr<AudioClip> AudioClip::Tone(float frequency, float seconds, Waveform wave, float volume, int sampleRate) {
  sampleRate = std::clamp(sampleRate, kMinRate, kMaxRate);
  seconds = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, 60.0f) : 0.0f;
  // Half the sample rate is the highest frequency that samples can represent.
  frequency = std::isfinite(frequency) ? std::clamp(frequency, 1.0f, sampleRate * 0.5f) : 440.0f;
  volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.5f;
  size_t n = static_cast<size_t>(seconds * sampleRate);
  std::vector<float> s(n);
  // Ramps of 5 ms (220 samples at 44100 Hz) avoid clicks at both ends; the n / 2 limit keeps them
  // from overlapping in very short tones.
  size_t fade = std::min(n / 2, static_cast<size_t>(0.005f * sampleRate));
  for (size_t i = 0; i < n; ++i) {
    double phase = std::fmod(static_cast<double>(i) * frequency / sampleRate, 1.0);
    float v = 0;
    switch (wave) {
      case Waveform::Sine: v = static_cast<float>(std::sin(2 * kPi * phase)); break;
      case Waveform::Square: v = phase < 0.5 ? 1.0f : -1.0f; break;
      // Rises from -1 at phase 0 to 1 at 0.5, then falls back, crossing 0 at 0.25 and 0.75.
      case Waveform::Triangle: v = static_cast<float>(phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase); break;
      case Waveform::Saw: v = static_cast<float>(2 * phase - 1); break;
    }
    float env = 1;
    if (fade > 0) {
      if (i < fade) env = static_cast<float>(i) / fade;
      else if (i >= n - fade) env = static_cast<float>(n - 1 - i) / fade;
    }
    s[i] = v * volume * env;
  }
  // Indexed by the enum's value, so the order must match Waveform.
  static const char* names[] = {"sine", "square", "triangle", "saw"};
  return std::make_shared<AudioClip>("tone:" + std::to_string(frequency) + ":" + names[static_cast<int>(wave)],
                                     sampleRate, 1, std::move(s));
}

std::shared_ptr<AudioClip> AudioClip::NoiseBurst(float seconds, uint32_t seed, float decay, float volume, int sampleRate) {
  sampleRate = std::clamp(sampleRate, kMinRate, kMaxRate);
  seconds = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, 60.0f) : 0.0f;
  decay = std::isfinite(decay) ? std::max(decay, 0.0f) : 0.0f;
  volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.5f;
  size_t n = static_cast<size_t>(seconds * sampleRate);
  std::vector<float> s(n);
  // Xorshift never leaves zero, so seed 0 gets a fixed substitute; the clip's name still shows 0.
  uint32_t x = seed ? seed : 0x9e3779b9u;
  // Only the end is faded, so the burst keeps its sharp start.
  size_t fade = std::min(n / 2, static_cast<size_t>(0.002f * sampleRate));
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;  // xorshift32: the same burst on every machine for a seed
    x ^= x >> 17;
    x ^= x << 5;
    float v = (x / 4294967295.0f) * 2 - 1;
    // Decay is per second: a decay of 5 leaves exp(-2.5), about 0.08 of the level, after half a
    // second, and 0 holds it steady.
    float env = std::exp(-decay * static_cast<float>(i) / sampleRate);
    if (fade > 0 && i >= n - fade) env *= static_cast<float>(n - 1 - i) / fade;
    s[i] = v * volume * env;
  }
  return std::make_shared<AudioClip>("noise:" + std::to_string(seed), sampleRate, 1, std::move(s));
}

}  // namespace vk
