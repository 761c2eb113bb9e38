#pragma once
// NavSystem: the world system that holds the active scene's navigation mesh and moves every
// NavMeshAgent with one DetourCrowd.
//
// Scene loads: after a scene loads, if it holds a NavMeshSurface, the system computes the hash of
// the scene's navigation inputs (static colliders, terrain, settings) and reads
// "<content>/scenes/<scene>.navmesh". A file whose hash matches is used as it is. A missing,
// damaged or stale file is rebuilt from the scene (logged as a warning with the reason) and, when
// the surface allows and the folder is writable, written back; when the surface forbids rebuilding
// it is reported as an error and the scene has no mesh. A scene without a surface has no mesh.
//
// Each frame (Animate, i.e. after FrameUpdate and routines, before LateUpdate): agents hand their
// parameters and destinations to the crowd, agents that do not move their object follow it, the
// crowd steps by the frame time, and agents that move their object write it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/WorldSystem.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshData.h"
#include "platform/nav/NavMeshSettings.h"

class dtCrowd;

namespace vk {

class NavMeshAgent;
class Scene;
class World;

class NavSystem : public WorldSystem {
 public:
  struct Options {
    bool loadOnSceneLoad = true;  // off for tools that bake explicitly (vornik --bake-nav)
    int maxAgents = 512;
  };
  // What loading a scene's mesh did.
  enum class MeshSource { None, File, Rebuilt };
  struct LoadResult {
    MeshSource source = MeshSource::None;
    bool written = false;
    std::string path;
    std::string message;  // the reason for a rebuild or the failure
    NavBakeReport bake;
  };

  NavSystem() : NavSystem(Options{}) {}
  explicit NavSystem(Options options);
  ~NavSystem() override;

  // The world's system, added on first use.
  static NavSystem& Of(World& world);

  NavMesh* Mesh() { return mesh.get(); }
  // Uses this mesh from now on (null: none); agents are placed on it again.
  void SetMesh(std::unique_ptr<NavMesh> mesh);

  // Where a scene's baked mesh lives: "<content root>/scenes/<scene>.navmesh".
  static std::string MeshPath(World& world, const std::string& sceneName);
  // Loads the mesh of the active scene as a scene load does (force: rebuild even when current,
  // and write even when the surface says not to). False when the scene ends up with no mesh
  // though it has a surface; result says why.
  bool LoadSceneMesh(World& world, bool force, LoadResult* result = nullptr);

  const LoadResult& LastLoad() const { return lastLoad; }
  dtCrowd* Crowd() { return crowd; }
  const std::vector<NavMeshAgent*>& Agents() const { return agents; }

  // One crowd step of dt seconds (the frame does this in Animate).
  void Step(World& world, float dt);

  // ---- WorldSystem ----
  void AfterSceneLoad(World& world) override;
  void BeforeSceneUnload(World& world) override;
  void Animate(World& world) override;
  void Shutdown(World& world) override;

  // ---- used by NavMeshAgent ----
  void AddAgent(NavMeshAgent& agent);
  void RemoveAgent(NavMeshAgent& agent);
  // Puts the agent into the crowd at this mesh point; false when there is no mesh.
  bool PlaceAgent(NavMeshAgent& agent, const Vector3& point);
  void SyncAgentParameters(NavMeshAgent& agent);
  // Logs once per mesh change that an agent was asked to move with no mesh in the scene.
  void WarnNoMesh(const NavMeshAgent& agent);

 private:
  void ResetCrowd();
  void PreStep(NavMeshAgent& agent);
  void PostStep(NavMeshAgent& agent, float dt);

  Options options;
  std::unique_ptr<NavMesh> mesh;
  dtCrowd* crowd = nullptr;
  std::vector<NavMeshAgent*> agents;
  LoadResult lastLoad;
  bool warnedNoMesh = false;
};

}  // namespace vk
