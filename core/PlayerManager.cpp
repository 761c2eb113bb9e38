#include "core/PlayerManager.h"

#include "core/PlayerSpawner.h"
#include "platform/core/World.h"
#include "platform/random/Random.h"

namespace vk {

void PlayerManager::Reflect(TypeBuilder<PlayerManager>& t) {
  t.Field("AutoRespawnDelay", &PlayerManager::AutoRespawnDelay)
      .Field("AutoRespawn", &PlayerManager::AutoRespawn)
      .Field("AskForRespawn", &PlayerManager::AskForRespawn)
      .Field("SaveInterval", &PlayerManager::SaveInterval)
      .Field("SavePlayer", &PlayerManager::SavePlayer)
      .Field("SaveToServer", &PlayerManager::SaveToServer)
      .Method("Reset", &PlayerManager::Reset);
}

void PlayerManager::OnStart() {
  savePlayerTemp = SavePlayer;
  autoRespawntmp = AutoRespawn;
  askForRespawntmp = AskForRespawn;
}

void PlayerManager::Reset() {
  spectreMode = false;
  SavePlayer = savePlayerTemp;
  AutoRespawn = autoRespawntmp;
  AskForRespawn = askForRespawntmp;
}

Vector3 PlayerManager::FindASpawnPoint(int spawner) {
  auto points = GetWorld().FindAll<PlayerSpawner>();
  if (points.empty()) return Vector3::Zero();
  int count = static_cast<int>(points.size());
  int index = spawner >= 0 && spawner < count ? spawner : Random::Global().Range(0, count);
  return points[static_cast<size_t>(index)]->GetTransform().Position();
}

}  // namespace vk
