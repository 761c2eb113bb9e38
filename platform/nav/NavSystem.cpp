/*
 * Keeps one Detour crowd in step with the scene's agents and supplies the navigation mesh it walks
 * on. A scene load takes the mesh from its file when that still matches the scene, or bakes a new
 * one, and SetMesh then rebuilds the crowd and places the registered agents again. Each Animate
 * passes object positions and parameters to the crowd, updates it, and writes the results back to
 * the objects. A crowd belongs to one mesh, so the two are replaced together, and a crowdIndex of
 * -1 marks an agent that is in no crowd.
 */
#include "platform/nav/NavSystem.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/nav/NavGeometry.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshBuilder.h"
#include "platform/nav/NavMeshFile.h"
#include "platform/nav/NavMeshSurface.h"

namespace vk {

namespace {

constexpr int kAvoidanceBands = 8;  // DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS

// Maps priorities 0..99 onto bands 0..7 by integer division: 12 gives 96 / 100 = 0, 13 gives 104 /
// 100 = 1, 50 gives 4 and 99 gives 7. Values outside the range are clamped first, so the result is
// a valid index.
int BandOf(int priority) { return std::clamp(priority, 0, 99) * kAvoidanceBands / 100; }

// Band 0 holds the most important agents: they keep to their course; band 7 gives way most.
dtObstacleAvoidanceParams AvoidanceFor(int band) {
  dtObstacleAvoidanceParams p{};
  float yield = static_cast<float>(band) / (kAvoidanceBands - 1);  // 0 .. 1
  p.velBias = 0.5f;
  // Falls from 3 in band 0 to 1 in band 7, so leaving the desired velocity costs a low-priority
  // agent less. The time horizon below grows from 1.5 to 3.5 seconds, which makes such an agent
  // react earlier.
  p.weightDesVel = 3.0f - 2.0f * yield;
  p.weightCurVel = 0.75f;
  p.weightSide = 0.75f;
  p.weightToi = 2.5f;
  p.horizTime = 1.5f + 2.0f * yield;
  p.gridSize = 33;
  p.adaptiveDivs = 7;
  p.adaptiveRings = 2;
  p.adaptiveDepth = 3;
  return p;
}

Vector3 V(const float* f) { return Vector3{f[0], f[1], f[2]}; }

}  // namespace

NavSystem::NavSystem(Options o) : options(o) {}

NavSystem::~NavSystem() {
  // Agents can outlive the system, so their back pointers are cleared before it goes.
  for (NavMeshAgent* a : agents) {
    a->system = nullptr;
    a->crowdIndex = -1;
  }
  dtFreeCrowd(crowd);
}

NavSystem& NavSystem::Of(World& world) {
  if (NavSystem* s = world.GetSystem<NavSystem>()) return *s;
  return world.AddSystem<NavSystem>();
}

std::string NavSystem::MeshPath(World& world, const std::string& sceneName) {
  std::string root = world.Content().Root();
  if (root.empty()) root = ".";
  return root + "/scenes/" + sceneName + ".navmesh";
}

// Null is accepted and leaves the scene without mesh or crowd. The agents stay registered and are
// placed when a later mesh arrives.
void NavSystem::SetMesh(std::unique_ptr<NavMesh> m) {
  mesh = std::move(m);
  warnedNoMesh = false;
  ResetCrowd();
}

void NavSystem::ResetCrowd() {
  dtFreeCrowd(crowd);
  crowd = nullptr;
  // The old indices must go before PlaceAgent runs, or it would remove a slot of the new crowd
  // that may belong to another agent.
  for (NavMeshAgent* a : agents) a->crowdIndex = -1;
  if (!mesh) return;
  crowd = dtAllocCrowd();
  // Twice the baked radius, but at least 1: a radius of 0.5 gives 1.0 and 0.8 gives 1.6.
  float maxRadius = std::max(1.0f, mesh->Settings().agentRadius * 2.0f);
  if (!crowd || !crowd->init(options.maxAgents, maxRadius, mesh->Detour())) {
    Log::Error("Navigation: the crowd could not be set up");
    dtFreeCrowd(crowd);
    crowd = nullptr;
    return;
  }
  for (int b = 0; b < kAvoidanceBands; ++b) {
    dtObstacleAvoidanceParams p = AvoidanceFor(b);
    crowd->setObstacleAvoidanceParams(b, &p);
  }
  // ParamsOf gives each agent filter type 0, so this one filter rules all crowd movement.
  crowd->getEditableFilter(0)->setIncludeFlags(kNavPolyWalkable);
  crowd->getEditableFilter(0)->setExcludeFlags(0);
  for (NavMeshAgent* a : agents) {
    PlaceAgent(*a, a->AgentPointOfObject());
    // A new crowd knows no move targets; the flag makes PreStep request the destination again.
    if (a->hasDestination) a->destinationRequested = true;
  }
}

// With force set, the stored file is not looked at, a bake always runs, and success means the file
// was written. Without it, success means the scene can go on, with a mesh or with no surface
// asking for one.
bool NavSystem::LoadSceneMesh(World& world, bool force, LoadResult* out) {
  LoadResult r;
  Scene* scene = world.ActiveScene();
  std::string name = scene ? scene->Name() : std::string();
  NavMeshSurface* surface = nullptr;
  for (NavMeshSurface* s : world.FindAll<NavMeshSurface>())
    if (s->Owner().GetScene() == scene) {
      surface = s;
      break;
    }
  // Every exit goes through here, so lastLoad and the caller's copy agree.
  auto finish = [&](bool ok) {
    lastLoad = r;
    if (out) *out = r;
    return ok;
  };
  if (!surface) {
    SetMesh(nullptr);
    r.message = "scene \"" + name + "\" has no NavMeshSurface";
    // A scene without a surface is fine at load, but an explicit bake request has nothing to work
    // on and fails.
    return finish(!force);
  }
  const NavMeshSettings& settings = surface->settings;
  NavGeometry geometry = NavGeometry::FromWorld(world, scene, settings.layerMask);
  // The geometry is gathered even when a file exists, because only its hash shows whether that
  // file is still current.
  uint64_t hash = NavMeshBuilder::InputsHash(geometry, settings);
  r.path = MeshPath(world, name);

  std::string reason = "missing";
  if (!force) {
    // With the error code, exists does not throw; a failed lookup counts as missing.
    std::error_code ec;
    if (std::filesystem::exists(r.path, ec)) {
      NavMeshData data;
      std::string why;
      if (!NavMeshFile::Read(r.path, data, &why)) {
        reason = "damaged (" + why + ")";
      } else if (data.inputsHash != hash) {
        // The hash is compared before the Detour mesh is built, so a stale file costs no more than
        // reading it.
        reason = "stale (the scene's colliders, terrain or settings changed since it was baked)";
      } else if (auto loaded = NavMesh::Create(data, &why)) {
        SetMesh(std::move(loaded));
        r.source = MeshSource::File;
        return finish(true);
      } else {
        reason = "unusable (" + why + ")";
      }
    }
    if (!surface->rebuildWhenStale) {
      r.message = "navigation mesh \"" + r.path + "\" is " + reason + " and rebuilding at load is off";
      Log::Error("Scene \"{}\" has no navigation mesh: {}; bake it with vornik --bake-nav {}", name, r.message, name);
      SetMesh(nullptr);
      return finish(false);
    }
  } else {
    reason = "asked for";
  }

  NavMeshData data;
  std::string error;
  if (!NavMeshBuilder::Bake(geometry, settings, data, &r.bake, &error)) {
    r.message = error;
    Log::Error("Scene \"{}\" has no navigation mesh: {}", name, error);
    SetMesh(nullptr);
    return finish(false);
  }
  auto built = NavMesh::Create(data, &error);
  if (!built) {
    r.message = error;
    Log::Error("Scene \"{}\" has no navigation mesh: {}", name, error);
    SetMesh(nullptr);
    return finish(false);
  }
  SetMesh(std::move(built));
  r.source = MeshSource::Rebuilt;
  std::string writeNote;
  if (force || surface->writeBack) {
    std::string why;
    r.written = NavMeshFile::Write(r.path, data, &why);
    writeNote = r.written ? ", written to \"" + r.path + "\"" : ", not written: " + why;
  }
  r.message = "navigation mesh " + reason;
  // substr(2) drops the leading comma and space that writeNote carries for the log line.
  if ((force || surface->writeBack) && !r.written) r.message = writeNote.substr(2);
  std::string line = fmt::format("Navigation mesh of scene \"{}\" ({}) baked in {:.0f} ms: {} tiles, {} polygons{}", name,
                                 reason, r.bake.totalMs, r.bake.tiles, r.bake.polys, writeNote);
  // A bake that was asked for is normal news; one forced by a missing or stale file, or one that
  // could not be saved, is a warning.
  if (force && r.written)
    Log::Info("{}", line);
  else
    Log::Warning("{}", line);
  // At load a failed write does not matter to the result, since the mesh in memory is already in
  // use.
  return finish(force ? r.written : true);
}

void NavSystem::AfterSceneLoad(World& world) {
  if (options.loadOnSceneLoad) LoadSceneMesh(world, false);
}

void NavSystem::BeforeSceneUnload(World&) {
  // Agents of the outgoing scene are about to go; those that stay are placed on the next mesh.
  SetMesh(nullptr);
}

// Unlike SetMesh(nullptr), this also forgets the agents, so the destructor has none left to visit.
void NavSystem::Shutdown(World&) {
  for (NavMeshAgent* a : agents) {
    a->system = nullptr;
    a->crowdIndex = -1;
  }
  agents.clear();
  dtFreeCrowd(crowd);
  crowd = nullptr;
  mesh.reset();
}

void NavSystem::AddAgent(NavMeshAgent& agent) {
  // A second registration is ignored, which keeps the agent from being stepped twice per frame.
  if (std::find(agents.begin(), agents.end(), &agent) != agents.end()) return;
  agents.push_back(&agent);
  agent.system = this;
  agent.crowdIndex = -1;
  if (agent.hasDestination) agent.destinationRequested = true;  // re-enabled: carry on
  // Agents of a scene file wake before its mesh is loaded; they are placed when it comes.
  if (crowd) PlaceAgent(agent, agent.AgentPointOfObject());
}

void NavSystem::WarnNoMesh(const NavMeshAgent& agent) {
  // One warning covers all agents until SetMesh re-arms it.
  if (warnedNoMesh) return;
  warnedNoMesh = true;
  Log::Warning("NavMeshAgent on \"{}\": the scene has no navigation mesh; agents stand still", agent.Owner().Path());
}

void NavSystem::RemoveAgent(NavMeshAgent& agent) {
  if (crowd && agent.crowdIndex >= 0) crowd->removeAgent(agent.crowdIndex);
  agent.crowdIndex = -1;
  agents.erase(std::remove(agents.begin(), agents.end(), &agent), agents.end());
}

namespace {
// The speed is a separate argument so that a halted agent can be given 0 while its own setting
// stays untouched. Query ranges scale with the radius: 0.5 gives 6 and 15.
dtCrowdAgentParams ParamsOf(const NavMeshAgent& a, float maxSpeed) {
  dtCrowdAgentParams p{};
  p.radius = std::max(0.0f, a.radius);
  p.height = std::max(0.01f, a.height);
  p.maxAcceleration = std::max(0.0f, a.acceleration);
  p.maxSpeed = std::max(0.0f, maxSpeed);
  p.collisionQueryRange = p.radius * 12.0f;
  p.pathOptimizationRange = p.radius * 30.0f;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                  DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  int band = BandOf(a.avoidancePriority);
  p.obstacleAvoidanceType = static_cast<unsigned char>(band);
  // Runs from 1.0 in band 0 to 4.5 in band 7.
  p.separationWeight = 1.0f + 0.5f * band;
  p.queryFilterType = 0;
  p.userData = nullptr;
  return p;
}
}  // namespace

// Also serves to move an agent, by removing it and adding it again, which drops its path and may
// change its index. On a full crowd the index ends as -1. True means a slot was found, not that
// there is mesh near the point: the crowd then marks the agent invalid.
bool NavSystem::PlaceAgent(NavMeshAgent& agent, const Vector3& point) {
  if (!crowd) return false;
  if (agent.crowdIndex >= 0) crowd->removeAgent(agent.crowdIndex);
  dtCrowdAgentParams p = ParamsOf(agent, agent.speed);
  agent.crowdIndex = crowd->addAgent(&point.x, &p);
  if (agent.crowdIndex < 0) {
    Log::Warning("NavMeshAgent on \"{}\": the crowd is full ({} agents)", agent.Owner().Path(), options.maxAgents);
    return false;
  }
  const dtCrowdAgent* ag = crowd->getAgent(agent.crowdIndex);
  agent.nextPosition = V(ag->npos);
  agent.velocity = agent.desiredVelocity = Vector3::Zero();
  agent.offMesh = Vector3::Zero();
  return true;
}

// Halting sets the maximum speed to 0 and keeps the path. It is decided anew each step, so the
// agent moves on once it is no longer stopped or within the stopping distance.
void NavSystem::SyncAgentParameters(NavMeshAgent& agent) {
  if (!crowd || agent.crowdIndex < 0) return;
  bool halt = agent.isStopped;
  if (!halt && agent.stoppingDistance > 0.0f && agent.HasPath())
    halt = agent.RemainingDistance() <= agent.stoppingDistance;
  dtCrowdAgentParams p = ParamsOf(agent, halt ? 0.0f : agent.speed);
  crowd->updateAgentParameters(agent.crowdIndex, &p);
}

void NavSystem::PreStep(NavMeshAgent& a) {
  if (a.crowdIndex < 0) return;
  dtCrowdAgent* ag = crowd->getEditableAgent(a.crowdIndex);
  Vector3 point = a.AgentPointOfObject();
  if (a.updatePosition) {
    // Someone else moved the object since the agent wrote it: treat it as a teleport.
    if (a.wrote && Vector3::Distance(a.Owner().GetTransform().Position(), a.lastWritten) > 1e-3f) {
      a.Warp(point);
      // Warp can leave the agent without a slot or in a different one, so the index is tested and
      // the pointer fetched again.
      if (a.crowdIndex < 0) return;
      ag = crowd->getEditableAgent(a.crowdIndex);
    }
  } else {
    // Only the horizontal distance counts, so a height difference alone does not cause a warp.
    float dx = point.x - ag->npos[0], dz = point.z - ag->npos[2];
    if (ag->state == DT_CROWDAGENT_STATE_INVALID) {
      dtVcopy(ag->npos, &point.x);  // the crowd finds the mesh under it again
    } else if (dx * dx + dz * dz > NavMeshAgent::kFollowJump * NavMeshAgent::kFollowJump) {
      a.Warp(point);
      if (a.crowdIndex < 0) return;
      ag = crowd->getEditableAgent(a.crowdIndex);
    } else if (ag->state == DT_CROWDAGENT_STATE_WALKING) {
      // Follow the body along the surface: the corridor's position stays on the mesh.
      ag->corridor.movePosition(&point.x, mesh->Query(), &mesh->Filter());
      dtVcopy(ag->npos, ag->corridor.getPos());
    }
    a.nextPosition = V(ag->npos);
    // The horizontal gap between body and mesh: a body at x 5.3 held at a mesh edge at 5.0 gives
    // 0.3.
    a.offMesh = Vector3{point.x - ag->npos[0], 0.0f, point.z - ag->npos[2]};
  }
  SyncAgentParameters(a);
  if (a.destinationRequested && a.hasDestination) {
    // The flag is cleared only when the crowd accepts the request; otherwise the next step tries
    // again.
    if (crowd->requestMoveTarget(a.crowdIndex, a.destinationPolygon, &a.destination.x)) a.destinationRequested = false;
  }
}

void NavSystem::PostStep(NavMeshAgent& a, float dt) {
  if (a.crowdIndex < 0) return;
  const dtCrowdAgent* ag = crowd->getAgent(a.crowdIndex);
  a.velocity = V(ag->vel);
  a.desiredVelocity = V(ag->nvel);
  // With updatePosition off, the object is moved by others and just the velocities are reported.
  // An invalid agent has no usable position to write.
  if (!a.updatePosition || ag->state == DT_CROWDAGENT_STATE_INVALID) return;
  a.nextPosition = V(ag->npos);
  Transform& t = a.Owner().GetTransform();
  t.SetPosition(a.nextPosition + Vector3{0.0f, a.baseOffset, 0.0f});
  if (a.updateRotation) {
    Vector3 flat{a.velocity.x, 0.0f, a.velocity.z};
    // Below about 0.001 units per second the direction means nothing, so the object keeps its
    // facing.
    if (flat.SqrMagnitude() > 1e-6f)
      t.SetRotation(Quaternion::RotateTowards(t.Rotation(), Quaternion::LookRotation(flat), a.angularSpeed * dt));
  }
  // Read back from the transform, so PreStep compares the same kind of value and does not take
  // rounding for an outside move.
  a.lastWritten = t.Position();
  a.wrote = true;
}

void NavSystem::Step(World&, float dt) {
  // Written as a negation so that NaN is refused along with zero and negative steps.
  if (!crowd || !(dt > 0.0f)) return;
  // Index walk: a Warp inside PreStep re-adds the agent but never changes this list.
  for (size_t i = 0; i < agents.size(); ++i) PreStep(*agents[i]);
  // All agents are synchronised before the update, so avoidance works from this frame's positions
  // for everyone.
  crowd->update(dt, nullptr);
  for (size_t i = 0; i < agents.size(); ++i) PostStep(*agents[i], dt);
}

void NavSystem::Animate(World& world) { Step(world, world.Time().deltaTime); }

}  // namespace vk
