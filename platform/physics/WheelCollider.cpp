/*
 * Simulates a wheel as a ray instead of a rolling body: the ray finds the ground below the mount,
 * a spring and damper push the car up, and friction impulses at the contact drive, brake and steer
 * it. StepSuspension must run before StepFriction in each step, because it chooses the body and
 * leaves the grounded flag, load and hit that friction works from. Forces are multiplied by dt and
 * applied to the Bullet body as impulses. The wheel's spin is tracked separately and feeds Rpm and
 * GetWorldPose.
 */
#include "platform/physics/WheelCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/math/Scalar.h"
#include "platform/physics/PhysicsAccess.h"
#include "platform/physics/PhysicsWorldParts.h"
#include "platform/physics/QueryCallbacks.h"

namespace vk {

namespace {

using A = PhysicsAccess;

// Rolling resistance as a fraction of the load: a coasting car slows down and stops.
constexpr float kRollingResistance = 0.015f;

// Zero counts as positive. That does no harm below, since the braking terms it multiplies are
// capped at zero when the speed is zero.
float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

}  // namespace

void WheelCollider::Reflect(TypeBuilder<WheelCollider>& t) {
  t.Field("center", &WheelCollider::center)
      .Field("radius", &WheelCollider::radius)
      .Field("mass", &WheelCollider::mass)
      .Field("suspensionDistance", &WheelCollider::suspensionDistance)
      .Field("spring", &WheelCollider::spring)
      .Field("damper", &WheelCollider::damper)
      .Field("targetPosition", &WheelCollider::targetPosition)
      .Field("forwardFriction", &WheelCollider::forwardFriction)
      .Field("sidewaysFriction", &WheelCollider::sidewaysFriction)
      .Field("motorTorque", &WheelCollider::motorTorque)
      .Field("brakeTorque", &WheelCollider::brakeTorque)
      .Field("steerAngle", &WheelCollider::steerAngle);
}

WheelCollider::WheelCollider() = default;

WheelCollider::~WheelCollider() {
  if (system) system->RemoveWheel(*this);
}

void WheelCollider::OnEnable() {
  if (system) return;
  PhysicsSystem* s = GetWorld().GetSystem<PhysicsSystem>();
  if (!s) {
    WarnNoPhysicsSystem(GetWorld(), "WheelCollider");
    return;
  }
  s->AddWheel(*this);
}

void WheelCollider::OnDisable() {
  if (system) system->RemoveWheel(*this);
  // Clears the last contact, so a disabled wheel reports no ground hit and holds no pointer to a
  // body that may go away.
  grounded = false;
  body = nullptr;
}

// Radians per second to turns per minute: a spin of 2 pi gives 60.
float WheelCollider::Rpm() const { return spinSpeed * 60.0f / (2.0f * math::kPi); }

bool WheelCollider::GetGroundHit(WheelHit& out) const {
  if (!grounded) return false;
  out = hit;
  // The raw pointer is refreshed from the reference, so a contact whose collider is gone counts as
  // no hit, even though the rest of out has been filled.
  out.collider = hit.colliderRef.Get();
  return out.collider != nullptr;
}

// Prefers the body chosen by the last suspension step and searches the parents only when there is
// none.
Rigidbody* WheelCollider::AttachedRigidbody() const { return body ? body : Owner().GetComponentInParent<Rigidbody>(); }

void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
  const Transform& t = GetTransform();
  const Vector3 up = t.Rotation() * Vector3::Up();
  const float travel = std::isfinite(suspensionDistance) ? std::max(0.0f, suspensionDistance) : 0.0f;
  // In the air the wheel hangs at full travel. On the ground, a travel of 0.3 with 0.1 of
  // compression puts its centre 0.2 below the mount.
  const float extension = grounded ? travel - compression : travel;
  position = t.TransformPoint(center) - up * extension;
  // The order matters: steering turns the axle about the object's up axis, then the spin turns the
  // wheel about that steered axle. A steer angle that is not finite counts as zero, because this
  // can be called with fields that ValidFields refuses.
  rotation = t.Rotation() * Quaternion::AngleAxis(std::isfinite(steerAngle) ? steerAngle : 0.0f, Vector3::Up()) *
             Quaternion::AngleAxis(spinAngle, Vector3::Right());
}

bool WheelCollider::ValidFields() {
  auto finite = [](float v) { return std::isfinite(v); };
  bool ok = finite(radius) && radius > 0.0f && finite(mass) && mass > 0.0f && finite(suspensionDistance) &&
            suspensionDistance >= 0.0f && finite(spring) && spring >= 0.0f && finite(damper) && damper >= 0.0f &&
            finite(targetPosition) && targetPosition >= 0.0f && targetPosition <= 1.0f && finite(forwardFriction) &&
            forwardFriction >= 0.0f && finite(sidewaysFriction) && sidewaysFriction >= 0.0f && finite(motorTorque) &&
            finite(brakeTorque) && finite(steerAngle) && center.IsFinite();
  if (!ok && !warnedFields) {
    Log::Error("WheelCollider on \"{}\": radius and mass must be positive, the others finite and not negative "
               "(targetPosition within 0..1); the wheel does nothing",
               Owner().Path());
  }
  // Remembers the failure so the error is logged once rather than each step, and again only after
  // the fields have been valid in between.
  warnedFields = !ok;
  return ok;
}

void WheelCollider::StepSuspension(float dt) {
  // Reset before the early returns, so a wheel with bad fields or no contact is treated as
  // airborne by StepFriction.
  grounded = false;
  load = 0.0f;
  body = nullptr;
  if (!ValidFields()) return;
  for (SceneObject* o = &Owner(); o && !body; o = o->Parent())
    for (Rigidbody* rb : o->GetComponents<Rigidbody>())
      if (A::State(*rb).system == system && A::State(*rb).created) {
        // The nearest body up the hierarchy wins, but only one that is created in this wheel's own
        // system, as its Bullet body is used directly.
        body = rb;
        break;
      }
  const Transform& t = GetTransform();
  const Vector3 up = t.Rotation() * Vector3::Up();
  const Vector3 mount = t.TransformPoint(center);
  if (!mount.IsFinite() || !up.IsFinite()) return;
  // The ray covers the full travel plus the radius, which is where the bottom of the tyre sits
  // when the suspension is fully extended.
  const float reach = suspensionDistance + radius;

  const btVector3 from = ToBt(mount), to = ToBt(mount - up * reach);
  ClosestRayCallback cb(from, to);
  cb.filter.layerMask = system->Settings().CollisionMask(Owner().Layer());
  cb.filter.hitTriggers = false;
  // Without this the ray could hit the car's own colliders and the wheel would stand on its own
  // body.
  cb.filter.ignoreBody = body;
  system->BulletWorld()->rayTest(from, to, cb);
  if (!cb.collider) {
    compression = 0.0f;
    // Makes the next landing start without a compression speed. Otherwise the jump from no contact
    // to contact within one step would reach the damper as a huge velocity.
    hadContact = false;
    return;
  }
  const float distance = cb.m_closestHitFraction * reach;
  // With a travel of 0.3 and a radius of 0.4 the reach is 0.7, so ground at 0.5 compresses the
  // spring by 0.2. Ground closer than the radius is capped at full travel.
  compression = math::Clamp(reach - distance, 0.0f, suspensionDistance);
  const float compressionSpeed = hadContact ? (compression - previousCompression) / dt : 0.0f;
  previousCompression = compression;
  hadContact = true;
  grounded = true;
  hit.point = mount - up * distance;
  hit.normal = FromBt(cb.normal).Normalized();
  hit.collider = cb.collider;
  hit.colliderRef = Ref<Collider>(cb.collider);

  // Spring about its rest point, plus the damper; a wheel pushes, it never pulls the car down.
  float force = spring * (compression - targetPosition * suspensionDistance) + damper * compressionSpeed;
  force = std::max(0.0f, force);
  load = force;
  hit.force = force;
  if (body && !A::State(*body).builtKinematic && force > 0.0f) {
    btRigidBody& rb = *A::State(*body).body;
    // The push follows the suspension axis, not the ground normal, and acts at the contact point,
    // so an off-centre wheel also pitches and rolls the car.
    rb.applyImpulse(ToBt(up * (force * dt)), ToBt(hit.point) - rb.getCenterOfMassPosition());
    rb.activate(true);
  }
}

void WheelCollider::StepFriction(float dt) {
  // Inertia of a solid disc about its axle.
  const float inertia = 0.5f * mass * radius * radius;
  if (!grounded) {
    // In the air only the motor and the brake act on the wheel's spin.
    if (std::isfinite(inertia) && inertia > 0.0f) {
      spinSpeed += motorTorque / inertia * dt;
      float brakeDelta = std::max(0.0f, brakeTorque) / inertia * dt;
      // A brake strong enough to stop the wheel within this step sets it to zero; subtracting the
      // full amount would spin it backwards.
      spinSpeed = std::fabs(spinSpeed) <= brakeDelta ? 0.0f : spinSpeed - Sign(spinSpeed) * brakeDelta;
    }
    spinAngle = math::Repeat(spinAngle + spinSpeed * dt * math::kRad2Deg, 360.0f);
    return;
  }
  const Transform& t = GetTransform();
  const Vector3 n = hit.normal;
  Vector3 forward = t.Rotation() * Quaternion::AngleAxis(steerAngle, Vector3::Up()) * Vector3::Forward();
  // Flattened onto the ground so drive and grip act along the surface. A wheel rolling axis
  // parallel to the normal leaves nothing to project, and the step ends there.
  forward = Vector3::ProjectOnPlane(forward, n).Normalized();
  if (forward.SqrMagnitude() == 0.0f) return;
  const Vector3 side = Vector3::Cross(n, forward).Normalized();
  hit.forwardDir = forward;
  hit.sidewaysDir = side;
  if (!body || A::State(*body).builtKinematic) {
    hit.forwardSlip = hit.sidewaysSlip = 0.0f;
    return;
  }
  btRigidBody& rb = *A::State(*body).body;
  const btVector3 at = ToBt(hit.point);
  const btVector3 arm = at - rb.getCenterOfMassPosition();
  Vector3 v = FromBt(rb.getVelocityInLocalPoint(arm));
  // Relative to the ground, if the ground moves.
  if (Collider* ground = hit.colliderRef.Get()) {
    const ColliderState& gs = A::State(*ground);
    // A collider merged into a body's compound takes that body ahead of the attached one.
    if (Rigidbody* gb = gs.compoundBody ? gs.compoundBody : gs.attachedBody; gb && A::State(*gb).created)
      v -= gb->GetPointVelocity(hit.point);
  }
  const float vLong = Vector3::Dot(v, forward);
  const float vSide = Vector3::Dot(v, side);
  // The effective mass felt at the contact along this direction, including how easily the body
  // turns there, so force estimates fit the actual change in speed.
  const float massLong = 1.0f / rb.computeImpulseDenominator(at, ToBt(forward));
  const float massSide = 1.0f / rb.computeImpulseDenominator(at, ToBt(side));

  // What the wheel asks of the road this step.
  const float stopLong = massLong * std::fabs(vLong) / dt;  // force that stops the rolling within the step
  float demandLong = motorTorque / radius;
  // Brake and rolling resistance oppose the motion, each capped at the force that would halt it
  // within the step, so at rest they ask for nothing.
  demandLong -= Sign(vLong) * std::min(std::max(0.0f, brakeTorque) / radius, stopLong);
  demandLong -= Sign(vLong) * std::min(kRollingResistance * load, stopLong);
  const float demandSide = -massSide * vSide / dt;  // cancel the sideways slide

  // What the road can give: a friction ellipse scaled by the load.
  float fLong = demandLong, fSide = demandSide;
  const float maxLong = forwardFriction * load, maxSide = sidewaysFriction * load;
  // With both limits at 1000, demands of 1200 and 1600 give a ratio of 2 and are cut to 600 and
  // 800, keeping their direction. A limit of zero cannot be divided by, so any demand against it
  // counts as a very large excess.
  const float ratio = std::sqrt((maxLong > 0.0f ? (fLong / maxLong) * (fLong / maxLong) : (fLong != 0.0f ? 1e9f : 0.0f)) +
                                (maxSide > 0.0f ? (fSide / maxSide) * (fSide / maxSide) : (fSide != 0.0f ? 1e9f : 0.0f)));
  if (ratio > 1.0f) {
    fLong /= ratio;
    fSide /= ratio;
  }
  rb.applyImpulse(ToBt((forward * fLong + side * fSide) * dt), arm);
  rb.activate(true);

  // The part of the drive or brake the road could not take spins the wheel up or locks it.
  const float rimMass = inertia / (radius * radius);
  // The rim mass is half the wheel's mass. For a 20 kg wheel, 500 N the road could not take over
  // 0.02 s changes the rim speed by 500 * 0.02 / 10 = 1 m/s.
  float rimSpeed = vLong + (demandLong - fLong) * dt / rimMass;
  // Braking without drive holds the rim between standstill and ground speed, so a locked wheel
  // slides without turning backwards.
  if (brakeTorque > 0.0f && std::fabs(motorTorque) < 1e-6f)
    rimSpeed = vLong >= 0.0f ? math::Clamp(rimSpeed, 0.0f, std::max(vLong, 0.0f)) : math::Clamp(rimSpeed, vLong, 0.0f);
  spinSpeed = rimSpeed / radius;
  spinAngle = math::Repeat(spinAngle + spinSpeed * dt * math::kRad2Deg, 360.0f);
  // Held at 1 or more so that slip stays bounded by the speed difference when the car barely
  // moves.
  const float reference = std::max(std::fabs(vLong), 1.0f);
  hit.forwardSlip = (rimSpeed - vLong) / reference;
  hit.sidewaysSlip = vSide / reference;
}

}  // namespace vk
