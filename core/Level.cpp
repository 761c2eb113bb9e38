/*
 * Stores the difficulty and switches on one spawner to match. The Modo methods only write the
 * preference, which takes effect when an OnStart next reads it.
 */
#include "core/Level.h"

#include "platform/core/SceneObject.h"
#include "platform/store/Preferences.h"

namespace vk {

void Level::Reflect(TypeBuilder<Level>& t) {
  t.Field("BotSpawner0", &Level::BotSpawner0)
      .Field("BotSpawner1", &Level::BotSpawner1)
      .Field("BotSpawner2", &Level::BotSpawner2)
      .Field("BotSpawner3", &Level::BotSpawner3)
      .Method("ModoEasy", &Level::ModoEasy)
      .Method("ModoMedium", &Level::ModoMedium)
      .Method("ModoHard", &Level::ModoHard)
      .Method("ModoInsane", &Level::ModoInsane);
}

void Level::OnStart() {
  // An unset BotSpawner0 turns the whole choice off, even for levels 1 to 3.
  if (!BotSpawner0.Get()) return;
  const Ref<SceneObject>* spawners[] = {&BotSpawner0, &BotSpawner1, &BotSpawner2, &BotSpawner3};
  int level = Preferences::GetInt("Level", 0);
  // Keeps the index inside the four entries: a stored 4 would read past the array.
  if (level < 0 || level > 3) return;
  if (SceneObject* s = spawners[level]->Get()) s->SetActive(true);
}

void Level::ModoEasy() { (void)Preferences::SetInt("Level", 0); }
void Level::ModoMedium() { (void)Preferences::SetInt("Level", 1); }
void Level::ModoHard() { (void)Preferences::SetInt("Level", 2); }
void Level::ModoInsane() { (void)Preferences::SetInt("Level", 3); }

}  // namespace vk
