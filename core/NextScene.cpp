/*
 * Moves on to another scene from OnStart, without awaiting input.
 */
#include "core/NextScene.h"

#include "platform/core/World.h"

namespace vk {

void NextScene::OnStart() { GetWorld().LoadScene(SceneName); }

}  // namespace vk
