// On-screen stick, touch pad and buttons: touches in, the same named axes and buttons out.
// Screen 1000 x 500 px. Stick: lower-left (0..400, 0..250). Pad: right half. Jump and Touch Fire1
// buttons lie on top of the pad.
#include <gtest/gtest.h>

#include "platform/core/World.h"
#include "platform/input/InputSystem.h"
#include "platform/input/OnScreenControls.h"
#include "platform/input/RegisterInputTypes.h"

namespace vk {
namespace {

// Each test scripts touches through S(), runs world.Frame() and then reads axes or buttons from
// input, so a read without a frame in between would see the previous state. The raw pointers refer
// to objects created through world and are only good while it lives. gtest builds a new fixture
// for each test, so no finger or setting carries over.
class TouchControls : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed step keeps the results independent of how fast the test machine runs.
    world.SetFixedFrameTime(1.0f / 60);
    input = &world.AddSystem<InputSystem>();
    input->SetScreenSize(1000, 500);
    root = &world.CreateObject("Controles-Mobile");
    stick = &Child("Stick").AddComponent<OnScreenStick>();
    // Rectangles are fractions of the screen as x, y, width, height from the lower left: 0.4 *
    // 1000 by 0.5 * 500 gives 400 x 250 px.
    stick->rect = {0, 0, 0.4f, 0.5f};
    // The radius scales with the screen height, 0.1 * 500, not the width.
    stick->radius = 0.1f;  // 50 px
    pad = &Child("Pad").AddComponent<OnScreenTouchPad>();
    pad->rect = {0.5f, 0, 0.5f, 1};
    jump = &Child("Jump").AddComponent<OnScreenButton>();
    jump->rect = {0.85f, 0.1f, 0.1f, 0.2f};  // 850..950 x 50..150
    fire = &Child("Fire").AddComponent<OnScreenButton>();
    fire->button = "Touch Fire1";
    fire->rect = {0.7f, 0.6f, 0.1f, 0.2f};  // 700..800 x 300..400
  }
  // Parenting under root is what lets one root->SetActive(false) hide the whole set of controls.
  SceneObject& Child(const char* name) {
    SceneObject& o = world.CreateObject(name);
    o.GetTransform().SetParent(&root->GetTransform());
    return o;
  }
  ScriptedInput& S() { return input->Scripted(); }
  float Axis(const char* n) { return input->GetAxis(n); }

  World world;
  InputSystem* input = nullptr;
  SceneObject* root = nullptr;
  OnScreenStick* stick = nullptr;
  OnScreenTouchPad* pad = nullptr;
  OnScreenButton* jump = nullptr;
  OnScreenButton* fire = nullptr;
};

// The stick floats here, so the first touch at (100, 100) becomes its centre. Moving to (125, 75)
// gives (25, -25) / 50 = (0.5, -0.5), which lies inside the unit circle and stays as it is. Moving
// to (300, 300) gives (4, 4), which is scaled back to length 1, so each axis reads 0.7071. That
// point is also above the rectangle's top edge at 250, so a captured finger may leave it.
TEST_F(TouchControls, StickGivesTheFingerOffsetOverItsRadiusClampedToTheUnitCircle) {
  struct Step {
    Vector2 finger;
    float h, v;
  } steps[] = {{{100, 100}, 0, 0},     {{150, 100}, 1, 0},  {{125, 75}, 0.5f, -0.5f},
               {{100, 300}, 0, 1},     {{300, 300}, 0.7071f, 0.7071f}};
  S().TouchBegin(0, steps[0].finger);
  // The touch needs a frame of its own before the first move, so that its starting point is taken
  // as the centre.
  world.Frame();
  for (const Step& st : steps) {
    S().TouchMove(0, st.finger);
    world.Frame();
    EXPECT_NEAR(Axis("Horizontal"), st.h, 1e-3) << st.finger.x << "," << st.finger.y;
    EXPECT_NEAR(Axis("Vertical"), st.v, 1e-3) << st.finger.x << "," << st.finger.y;
  }
  S().TouchEnd(0, {300, 300});
  world.Frame();
  EXPECT_EQ(Axis("Horizontal"), 0);
  EXPECT_EQ(Axis("Vertical"), 0);
}

TEST_F(TouchControls, FixedStickCentresOnItsRectangle) {
  stick->floating = false;
  S().TouchBegin(0, {200, 125});  // the rect's centre
  world.Frame();
  // 25 px left of the centre at x = 200, over the 50 px radius, gives -0.5.
  S().TouchMove(0, {175, 125});
  world.Frame();
  EXPECT_NEAR(Axis("Horizontal"), -0.5f, 1e-4);
}

// The pad reports movement since the last frame, not an offset from the start: (10, -5) px becomes
// (1.0, -0.5), a factor of 0.1 per pixel. The first frame of a touch has nothing to compare with
// and reads 0.
TEST_F(TouchControls, PadGivesMovementThisFrameLikeAMouse) {
  S().TouchBegin(3, {600, 250});
  world.Frame();
  EXPECT_EQ(Axis("Touch X"), 0);
  S().TouchMove(3, {610, 245});
  world.Frame();
  EXPECT_NEAR(Axis("Touch X"), 1.0f, 1e-4);
  EXPECT_NEAR(Axis("Touch Y"), -0.5f, 1e-4);
  world.Frame();  // the finger rests
  EXPECT_EQ(Axis("Touch X"), 0);
  // The name is set while finger 3 is still down, and the held finger counts as a press from the
  // next frame.
  pad->button = "Fire2";
  world.Frame();
  EXPECT_TRUE(input->GetButton("Fire2"));
}

TEST_F(TouchControls, ButtonsOnTopOfThePadTakeTheirTouchesAndHoldUntilTheFingerLifts) {
  // The point (900, 100) lies in both the Jump and the pad rectangle; the button has to win.
  S().TouchBegin(1, {900, 100});
  world.Frame();
  EXPECT_TRUE(input->GetButtonDown("Jump"));
  EXPECT_TRUE(input->GetButton("Jump"));
  S().TouchMove(1, {700, 100});  // slides off the button, onto the pad
  world.Frame();
  EXPECT_TRUE(input->GetButton("Jump"));
  EXPECT_FALSE(input->GetButtonDown("Jump"));
  // The finger moved 200 px inside the pad's area, so any leak would show as a large axis value.
  EXPECT_EQ(Axis("Touch X"), 0) << "the pad must not see the button's finger";
  S().TouchEnd(1, {700, 100});
  world.Frame();
  EXPECT_FALSE(input->GetButton("Jump"));
  EXPECT_TRUE(input->GetButtonUp("Jump"));
}

TEST_F(TouchControls, SeveralFingersDriveSeveralControlsAndStrayTouchesNothing) {
  S().TouchBegin(0, {100, 100});
  S().TouchBegin(1, {750, 350});
  S().TouchBegin(2, {450, 400});  // between stick and pad: no control
  world.Frame();
  S().TouchMove(0, {100, 150});
  S().TouchMove(2, {480, 420});
  world.Frame();
  EXPECT_NEAR(Axis("Vertical"), 1, 1e-4);
  EXPECT_TRUE(input->GetButton("Touch Fire1"));
  EXPECT_FALSE(input->GetButton("Jump"));
  EXPECT_EQ(Axis("Touch X"), 0);
  // The stray finger still counts as a touch even though no control claims it.
  EXPECT_EQ(input->TouchCount(), 3);
  // A second finger on an occupied button does not take it over or release it when it lifts.
  S().TouchBegin(4, {760, 360});
  // This frame lets finger 4 be seen as down before it lifts, while finger 1 keeps holding the
  // button.
  world.Frame();
  S().TouchEnd(4, {760, 360});
  world.Frame();
  // A second frame leaves room for a release that is reported one frame late, as it is for a tap.
  world.Frame();
  EXPECT_TRUE(input->GetButton("Touch Fire1"));
}

// Begin and end arrive before the same frame. The press is reported first and the release is held
// back to the next frame, so game code that polls once per frame can't miss the tap.
TEST_F(TouchControls, ATapWithinOneFrameIsSeenDownThenUp) {
  S().TouchBegin(5, {900, 100});
  S().TouchEnd(5, {900, 100});
  world.Frame();
  EXPECT_TRUE(input->GetButtonDown("Jump"));
  world.Frame();
  EXPECT_TRUE(input->GetButtonUp("Jump"));
  EXPECT_FALSE(input->GetButton("Jump"));
}

TEST_F(TouchControls, HidingTheControlsRootReleasesThemAndIgnoresTouches) {
  S().TouchBegin(0, {100, 100});
  S().TouchBegin(1, {900, 100});
  world.Frame();
  S().TouchMove(0, {150, 100});
  world.Frame();
  // These are preconditions: without a held button and a deflected stick, the release checks below
  // would pass for nothing.
  ASSERT_TRUE(input->GetButton("Jump"));
  ASSERT_GT(Axis("Horizontal"), 0.9f);
  root->SetActive(false);
  world.Frame();
  EXPECT_FALSE(input->GetButton("Jump"));
  // Hiding counts as a regular release, so code waiting for the button-up event still gets it.
  EXPECT_TRUE(input->GetButtonUp("Jump"));
  EXPECT_EQ(Axis("Horizontal"), 0);
  S().TouchBegin(2, {900, 100});
  world.Frame();
  EXPECT_FALSE(input->GetButton("Jump"));
  // Shown again: the old fingers stay released; a new touch works.
  root->SetActive(true);
  // Finger 2 went down while the controls were hidden and lifts only now. Fingers 0 and 1 never
  // lifted, so finger 1 still rests on Jump and must not press it again.
  S().TouchEnd(2, {900, 100});
  world.Frame();
  world.Frame();
  EXPECT_FALSE(input->GetButton("Jump"));
  S().TouchBegin(6, {900, 100});
  world.Frame();
  EXPECT_TRUE(input->GetButtonDown("Jump"));
}

TEST_F(TouchControls, ControlsLoadFromContent) {
  // The scene names its component by type string, so the input types are registered before
  // loading.
  RegisterInputTypes();
  world.Content().AddSceneJson("hud", Json::parse(R"({"objects": [{"name": "Controles-Mobile", "children": [
    {"name": "B", "components": [{"type": "OnScreenButton", "fields": {"button": "Submit", "rect": [0, 0, 1, 1]}}]}]}]})"));
  std::string error;
  ASSERT_TRUE(world.LoadScene("hud", &error)) << error;
  // The loaded button's rectangle covers the full screen, so any point would hit it.
  S().TouchBegin(0, {10, 10});
  world.Frame();
  EXPECT_TRUE(input->GetButtonDown("Submit"));
}

}  // namespace
}  // namespace vk
