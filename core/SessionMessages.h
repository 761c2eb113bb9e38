#pragma once
// Names of the messages of the match's start, received by the level manager. Senders and receivers
// use these constants, never the text.

namespace vk::SessionMessages {

inline constexpr const char* OnGameIsBegin = "OnGameIsBegin";
inline constexpr const char* OnGameplay = "OnGameplay";

}  // namespace vk::SessionMessages
