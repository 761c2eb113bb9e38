/*
 * Joins a scene component to the crowd simulation run by its NavSystem: calls here record what the
 * agent should do, and queries read the result back from its Detour crowd agent. SetDestination
 * stores a snapped target and raises destinationRequested; while that flag is up, PathPending is
 * true and HasPath false. PathStatus and RemainingDistance build on HasPath. A missing system,
 * mesh or crowd slot is an ordinary state, answered with a result such as false, infinity, zero or
 * an empty list.
 */
#include "platform/nav/NavMeshAgent.h"

#include <algorithm>
#include <cmath>

#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/nav/NavSystem.h"

namespace vk {

namespace {
// Per second: how fast an agent whose object is off the mesh pulls it back.
constexpr float kPullBack = 4.0f;
// Off the mesh by less than this is the ordinary gap between a body and the mesh's outline.
constexpr float kOffMeshTolerance = 0.05f;
}  // namespace

void NavMeshAgent::Reflect(TypeBuilder<NavMeshAgent>& t) {
  t.Field("speed", &NavMeshAgent::speed)
      .Field("angularSpeed", &NavMeshAgent::angularSpeed)
      .Field("acceleration", &NavMeshAgent::acceleration)
      .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
      .Field("radius", &NavMeshAgent::radius)
      .Field("height", &NavMeshAgent::height)
      .Field("baseOffset", &NavMeshAgent::baseOffset)
      .Field("avoidancePriority", &NavMeshAgent::avoidancePriority)
      .Field("isStopped", &NavMeshAgent::isStopped)
      .Field("updatePosition", &NavMeshAgent::updatePosition)
      .Field("updateRotation", &NavMeshAgent::updateRotation)
      .Field("destinationSearchRadius", &NavMeshAgent::destinationSearchRadius)
      .Method("SetDestination", &NavMeshAgent::SetDestinationMessage)
      .Method("Warp", &NavMeshAgent::WarpMessage)
      .Method("ResetPath", &NavMeshAgent::ResetPath);
}

void NavMeshAgent::OnEnable() { NavSystem::Of(GetWorld()).AddAgent(*this); }

void NavMeshAgent::OnDisable() {
  if (system) system->RemoveAgent(*this);
  system = nullptr;
}

// Inverse of the offset Warp adds: an object at height 1.2 with baseOffset 0.2 gives an agent
// point at 1.0.
Vector3 NavMeshAgent::AgentPointOfObject() const {
  return Owner().GetTransform().Position() - Vector3{0.0f, baseOffset, 0.0f};
}

bool NavMeshAgent::SetDestination(const Vector3& target) {
  if (!system) return false;
  if (!system->Mesh()) {
    system->WarnNoMesh(*this);
    return false;
  }
  NavHit hit;
  // A negative radius counts as 0. The fields below change only after this succeeds, so a refused
  // target leaves the former destination and path in place.
  if (!system->Mesh()->SamplePosition(target, std::max(0.0f, destinationSearchRadius), hit)) return false;
  destination = hit.position;
  destinationPolygon = hit.polygon;
  hasDestination = true;
  destinationRequested = true;
  return true;
}

void NavMeshAgent::ResetPath() {
  // Both flags are cleared before the crowd check, so an agent without a slot forgets its
  // destination too.
  hasDestination = false;
  destinationRequested = false;
  if (system && system->Crowd() && crowdIndex >= 0) system->Crowd()->resetMoveTarget(crowdIndex);
}

bool NavMeshAgent::Warp(const Vector3& position) {
  if (!system) return false;
  if (!system->Mesh() || !system->Crowd()) {
    system->WarnNoMesh(*this);
    return false;
  }
  NavHit hit;
  if (!system->Mesh()->SamplePosition(position, std::max(2.0f, height), hit)) return false;
  if (!system->PlaceAgent(*this, hit.position)) return false;
  if (updatePosition) {
    Transform& t = Owner().GetTransform();
    t.SetPosition(hit.position + Vector3{0.0f, baseOffset, 0.0f});
    // Read back from the transform and marked as the agent's own write, so that the warp does not
    // look like a move by someone else.
    lastWritten = t.Position();
    wrote = true;
  }
  // The crowd's path began at the old place, so the stored destination is queued again.
  if (hasDestination) destinationRequested = true;
  return true;
}

bool NavMeshAgent::PathPending() const {
  if (!hasDestination) return false;
  if (destinationRequested) return true;
  if (!system || !system->Crowd() || crowdIndex < 0) return false;
  unsigned char s = system->Crowd()->getAgent(crowdIndex)->targetState;
  return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

// A waiting request counts as no path, because the crowd may still hold the corridor to the former
// destination.
bool NavMeshAgent::HasPath() const {
  if (!hasDestination || destinationRequested || !system || !system->Crowd() || crowdIndex < 0) return false;
  const dtCrowdAgent* ag = system->Crowd()->getAgent(crowdIndex);
  return ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->corridor.getPathCount() > 0;
}

NavPathStatus NavMeshAgent::PathStatus() const {
  if (!HasPath()) return NavPathStatus::Invalid;
  return system->Crowd()->getAgent(crowdIndex)->partial ? NavPathStatus::Partial : NavPathStatus::Complete;
}

// Straightens the polygon corridor into corners and adds up the legs: corners (0,0,0), (3,0,0) and
// (3,0,4) give 3 + 4 = 7.
float NavMeshAgent::RemainingDistance() const {
  if (!HasPath()) return kInfinity;
  const dtCrowdAgent* ag = system->Crowd()->getAgent(crowdIndex);
  const dtPathCorridor& c = ag->corridor;
  constexpr int kMax = 256;
  float pts[kMax * 3];
  int n = 0;
  dtStatus st = system->Mesh()->Query()->findStraightPath(ag->npos, c.getTarget(), c.getPath(), c.getPathCount(), pts,
                                                          nullptr, nullptr, &n, kMax);
  if (dtStatusFailed(st) || n == 0) return kInfinity;
  float d = 0;
  for (int i = 1; i < n; ++i)
    d += Vector3::Distance(Vector3{pts[i * 3 - 3], pts[i * 3 - 2], pts[i * 3 - 1]},
                           Vector3{pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]});
  return d;
}

// In follow mode the pull is added and the sum cut to speed: wanting 3.5 m/s along x while 0.5 m
// behind gives 3.5 + 0.5 * 4 = 5.5, cut to 3.5.
Vector3 NavMeshAgent::DesiredVelocity() const {
  if (!system || crowdIndex < 0) return Vector3::Zero();
  Vector3 v = desiredVelocity;
  if (!updatePosition && offMesh.Magnitude() > kOffMeshTolerance) {
    v = v - offMesh * kPullBack;
    float top = std::max(speed, 0.0f);
    if (v.Magnitude() > top && top > 0.0f) v = v.Normalized() * top;
  }
  return v;
}

bool NavMeshAgent::IsOnNavMesh() const {
  if (!system || !system->Crowd() || crowdIndex < 0) return false;
  return system->Crowd()->getAgent(crowdIndex)->state != DT_CROWDAGENT_STATE_INVALID;
}

std::vector<Vector3> NavMeshAgent::Corners() const {
  std::vector<Vector3> out;
  if (!system || !system->Crowd() || crowdIndex < 0) return out;
  const dtCrowdAgent* ag = system->Crowd()->getAgent(crowdIndex);
  for (int i = 0; i < ag->ncorners; ++i)
    out.push_back(Vector3{ag->cornerVerts[i * 3], ag->cornerVerts[i * 3 + 1], ag->cornerVerts[i * 3 + 2]});
  return out;
}

}  // namespace vk
