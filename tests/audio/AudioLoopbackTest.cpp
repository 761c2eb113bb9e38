// Real OpenAL mixing through the loopback device: what the listener hears on each side.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/OpenAlBackend.h"
#include "platform/core/World.h"

namespace vk {
namespace {

struct Levels {
  double left = 0, right = 0;
};

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto b = OpenAlBackend::OpenLoopback(48000, &error);
    ASSERT_NE(b, nullptr) << error;
    backend = b.get();
    world.SetFixedFrameTime(1.0f / 60);
    audio = &world.AddSystem<AudioSystem>(std::move(b));
    SceneObject& ear = world.CreateObject("Ear");
    listener = &ear.AddComponent<AudioListener>();
    SceneObject& s = world.CreateObject("Speaker");
    source = &s.AddComponent<AudioSource>();
    source->SetClip(AudioClip::Tone(500, 2, AudioClip::Waveform::Sine, 0.5f, 48000));
    source->loop = true;
  }
  // Applies the frame's changes, lets the mixer settle one block, then measures RMS per channel.
  Levels Hear() {
    world.Frame();
    std::vector<float> buf(2 * 4096);
    backend->RenderSamples(buf.data(), 1024);  // the first block after a change still mixes the old state
    backend->RenderSamples(buf.data(), 4096);
    Levels l;
    for (size_t i = 0; i < buf.size(); i += 2) {
      l.left += buf[i] * buf[i];
      l.right += buf[i + 1] * buf[i + 1];
    }
    l.left = std::sqrt(l.left / 4096);
    l.right = std::sqrt(l.right / 4096);
    return l;
  }
  World world;
  OpenAlBackend* backend = nullptr;
  AudioSystem* audio = nullptr;
  AudioListener* listener = nullptr;
  AudioSource* source = nullptr;
};

TEST_F(Loopback, ASourceOnTheLeftIsHeardOnTheLeft) {
  source->GetTransform().SetPosition({-5, 0, 0});
  source->Play();
  Levels l = Hear();
  EXPECT_GT(l.left, 0.01);
  EXPECT_GT(l.left, 4 * l.right);

  source->GetTransform().SetPosition({5, 0, 0});  // the voice follows its object
  Levels r = Hear();
  EXPECT_GT(r.right, 4 * r.left);

  // Turned round (facing -z), the listener hears the same source on its other side.
  listener->GetTransform().SetEulerAngles({0, 180, 0});
  Levels turned = Hear();
  EXPECT_GT(turned.left, 4 * turned.right);
}

TEST_F(Loopback, DistanceFadesAndFlatSourcesIgnoreIt) {
  source->GetTransform().SetPosition({0, 0, 2});
  source->Play();
  Levels near = Hear();
  source->GetTransform().SetPosition({0, 0, 40});
  Levels far = Hear();
  EXPECT_GT(near.left, 3 * far.left);
  EXPECT_NEAR(near.left, near.right, 0.05 * near.left);  // straight ahead: centred
  source->spatial = false;
  source->GetTransform().SetPosition({-40, 0, 0});
  source->Play();
  Levels flat = Hear();
  EXPECT_NEAR(flat.left, flat.right, 0.05 * flat.left);
  EXPECT_GT(flat.left, far.left);
}

TEST_F(Loopback, StopAndVolumeReachTheMixer) {
  source->spatial = false;
  source->Play();
  Levels full = Hear();
  source->volume = 0.25f;
  Levels quiet = Hear();
  EXPECT_NEAR(quiet.left / full.left, 0.25, 0.03);
  source->Stop();
  Levels silent = Hear();
  EXPECT_LT(silent.left, 1e-4);
  EXPECT_FALSE(source->IsPlaying());
}

}  // namespace
}  // namespace vk
