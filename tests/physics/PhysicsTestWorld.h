/*
 * A test builds a PhysicsWorld, places objects through its helpers, then calls Step to run the
 * simulation or queries the physics pointer directly. The box, ball and character helpers all go
 * through Object, which creates the scene object and positions it before a collider or controller
 * is added. They return references, so a test can go on to set a layer, move the object or add
 * components. ContactLog can be attached to an object to turn its callbacks into strings and saved
 * contact data that a test checks afterwards.
 */
#pragma once
// A world with a PhysicsSystem that advances exactly one 0.02 s fixed step per frame, plus helpers
// that build the small scenes the physics tests use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collision.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/RegisterPhysicsTypes.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/time/Clock.h"

namespace vk::test {

// Used for both the fixed step and the frame time, which is what keeps one frame equal to one
// step; Step(120) therefore covers 2.4 s.
constexpr float kDt = 0.02f;

// Records every contact callback its object receives, as "Kind:OtherObjectName".
class ContactLog : public Behaviour {
  VK_COMPONENT(ContactLog, Behaviour)
 public:
  std::vector<std::string> events;
  std::vector<Collision> collisions;
  std::vector<ControllerHit> controllerHits;
  // Matches the whole string, so "TriggerEnter:Ball" counts that one pair while "TriggerEnter"
  // alone gives 0.
  int Count(const std::string& e) const {
    int n = 0;
    for (const std::string& s : events) n += s == e;
    return n;
  }
  void OnTriggerEnter(Collider& other) override { events.push_back("TriggerEnter:" + other.Owner().Name()); }
  void OnTriggerStay(Collider& other) override { events.push_back("TriggerStay:" + other.Owner().Name()); }
  void OnTriggerExit(Collider& other) override { events.push_back("TriggerExit:" + other.Owner().Name()); }
  void OnCollisionEnter(const Collision& c) override {
    events.push_back("CollisionEnter:" + c.object->Name());
    // Only enters are stored here, so collisions lines up with the CollisionEnter events and not
    // with the exits.
    collisions.push_back(c);
  }
  void OnCollisionExit(const Collision& c) override { events.push_back("CollisionExit:" + c.object->Name()); }
  void OnControllerHit(const ControllerHit& h) override {
    events.push_back("ControllerHit:" + h.object->Name());
    controllerHits.push_back(h);
  }
};

class PhysicsWorld {
 public:
  explicit PhysicsWorld(PhysicsSettings settings = PhysicsSettings{}) {
    RegisterPhysicsTypes();
    world.SetClock(&clock);
    world.SetFixedDeltaTime(kDt);
    world.SetFixedFrameTime(kDt);
    physics = &world.AddSystem<PhysicsSystem>(std::move(settings));
  }

  // One frame = one physics step.
  void Step(int frames = 1) { world.Frames(frames); }

  // The position is in world space even with a parent: a child given (9, 0, 0) under a body at
  // (10, 0, 0) stands at x = 9.
  SceneObject& Object(const std::string& name, const Vector3& position, SceneObject* parent = nullptr) {
    SceneObject& o = world.CreateObject(name, parent);
    o.GetTransform().SetPosition(position);
    return o;
  }
  // Without a Rigidbody the box stays where it is put; DynamicBox differs by adding one.
  SceneObject& StaticBox(const std::string& name, const Vector3& position, const Vector3& size,
                         const Quaternion& rotation = Quaternion::Identity()) {
    SceneObject& o = Object(name, position);
    o.GetTransform().SetRotation(rotation);
    o.AddComponent<BoxCollider>().SetSize(size);
    return o;
  }
  SceneObject& Ground(float top = 0.0f, float extent = 200.0f) {
    // The slab is 1 thick, so its centre lies half a unit below the surface: top = 0 puts the
    // centre at y = -0.5.
    return StaticBox("Ground", Vector3{0, top - 0.5f, 0}, Vector3{extent, 1, extent});
  }
  SceneObject& Ball(const std::string& name, const Vector3& position, float radius = 0.5f, float mass = 1.0f) {
    SceneObject& o = Object(name, position);
    o.AddComponent<SphereCollider>().SetRadius(radius);
    o.AddComponent<Rigidbody>().SetMass(mass);
    return o;
  }
  SceneObject& DynamicBox(const std::string& name, const Vector3& position, const Vector3& size, float mass = 1.0f) {
    SceneObject& o = Object(name, position);
    o.AddComponent<BoxCollider>().SetSize(size);
    o.AddComponent<Rigidbody>().SetMass(mass);
    return o;
  }
  SceneObject& TriggerBox(const std::string& name, const Vector3& position, const Vector3& size) {
    SceneObject& o = Object(name, position);
    auto& box = o.AddComponent<BoxCollider>();
    box.SetSize(size);
    box.SetTrigger(true);
    return o;
  }
  // A character: capsule of the given height and radius standing with its feet at `feet`.
  CharacterController& Character(const std::string& name, const Vector3& feet, float height = 2.0f, float radius = 0.5f) {
    // The object's origin is the middle of the capsule: feet at y = 0 and height 2 place it at y =
    // 1.
    SceneObject& o = Object(name, feet + Vector3{0, height * 0.5f, 0});
    auto& cc = o.AddComponent<CharacterController>();
    cc.height = height;
    cc.radius = radius;
    return cc;
  }

  // Declared before world so that it is destroyed after it, since world is given its address.
  ManualClock clock;
  World world;
  PhysicsSystem* physics = nullptr;
};

}  // namespace vk::test
