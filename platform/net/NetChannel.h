#pragma once
// The three channels every connection opens (docs/protocol.md, "Channels").
#include <cstdint>

namespace vk {

enum class NetChannel : uint8_t {
  // Reliable and ordered: calls, spawning, synchronised-variable updates, the handshake.
  Reliable = 0,
  // Unreliable and sequenced: values that a newer one supersedes (transforms, aim, driving).
  // The last message of each stream is re-sent reliably once its stream goes quiet, so a value that
  // is sent only once per change still arrives; the resend travels on channel 2, never holding up
  // this one (see NetConnection's "reliable tail").
  Unreliable = 1,
  // Reliable, ordered separately from channel 0, for large payloads that must not hold up channel 0.
  Large = 2,
};

inline constexpr uint8_t kChannelCount = 3;

inline bool IsValidChannel(int c) { return c >= 0 && c < kChannelCount; }

}  // namespace vk
