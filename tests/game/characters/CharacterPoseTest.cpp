// The body pose other players see: a character simulated on the host walks, crouches and dies, and
// the rig of its copy on a remote client follows (legs swing, hips go down, the dead body lies on
// the ground), all from values that reach the client through the ordinary character replication.
#include <gtest/gtest.h>

#include <algorithm>

#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Vornik.h"
#include "platform/anim/Animator.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkIdentity.h"
#include "tests/game/GamePeer.h"

using namespace vk;
using namespace vk::test;

namespace {

class CharacterPoseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<GamePeer>("character_test");
    ASSERT_TRUE(host->loaded) << host->loadError;
    client = std::make_unique<GamePeer>("character_test");
    ASSERT_TRUE(client->loaded) << client->loadError;
    for (GamePeer* p : {host.get(), client.get()})
      for (const char* t : {"characters/player", "characters/human"}) ASSERT_TRUE(p->net->RegisterSpawnable(t));
    std::string error;
    ASSERT_TRUE(StartReadyHost(*host, &error)) << error;
    gm = Vornik::Of(*host->world).gameManager.Get();
    ASSERT_NE(gm, nullptr);
    gm->IsBattleStart = true;
    ASSERT_TRUE(Join(*host, *client));
    SceneObject* o = host->Spawn("characters/human", {0, 0, 0});
    ASSERT_NE(o, nullptr);
    id = o->GetComponent<NetworkIdentity>()->NetId();
    ASSERT_TRUE(PumpUntil(Both(), [&] { return client->Find<CharacterSystem>(id) != nullptr; }));
    onHost = host->Find<CharacterSystem>(id);
    onClient = client->Find<CharacterSystem>(id);
    onHost->isSeeAround = true;  // five updates a second
  }
  std::vector<GamePeer*> Both() { return {host.get(), client.get()}; }
  Transform* Bone(CharacterSystem* c, HumanBone b) {
    Animator* a = c->Owner().GetComponent<Animator>();
    return a ? a->GetBoneTransform(b) : nullptr;
  }
  // Runs frames on both peers; the host's character walks `speed` units a second along +z.
  void Frames(int n, float speed, const std::function<void()>& each = {}) {
    for (int i = 0; i < n; ++i) {
      Transform& t = onHost->GetTransform();
      t.SetPosition(t.Position() + Vector3{0, 0, speed / 60.0f});
      PumpFrames(Both(), 1);
      if (each) each();
    }
  }

  std::unique_ptr<GamePeer> host, client;
  GameManager* gm = nullptr;
  uint32_t id = 0;
  CharacterSystem* onHost = nullptr;
  CharacterSystem* onClient = nullptr;
};

TEST_F(CharacterPoseTest, TheRemoteCopyWalksCrouchesAndFalls) {
  ASSERT_NE(Bone(onClient, HumanBone::Hips), nullptr) << "the character template carries a humanoid rig";
  Transform* thigh = Bone(onClient, HumanBone::LeftUpperLeg);
  Quaternion rest = thigh->LocalRotation();
  float restHips = Bone(onClient, HumanBone::Hips)->LocalPosition().y;

  Frames(60, 0);
  EXPECT_LT(Quaternion::Angle(thigh->LocalRotation(), rest), 1.0f) << "standing still";
  float standing = Bone(onClient, HumanBone::Hips)->Position().y - onClient->GetTransform().Position().y;
  EXPECT_NEAR(standing, 0.95f, 0.02f) << "the rig stands on the character's feet";
  EXPECT_NEAR(Bone(onClient, HumanBone::LeftFoot)->Position().y - onClient->GetTransform().Position().y, 0.03f, 0.02f);

  float swing = 0;
  Frames(180, 2.5f, [&] { swing = std::max(swing, Quaternion::Angle(thigh->LocalRotation(), rest)); });
  EXPECT_GT(swing, 20.0f) << "the copy's legs swing as the host moves it";

  onHost->Sit(1);  // crouch: the body state replicates
  Frames(60, 0);
  ASSERT_EQ(onClient->MovementIndex, 1);
  EXPECT_LT(Bone(onClient, HumanBone::Hips)->LocalPosition().y, restHips - 0.3f);

  onHost->ApplyDamage(255, Vector3{0, 0, 1}, -1, 0);
  Frames(60, 0);
  ASSERT_FALSE(onClient->IsAlive);
  // The living rig hides with the character; the dead body left in its place lies on the ground.
  SceneObject* body = nullptr;
  for (SceneObject* o : client->world->AllObjects(false))
    if (o->Name() == "HumanDead") body = o;
  ASSERT_NE(body, nullptr);
  Animator* deadAnimator = body->GetComponent<Animator>();
  ASSERT_NE(deadAnimator, nullptr);
  Transform* head = deadAnimator->GetBoneTransform(HumanBone::Head);
  ASSERT_NE(head, nullptr);
  EXPECT_LT(head->Position().y - body->GetTransform().Position().y, 0.5f);
}

}  // namespace
