#include "match/DeathMatchMod.h"

#include "characters/CharacterSystem.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"

namespace vk {

DeathMatchMod::Layout DeathMatchMod::LayoutFor(int screenWidth, int screenHeight) {
  Layout l;
  l.group = GuiRect{static_cast<float>(screenWidth / 2 - kGroupWidth / 2),
                    static_cast<float>(screenHeight / 2 - kGroupHeight / 2), kGroupWidth, kGroupHeight};
  l.teamA = GuiRect{50, 0, 300, 400};
  l.teamB = GuiRect{450, 0, 300, 400};
  return l;
}

void DeathMatchMod::OnCreate() {
  if (PlayerManager* pm = Vornik::Of(*this).playerManager.Get()) {
    pm->SavePlayer = false;
    pm->AskForRespawn = false;
    pm->AutoRespawn = false;
  }
}

bool DeathMatchMod::NeedsChoice() const {
  PlayerManager* pm = Vornik::Of(*this).playerManager.Get();
  if (!pm) return false;
  CharacterSystem* c = pm->PlayingCharacter.Get();
  return !c || !c->IsAlive;
}

void DeathMatchMod::FrameUpdate() {
  if (NeedsChoice()) Input::SetCursorLocked(false);
}

void DeathMatchMod::ChooseTeam(bool teamA) {
  chosenTeam = teamA ? 1 : 2;
  chosenSpawn = teamA ? 0 : 1;
  Log::Info("Team {} chosen (spawn point {})", static_cast<int>(chosenTeam), chosenSpawn);
}

}  // namespace vk
