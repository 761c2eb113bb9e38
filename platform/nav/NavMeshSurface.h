#pragma once
// NavMeshSurface: marks a scene as walked by agents and holds how its mesh is baked. One per scene
// (the first found counts). Its mesh is "<scene>.navmesh" beside the scene file; see NavSystem for
// when it is loaded, rebuilt and written.
#include "platform/core/TypeBuilder.h"
#include "platform/nav/NavMeshSettings.h"

namespace vk {

class NavMeshSurface : public Behaviour {
  VK_COMPONENT(NavMeshSurface, Behaviour)
 public:
  NavMeshSettings settings;
  // A missing or stale mesh is baked at load (else: reported, and the scene has no mesh).
  bool rebuildWhenStale = true;
  // A mesh baked at load is written back beside the scene when the folder is writable.
  bool writeBack = true;

  static void Reflect(TypeBuilder<NavMeshSurface>& t) {
    t.Field("settings", &NavMeshSurface::settings)
        .Field("rebuildWhenStale", &NavMeshSurface::rebuildWhenStale)
        .Field("writeBack", &NavMeshSurface::writeBack);
  }
};

}  // namespace vk
