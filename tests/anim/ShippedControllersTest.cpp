// The controllers the game ships for first-person weapons and interface pages, played as the game
// code drives them: a reload sends "ReloadComplete" once, at its end, however the frames fall and
// whatever is pressed meanwhile; a page sends "Closed" once when its close animation ends.
#include "tests/anim/AnimTestSupport.h"

namespace vk::test {
namespace {

class Receiver : public Behaviour {
  VK_COMPONENT(Receiver, Behaviour)
 public:
  std::vector<double> reloads, closes;
  static void Reflect(TypeBuilder<Receiver>& t) {
    t.Method("ReloadComplete", &Receiver::ReloadComplete).Method("Closed", &Receiver::Closed);
  }
  void ReloadComplete() { reloads.push_back(GetWorld().Time().time); }
  void Closed() { closes.push_back(GetWorld().Time().time); }
};

class ShippedFixture : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    TypeRegistry::Add<Receiver>();
    world.Content().SetRoot(SourceDir() + "/content");
    receiver = &object->AddComponent<Receiver>();
  }
  Receiver* receiver = nullptr;
};

TEST_F(ShippedFixture, AReloadCompletesOnceAtItsEndWhateverTheFramesAndTheTrigger) {
  animator->controller = "items/fps_weapon";
  for (double frame : {1.0 / 60, 0.1, 0.7}) {
    SCOPED_TRACE(frame);
    receiver->reloads.clear();
    Step(0.05);
    ASSERT_TRUE(animator->IsInState("Idle"));
    double start = world.Time().time;
    animator->SetTrigger("reloading");
    while (world.Time().time < start + 3) {
      animator->SetTrigger("shoot");  // pressed all through the reload: it must not cut it short
      Step(frame);
      if (world.Time().time < start + 1.2 - 1e-6) EXPECT_TRUE(receiver->reloads.empty());
    }
    ASSERT_EQ(receiver->reloads.size(), 1u);
    EXPECT_GE(receiver->reloads[0], start + 1.2 - 1e-5);
    EXPECT_LT(receiver->reloads[0], start + 1.2 + frame + 1e-5) << "in the frame that reaches the end";
    animator->ResetTrigger("shoot");
    Step(0.5);
  }
}

TEST_F(ShippedFixture, APageSendsClosedOnceWhenItsCloseAnimationEnds) {
  animator->controller = "ui/panel";
  Step(0.5);
  EXPECT_TRUE(animator->IsInState("Shown"));
  EXPECT_TRUE(receiver->closes.empty());
  animator->SetBool("Open", false);
  Step(0.1);
  EXPECT_TRUE(receiver->closes.empty());
  Step(0.15);
  EXPECT_EQ(receiver->closes.size(), 1u);
  Step(1.0);
  EXPECT_EQ(receiver->closes.size(), 1u);
  EXPECT_TRUE(animator->IsInState("Hidden"));
  animator->SetBool("Open", true);  // reopened: opens and can close again
  Step(0.5);
  animator->SetBool("Open", false);
  Step(0.3);
  EXPECT_EQ(receiver->closes.size(), 2u);
}

}  // namespace
}  // namespace vk::test
