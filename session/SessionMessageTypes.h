#pragma once
// The session's two custom network messages, sent by the host on one connection. Both have an empty
// body; the ids are the first two custom message types of the connection layer.
#include <cstdint>

namespace vk {

struct KickMsg {};    // 48: the host removes this client from the session
struct BeginkMsg {};  // 49: the match begins; the scene change to the play scene follows

namespace SessionMessageTypes {
inline constexpr uint16_t Kicked = 48;
inline constexpr uint16_t Begin = 49;
}  // namespace SessionMessageTypes

}  // namespace vk
