// WAV files of every supported layout decode to the same samples; damaged or hostile files are
// refused with a reason; generated clips have the asked length, pitch and seed behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace vk {
namespace {

// Appends the value low byte first, as RIFF files store numbers: 0x7fffffff becomes ff ff ff 7f.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// A RIFF/WAVE image; `extra` is inserted as an unknown chunk before the data.
std::vector<uint8_t> Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data,
                         bool extraChunk = false) {
  std::vector<uint8_t> b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put32(b, 0);  // patched below
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, format);
  Put16(b, channels);
  Put32(b, rate);
  // Bytes per second, and on the next line bytes per frame: 16-bit stereo at 44100 Hz gives 176400
  // and 4.
  Put32(b, rate * channels * bits / 8);
  Put16(b, static_cast<uint16_t>(channels * bits / 8));
  Put16(b, bits);
  if (extraChunk) {
    b.insert(b.end(), {'L', 'I', 'S', 'T'});
    // The chunk declares 3 bytes but 4 are written, because chunks start at even offsets. A reader
    // that skips only 3 would look for the data chunk one byte too early.
    Put32(b, 3);
    b.insert(b.end(), {1, 2, 3, 0});  // odd size, padded
  }
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  // The RIFF size counts all that follows its own first 8 bytes. With 4 data bytes and no extra
  // chunk the file has 48 bytes, so 40 is stored.
  uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  std::memcpy(&b[4], &riff, 4);
  return b;
}

TEST(WavReading, EverySampleLayoutDecodesToTheSameValues) {
  // Signed integer formats reach -1 but not quite +1, as 1.0 * 32768 does not fit 16 bits, so +1
  // is not among the values.
  const float expected[] = {0.0f, 0.5f, -0.5f, -1.0f};
  // 8-bit WAV samples are unsigned with silence at 128: (192 - 128) / 128 = 0.5, and 0 gives -1.
  std::vector<uint8_t> pcm8 = {128, 192, 64, 0};
  std::vector<uint8_t> pcm16, pcm24, pcm32, f32;
  for (float v : expected) {
    Put16(pcm16, static_cast<uint16_t>(static_cast<int16_t>(v * 32768)));
    int32_t x24 = static_cast<int32_t>(v * 8388608);
    // Keeps the low three bytes, whose top bit carries the sign: -0.5 is -4194304, stored as 00 00
    // c0.
    for (int i = 0; i < 3; ++i) pcm24.push_back(static_cast<uint8_t>(x24 >> (8 * i)));
    // The factor is a double because a float would round it up to 2147483648, which does not fit
    // the integer.
    Put32(pcm32, static_cast<uint32_t>(static_cast<int32_t>(v * 2147483647.0)));
    uint32_t u;
    std::memcpy(&u, &v, 4);
    Put32(f32, u);
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {{"8-bit", Wav(1, 1, 8000, 8, pcm8)},       {"16-bit", Wav(1, 1, 8000, 16, pcm16, true)},
               {"24-bit", Wav(1, 1, 8000, 24, pcm24)},    {"32-bit", Wav(1, 1, 8000, 32, pcm32)},
               {"float", Wav(3, 1, 8000, 32, f32)}};
  for (const Case& c : cases) {
    std::string error;
    AudioClipPtr clip = AudioClip::FromWav(c.file.data(), c.file.size(), c.what, &error);
    ASSERT_NE(clip, nullptr) << c.what << ": " << error;
    EXPECT_EQ(clip->SampleRate(), 8000);
    EXPECT_EQ(clip->Channels(), 1);
    ASSERT_EQ(clip->Frames(), 4u) << c.what;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(clip->Samples()[i], expected[i], 0.01) << c.what << " sample " << i;
  }
}

TEST(WavReading, StereoKeepsInterleavedChannels) {
  std::vector<uint8_t> data;
  for (int16_t v : {1000, -1000, 2000, -2000}) Put16(data, static_cast<uint16_t>(v));
  auto file = Wav(1, 2, 44100, 16, data);
  std::string error;
  AudioClipPtr clip = AudioClip::FromWav(file.data(), file.size(), "s", &error);
  ASSERT_NE(clip, nullptr) << error;
  EXPECT_EQ(clip->Channels(), 2);
  // Four samples in two channels make two frames, and the length counts frames, not samples. Left
  // is positive and right negative, so swapped channels would show.
  EXPECT_EQ(clip->Frames(), 2u);
  EXPECT_GT(clip->Samples()[0], 0);
  EXPECT_LT(clip->Samples()[1], 0);
  EXPECT_NEAR(clip->Length(), 2.0f / 44100, 1e-7);
}

TEST(WavReading, DamagedOrHostileFilesAreRefusedWithAReason) {
  std::vector<uint8_t> four = {0, 0, 0, 0};
  auto good = Wav(1, 1, 8000, 16, four);
  // Cuts three of the four data bytes while the header still declares four.
  auto truncated = std::vector<uint8_t>(good.begin(), good.end() - 3);
  auto hugeChunk = good;
  uint32_t big = 0x7fffffff;
  // Offset 16 is the size field of the fmt chunk: 12 bytes of RIFF header, then the 4-byte chunk
  // name.
  std::memcpy(&hugeChunk[16], &big, 4);  // the fmt chunk claims 2 GB
  // 36 bytes are the RIFF header (12) and the complete fmt chunk (8 + 16), so the file ends
  // cleanly just before the data chunk.
  auto noData = std::vector<uint8_t>(good.begin(), good.begin() + 36);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* expected;
  } cases[] = {
      {"empty", {}, "not a RIFF/WAVE"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "not a RIFF/WAVE"},
      {"truncated data", truncated, "runs past the end"},
      {"chunk larger than file", hugeChunk, "runs past the end"},
      {"no data chunk", noData, "no data chunk"},
      {"three channels", Wav(1, 3, 8000, 16, four), "mono and stereo"},
      {"rate zero", Wav(1, 1, 0, 16, four), "sample rate"},
      {"compressed", Wav(2, 1, 8000, 16, four), "neither PCM nor float"},
      {"12-bit", Wav(1, 1, 8000, 12, four), "not supported"},
      {"64-bit float", Wav(3, 1, 8000, 64, four), "not supported"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(AudioClip::FromWav(c.file.data(), c.file.size(), c.what, &error), nullptr) << c.what;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << " gave: " << error;
  }
  std::string error;
  EXPECT_EQ(AudioClip::LoadWav("/no/such/file.wav", &error), nullptr);
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(GeneratedClips, ToneHasItsLengthAndFrequencyAndFadesAtTheEnds) {
  AudioClipPtr tone = AudioClip::Tone(441, 0.5f, AudioClip::Waveform::Sine, 0.5f, 44100);
  EXPECT_EQ(tone->Frames(), 22050u);
  EXPECT_NEAR(tone->Length(), 0.5f, 1e-6);
  int crossings = 0;
  const auto& s = tone->Samples();
  for (size_t i = 1; i < s.size(); ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  // 441 Hz over half a second is 220.5 periods, so about 441 sign changes; the margin allows for
  // the ends.
  EXPECT_NEAR(crossings, 441, 3);  // two per period
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 0.5f, 0.01);
  EXPECT_LT(std::fabs(s.front()), 1e-3);
  EXPECT_LT(std::fabs(s.back()), 1e-3);
  // Nonsense parameters are clamped, never crash.
  EXPECT_EQ(AudioClip::Tone(NAN, -1)->Frames(), 0u);
  // Absurd lengths are cut to at most 60 seconds, which also bounds the memory a clip takes.
  EXPECT_LE(AudioClip::Tone(1e9f, 1e9f)->Length(), 60.0f);
}

TEST(GeneratedClips, NoiseIsTheSameForASeedAndDecays) {
  auto a = AudioClip::NoiseBurst(0.2f, 7), b = AudioClip::NoiseBurst(0.2f, 7), c = AudioClip::NoiseBurst(0.2f, 8);
  EXPECT_EQ(a->Samples(), b->Samples());
  EXPECT_NE(a->Samples(), c->Samples());
  // The id belongs to the clip object, not to its content: equal samples still get different ids.
  EXPECT_NE(a->Id(), b->Id());
  // Root mean square of samples from up to but not including to. The range must not be empty,
  // since the sum is divided by its length.
  auto rms = [&](size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += a->Samples()[i] * a->Samples()[i];
    return std::sqrt(sum / (to - from));
  };
  size_t n = a->Frames();
  // Compares the first quarter with the last: the burst must lose more than half its level.
  EXPECT_GT(rms(0, n / 4), 2 * rms(3 * n / 4, n));
}

}  // namespace
}  // namespace vk
