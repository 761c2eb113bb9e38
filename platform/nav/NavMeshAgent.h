#pragma once
// NavMeshAgent: a component that walks its object along the scene's navigation mesh. Agents are
// moved together by the world's NavSystem (one DetourCrowd with local avoidance) once per frame,
// after every FrameUpdate and before LateUpdate.
//
// Who moves the object:
//   updatePosition true  — the agent writes the object's position every frame (and, with
//                          updateRotation, turns it toward its velocity at angularSpeed). An
//                          object moved by someone else in between is warped to where it was put.
//   updatePosition false — the agent never writes the transform. Each frame it first follows the
//                          object's position (constrained to the mesh surface: it never leaves the
//                          mesh even when the object does), plans from there and reports
//                          DesiredVelocity(), which also steers back toward the mesh when the
//                          object has drifted off it. Something else (a character motor) moves the
//                          object. An object that jumps more than kFollowJump away is re-placed.
//
// Positions: the agent stands on the mesh; the object is baseOffset above that point.
// Destinations off the mesh are moved to the nearest mesh point within destinationSearchRadius;
// further away they are refused (SetDestination returns false and the current path stays).
//
// Avoidance priority (0 most important .. 99 least) has no direct counterpart in Detour. It picks
// one of eight avoidance set-ups: the more important an agent, the more it keeps to its own
// desired velocity and the shorter it looks ahead, while a less important one weighs its own
// course less, looks further ahead and separates more, so in practice it is the one giving way.
#include <limits>
#include <vector>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"
#include "platform/nav/NavMesh.h"

namespace vk {

class NavSystem;

class NavMeshAgent : public Behaviour {
  VK_COMPONENT(NavMeshAgent, Behaviour)
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
  static constexpr float kFollowJump = 3.0f;  // metres between object and agent that count as a teleport

  float speed = 3.5f;             // top speed along the path, m/s
  float angularSpeed = 120.0f;    // degrees per second (updateRotation)
  float acceleration = 8.0f;      // m/s²
  float stoppingDistance = 0.0f;  // stops when this close to the destination (along the path)
  float radius = 0.5f;
  float height = 2.0f;
  float baseOffset = 0.0f;        // object height above the agent's point on the mesh
  int avoidancePriority = 50;     // 0..99, see above
  bool isStopped = false;         // keeps the path but does not move along it
  bool updatePosition = true;
  bool updateRotation = true;
  float destinationSearchRadius = 5.0f;

  static void Reflect(TypeBuilder<NavMeshAgent>& t);

  // Plans a path to the point (snapped onto the mesh); false when the point is too far from the
  // mesh or there is no mesh. The path is found over the next frames (PathPending()).
  bool SetDestination(const Vector3& target);
  Vector3 Destination() const { return destination; }
  // Forgets the destination and path; the agent slows to a halt.
  void ResetPath();
  // Puts the agent (and, with updatePosition, its object) on the mesh point nearest `position`
  // and plans again to the current destination. False when no mesh point is near.
  bool Warp(const Vector3& position);

  bool PathPending() const;
  bool HasPath() const;
  NavPathStatus PathStatus() const;
  // Distance along the path to the destination; infinity without a path or while one is pending.
  float RemainingDistance() const;
  // Velocity the agent wants this frame (after avoidance), plus the pull back toward the mesh
  // when its object is off it. Zero when it has no path or is stopped.
  Vector3 DesiredVelocity() const;
  Vector3 Velocity() const { return velocity; }
  // The agent's own point on the mesh (where its object is, moved onto the mesh).
  Vector3 NextPosition() const { return nextPosition; }
  // Placed on a polygon of the current mesh.
  bool IsOnNavMesh() const;
  // The next few corners of the path from the agent's point (up to four).
  std::vector<Vector3> Corners() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavSystem;
  // Named-call forms (messages, console).
  void SetDestinationMessage(Vector3 target) { SetDestination(target); }
  void WarpMessage(Vector3 position) { Warp(position); }
  Vector3 AgentPointOfObject() const;

  NavSystem* system = nullptr;
  int crowdIndex = -1;
  bool hasDestination = false;
  bool destinationRequested = false;  // to send to the crowd at the next step
  Vector3 destination;
  uint32_t destinationPolygon = 0;
  Vector3 velocity;
  Vector3 desiredVelocity;
  Vector3 nextPosition;
  Vector3 offMesh;                    // object minus agent point, horizontally (follow mode)
  Vector3 lastWritten;                // object position the agent wrote last (own mode)
  bool wrote = false;
};

}  // namespace vk
