/*
 * Turns clip names into clips and keeps backend voices in step with the sources that own them. A
 * source holds at most one main voice, made on its first Play and kept until release; extra sounds
 * get a voice each in a shared list, oldest first. Starting a sound sends a full set of
 * parameters, and EndFrame then refreshes them from the sources, drops finished one-shots and
 * advances the backend's clock last. Voice ids belong to one backend, so voices are released
 * before the backend is replaced.
 */
#include "platform/audio/AudioSystem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/audio/AudioSource.h"
#include "platform/core/ContentDatabase.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {

namespace {

bool ParseFloat(const std::string& s, float& out) {
  if (s.empty() || s.size() > 32) return false;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  // The whole string must be a number: "440" passes, while "440x" stops before the end and fails.
  // strtod also reads "inf" and "nan", which the finite check rejects.
  if (end != s.c_str() + s.size() || !std::isfinite(d)) return false;
  out = static_cast<float>(d);
  return true;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The loop runs one past the end so the last part is pushed too: "tone:440" gives "tone" and
  // "440". An empty string gives one empty part, so the result always has a first element.
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == sep) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

bool SafeSoundName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name[0] == '/' || name.find("..") != std::string::npos) return false;
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '/')) return false;
  }
  return true;
}

// Generated clips from their names; null with the reason for malformed ones.
AudioClipPtr Generate(const std::string& name, std::string& error) {
  std::vector<std::string> p = Split(name, ':');
  if (p[0] == "tone") {
    float hz = 0, seconds = 0.25f;
    // A third part is parsed only if present, so "tone:440" keeps 0.25 s; "tone:440:" fails,
    // because an empty part is not a number.
    if (p.size() < 2 || p.size() > 4 || !ParseFloat(p[1], hz) || hz <= 0 || (p.size() > 2 && !ParseFloat(p[2], seconds)) ||
        seconds < 0 || seconds > 60) {
      error = "expected tone:<hz>[:<seconds 0..60>[:<waveform>]]";
      return nullptr;
    }
    AudioClip::Waveform w = AudioClip::Waveform::Sine;
    if (p.size() == 4) {
      if (p[3] == "sine") w = AudioClip::Waveform::Sine;
      else if (p[3] == "square") w = AudioClip::Waveform::Square;
      else if (p[3] == "triangle") w = AudioClip::Waveform::Triangle;
      else if (p[3] == "saw") w = AudioClip::Waveform::Saw;
      else {
        error = "unknown waveform \"" + p[3] + "\" (sine, square, triangle, saw)";
        return nullptr;
      }
    }
    return AudioClip::Tone(hz, seconds, w);
  }
  float seconds = 0, seedF = 1;
  if (p.size() < 2 || p.size() > 3 || !ParseFloat(p[1], seconds) || seconds < 0 || seconds > 60 ||
      (p.size() == 3 && (!ParseFloat(p[2], seedF) || seedF < 0 || seedF > 4294967295.0f))) {
    error = "expected noise:<seconds 0..60>[:<seed>]";
    return nullptr;
  }
  return AudioClip::NoiseBurst(seconds, static_cast<uint32_t>(seedF));
}

}  // namespace

AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> b) : backend(std::move(b)) {
  if (!backend) backend = std::make_unique<NullAudioBackend>();
}

AudioSystem::~AudioSystem() {
  for (OneShot& o : oneShots) backend->DestroyVoice(o.voice);
}

// Null removes the entry, including a remembered failure, so the next FindClip tries to generate
// or load the name again.
void AudioSystem::RegisterClip(const std::string& name, AudioClipPtr clip) {
  if (clip) clips[name] = std::move(clip);
  else clips.erase(name);
}

AudioClipPtr AudioSystem::FindClip(World& world, const std::string& name) {
  auto it = clips.find(name);
  if (it != clips.end()) return it->second;
  AudioClipPtr clip;
  std::string error;
  if (name.rfind("tone:", 0) == 0 || name.rfind("noise:", 0) == 0) {
    clip = Generate(name, error);
  } else if (!SafeSoundName(name)) {
    error = "sound names are relative paths of letters, digits, '_', '-', '.', '/'";
  } else {
    // "door" becomes "door.wav" and "door.wav" stays as it is. The size test comes first so that
    // size() - 4 cannot wrap around.
    std::string file = name.size() > 4 && name.substr(name.size() - 4) == ".wav" ? name : name + ".wav";
    clip = AudioClip::LoadWav(world.Content().Root() + "/sounds/" + file, &error);
  }
  if (!clip) Log::Error("Sound \"{}\" is not available: {}", name, error);
  clips[name] = clip;  // remember failures too: log once per name
  return clip;
}

VoiceParams AudioSystem::ParamsOf(const AudioSource& s, float volumeScale) const {
  VoiceParams p;
  p.position = s.GetTransform().Position();
  // A muted source sends volume 0 and its voice runs on, so unmuting does not restart the sound.
  p.volume = s.mute ? 0.0f : s.volume * volumeScale;
  p.pitch = s.pitch;
  p.loop = s.loop;
  p.spatial = s.spatial;
  p.minDistance = s.minDistance;
  p.maxDistance = s.maxDistance;
  return p;
}

void AudioSystem::SourcePlay(AudioSource& s) {
  AudioClipPtr clip = s.GetClip();
  if (!clip) return;
  // The voice is reused for later plays; 0 means none, so a failed create is tried again on the
  // next Play.
  if (!s.voice) s.voice = backend->CreateVoice();
  if (s.voice) backend->Play(s.voice, clip, ParamsOf(s, 1));
}

void AudioSystem::SourceStop(AudioSource& s) {
  if (s.voice) backend->Stop(s.voice);
  // Stopped one-shots stay in the list until EndFrame finds them no longer playing and destroys
  // their voices.
  for (OneShot& o : oneShots)
    if (o.followed && o.follow.Get() == &s) backend->Stop(o.voice);
}

bool AudioSystem::SourceIsPlaying(const AudioSource& s) const { return s.voice && backend->IsPlaying(s.voice); }

bool AudioSystem::StartOneShot(const AudioClipPtr& clip, const VoiceParams& params, Ref<AudioSource> follow, float volumeScale) {
  if (!clip) return false;
  if (oneShots.size() >= kMaxOneShots) {
    backend->DestroyVoice(oneShots.front().voice);
    oneShots.erase(oneShots.begin());
  }
  AudioBackend::VoiceId v = backend->CreateVoice();
  if (!v) return false;
  backend->Play(v, clip, params);
  // The scale is stored apart from params so EndFrame can multiply it with the source's current
  // volume. The flag tells a source that has gone from one that was never set.
  oneShots.push_back(OneShot{v, follow, !follow.IsUnset(), volumeScale, params});
  return true;
}

void AudioSystem::SourceOneShot(AudioSource& s, const AudioClipPtr& clip, float volumeScale) {
  VoiceParams p = ParamsOf(s, volumeScale);
  p.loop = false;
  StartOneShot(clip, p, Ref<AudioSource>(&s), volumeScale);
}

bool AudioSystem::PlayClipAtPoint(const AudioClipPtr& clip, const Vector3& position, float volume) {
  VoiceParams p;
  p.position = position;
  p.volume = volume;
  return StartOneShot(clip, p, Ref<AudioSource>(), 1);
}

void AudioSystem::SourceRelease(AudioSource& s) {
  if (s.voice) {
    backend->DestroyVoice(s.voice);
    // Zeroing the id makes a second release skip this block, as when OnDestroy follows OnDisable,
    // and lets the next Play create a fresh voice.
    s.voice = 0;
  }
  for (auto it = oneShots.begin(); it != oneShots.end();)
    if (it->followed && it->follow.Get() == &s) {
      backend->DestroyVoice(it->voice);
      it = oneShots.erase(it);
    } else {
      ++it;
    }
}

void AudioSystem::EndFrame(World& world) {
  // Listener: the first enabled AudioListener, else the fallback (the main camera).
  // Sources and listeners come from the world's per-type index; a world without them costs
  // nothing here. Muted (a headless host), nobody listens: only the voices' clocks advance.
  if (!muted) {
    Vector3 pos;
    Quaternion rot;
    float gain = 1;
    bool have = false;
    world.ForEachComponent<AudioListener>([&](AudioListener& l) {
      if (have || !l.Enabled()) return;
      pos = l.GetTransform().Position();
      rot = l.GetTransform().Rotation();
      gain = l.volume;
      have = true;
    });
    if (!have && fallback) have = fallback(pos, rot);
    if (have) backend->SetListener(pos, rot, gain);

    world.ForEachComponent<AudioSource>([&](AudioSource& s) {
      if (s.voice && s.Enabled() && backend->IsPlaying(s.voice)) backend->Update(s.voice, ParamsOf(s, 1));
    });
  }
  for (auto it = oneShots.begin(); it != oneShots.end();) {
    AudioSource* src = it->followed ? it->follow.Get() : nullptr;
    // A followed one-shot ends with its source, while one played at a point has no source and runs
    // until it finishes.
    if (!backend->IsPlaying(it->voice) || (it->followed && !src)) {
      backend->DestroyVoice(it->voice);
      it = oneShots.erase(it);
      continue;
    }
    if (src && !muted) {
      VoiceParams p = ParamsOf(*src, it->volume);
      p.loop = false;
      backend->Update(it->voice, p);
    }
    ++it;
  }
  // Advancing last means a one-shot that runs out here in the null backend leaves the list on the
  // next EndFrame.
  backend->Advance(world.Time().unscaledDeltaTime);
}

void AudioSystem::SetBackend(World& world, std::unique_ptr<AudioBackend> b) {
  Shutdown(world);
  backend = b ? std::move(b) : std::make_unique<NullAudioBackend>();
}

void AudioSystem::Shutdown(World& world) {
  world.ForEachComponent<AudioSource>([&](AudioSource& s) { SourceRelease(s); }, true);
  for (OneShot& o : oneShots) backend->DestroyVoice(o.voice);
  oneShots.clear();
}

}  // namespace vk
