#pragma once
// The session's two custom network messages, sent by the host on one connection. Both have an empty
// body; the ids are the first two custom message types of the connection layer. And the named
// message the begin message turns into on the receiving side.
#include <cstdint>

namespace vk {

struct KickMsg {};    // 48: the host removes this client from the session
struct BeginkMsg {};  // 49: the match begins; the scene change to the play scene follows

// The named message the begin handler sends to the components of the session's object (the level
// manager there shows its loading overlay). Senders and receivers use this constant.
namespace SessionMessages {
inline constexpr const char* OnGameIsBegin = "OnGameIsBegin";
}  // namespace SessionMessages

namespace SessionMessageTypes {
inline constexpr uint16_t Kicked = 48;
inline constexpr uint16_t Begin = 49;
}  // namespace SessionMessageTypes

}  // namespace vk
