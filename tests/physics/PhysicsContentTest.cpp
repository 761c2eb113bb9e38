// Every physics component loads from a content file by name, with its fields, and takes part in
// the simulation as loaded; bad field values are refused by the loader.
#include <gtest/gtest.h>

#include "platform/physics/Ragdoll.h"
#include "platform/physics/RagdollJoint.h"
#include "platform/physics/WheelCollider.h"
#include "tests/physics/PhysicsTestWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

// Terrain has 17 samples per side at a spacing of 1, so it spans 16 units; placed at -8 it covers
// -8 to 8 in x and z. The other root objects stand within that area, so keep new ones inside it if
// they must land. The id "a" exists for the joint's connectedBody ref, and layer 8 for the masked
// ray in the test below.
const char* kScene = R"({"objects": [
  {"name": "Terrain", "layer": 8, "position": [-8, 0, -8], "components": [
     {"type": "TerrainCollider", "fields": {"samplesX": 17, "samplesZ": 17, "cellSize": [1, 1], "seed": 5,
                                            "amplitude": 0.5, "featureSize": 4, "octaves": 2}}]},
  {"name": "Rock", "position": [3, 2, 0], "components": [
     {"type": "MeshCollider", "fields": {"vertices": [[-1, 0, -1], [1, 0, -1], [0, 0, 1]], "triangles": [0, 1, 2]}}]},
  {"name": "Door", "position": [-3, 1, 0], "components": [
     {"type": "BoxCollider", "fields": {"size": [1, 2, 0.1], "center": [0, 0.5, 0]}}]},
  {"name": "Ladder", "position": [0, 1, 5], "components": [
     {"type": "CapsuleCollider", "fields": {"radius": 0.3, "height": 3, "direction": 1, "isTrigger": true}}]},
  {"name": "Hero", "position": [0, 3, 0], "components": [
     {"type": "CharacterController", "fields": {"height": 1.8, "radius": 0.4, "slopeLimit": 50, "stepOffset": 0.35,
                                                "skinWidth": 0.01}}]},
  {"name": "Ball", "position": [2, 5, 2], "components": [
     {"type": "SphereCollider", "fields": {"radius": 0.25}},
     {"type": "Rigidbody", "fields": {"mass": 3, "drag": 0.1, "angularDrag": 0.2, "useGravity": true,
                                      "isKinematic": false, "freezeRotation": true,
                                      "centerOfMass": [0, 0, 0], "automaticCenterOfMass": false}}]},
  {"name": "Cart", "position": [-5, 3, -5], "components": [{"type": "Rigidbody", "fields": {"mass": 50}}],
   "children": [
     {"name": "Frame", "components": [{"type": "BoxCollider", "fields": {"size": [1, 0.2, 2]}}]},
     {"name": "Wheel", "position": [0, -0.1, 0.8], "components": [
        {"type": "WheelCollider", "fields": {"radius": 0.3, "mass": 5, "suspensionDistance": 0.2, "spring": 8000,
                                             "damper": 800, "targetPosition": 0.4, "forwardFriction": 1.2,
                                             "sidewaysFriction": 0.9, "motorTorque": 0, "brakeTorque": 0,
                                             "steerAngle": 5, "center": [0, 0, 0]}}]}]},
  {"name": "Doll", "position": [4, 3, 4], "components": [{"type": "Ragdoll"}], "children": [
     {"name": "A", "id": "a", "components": [{"type": "Rigidbody"}, {"type": "SphereCollider"}]},
     {"name": "B", "position": [0, -1.2, 0], "components": [{"type": "Rigidbody"}, {"type": "SphereCollider"},
        {"type": "RagdollJoint", "fields": {"connectedBody": {"ref": "a"}, "anchor": [0, 0.6, 0],
                                            "axis": [0, 1, 0], "swingLimit1": 45, "swingLimit2": 20,
                                            "twistLimit": 5, "enableCollision": false}}]}]}
]})";

// Checks the loaded fields and references first, then simulates, then queries the settled world
// with rays. The order matters because the ball and hero checks need the steps to have run.
TEST(PhysicsContentTest, EveryComponentLoadsFromAScene) {
  PhysicsWorld pw;
  pw.world.Content().AddSceneJson("yard", Json::parse(kScene));
  std::string error;
  // Asserted rather than expected, since the lines below dereference the found objects without a
  // null check.
  ASSERT_TRUE(pw.world.LoadScene("yard", &error)) << error;
  auto find = [&](const char* path) { return pw.world.FindByPath(path); };
  auto* terrain = find("/Terrain")->GetComponent<TerrainCollider>();
  EXPECT_EQ(terrain->samplesX, 17);
  EXPECT_TRUE(terrain->IsInSimulation());
  EXPECT_TRUE(find("/Rock")->GetComponent<MeshCollider>()->IsInSimulation());
  EXPECT_TRUE(find("/Ladder")->GetComponent<Collider>()->isTrigger);
  auto* cc = find("/Hero")->GetComponent<CharacterController>();
  EXPECT_FLOAT_EQ(cc->stepOffset, 0.35f);
  EXPECT_FLOAT_EQ(cc->ContactGap(), 0.01f);
  auto* ball = find("/Ball")->GetComponent<Rigidbody>();
  EXPECT_FLOAT_EQ(ball->mass, 3.0f);
  EXPECT_TRUE(ball->freezeRotation);
  auto* wheel = find("/Cart/Wheel")->GetComponent<WheelCollider>();
  EXPECT_FLOAT_EQ(wheel->sidewaysFriction, 0.9f);
  // The wheel's object has no Rigidbody of its own, so it must attach to the one on its parent,
  // Cart.
  EXPECT_EQ(wheel->AttachedRigidbody(), find("/Cart")->GetComponent<Rigidbody>());
  auto* joint = find("/Doll/B")->GetComponent<RagdollJoint>();
  // The ref names an object id, yet the field resolves to the Rigidbody on that object.
  EXPECT_EQ(joint->connectedBody.Get(), find("/Doll/A")->GetComponent<Rigidbody>());
  pw.Step();
  EXPECT_TRUE(joint->IsActive());
  // The loaded world behaves: the ball lands on the terrain, the hero stands on it.
  for (int i = 0; i < 150; ++i) {
    // The hero has no Rigidbody, so the test moves it down itself. 150 moves of 0.1 ask for 15
    // units from a start at y = 3, so it is still pressing on the terrain at the last move, which
    // IsGrounded relies on.
    cc->Move(Vector3{0, -0.1f, 0});
    pw.Step();
  }
  float ground = 0;
  // The terrain is uneven, so the height is sampled under the ball's final position instead of
  // being a constant.
  ASSERT_TRUE(terrain->SampleHeight(find("/Ball")->GetTransform().Position(), ground));
  // A resting ball has its centre one radius, 0.25, above the ground. On a slope the centre sits
  // slightly higher than that, which the tolerance absorbs.
  EXPECT_NEAR(find("/Ball")->GetTransform().Position().y, ground + 0.25f, 0.05f);
  EXPECT_TRUE(cc->IsGrounded());
  RaycastHit hit;
  // Ladder is a trigger, so the query asks for triggers explicitly. It stands above the terrain on
  // this ray and must be hit first.
  ASSERT_TRUE(pw.physics->Raycast(Vector3{0, 10, 5}, Vector3::Down(), hit, 100, PhysicsSettings::kAllLayers,
                                  QueryTriggers::Collide));
  EXPECT_EQ(hit.object->Name(), "Ladder");
  // Same ray, but the mask holds only bit 8, Terrain's layer, so the ladder in between is passed
  // over.
  ASSERT_TRUE(pw.physics->Raycast(Vector3{0, 10, 5}, Vector3::Down(), hit, 100, 1u << 8));
  EXPECT_EQ(hit.object->Name(), "Terrain");
}

TEST(PhysicsContentTest, BadValuesAreRefusedByTheLoader) {
  struct Case {
    const char* object;
    // Text the error must contain, here the name of the offending field.
    const char* expected;
  };
  // One kind of mistake per row: too few numbers for a vector, a string for a number, an unknown
  // key beside a valid one, and a negative seed.
  const Case cases[] = {
      {R"({"name": "X", "components": [{"type": "BoxCollider", "fields": {"size": [1, 2]}}]})", "size"},
      {R"({"name": "X", "components": [{"type": "Rigidbody", "fields": {"mass": "heavy"}}]})", "mass"},
      {R"({"name": "X", "components": [{"type": "SphereCollider", "fields": {"radius": 1, "radus": 2}}]})", "radus"},
      {R"({"name": "X", "components": [{"type": "TerrainCollider", "fields": {"seed": -1}}]})", "seed"},
  };
  for (const Case& c : cases) {
    // A new world for each case lets the name "bad" be reused and makes the collider count start
    // from zero.
    PhysicsWorld pw;
    pw.world.Content().AddSceneJson("bad", Json{{"objects", Json::array({Json::parse(c.object)})}});
    std::string error;
    LogCapture log;
    EXPECT_FALSE(pw.world.LoadScene("bad", &error)) << c.object;
    // A substring match, so the wording of the message may change. "radus" does not occur inside
    // "radius", so an error naming only the valid field would not pass.
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // A refused scene must leave no collider behind. The Rigidbody row declares none, so this
    // check bears on the other three.
    EXPECT_EQ(pw.physics->ColliderCount(), 0u);
  }
}

}  // namespace
