/*
 * Turns the match's final rank into a result line and writes it only when the text differs.
 */
#include "match/MatchResultText.h"

#include "core/Vornik.h"
#include "match/NetworkGameplayManager.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Text.h"

namespace vk {

std::string MatchResultText::TextFor(int rank) const {
  if (Win) return WinText;
  // Rank 5 with the default text gives "You died - rank 5"; 0 adds nothing.
  if (rank > 0) return LoseText + " - rank " + std::to_string(rank);
  return LoseText;
}

void MatchResultText::FrameUpdate() {
  Text* text = Owner().GetComponent<Text>();
  NetworkGameplayManager* match = Vornik::Of(*this).NetworkGameplay.Get();
  if (!text) return;
  std::string line = TextFor(match ? match->EndgameRanked : 0);
  if (text->text != line) text->text = std::move(line);
}

}  // namespace vk
