#pragma once
// The mouse in the play scene on a desktop: taken (locked, for looking around) once the local player
// has a living character, given back while he is dead or his result page ("Win" or "Lose") is open,
// and on Escape; a click in the window takes it again. Phones never lock it.
#include "platform/core/TypeBuilder.h"

namespace vk {

class MatchCursor : public Behaviour {
  VK_COMPONENT(MatchCursor, Behaviour)
 public:
  static void Reflect(TypeBuilder<MatchCursor>& t) { (void)t; }
  void FrameUpdate() override;

 private:
  bool takenOnce = false;
};

}  // namespace vk
