#pragma once
// Names of the messages of the match's start, received by the level manager. Senders and receivers
// use these constants, never the text. "OnGameIsBegin" belongs to the session, which sends it when
// the begin message arrives (session/SessionMessageTypes.h).
#include "session/SessionMessageTypes.h"

namespace vk::SessionMessages {

inline constexpr const char* OnGameplay = "OnGameplay";

}  // namespace vk::SessionMessages
