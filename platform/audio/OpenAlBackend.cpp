/*
 * Plays voices through OpenAL Soft, mapping each voice id to an AL source and each clip id to an
 * AL buffer. Both open functions get a device first and then share MakeContext, which makes the
 * context current; the AL calls on voices and the listener act on that current context. Play
 * uploads a clip at its first use and later plays share the buffer. Buffers are freed only by the
 * destructor, so memory grows with the number of different clips played.
 */
#include "platform/audio/OpenAlBackend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

#include "platform/log/Log.h"

namespace vk {

namespace {
ALCdevice* Dev(void* d) { return static_cast<ALCdevice*>(d); }
ALCcontext* Ctx(void* c) { return static_cast<ALCcontext*>(c); }
// Our frame is left-handed (z forward); OpenAL's is right-handed (-z forward): mirror z.
void ToAl(const Vector3& v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}
// std::clamp passes NaN through, so non-finite values are replaced before they are limited.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

std::unique_ptr<OpenAlBackend> OpenAlBackend::OpenDefault(std::string* error) {
  std::unique_ptr<OpenAlBackend> b(new OpenAlBackend());
  b->device = alcOpenDevice(nullptr);
  if (!b->device) {
    if (error) *error = "no audio output device could be opened";
    return nullptr;
  }
  // On failure the unique_ptr runs the destructor, which closes the device opened above.
  if (!b->MakeContext(nullptr, error)) return nullptr;
  Log::Info("Audio: {}", b->DeviceName());
  return b;
}

std::unique_ptr<OpenAlBackend> OpenAlBackend::OpenLoopback(int sampleRate, std::string* error) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    if (error) *error = "this OpenAL has no loopback device (ALC_SOFT_loopback)";
    return nullptr;
  }
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  std::unique_ptr<OpenAlBackend> b(new OpenAlBackend());
  b->renderSamples = reinterpret_cast<void*>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open || !b->renderSamples) {
    if (error) *error = "loopback functions are missing";
    return nullptr;
  }
  b->loopback = true;
  b->device = open(nullptr);
  if (!b->device) {
    if (error) *error = "the loopback device could not be opened";
    return nullptr;
  }
  if (supported && !supported(Dev(b->device), sampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    if (error) *error = "the loopback device cannot render stereo float at " + std::to_string(sampleRate) + " Hz";
    return nullptr;
  }
  // Key and value pairs, ended by a single 0.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY,            sampleRate,      ALC_HRTF_SOFT,        ALC_FALSE,
                          0};
  if (!b->MakeContext(attrs, error)) return nullptr;
  return b;
}

bool OpenAlBackend::MakeContext(const int* attributes, std::string* error) {
  context = alcCreateContext(Dev(device), attributes);
  if (!context || !alcMakeContextCurrent(Ctx(context))) {
    if (error) *error = "the audio context could not be created";
    return false;
  }
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  return true;
}

OpenAlBackend::~OpenAlBackend() {
  if (context) {
    // Deleting sources and buffers acts on the current context, so this one must be current first.
    alcMakeContextCurrent(Ctx(context));
    for (auto& [id, src] : voices) {
      alSourceStop(src);
      alDeleteSources(1, &src);
    }
    // Buffers go after the sources, because AL refuses to delete a buffer still attached to one.
    for (auto& [id, buf] : buffers) alDeleteBuffers(1, &buf.id);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(Ctx(context));
  }
  if (device) alcCloseDevice(Dev(device));
}

std::string OpenAlBackend::DeviceName() const {
  const ALCchar* n = device ? alcGetString(Dev(device), ALC_DEVICE_SPECIFIER) : nullptr;
  return n ? n : "";
}

AudioBackend::VoiceId OpenAlBackend::CreateVoice() {
  ALuint src = 0;
  // Clears any older error, so the check below sees only the result of alGenSources.
  alGetError();
  alGenSources(1, &src);
  if (alGetError() != AL_NO_ERROR) return 0;  // out of hardware voices
  VoiceId id = next++;
  if (next == 0) next = 1;
  voices[id] = src;
  return id;
}

void OpenAlBackend::DestroyVoice(VoiceId voice) {
  auto it = voices.find(voice);
  if (it == voices.end()) return;
  alSourceStop(it->second);
  alDeleteSources(1, &it->second);
  voices.erase(it);
}

unsigned OpenAlBackend::BufferFor(const AudioClipPtr& clip) {
  auto it = buffers.find(clip->Id());
  if (it != buffers.end()) return it->second.id;
  // Samples are clamped before scaling, so 1.5 becomes 32767 and does not overflow 16 bits; -1
  // becomes -32767 and 0.5 rounds to 16384.
  std::vector<int16_t> pcm(clip->Samples().size());
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(clip->Samples()[i], -1.0f, 1.0f) * 32767.0f));
  ALuint buf = 0;
  alGenBuffers(1, &buf);
  alBufferData(buf, clip->Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
               static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip->SampleRate());
  buffers[clip->Id()] = Buffer{buf, clip};
  return buf;
}

void OpenAlBackend::Apply(unsigned src, const VoiceParams& p) {
  alSourcef(src, AL_GAIN, std::clamp(Finite(p.volume, 1), 0.0f, 4.0f));
  alSourcef(src, AL_PITCH, std::clamp(Finite(p.pitch, 1), 0.01f, 10.0f));
  alSourcei(src, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
  // The minimum is at least 0.01 and the maximum never falls below it, so min 5 with max 2 gives 5
  // and 5.
  float minD = std::max(Finite(p.minDistance, 1), 0.01f);
  alSourcef(src, AL_REFERENCE_DISTANCE, minD);
  alSourcef(src, AL_MAX_DISTANCE, std::max(Finite(p.maxDistance, 500), minD));
  if (p.spatial && p.position.IsFinite()) {
    ALfloat pos[3];
    ToAl(p.position, pos);
    alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcefv(src, AL_POSITION, pos);
    // With rolloff 1 the distance gain is minD / distance between the limits: minimum 1 at
    // distance 4 gives 0.25.
    alSourcef(src, AL_ROLLOFF_FACTOR, 1);
  } else {
    // Flat sound sits at the listener itself: a relative position of zero, with rolloff 0 so
    // distance has no effect. A non-finite position ends up here too.
    const ALfloat zero[3] = {0, 0, 0};
    alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcefv(src, AL_POSITION, zero);
    alSourcef(src, AL_ROLLOFF_FACTOR, 0);
  }
}

void OpenAlBackend::Play(VoiceId voice, const AudioClipPtr& clip, const VoiceParams& params) {
  auto it = voices.find(voice);
  // An empty clip is ignored before anything is stopped, so the voice's earlier sound goes on.
  if (it == voices.end() || !clip || clip->Frames() == 0) return;
  ALuint src = it->second;
  // AL does not accept a new buffer on a playing source, so it is stopped first.
  alSourceStop(src);
  alSourcei(src, AL_BUFFER, static_cast<ALint>(BufferFor(clip)));
  Apply(src, params);
  alSourcePlay(src);
}

void OpenAlBackend::Stop(VoiceId voice) {
  auto it = voices.find(voice);
  if (it != voices.end()) alSourceStop(it->second);
}

void OpenAlBackend::Update(VoiceId voice, const VoiceParams& params) {
  auto it = voices.find(voice);
  if (it != voices.end()) Apply(it->second, params);
}

bool OpenAlBackend::IsPlaying(VoiceId voice) const {
  auto it = voices.find(voice);
  if (it == voices.end()) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(it->second, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

void OpenAlBackend::SetListener(const Vector3& position, const Quaternion& rotation, float volume) {
  // A non-finite pose changes nothing, not even the gain; the listener keeps its last values.
  if (!position.IsFinite() || !rotation.IsFinite()) return;
  ALfloat pos[3], orient[6];
  ToAl(position, pos);
  Quaternion q = rotation.Normalized();
  // AL takes the forward vector first and the up vector after it, six floats in all. Mirroring z
  // turns an unrotated forward of (0, 0, 1) into (0, 0, -1).
  ToAl(q * Vector3::Forward(), orient);
  ToAl(q * Vector3::Up(), orient + 3);
  alListenerfv(AL_POSITION, pos);
  alListenerfv(AL_ORIENTATION, orient);
  alListenerf(AL_GAIN, std::clamp(Finite(volume, 1), 0.0f, 4.0f));
}

bool OpenAlBackend::RenderSamples(float* out, int frames) {
  // A default device returns false without writing to `out`, since only the loopback one is
  // rendered on demand.
  if (!loopback || !renderSamples || !out || frames <= 0) return false;
  reinterpret_cast<LPALCRENDERSAMPLESSOFT>(renderSamples)(Dev(device), out, frames);
  return true;
}

}  // namespace vk
