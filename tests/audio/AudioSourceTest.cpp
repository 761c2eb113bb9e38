// Audio sources on the null backend: playing state follows the clip's length and pitch as if it were
// heard, disabled sources stay silent, one-shots are released when done, clip names resolve.
#include <gtest/gtest.h>

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/RegisterAudioTypes.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {
namespace {

// Checks how long sounds count as playing, using one source in a world whose frames are fixed at
// 0.1 s, so clip time is counted in frames instead of waited for. SetUp adds the audio system
// first, then a "Speaker" object carrying the source. Tests change the source, step the world with
// Frame or Frames, and read the outcome from IsPlaying and OneShotCount.
class AudioFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    world.SetFixedFrameTime(0.1f);
    audio = &world.AddSystem<AudioSystem>();
    source = &world.CreateObject("Speaker").AddComponent<AudioSource>();
  }
  World world;
  // Both pointers are borrowed from the world above, and source must not be used once its object
  // is destroyed.
  AudioSystem* audio = nullptr;
  AudioSource* source = nullptr;
};

TEST_F(AudioFixture, PlayingLastsTheClipLengthOverThePitch) {
  struct Case {
    float seconds, pitch;
    // A clip lasts seconds / pitch: 0.35 s at pitch 2 is 0.175 s, so it plays after frame 1 and is
    // done after frame 2. At pitch 0.5 it is 0.7 s, so reaching the end on frame 7 already counts
    // as finished.
    bool loop;
    int framesPlaying;  // frames of 0.1 s after which IsPlaying is still true
  } cases[] = {{0.35f, 1, false, 3}, {0.35f, 2, false, 1}, {0.35f, 0.5f, false, 6}, {0.2f, 1, true, 50}};
  for (const Case& c : cases) {
    source->SetClip(AudioClip::Tone(440, c.seconds));
    source->pitch = c.pitch;
    source->loop = c.loop;
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    for (int i = 0; i < c.framesPlaying; ++i) {
      world.Frame();
      EXPECT_TRUE(source->IsPlaying()) << c.seconds << " s at pitch " << c.pitch << ", frame " << i;
    }
    // A looping clip has no end to wait for; the 50 frames cover 25 lengths of the 0.2 s clip, and
    // only Stop ends it.
    if (!c.loop) {
      world.Frame();
      EXPECT_FALSE(source->IsPlaying()) << c.seconds << " s at pitch " << c.pitch;
    }
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
  }
}

TEST_F(AudioFixture, DisabledSourcesAndInactiveObjectsPlayNothing) {
  source->SetClip(AudioClip::Tone(440, 5));
  source->SetEnabled(false);
  source->Play();
  EXPECT_FALSE(source->IsPlaying());
  source->PlayOneShot(AudioClip::Tone(220, 5));
  EXPECT_EQ(audio->OneShotCount(), 0u);
  // Play is called again after enabling, so the test does not depend on the refused call being
  // remembered.
  source->SetEnabled(true);
  source->Play();
  source->PlayOneShot(AudioClip::Tone(220, 5));
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_EQ(audio->OneShotCount(), 1u);
  // Deactivating the object stops its sounds.
  source->Owner().SetActive(false);
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(audio->OneShotCount(), 0u);
}

TEST_F(AudioFixture, OneShotsLayerOnTopAndAreReleasedWhenDone) {
  source->SetClip(AudioClip::Tone(440, 5));
  source->Play();
  source->PlayOneShot(AudioClip::NoiseBurst(0.15f));
  source->PlayOneShot(AudioClip::NoiseBurst(0.35f));
  EXPECT_TRUE(audio->PlayClipAtPoint(AudioClip::Tone(880, 0.15f), {3, 0, 0}));
  EXPECT_FALSE(audio->PlayClipAtPoint(nullptr, {0, 0, 0}));
  EXPECT_EQ(audio->OneShotCount(), 3u);
  // After 0.3 s both 0.15 s sounds are over and the 0.35 s burst remains; two more frames reach
  // 0.5 s and end that too.
  world.Frames(3);
  EXPECT_EQ(audio->OneShotCount(), 1u);
  EXPECT_TRUE(source->IsPlaying()) << "one-shots must not interrupt the main clip";
  world.Frames(2);
  EXPECT_EQ(audio->OneShotCount(), 0u);
  // A destroyed source takes its one-shots with it.
  source->PlayOneShot(AudioClip::NoiseBurst(5));
  world.Destroy(source->Owner());
  // The burst lasts 5 s, so one frame cannot end it by itself; only the destruction explains a
  // count of zero.
  world.Frame();
  EXPECT_EQ(audio->OneShotCount(), 0u);
}

TEST_F(AudioFixture, OneShotsAreCappedDroppingTheOldest) {
  AudioClipPtr long10s = AudioClip::Tone(440, 10);
  // No frame runs here, so no clip can expire and only the cap can hold the count down.
  for (size_t i = 0; i < AudioSystem::kMaxOneShots + 10; ++i) audio->PlayClipAtPoint(long10s, {0, 0, 0});
  EXPECT_EQ(audio->OneShotCount(), AudioSystem::kMaxOneShots);
}

TEST_F(AudioFixture, ClipNamesResolveToGeneratedClipsAndBadNamesAreRefused) {
  struct Good {
    const char* name;
    float length;
  } good[] = {{"tone:440", 0.25f}, {"tone:440:0.5", 0.5f}, {"tone:220:1:square", 1}, {"noise:0.3", 0.3f}, {"noise:0.1:9", 0.1f}};
  // A tone without a length gets 0.25 s. For noise the length is the first number, so
  // "noise:0.1:9" lasts 0.1 s.
  for (const Good& g : good) {
    AudioClipPtr c = audio->FindClip(world, g.name);
    ASSERT_NE(c, nullptr) << g.name;
    EXPECT_NEAR(c->Length(), g.length, 1e-3) << g.name;
    EXPECT_EQ(audio->FindClip(world, g.name), c) << "clips are made once per name";
  }
  // The capture must exist before the lookups, or their errors would go unseen.
  LogCapture log;
  for (const char* bad : {"tone:", "tone:abc", "tone:440:999", "tone:440:1:wobble", "noise:-1", "../../etc/passwd",
                          "/abs.wav", "missing-sound"})
    EXPECT_EQ(audio->FindClip(world, bad), nullptr) << bad;
  EXPECT_TRUE(log.Contains("is not available", LogLevel::Error));
  auto mine = AudioClip::Tone(100, 0.1f);
  audio->RegisterClip("beep", mine);
  EXPECT_EQ(audio->FindClip(world, "beep"), mine);
}

TEST_F(AudioFixture, SourcesFromContentPlayOnAwake) {
  // The scene names its component by the string "AudioSource", so the type has to be registered
  // before loading.
  RegisterAudioTypes();
  world.Content().AddSceneJson("a", Json::parse(R"({"objects": [{"name": "Chime", "components": [
    {"type": "AudioSource", "fields": {"clip": "tone:660:0.3", "playOnAwake": true, "volume": 0.4, "spatial": false}}]}]})"));
  std::string error;
  ASSERT_TRUE(world.LoadScene("a", &error)) << error;
  auto* s = world.FindByName("Chime")->GetComponent<AudioSource>();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_FALSE(s->spatial);
  // Four frames are 0.4 s, past the end of the 0.3 s clip.
  world.Frames(4);
  EXPECT_FALSE(s->IsPlaying());
}

}  // namespace
}  // namespace vk
