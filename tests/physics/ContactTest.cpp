// Contacts: collision enter / exit with points and impact velocity, trigger enter / stay / exit,
// who receives them, deterministic order, and callbacks that change the scene.
#include <gtest/gtest.h>

#include "tests/physics/PhysicsTestWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

TEST(ContactTest, ABallLandingReportsEnterOnBothSidesAndExitWhenLifted) {
  PhysicsWorld pw;
  SceneObject& ground = pw.Ground();
  SceneObject& ball = pw.Ball("Ball", Vector3{0, 5.5f, 0});
  auto& groundLog = ground.AddComponent<ContactLog>();
  auto& ballLog = ball.AddComponent<ContactLog>();
  pw.Step(150);
  EXPECT_EQ(ballLog.events, (std::vector<std::string>{"CollisionEnter:Ground"}));
  EXPECT_EQ(groundLog.events, (std::vector<std::string>{"CollisionEnter:Ball"}));
  ASSERT_EQ(ballLog.collisions.size(), 1u);
  const Collision& c = ballLog.collisions[0];
  EXPECT_EQ(c.object, &ground);
  EXPECT_EQ(c.thisCollider, ball.GetComponent<Collider>());
  EXPECT_EQ(c.rigidbody, nullptr);
  // Falling 5 m: the impact speed is about sqrt(2 g h), taken before the bounce was resolved.
  EXPECT_NEAR(c.relativeVelocity.y, -std::sqrt(2 * 9.81f * 5.0f), 0.3f);
  ASSERT_FALSE(c.contacts.empty());
  EXPECT_NEAR(c.contacts[0].normal.y, 1.0f, 1e-3f);  // from the ground towards the ball
  EXPECT_NEAR(c.contacts[0].point.y, 0.0f, 0.05f);
  // The ground sees the same contact from its side.
  ASSERT_EQ(groundLog.collisions.size(), 1u);
  EXPECT_NEAR(groundLog.collisions[0].contacts[0].normal.y, -1.0f, 1e-3f);
  EXPECT_NEAR(groundLog.collisions[0].relativeVelocity.y, -c.relativeVelocity.y, 1e-4f);
  EXPECT_EQ(groundLog.collisions[0].rigidbody, ball.GetComponent<Rigidbody>());

  ball.GetTransform().SetPosition(Vector3{0, 10, 0});
  pw.Step(2);
  EXPECT_EQ(ballLog.events.back(), "CollisionExit:Ground");
  EXPECT_EQ(groundLog.events.back(), "CollisionExit:Ball");
  EXPECT_EQ(ballLog.Count("CollisionExit:Ground"), 1);
}

TEST(ContactTest, RebuildingABodyDoesNotRestartItsContacts) {
  PhysicsWorld pw;
  pw.Ground();
  pw.TriggerBox("Zone", Vector3{0, 0.25f, 0}, Vector3{4, 1.5f, 4});  // up to y = 1
  SceneObject& crate = pw.DynamicBox("Crate", Vector3{0, 0.5f, 0}, Vector3{1, 1, 1});
  auto& log = crate.AddComponent<ContactLog>();
  pw.Step(20);
  ASSERT_EQ(log.Count("CollisionEnter:Ground"), 1);
  ASSERT_EQ(log.Count("TriggerEnter:Zone"), 1);
  auto* body = crate.GetComponent<Rigidbody>();
  body->SetMass(5.0f);
  pw.Step(5);
  body->SetCenterOfMass(Vector3{0, -0.2f, 0});
  pw.Step(5);
  SceneObject& handle = pw.Object("Handle", Vector3{0, 1.4f, 0}, &crate);  // a new collider joins the body
  handle.AddComponent<BoxCollider>().SetSize(Vector3{0.2f, 0.2f, 0.2f});
  pw.Step(5);
  EXPECT_EQ(log.Count("CollisionEnter:Ground"), 1);
  EXPECT_EQ(log.Count("CollisionExit:Ground"), 0);
  EXPECT_EQ(log.Count("TriggerEnter:Zone"), 1);
  EXPECT_EQ(log.Count("TriggerExit:Zone"), 0);
}

TEST(ContactTest, TriggerCountsForABodyFallingThrough) {
  PhysicsWorld pw;
  SceneObject& zone = pw.TriggerBox("Zone", Vector3{0, 0, 0}, Vector3{4, 2, 4});
  SceneObject& ball = pw.Ball("Ball", Vector3{0, 3, 0}, 0.25f);
  auto& zoneLog = zone.AddComponent<ContactLog>();
  auto& ballLog = ball.AddComponent<ContactLog>();
  pw.Step(100);
  EXPECT_EQ(zoneLog.Count("TriggerEnter:Ball"), 1);
  EXPECT_EQ(zoneLog.Count("TriggerExit:Ball"), 1);
  EXPECT_GE(zoneLog.Count("TriggerStay:Ball"), 3);
  EXPECT_EQ(ballLog.Count("TriggerEnter:Zone"), 1);
  EXPECT_EQ(ballLog.Count("TriggerExit:Zone"), 1);
  EXPECT_EQ(ballLog.Count("TriggerStay:Zone"), zoneLog.Count("TriggerStay:Ball"));
  // Enter, then stays, then exit: nothing out of order.
  EXPECT_EQ(zoneLog.events.front(), "TriggerEnter:Ball");
  EXPECT_EQ(zoneLog.events.back(), "TriggerExit:Ball");
  // A trigger blocks nothing.
  EXPECT_LT(ball.GetTransform().Position().y, -5.0f);
  EXPECT_TRUE(zoneLog.collisions.empty());
}

TEST(ContactTest, StaticTriggersIgnoreStaticColliders) {
  PhysicsWorld pw;
  pw.Ground();
  SceneObject& zone = pw.TriggerBox("Zone", Vector3{0, 0, 0}, Vector3{4, 2, 4});  // half in the ground
  auto& log = zone.AddComponent<ContactLog>();
  pw.Step(10);
  EXPECT_TRUE(log.events.empty());
}

TEST(ContactTest, DisablingATriggerEndsItsContacts) {
  PhysicsWorld pw(PhysicsSettings{});
  SceneObject& zone = pw.TriggerBox("Zone", Vector3{0, 0, 0}, Vector3{4, 4, 4});
  SceneObject& ball = pw.Ball("Ball", Vector3{0, 0, 0});
  ball.GetComponent<Rigidbody>()->SetUseGravity(false);
  auto& ballLog = ball.AddComponent<ContactLog>();
  pw.Step(3);
  EXPECT_EQ(ballLog.Count("TriggerEnter:Zone"), 1);
  zone.GetComponent<Collider>()->SetEnabled(false);
  pw.Step(3);
  EXPECT_EQ(ballLog.Count("TriggerExit:Zone"), 1);
  int stays = ballLog.Count("TriggerStay:Zone");
  pw.Step(3);
  EXPECT_EQ(ballLog.Count("TriggerStay:Zone"), stays);
  zone.GetComponent<Collider>()->SetEnabled(true);
  pw.Step(2);
  EXPECT_EQ(ballLog.Count("TriggerEnter:Zone"), 2);
}

TEST(ContactTest, ChildCollidersReportToTheirObjectAndTheBodysObject) {
  PhysicsWorld pw;
  pw.Ground();
  SceneObject& cart = pw.Object("Cart", Vector3{0, 3, 0});
  cart.AddComponent<Rigidbody>();
  SceneObject& wheel = pw.Object("Wheel", Vector3{0, 2.5f, 0}, &cart);
  wheel.AddComponent<SphereCollider>();
  auto& cartLog = cart.AddComponent<ContactLog>();
  auto& wheelLog = wheel.AddComponent<ContactLog>();
  pw.Step(100);
  EXPECT_EQ(cartLog.Count("CollisionEnter:Ground"), 1);
  EXPECT_EQ(wheelLog.Count("CollisionEnter:Ground"), 1);
  ASSERT_EQ(cartLog.collisions.size(), 1u);
  EXPECT_EQ(cartLog.collisions[0].thisCollider, wheel.GetComponent<Collider>());
}

TEST(ContactTest, TriggersOnBodiesMeetStaticCollidersAndOtherTriggers) {
  PhysicsWorld pw;
  pw.Ground();
  pw.TriggerBox("Zone", Vector3{0, 0.5f, 0}, Vector3{4, 1, 4});
  SceneObject& crate = pw.DynamicBox("Crate", Vector3{0, 3, 0}, Vector3{0.5f, 0.5f, 0.5f});
  // A pickup range around the crate that rides with it.
  SceneObject& range = pw.Object("Range", Vector3{0, 3, 0}, &crate);
  auto& sphere = range.AddComponent<SphereCollider>();
  sphere.SetRadius(1.0f);
  sphere.SetTrigger(true);
  auto& rangeLog = range.AddComponent<ContactLog>();
  auto& crateLog = crate.AddComponent<ContactLog>();
  pw.Step(100);
  EXPECT_EQ(rangeLog.Count("TriggerEnter:Zone"), 1);    // trigger against trigger
  EXPECT_EQ(rangeLog.Count("TriggerEnter:Ground"), 1);  // a riding trigger against the ground
  EXPECT_EQ(crateLog.Count("TriggerEnter:Zone"), 2);     // the crate itself, and its range trigger
  EXPECT_EQ(crateLog.Count("CollisionEnter:Ground"), 1);
  EXPECT_EQ(rangeLog.Count("TriggerEnter:Crate"), 0);    // never with its own body
  // The trigger moved with the crate: a ray finds it around the crate's resting place.
  RaycastHit hit;
  ASSERT_TRUE(pw.physics->Raycast(Vector3{0, 5, 0}, Vector3::Down(), hit));
  EXPECT_EQ(hit.object, &range);
  EXPECT_NEAR(hit.point.y, crate.GetTransform().Position().y + 1.0f, 1e-3f);
}

TEST(ContactTest, TwoBodiesCollidingBothHearIt) {
  PhysicsWorld pw(PhysicsSettings{});
  SceneObject& a = pw.Ball("A", Vector3{-3, 0, 0});
  SceneObject& b = pw.Ball("B", Vector3{3, 0, 0}, 0.5f, 3.0f);
  for (SceneObject* o : {&a, &b}) o->GetComponent<Rigidbody>()->SetUseGravity(false);
  a.GetComponent<Rigidbody>()->SetVelocity(Vector3{4, 0, 0});
  b.GetComponent<Rigidbody>()->SetVelocity(Vector3{-2, 0, 0});
  auto& logA = a.AddComponent<ContactLog>();
  auto& logB = b.AddComponent<ContactLog>();
  pw.Step(100);
  ASSERT_EQ(logA.collisions.size(), 1u);
  ASSERT_EQ(logB.collisions.size(), 1u);
  EXPECT_NEAR(logA.collisions[0].relativeVelocity.x, 6.0f, 1e-3f);  // closing speed, before the impact
  EXPECT_NEAR(logB.collisions[0].relativeVelocity.x, -6.0f, 1e-3f);
  EXPECT_EQ(logA.collisions[0].rigidbody, b.GetComponent<Rigidbody>());
  EXPECT_LT(logA.collisions[0].contacts[0].normal.x, -0.99f);  // from B towards A
  // Momentum is kept: 1 * 4 + 3 * -2 = -2.
  float p = a.GetComponent<Rigidbody>()->Velocity().x + 3 * b.GetComponent<Rigidbody>()->Velocity().x;
  EXPECT_NEAR(p, -2.0f, 1e-3f);
  EXPECT_EQ(logA.Count("CollisionExit:B"), 1);
}

// Destroys whatever it touches first.
class Eater : public Behaviour {
  VK_COMPONENT(Eater, Behaviour)
 public:
  int eaten = 0;
  void OnTriggerEnter(Collider& other) override {
    ++eaten;
    GetWorld().Destroy(other.Owner());
  }
};

TEST(ContactTest, CallbacksMayDestroyWhatTheyTouch) {
  PhysicsWorld pw;
  SceneObject& mouth = pw.TriggerBox("Mouth", Vector3{0, 0, 0}, Vector3{6, 1, 6});
  auto& eater = mouth.AddComponent<Eater>();
  for (int i = 0; i < 5; ++i) {
    SceneObject& b = pw.Ball("Crumb" + std::to_string(i), Vector3{i - 2.0f, 2, 0}, 0.3f);
    b.AddComponent<ContactLog>();
  }
  pw.Step(60);
  EXPECT_EQ(eater.eaten, 5);
  EXPECT_EQ(pw.world.FindAll<ContactLog>().size(), 0u);
  EXPECT_EQ(pw.physics->BodyCount(), 0u);
}

// A scene where several things land and cross triggers in the same steps.
std::vector<std::string> EventTrace() {
  PhysicsWorld pw;
  SceneObject& ground = pw.Ground();
  std::vector<ContactLog*> logs{&ground.AddComponent<ContactLog>()};
  for (int i = 0; i < 3; ++i) {
    SceneObject& zone = pw.TriggerBox("Zone" + std::to_string(i), Vector3{i * 3.0f, 1.5f, 0}, Vector3{2.5f, 1, 2.5f});
    logs.push_back(&zone.AddComponent<ContactLog>());
  }
  for (int i = 0; i < 6; ++i) {
    SceneObject& b = pw.Ball("Ball" + std::to_string(i), Vector3{(i % 3) * 3.0f + (i / 3) * 0.6f - 0.3f, 4, 0}, 0.25f);
    logs.push_back(&b.AddComponent<ContactLog>());
  }
  // One global trace: every callback in the order it ran, tagged with the step and the receiver.
  std::vector<std::string> trace;
  std::vector<size_t> seen(logs.size(), 0);
  for (int step = 0; step < 80; ++step) {
    pw.Step();
    for (size_t k = 0; k < logs.size(); ++k)
      for (; seen[k] < logs[k]->events.size(); ++seen[k])
        trace.push_back(std::to_string(step) + " " + logs[k]->Owner().Name() + " " + logs[k]->events[seen[k]]);
  }
  return trace;
}

TEST(ContactTest, CallbackOrderIsTheSameOnEveryRun) {
  std::vector<std::string> first = EventTrace();
  ASSERT_GT(first.size(), 30u);
  for (int run = 0; run < 4; ++run) EXPECT_EQ(EventTrace(), first) << "run " << run;
}

// Writes every callback into one shared list, so the order across objects is visible.
class OrderLog : public Behaviour {
  VK_COMPONENT(OrderLog, Behaviour)
 public:
  std::vector<std::string>* out = nullptr;
  void OnTriggerEnter(Collider& other) override {
    out->push_back(Owner().Name() + "<" + other.Owner().Name());
  }
};

TEST(ContactTest, EventsOfOneStepComeInColliderIdOrder) {
  PhysicsWorld pw(PhysicsSettings{});
  std::vector<std::string> order;
  // Created first: the lowest ids.
  for (int i = 0; i < 3; ++i)
    pw.TriggerBox("Z" + std::to_string(i), Vector3{i * 5.0f, 0, 0}, Vector3{2, 2, 2})
        .AddComponent<OrderLog>()
        .out = &order;
  // Bodies created in reverse position order appear all at once inside the zones.
  for (int i = 2; i >= 0; --i) {
    SceneObject& b = pw.Ball("B" + std::to_string(i), Vector3{i * 5.0f, 0, 0}, 0.3f);
    b.GetComponent<Rigidbody>()->SetUseGravity(false);
    b.AddComponent<OrderLog>().out = &order;
  }
  pw.Step();
  // Pairs by (lower id, higher id): (Z0, B0), (Z1, B1), (Z2, B2); each pair tells the lower id first.
  EXPECT_EQ(order, (std::vector<std::string>{"Z0<B0", "B0<Z0", "Z1<B1", "B1<Z1", "Z2<B2", "B2<Z2"}));
}

}  // namespace
