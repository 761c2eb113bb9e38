/*
 * Stores a body's settings and motion requests and carries them to a Bullet body that may not
 * exist yet. Property setters write the public field and mark the body dirty, while calls that
 * need the simulated body get it through Live, which flushes those changes first. Both sides meet
 * in BodyState: continuous forces and torques add up there, and velocities set too early wait in
 * its pending fields. With a live body, impulses and velocity changes go straight to Bullet, and
 * kinematic bodies ignore them. OnEnable and OnDisable decide whether a physics system holds the
 * body at all.
 */
#include "platform/physics/Rigidbody.h"

#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/physics/PhysicsAccess.h"
#include "platform/physics/PhysicsSystem.h"

namespace vk {

namespace {

// Callers return on false before changing any state, so one NaN cannot spread into the accumulated
// forces or into Bullet.
bool Finite(const Vector3& v, const char* what, const Rigidbody& b) {
  if (v.IsFinite()) return true;
  Log::Error("Rigidbody on \"{}\": {} is not finite; ignored", b.Owner().Path(), what);
  return false;
}

}  // namespace

void Rigidbody::Reflect(TypeBuilder<Rigidbody>& t) {
  t.Field("mass", &Rigidbody::mass)
      .Field("drag", &Rigidbody::drag)
      .Field("angularDrag", &Rigidbody::angularDrag)
      .Field("useGravity", &Rigidbody::useGravity)
      .Field("isKinematic", &Rigidbody::isKinematic)
      .Field("freezeRotation", &Rigidbody::freezeRotation)
      .Field("centerOfMass", &Rigidbody::centerOfMass)
      .Field("automaticCenterOfMass", &Rigidbody::automaticCenterOfMass)
      .Method("WakeUp", &Rigidbody::WakeUp)
      .Method("Sleep", &Rigidbody::Sleep);
}

Rigidbody::Rigidbody() : state(std::make_unique<BodyState>()) {}

// The system was handed a reference to this component in AddBody, so a body destroyed while still
// registered has to be taken out here.
Rigidbody::~Rigidbody() {
  if (state->system) state->system->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
  // A body that already has a system is not added a second time.
  if (state->system) return;
  PhysicsSystem* system = GetWorld().GetSystem<PhysicsSystem>();
  if (!system) {
    WarnNoPhysicsSystem(GetWorld(), "Rigidbody");
    return;
  }
  system->AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (state->system) state->system->RemoveBody(*this);
}

bool Rigidbody::IsInSimulation() const { return state->system != nullptr; }

// The live Bullet body after pending changes, or null.
static btRigidBody* Live(BodyState& st) {
  if (!st.system) return nullptr;
  // The flush has to come before the read, because it may create or rebuild the body that the flag
  // and pointer describe. A registered body whose created flag is still false counts as not live.
  st.system->Flush();
  return st.created ? st.body.get() : nullptr;
}

void Rigidbody::SetMass(float m) {
  // NaN compares false with <= 0, so the finite test is needed beside the range test.
  if (!std::isfinite(m) || m <= 0.0f) {
    Log::Error("Rigidbody on \"{}\": mass {} must be positive; ignored", Owner().Path(), m);
    return;
  }
  mass = m;
  // The new mass reaches Bullet at a later flush; an unregistered body only keeps the field.
  if (state->system) state->system->MarkDirty(*this);
}

void Rigidbody::SetKinematic(bool kinematic) {
  isKinematic = kinematic;
  if (state->system) state->system->MarkDirty(*this);
}

void Rigidbody::SetUseGravity(bool use) {
  useGravity = use;
  if (state->system) state->system->MarkDirty(*this);
}

void Rigidbody::SetCenterOfMass(const Vector3& local) {
  if (!Finite(local, "centre of mass", *this)) return;
  centerOfMass = local;
  automaticCenterOfMass = false;
  if (state->system) state->system->MarkDirty(*this);
}

Vector3 Rigidbody::CenterOfMass() const {
  if (Live(*state)) return state->com;
  // The automatic centre is not known without a built body, so zero stands in for it; a fixed
  // centre is returned as it was set.
  return automaticCenterOfMass ? Vector3::Zero() : centerOfMass;
}

Vector3 Rigidbody::WorldCenterOfMass() const {
  if (btRigidBody* b = Live(*state)) return FromBt(b->getCenterOfMassPosition());
  // Without a live body the local centre is only turned and shifted by the object's pose, with no
  // scale: position (0, 2, 0), no rotation and a fixed centre of (0, 1, 0) give (0, 3, 0).
  return GetTransform().Position() + GetTransform().Rotation() * CenterOfMass();
}

Vector3 Rigidbody::Velocity() const {
  if (btRigidBody* b = Live(*state)) return FromBt(b->getLinearVelocity());
  return state->pendingVelocity;
}

void Rigidbody::SetVelocity(const Vector3& v) {
  if (!Finite(v, "velocity", *this)) return;
  if (btRigidBody* b = Live(*state)) {
    // A kinematic body gets its velocity from the motion of its object, so a value set from
    // outside is dropped.
    if (state->builtKinematic) return;
    b->setLinearVelocity(ToBt(v));
    // Bullet does not move a sleeping body, so a real velocity has to wake it; setting zero leaves
    // a sleeper asleep.
    if (v.SqrMagnitude() > 0.0f) b->activate(true);
    return;
  }
  state->pendingVelocity = v;
  state->hasPendingVelocity = true;
}

Vector3 Rigidbody::AngularVelocity() const {
  if (btRigidBody* b = Live(*state)) return FromBt(b->getAngularVelocity());
  return state->pendingAngularVelocity;
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
  if (!Finite(w, "angular velocity", *this)) return;
  if (btRigidBody* b = Live(*state)) {
    if (state->builtKinematic) return;
    b->setAngularVelocity(ToBt(w));
    if (w.SqrMagnitude() > 0.0f) b->activate(true);
    return;
  }
  state->pendingAngularVelocity = w;
  // Linear and angular velocity share this one flag, so setting either marks both pending values
  // as present.
  state->hasPendingVelocity = true;
}

Vector3 Rigidbody::GetPointVelocity(const Vector3& worldPoint) const {
  // Bullet wants the offset from the centre of mass, in world axes, and returns v + w x r. A body
  // at rest in place but turning at (0, 2, 0) gives (0, 0, -2) for a point offset by (1, 0, 0).
  if (btRigidBody* b = Live(*state)) return FromBt(b->getVelocityInLocalPoint(ToBt(worldPoint) - b->getCenterOfMassPosition()));
  return state->pendingVelocity;
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
  if (!Finite(force, "force", *this)) return;
  if (isKinematic) return;
  btRigidBody* b = Live(*state);
  if (b && state->builtKinematic) return;
  // A live body uses the mass it was built with. Before that the field is used, and since it can
  // be written directly, a value that is not positive is replaced by 1 to keep the division below
  // valid.
  const float m = b ? state->builtMass : (mass > 0.0f ? mass : 1.0f);
  switch (mode) {
    case ForceMode::Force:
      state->force += force;
      break;
    case ForceMode::Acceleration:
      // Stored as a force, so the mass cancels when the step applies it: 3 m/s² on a 2 kg body
      // adds 6 N.
      state->force += force * m;
      break;
    case ForceMode::Impulse:
    case ForceMode::VelocityChange: {
      // An impulse of 10 on a 2 kg body changes the velocity by 5; a velocity change ignores the
      // mass.
      Vector3 dv = mode == ForceMode::Impulse ? force / m : force;
      if (b) {
        b->setLinearVelocity(b->getLinearVelocity() + ToBt(dv));
        b->activate(true);
      } else {
        state->pendingVelocity += dv;
        state->hasPendingVelocity = true;
      }
      break;
    }
  }
}

void Rigidbody::AddRelativeForce(const Vector3& localForce, ForceMode mode) {
  AddForce(GetTransform().Rotation() * localForce, mode);
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
  if (!Finite(torque, "torque", *this)) return;
  if (isKinematic || freezeRotation) return;
  btRigidBody* b = Live(*state);
  if (b && state->builtKinematic) return;
  if (!b) {
    // Before the body exists only the direct modes can be kept.
    if (mode == ForceMode::Force) state->torque += torque;
    if (mode == ForceMode::VelocityChange) {
      state->pendingAngularVelocity += torque;
      state->hasPendingVelocity = true;
    }
    return;
  }
  // World inertia tensor from the inverse Bullet keeps (axes with zero inverse inertia cannot turn).
  auto applyInertia = [&](const btVector3& angularAcceleration) {
    const btMatrix3x3& invI = b->getInvInertiaTensorWorld();
    // A zero determinant has no inverse; the zero matrix used instead yields no torque rather than
    // infinities.
    btMatrix3x3 I = invI.determinant() != 0 ? invI.inverse() : btMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 0);
    return I * angularAcceleration;
  };
  switch (mode) {
    case ForceMode::Force:
      state->torque += torque;
      break;
    case ForceMode::Acceleration:
      state->torque += FromBt(applyInertia(ToBt(torque)));
      break;
    case ForceMode::Impulse:
      b->applyTorqueImpulse(ToBt(torque));
      b->activate(true);
      break;
    case ForceMode::VelocityChange:
      // setAngularVelocity does not apply the angular factor itself, so it is multiplied in here
      // to keep locked axes still.
      b->setAngularVelocity(b->getAngularVelocity() + ToBt(torque) * b->getAngularFactor());
      b->activate(true);
      break;
  }
}

void Rigidbody::AddRelativeTorque(const Vector3& localTorque, ForceMode mode) {
  AddTorque(GetTransform().Rotation() * localTorque, mode);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& worldPoint, ForceMode mode) {
  if (!Finite(force, "force", *this) || !Finite(worldPoint, "force position", *this)) return;
  if (isKinematic) return;
  btRigidBody* b = Live(*state);
  if (!b) {
    // The lever arm needs the live centre of mass; without one the push acts as a plain central
    // force and causes no turn.
    AddForce(force, mode);
    return;
  }
  if (state->builtKinematic) return;
  const Vector3 arm = worldPoint - FromBt(b->getCenterOfMassPosition());
  const float m = state->builtMass;
  switch (mode) {
    case ForceMode::Force:
    case ForceMode::Acceleration: {
      Vector3 f = mode == ForceMode::Force ? force : force * m;
      state->force += f;
      // A force of (0, 0, 10) at an arm of (1, 0, 0) adds a torque of (0, -10, 0).
      if (!freezeRotation) state->torque += Vector3::Cross(arm, f);
      break;
    }
    case ForceMode::Impulse:
    case ForceMode::VelocityChange: {
      // applyImpulse divides by the mass again, so a velocity change is first turned into the
      // matching impulse.
      Vector3 impulse = mode == ForceMode::Impulse ? force : force * m;
      b->applyImpulse(ToBt(impulse), ToBt(arm));
      b->activate(true);
      break;
    }
  }
}

void Rigidbody::AddExplosionForce(float force, const Vector3& position, float radius, float upwardsModifier,
                                  ForceMode mode) {
  if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) ||
      !Finite(position, "explosion position", *this))
    return;
  const Vector3 com = WorldCenterOfMass();
  const float distance = Vector3::Distance(com, position);
  if (radius > 0.0f && distance > radius) return;
  // Measured from the true explosion centre, as the lowered one only tilts the direction. Force
  // 100 at distance 4 of radius 10 leaves a factor of 0.6, a push of 60.
  const float falloff = radius > 0.0f ? 1.0f - distance / radius : 1.0f;
  // Lowering the centre tilts every push upwards, lifting what it throws.
  Vector3 direction = (com - (position + Vector3::Down() * upwardsModifier)).Normalized();
  // When the centre of mass lies exactly on the lowered centre there is no direction to take, so
  // the push goes straight up.
  if (direction.SqrMagnitude() == 0.0f) direction = Vector3::Up();
  AddForce(direction * (force * falloff), mode);
}

void Rigidbody::MovePosition(const Vector3& position) {
  if (!Finite(position, "position", *this)) return;
  GetTransform().SetPosition(position);
}

void Rigidbody::MoveRotation(const Quaternion& rotation) {
  if (!rotation.IsFinite()) {
    Log::Error("Rigidbody on \"{}\": rotation is not finite; ignored", Owner().Path());
    return;
  }
  GetTransform().SetRotation(rotation.Normalized());
}

bool Rigidbody::IsSleeping() const {
  btRigidBody* b = Live(*state);
  // Kinematic bodies and bodies that are not live report false.
  return b && !state->builtKinematic && b->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::Sleep() {
  btRigidBody* b = Live(*state);
  if (!b || state->builtKinematic) return;
  // Both velocities are cleared before the state changes, so a later WakeUp starts from rest
  // instead of resuming the old motion.
  b->setLinearVelocity(btVector3(0, 0, 0));
  b->setAngularVelocity(btVector3(0, 0, 0));
  b->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
  if (btRigidBody* b = Live(*state)) b->activate(true);
}

}  // namespace vk
