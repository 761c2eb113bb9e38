// Ragdolls built from a content template: jointed bodies that fall together, and the freeze that
// makes them kinematic and strips their colliders.
#include <gtest/gtest.h>

#include "platform/physics/Ragdoll.h"
#include "platform/physics/RagdollJoint.h"
#include "tests/physics/PhysicsTestWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

// Hips with a spine and a head stacked above it, and a leg hanging below; every bone a body.
const char* kDummy = R"({"root": {"name": "Dummy", "components": [{"type": "Ragdoll"}], "children": [
  {"name": "Hips", "position": [0, 1, 0], "components": [
     {"type": "Rigidbody", "fields": {"mass": 10}},
     {"type": "BoxCollider", "fields": {"size": [0.4, 0.25, 0.25]}}],
   "children": [
     {"name": "Spine", "position": [0, 0.45, 0], "components": [
        {"type": "Rigidbody", "fields": {"mass": 8}},
        {"type": "CapsuleCollider", "fields": {"radius": 0.15, "height": 0.5}},
        {"type": "RagdollJoint", "fields": {"anchor": [0, -0.22, 0], "axis": [0, 1, 0],
                                            "swingLimit1": 30, "swingLimit2": 30, "twistLimit": 10}}],
      "children": [
        {"name": "Head", "position": [0, 0.4, 0], "components": [
           {"type": "Rigidbody", "fields": {"mass": 4}},
           {"type": "SphereCollider", "fields": {"radius": 0.12}},
           {"type": "RagdollJoint", "fields": {"anchor": [0, -0.15, 0], "axis": [0, 1, 0]}}]}]},
     {"name": "Leg", "position": [0.1, -0.45, 0], "components": [
        {"type": "Rigidbody", "fields": {"mass": 6}},
        {"type": "CapsuleCollider", "fields": {"radius": 0.1, "height": 0.7}},
        {"type": "RagdollJoint", "fields": {"anchor": [0, 0.32, 0], "axis": [0, -1, 0], "swingLimit1": 60}}]}]}]}})";

struct Dummy {
  SceneObject* root;
  SceneObject* hips;
  SceneObject* spine;
  SceneObject* head;
  SceneObject* leg;
};

Dummy Spawn(PhysicsWorld& pw) {
  pw.world.Content().AddTemplateJson("dummy", Json::parse(kDummy)["root"]);
  SceneObject* root = pw.world.Instantiate("dummy", Vector3{0, 0.3f, 0}, Quaternion::Identity());
  EXPECT_NE(root, nullptr);
  Transform& t = root->GetTransform();
  return Dummy{root, &t.Find("Hips")->Owner(), &t.Find("Hips/Spine")->Owner(), &t.Find("Hips/Spine/Head")->Owner(),
               &t.Find("Hips/Leg")->Owner()};
}

TEST(RagdollTest, JointsKeepTheBonesTogetherWhileItFalls) {
  PhysicsWorld pw;
  pw.Ground();
  Dummy d = Spawn(pw);
  ASSERT_NE(d.root, nullptr);
  auto* ragdoll = d.root->GetComponent<Ragdoll>();
  ASSERT_EQ(ragdoll->Bodies().size(), 4u);
  pw.Step();
  for (RagdollJoint* j : d.root->GetComponentsInChildren<RagdollJoint>()) EXPECT_TRUE(j->IsActive());
  EXPECT_EQ(d.spine->GetComponent<RagdollJoint>()->ConnectedBody(), d.hips->GetComponent<Rigidbody>());
  // Each joint's anchor, as seen from the body it hangs on: the two must stay together.
  struct Link {
    SceneObject* child;
    SceneObject* parent;
    Vector3 anchor;          // in the child
    Vector3 anchorInParent;  // the same point in the parent
  };
  std::vector<Link> links;
  for (SceneObject* bone : {d.spine, d.head, d.leg}) {
    SceneObject* parent = bone->Parent();
    Vector3 a = bone->GetComponent<RagdollJoint>()->anchor;
    links.push_back({bone, parent, a, parent->GetTransform().InverseTransformPoint(bone->GetTransform().TransformPoint(a))});
  }
  // Knock only the hips sideways: the rest is dragged along by the joints.
  d.hips->GetComponent<Rigidbody>()->AddForce(Vector3{6, 0, 0}, ForceMode::VelocityChange);
  float worst = 0.0f;
  for (int i = 0; i < 150; ++i) {
    pw.Step();
    for (const Link& l : links)
      worst = std::max(worst, Vector3::Distance(l.child->GetTransform().TransformPoint(l.anchor),
                                                l.parent->GetTransform().TransformPoint(l.anchorInParent)));
  }
  EXPECT_LT(worst, 0.05f);  // the bones never came apart
  EXPECT_GT(d.head->GetTransform().Position().x, 0.5f);  // the head went along
  EXPECT_LT(d.head->GetTransform().Position().y, 1.0f);  // and it all fell down
  for (SceneObject* bone : {d.hips, d.spine, d.head, d.leg}) EXPECT_GT(bone->GetTransform().Position().y, -0.05f);
}

TEST(RagdollTest, FreezeMakesEveryBodyKinematicAndRemovesColliders) {
  PhysicsWorld pw;
  pw.Ground();
  Dummy d = Spawn(pw);
  ASSERT_NE(d.root, nullptr);
  pw.Step(60);
  auto* ragdoll = d.root->GetComponent<Ragdoll>();
  ragdoll->Freeze();
  pw.Step();
  EXPECT_TRUE(ragdoll->IsFrozen());
  for (Rigidbody* b : ragdoll->Bodies()) {
    EXPECT_TRUE(b->isKinematic);
    EXPECT_FALSE(b->IsSleeping());
  }
  EXPECT_TRUE(d.root->GetComponentsInChildren<Collider>(true).empty());
  EXPECT_TRUE(d.root->GetComponentsInChildren<RagdollJoint>(true).empty());
  const Vector3 head = d.head->GetTransform().Position();
  pw.Step(50);
  EXPECT_EQ(d.head->GetTransform().Position(), head);  // it lies still
  RaycastHit hit;
  ASSERT_TRUE(pw.physics->Raycast(head + Vector3{0, 5, 0}, Vector3::Down(), hit));
  EXPECT_EQ(hit.object->Name(), "Ground");  // nothing of it is hit any more
  // Frozen bones follow their objects: an animation may still pose the body.
  d.hips->GetTransform().SetPosition(Vector3{5, 1, 5});
  pw.Step();
  EXPECT_EQ(d.hips->GetTransform().Position(), (Vector3{5, 1, 5}));
}

}  // namespace
