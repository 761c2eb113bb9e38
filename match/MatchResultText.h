#pragma once
// The result of the match on an end-of-match page, written into the Text on the same object every
// frame while the page is open: on the winner's page (`Win`) `WinText`, on the other `LoseText`
// followed by the rank once the host has sent it (a page opened at the death itself shows the rank
// when it arrives).
#include <string>

#include "platform/core/TypeBuilder.h"

namespace vk {

class MatchResultText : public Behaviour {
  VK_COMPONENT(MatchResultText, Behaviour)
 public:
  bool Win = false;
  std::string WinText = "Winner!";
  std::string LoseText = "You died";

  static void Reflect(TypeBuilder<MatchResultText>& t) {
    t.Field("Win", &MatchResultText::Win)
        .Field("WinText", &MatchResultText::WinText)
        .Field("LoseText", &MatchResultText::LoseText);
  }
  void FrameUpdate() override;

  // The text for a final rank (0: not known yet).
  std::string TextFor(int rank) const;
};

}  // namespace vk
