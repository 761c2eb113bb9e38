#pragma once
// CharacterController: an upright capsule moved by explicit Move calls, not by the simulation.
// Move sweeps the capsule (exact convex sweeps) in three passes: up (the upward part of the
// motion), sideways (sliding along what it meets: along walkable ground with the whole horizontal
// motion, along walls and steep slopes as if they were vertical), and down (the downward part).
// When the sideways pass is blocked while the controller stands on the ground, the move is tried
// again lifted by the step offset and kept if it gets further and ends on walkable ground (or on
// the edge of a ledge no higher than the step offset). So stairs up to the step offset are climbed
// and slopes steeper than the slope limit are not. The capsule keeps a small gap (the skin width,
// clamped to 0.005..0.02 m) from every surface, so it never sinks into the ground.
//
// The capsule is a collider: rays find it, triggers report it, dynamic bodies bump into it. It is
// blocked by colliders on layers that collide with its object's layer, never by triggers, and never
// by colliders on its own object's children (its hit boxes, for instance).
// Height, radius and centre may change between moves; if the capsule then overlaps something, or
// was placed somewhere by setting its transform, the next move first pushes it out.
#include <cstdint>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/ControllerHit.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/PhysicsTypes.h"

namespace vk {

class CharacterController : public Collider {
  VK_COMPONENT(CharacterController, Collider)
 public:
  float height = 2.0f;         // total height, end caps included
  float radius = 0.5f;
  float slopeLimit = 45.0f;    // degrees; steeper ground cannot be walked up
  float stepOffset = 0.3f;     // metres; ledges up to this height are stepped onto
  float skinWidth = 0.08f;     // the gap kept from surfaces is skinWidth clamped to 0.005..0.02
  float minMoveDistance = 0.0f;  // moves shorter than this do nothing

  static void Reflect(TypeBuilder<CharacterController>& t);

  CharacterController();
  ~CharacterController() override;

  // Moves by `motion` (world space), sliding along what it meets. Returns CollisionFlags bits.
  // OnControllerHit runs on every component of this object for each contact, before it returns.
  uint8_t Move(const Vector3& motion);

  bool IsGrounded() const { return grounded; }
  uint8_t Flags() const { return flags; }
  // Displacement of the last move divided by the time step it happened in.
  Vector3 Velocity() const { return velocity; }
  // The capsule's world centre.
  Vector3 WorldCenter() const;
  // Distance from the capsule's surface at which Move stops.
  float ContactGap() const;

  void SetHeight(float h);
  void SetRadius(float r);

  // Sweeps the last Move made (from, to), for benchmarks that replay them against bare Bullet.
  struct SweepRecord {
    Vector3 from;
    Vector3 to;
  };
  void RecordSweeps(std::vector<SweepRecord>* sink) { sweepSink = sink; }

 protected:
  std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, std::string& error) override;
  bool ShapeFieldsChanged() const override;
  void RememberShapeFields() override;
  bool CanJoinBody() const override { return false; }
  bool KeepsUpright() const override { return true; }

 private:
  struct PendingHit {
    Ref<Collider> collider;
    Vector3 point;
    Vector3 normal;
    Vector3 direction;
    float travelled;
  };
  struct SlideResult {
    Vector3 position;
    uint8_t flags = CollisionNone;
    bool invalidStep = false;  // the step ended resting on ground too steep to stand on
    bool sideBlocked = false;  // the sideways pass met a wall or a steep slope
  };
  SlideResult Slide(const Vector3& start, const Vector3& motion, bool withStep, std::vector<PendingHit>& hits);
  struct Contact {
    float moved = 0.0f;  // how far the capsule may go along the sweep
    Vector3 point;
    Vector3 normal;
    Collider* collider = nullptr;
  };
  bool SweepCapsule(const Vector3& from, const Vector3& dir, float length, Contact& out);
  bool IsLedge(const Vector3& point, const Vector3& centre, float startFeet, Vector3* surfaceNormal = nullptr);
  float CapsuleHalfExtent() const;
  Vector3 Depenetrate(const Vector3& centre);
  void PlaceCapsule(const Vector3& centre);

  float builtHeight = 0.0f;
  float builtRadius = 0.0f;
  bool grounded = false;
  uint8_t flags = CollisionNone;
  Vector3 velocity;
  Vector3 lastEnd;          // object position the last move left
  bool hasLastEnd = false;
  bool warnedInactive = false;
  std::vector<SweepRecord>* sweepSink = nullptr;
};

}  // namespace vk
