/*
 * Replaces automatic spawning by a choice between two team buttons. Creation turns off the player
 * manager's own respawn paths, and each frame finds the local connector and stops it spawning by
 * itself. While no living character exists the buttons are drawn, and a click goes through the
 * connector found by the last frame update or, without one, through the player manager.
 */
#include "match/DeathMatchMod.h"

#include "characters/CharacterSystem.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Gui.h"
#include "session/PlayerConnector.h"

namespace vk {

DeathMatchMod::Layout DeathMatchMod::LayoutFor(int screenWidth, int screenHeight) {
  Layout l;
  // On a 1280 x 720 screen the group starts at x = 640 - 400 = 240 and y = 360 - 200 = 160; a
  // screen narrower than 800 gives a negative x.
  l.group = Rect{static_cast<float>(screenWidth / 2 - kGroupWidth / 2),
                 static_cast<float>(screenHeight / 2 - kGroupHeight / 2), kGroupWidth, kGroupHeight};
  l.teamA = Rect{50, 0, 300, 400};
  l.teamB = Rect{450, 0, 300, 400};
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
  // Without a player manager no choice is offered and the cursor is left alone.
  if (!pm) return false;
  CharacterSystem* c = pm->PlayingCharacter.Get();
  return !c || !c->IsAlive;
}

void DeathMatchMod::FrameUpdate() {
  if (NeedsChoice()) Input::SetCursorLocked(false);
  // The connector never spawns by itself here: the team choice does.
  playerConnector = PlayerConnector::Local(GetWorld());
  if (PlayerConnector* c = playerConnector.Get()) c->AutoSpawn = false;
}

void DeathMatchMod::DrawGui() {
  if (!NeedsChoice()) return;
  RenderSystem* render = GetWorld().GetSystem<RenderSystem>();
  TexturePtr a = render && !TeamA.empty() ? render->FindTexture(GetWorld(), TeamA) : nullptr;
  TexturePtr b = render && !TeamB.empty() ? render->FindTexture(GetWorld(), TeamB) : nullptr;
  Layout l = LayoutFor(Gui::ScreenWidth(), Gui::ScreenHeight());
  Gui::BeginGroup(l.group);
  // A texture that is unnamed or not found falls back to a captioned button, so the choice stays
  // usable.
  if (a ? Gui::Button(l.teamA, a.get()) : Gui::Button(l.teamA, "Team A")) ChooseTeam(true);
  if (b ? Gui::Button(l.teamB, b.get()) : Gui::Button(l.teamB, "Team B")) ChooseTeam(false);
  Gui::EndGroup();
}

void DeathMatchMod::ChooseTeam(bool teamA) {
  chosenTeam = teamA ? 1 : 2;
  chosenSpawn = teamA ? 0 : 1;
  if (PlayerConnector* c = playerConnector.Get()) {
    c->RequestSpawnWithTeam(chosenTeam, chosenSpawn);
    // Dropped once the request is sent; the next FrameUpdate looks the connector up again.
    playerConnector.Reset();
  } else if (PlayerManager* pm = Vornik::Of(*this).playerManager.Get()) {
    pm->Respawn(chosenTeam, chosenSpawn);
  }
}

}  // namespace vk
