/*
 * Plays nothing but keeps time for each voice, so IsPlaying turns false when the sound would have
 * ended. Play sets the seconds left at the given pitch and Advance counts them down.
 */
#include <algorithm>
#include <cmath>

#include "platform/audio/AudioBackend.h"

namespace vk {

AudioBackend::VoiceId NullAudioBackend::CreateVoice() {
  VoiceId id = next++;
  // Ids skip 0 on wrap-around, since the audio system reads 0 as no voice.
  if (next == 0) next = 1;
  voices[id] = Voice{};
  return id;
}

void NullAudioBackend::Play(VoiceId voice, const AudioClipPtr& clip, const VoiceParams& params) {
  auto it = voices.find(voice);
  if (it == voices.end() || !clip) return;
  Voice& v = it->second;
  v.pitch = std::clamp(params.pitch, 0.01f, 10.0f);
  v.loop = params.loop;
  v.remaining = clip->Length() / v.pitch;
  v.playing = v.loop || v.remaining > 0;
}

void NullAudioBackend::Stop(VoiceId voice) {
  auto it = voices.find(voice);
  if (it != voices.end()) it->second.playing = false;
}

void NullAudioBackend::Update(VoiceId voice, const VoiceParams& params) {
  auto it = voices.find(voice);
  if (it == voices.end()) return;
  float pitch = std::clamp(params.pitch, 0.01f, 10.0f);
  // Rescales the time left to the new pitch: 2 s left at pitch 1 becomes 1 s at pitch 2.
  it->second.remaining *= it->second.pitch / pitch;
  it->second.pitch = pitch;
  it->second.loop = params.loop;
}

bool NullAudioBackend::IsPlaying(VoiceId voice) const {
  auto it = voices.find(voice);
  return it != voices.end() && it->second.playing;
}

void NullAudioBackend::Advance(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  for (auto& [id, v] : voices) {
    // A looping voice keeps its time, so Advance never ends it.
    if (!v.playing || v.loop) continue;
    v.remaining -= seconds;
    if (v.remaining <= 0) v.playing = false;
  }
}

}  // namespace vk
