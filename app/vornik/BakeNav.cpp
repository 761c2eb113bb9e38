/*
 * Sets up a World without presentation, loads one scene into it, has the navigation system bake
 * that scene's mesh, and reports the outcome. The systems are added before the content root is set
 * and the scene loaded. Each failing step prints its reason to standard error and ends with exit
 * code 1.
 */
#include "app/vornik/BakeNav.h"

#include <cstdio>

#include "core/RegisterAllTypes.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/nav/NavSystem.h"
#include "platform/net/NetworkSystem.h"
#include "platform/physics/PhysicsSystem.h"

namespace vk {

int RunBakeNav(const std::string& scene, const std::string& contentDir) {
  RegisterAllTypes();
  World world;
  world.AddSystem<PhysicsSystem>(PhysicsSettings::LoadOrDefault(contentDir + "/settings/physics.json"));
  NavSystem::Options options;
  // Keeps the scene load from dealing with the mesh itself, so the LoadSceneMesh call below does
  // it and hands back the result that is printed.
  options.loadOnSceneLoad = false;
  NavSystem& nav = world.AddSystem<NavSystem>(options);
  NetworkSystem::Of(world);
  std::string error;
  if (!world.Content().SetRoot(contentDir, &error)) {
    std::fprintf(stderr, "Cannot bake: %s\n", error.c_str());
    return 1;
  }
  if (!world.Content().HasScene(scene)) {
    std::fprintf(stderr, "Cannot bake: there is no scene \"%s\" in \"%s\"\n", scene.c_str(), contentDir.c_str());
    return 1;
  }
  if (!world.LoadScene(scene, &error)) {
    std::fprintf(stderr, "Cannot bake: %s\n", error.c_str());
    return 1;
  }
  NavSystem::LoadResult result;
  if (!nav.LoadSceneMesh(world, true, &result)) {
    std::fprintf(stderr, "Cannot bake scene \"%s\": %s\n", scene.c_str(), result.message.c_str());
    return 1;
  }
  std::printf("Baked the navigation mesh of \"%s\" in %.0f ms: %d tiles, %d polygons, written to %s\n", scene.c_str(),
              result.bake.totalMs, result.bake.tiles, result.bake.polys, result.path.c_str());
  return 0;
}

}  // namespace vk
