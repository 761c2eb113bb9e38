// The state machine: condition transitions of every parameter kind, trigger consumption, exit times
// (the rest of a frame carries into the next state), any-state transitions, speed, disabling, and
// animators added and removed while the game runs.
#include "tests/anim/AnimTestSupport.h"

namespace vk::test {
namespace {

using nlohmann::json;

// Both states have no clip, and A's single transition carries only the conditions passed in, so
// reaching B shows that they held. No default state is named: the tests count on starting in A
// because it is listed first. B has no way out, so once entered it stays current for the later
// checks.
json TwoStates(json conditions, json parameters) {
  return {{"parameters", parameters},
          {"layers",
           {{{"name", "Base"},
             {"states", {{{"name", "A"}, {"transitions", {{{"to", "B"}, {"conditions", conditions}}}}}, {{"name", "B"}}}}}}}};
}

// Sets a parameter in its frame update and looks at the animator in its late update.
class FrameProbe : public Behaviour {
  VK_COMPONENT(FrameProbe, Behaviour)
 public:
  // Must be set before the first frame, because both updates below go through it.
  Ref<Animator> animator;
  std::vector<std::string> seenLate;
  void FrameUpdate() override { animator->SetBool("Go", true); }
  void LateUpdate() override { seenLate.push_back(animator->CurrentStateName()); }
};

TEST_F(AnimFixture, AnimatorsEvaluateBetweenFrameUpdatesAndLateUpdates) {
  // Go has no default and nothing but the probe's frame update sets it, so B can only be reached
  // by an evaluation that comes after that update.
  Use(TwoStates(json::array({{{"parameter", "Go"}, {"mode", "if"}}}), json::array({{{"name", "Go"}, {"type", "bool"}}})));
  FrameProbe& probe = object->AddComponent<FrameProbe>();
  probe.animator = animator;
  Step(0.1);
  // Comparing the whole list also pins the count: one step gives one late update. Animators
  // running before the frame updates or after the late updates would both leave "A" here.
  EXPECT_EQ(probe.seenLate, std::vector<std::string>{"B"}) << "the late update of the same frame sees the new state";
}

// Each row is taken through three frames: nothing set, the near value, then the value that meets
// the condition. The defaults in the table keep the first frame false where needed: a notEqual 4
// parameter starts at 4, and a less than 0.1 parameter starts at 1.
TEST_F(AnimFixture, ConditionTransitionsForEveryParameterKind) {
  struct Case {
    const char* what;
    json parameter;
    json condition;
    std::function<void(Animator&)> set;  // makes the condition true
    std::function<void(Animator&)> near; // a value just short of it
  } cases[] = {
      {"int equals", {{"name", "N"}, {"type", "int"}}, {{"parameter", "N"}, {"mode", "equals"}, {"value", 2}},
       [](Animator& a) { a.SetInteger("N", 2); }, [](Animator& a) { a.SetInteger("N", 3); }},
      {"int notEqual", {{"name", "N"}, {"type", "int"}, {"default", 4}}, {{"parameter", "N"}, {"mode", "notEqual"}, {"value", 4}},
       [](Animator& a) { a.SetInteger("N", 5); }, [](Animator& a) { a.SetInteger("N", 4); }},
      {"int greater", {{"name", "N"}, {"type", "int"}}, {{"parameter", "N"}, {"mode", "greater"}, {"value", 1}},
       [](Animator& a) { a.SetInteger("N", 2); }, [](Animator& a) { a.SetInteger("N", 1); }},
      {"int less", {{"name", "N"}, {"type", "int"}, {"default", 9}}, {{"parameter", "N"}, {"mode", "less"}, {"value", 0}},
       [](Animator& a) { a.SetInteger("N", -1); }, [](Animator& a) { a.SetInteger("N", 0); }},
      {"float greater", {{"name", "V"}, {"type", "float"}}, {{"parameter", "V"}, {"mode", "greater"}, {"value", 0.4}},
       [](Animator& a) { a.SetFloat("V", 0.41f); }, [](Animator& a) { a.SetFloat("V", 0.4f); }},
      {"float less", {{"name", "V"}, {"type", "float"}, {"default", 1}}, {{"parameter", "V"}, {"mode", "less"}, {"value", 0.1}},
       [](Animator& a) { a.SetFloat("V", 0.05f); }, [](Animator& a) { a.SetFloat("V", 0.1f); }},
      {"bool if", {{"name", "Open"}, {"type", "bool"}}, {{"parameter", "Open"}, {"mode", "if"}},
       [](Animator& a) { a.SetBool("Open", true); }, [](Animator& a) { a.SetBool("Open", false); }},
      {"bool ifNot", {{"name", "Open"}, {"type", "bool"}, {"default", true}}, {{"parameter", "Open"}, {"mode", "ifNot"}},
       [](Animator& a) { a.SetBool("Open", false); }, [](Animator& a) { a.SetBool("Open", true); }},
      {"trigger", {{"name", "Shoot"}, {"type", "trigger"}}, {{"parameter", "Shoot"}},
       [](Animator& a) { a.SetTrigger("Shoot"); }, [](Animator& a) { a.ResetTrigger("Shoot"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string id = std::string("cond ") + c.what;
    std::string error;
    // GetController refuses ids that contain a space, so "cond int equals" is registered as
    // "cond_int_equals".
    for (char& ch : id) ch = ch == ' ' ? '_' : ch;
    ASSERT_TRUE(AnimationSystem::Of(world).AddController(id, TwoStates(json::array({c.condition}), json::array({c.parameter})), &error))
        << error;
    Animator& a = world.CreateObject(c.what).AddComponent<Animator>();  // fresh parameters
    a.controller = id;
    Step(0.1);
    EXPECT_EQ(a.CurrentStateName(), "A") << "the declared default does not meet the condition";
    // Where the comparison has a boundary, the near value sits right on it: greater than 1 is
    // tried with 1 and less than 0 with 0, so both must be strict. The 0.4f row also needs the
    // comparison made in float precision, since 0.4f widened to double is slightly above 0.4 and
    // would pass.
    c.near(a);
    Step(0.1);
    EXPECT_EQ(a.CurrentStateName(), "A");
    c.set(a);
    Step(0.1);
    EXPECT_EQ(a.CurrentStateName(), "B");
  }
}

// Fire can be left only at the end of its clip and Idle only with both Shoot and Armed, so the
// current state tells whether the trigger was used. Armed stays true once set, which leaves the
// trigger as the only gate for the rest of the test.
TEST_F(AnimFixture, ATriggerIsSpentOnlyByTheTransitionThatFires) {
  Use({{"parameters", {{{"name", "Shoot"}, {"type", "trigger"}}, {{"name", "Armed"}, {"type", "bool"}}}},
       {"clips", {{{"name", "fire"}, {"duration", 0.25}}}},
       {"layers",
        {{{"name", "Base"},
          {"states",
           {{{"name", "Idle"},
             {"transitions", {{{"to", "Fire"}, {"conditions", {{{"parameter", "Shoot"}}, {{"parameter", "Armed"}, {"mode", "if"}}}}}}}},
            {{"name", "Fire"}, {"clip", "fire"}, {"transitions", {{{"to", "Idle"}, {"exitTime", 1}}}}}}}}}}});
  animator->SetTrigger("Shoot");
  Step(0.1);
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  EXPECT_TRUE(animator->IsTriggerSet("Shoot")) << "a transition that did not fire leaves the trigger set";
  animator->SetBool("Armed", true);
  Step(0.1);
  EXPECT_EQ(animator->CurrentStateName(), "Fire");
  EXPECT_FALSE(animator->IsTriggerSet("Shoot"));
  // Fire lasts 0.25 s; the spent trigger does not send it round again.
  Step(0.1);
  // Fire already played 0.1 s in the frame that entered it. This step brings it to 0.2 s, and the
  // next one crosses 0.25 s and returns to Idle.
  Step(0.1);
  Step(0.1);
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  Step(0.1);
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  // Two triggers set before one frame fire once: a trigger is a flag, not a counter.
  animator->SetTrigger("Shoot");
  animator->SetTrigger("Shoot");
  Step(0.05);
  EXPECT_EQ(animator->CurrentStateName(), "Fire");
  // Fire is at 0.05 s, so this frame ends it at 0.25 s with 0.1 s left over for Idle. A second
  // stored trigger would start Fire again, and the short step that follows could not finish it, so
  // the check for Idle would catch it.
  Step(0.3);
  Step(0.05);
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
}

// The exit time is a fraction of clip a's 0.5 s: 1.0 means 0.5 s and 0.5 means 0.25 s. Clip b
// lasts 2 s, which is why callers multiply B's normalized time by 2.0 to get seconds. With no
// conditions passed the key is left out, and the exit time alone decides.
json ExitChain(bool loop, double exitTime, json conditions = json::array()) {
  json exit = {{"to", "B"}, {"exitTime", exitTime}};
  if (!conditions.empty()) exit["conditions"] = conditions;
  return {{"parameters", {{{"name", "Go"}, {"type", "bool"}}}},
          {"clips", {{{"name", "a"}, {"duration", 0.5}, {"loop", loop}}, {{"name", "b"}, {"duration", 2.0}}}},
          {"layers",
           {{{"name", "Base"},
             {"states", {{{"name", "A"}, {"clip", "a"}, {"transitions", {exit}}}, {{"name", "B"}, {"clip", "b"}}}}}}}};
}

// The table covers an exact hit and three overshoots. Four frames of 0.125 s land on 0.5 s, so B
// starts at 0, while three of 0.2 s reach 0.6 s and give B 0.1 s. A single frame of 1.25 s passes
// all of A and leaves 0.75 s.
TEST_F(AnimFixture, ExitTimeSwitchesAtTheCrossingAndTheRestOfTheFramePlaysInTheNextState) {
  struct Case {
    double frame;        // seconds per frame
    int framesInA;       // frames after which A is still current
    double timeInB;      // seconds into B after the frame that crossed
  } cases[] = {{0.125, 3, 0.0}, {0.2, 2, 0.1}, {0.3, 1, 0.1}, {1.25, 0, 0.75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    // The case before left the animator in B. A controller under a new name for each frame length
    // puts it back at the start of A.
    Use(ExitChain(false, 1.0), "exit " + std::to_string(c.frame));
    for (int i = 0; i < c.framesInA; ++i) {
      Step(c.frame);
      EXPECT_EQ(animator->CurrentStateName(), "A") << "frame " << i;
    }
    Step(c.frame);
    ASSERT_EQ(animator->CurrentStateName(), "B");
    EXPECT_NEAR(animator->NormalizedTime() * 2.0, c.timeInB, 1e-5);
  }
}

// On a loop the exit point comes round once per pass, here at 0.25 s, 0.75 s and so on. The
// condition is looked at when the point is crossed, so setting it between two points has to wait
// for the next one.
TEST_F(AnimFixture, ExitTimeBelowOneOnALoopIsMetOnEveryPassWhileTheConditionWaits) {
  Use(ExitChain(true, 0.5, json::array({{{"parameter", "Go"}, {"mode", "if"}}})));
  for (int i = 0; i < 6; ++i) Step(0.1);  // 0.6 s: past the first pass's half (0.25 s) and its end
  EXPECT_EQ(animator->CurrentStateName(), "A");
  // Normalized time keeps counting over the loops and does not wrap: 0.6 s of a 0.5 s clip is 1.2.
  EXPECT_NEAR(animator->NormalizedTime(), 1.2, 1e-5);
  // If the point passed at 0.25 s stayed open, the next frame would switch at once.
  animator->SetBool("Go", true);
  Step(0.1);  // 0.7 s: before the second pass's half (0.75 s)
  EXPECT_EQ(animator->CurrentStateName(), "A");
  Step(0.1);  // 0.8 s: crossed 0.75 s
  EXPECT_EQ(animator->CurrentStateName(), "B");
  EXPECT_NEAR(animator->NormalizedTime() * 2.0, 0.05, 1e-5);
}

// Without a loop the exit point comes only once, at 0.5 s. It has to stay open after that,
// otherwise a condition that turns true later, here after 0.8 s, could never take the animator out
// of A.
TEST_F(AnimFixture, APassedSingleExitPointStaysOpenUntilTheConditionHolds) {
  Use(ExitChain(false, 1.0, json::array({{{"parameter", "Go"}, {"mode", "if"}}})));
  for (int i = 0; i < 8; ++i) Step(0.1);
  EXPECT_EQ(animator->CurrentStateName(), "A") << "the clip ended but the condition was false";
  animator->SetBool("Go", true);
  Step(0.1);
  EXPECT_EQ(animator->CurrentStateName(), "B");
}

TEST_F(AnimFixture, AnyStateTransitionsComeFirstAndNeverReenterTheCurrentState) {
  Use({{"parameters", {{{"name", "Dead"}, {"type", "bool"}}, {{"name", "Walk"}, {"type", "bool"}}}},
       {"layers",
        {{{"name", "Base"},
          {"anyState", {{{"to", "Die"}, {"conditions", {{{"parameter", "Dead"}, {"mode", "if"}}}}}}},
          {"states",
           {{{"name", "Idle"}, {"transitions", {{{"to", "Walk"}, {"conditions", {{{"parameter", "Walk"}, {"mode", "if"}}}}}}}},
            {{"name", "Walk"}},
            {{"name", "Die"}}}}}}}});
  // Both transitions out of Idle are ready in the same frame, so only their order decides which
  // one is taken.
  animator->SetBool("Walk", true);
  animator->SetBool("Dead", true);
  Step(0.1);
  EXPECT_EQ(animator->CurrentStateName(), "Die") << "the any-state transition wins over the state's own";
  // Dead is still true, so the any-state transition is met again in this frame while Die is
  // current. Taking it would restart Die and leave its time at 0.4 instead of 0.5.
  Step(0.4);
  EXPECT_EQ(animator->CurrentStateName(), "Die");
  // Die was entered at the start of the first frame and its time has run since: 0.1 + 0.4 s.
  EXPECT_NEAR(animator->NormalizedTime(), 0.5, 1e-5) << "Die was not entered again";
}

// The animator's speed, the state's speed and the value of the speed parameter are multiplied
// together, and the clip lasts 1 s, so normalized time reads directly as scaled seconds.
TEST_F(AnimFixture, StateSpeedAnimatorSpeedAndASpeedParameterScaleTime) {
  Use({{"parameters", {{{"name", "Rate"}, {"type", "float"}, {"default", 2}}}},
       {"clips", {{{"name", "c"}, {"duration", 1}, {"loop", true}}}},
       {"layers", {{{"name", "Base"}, {"states", {{{"name", "S"}, {"clip", "c"}, {"speed", 0.5}, {"speedParameter", "Rate"}}}}}}}});
  Step(0.2);
  EXPECT_NEAR(animator->NormalizedTime(), 0.2, 1e-5);  // 0.5 x 2
  animator->speed = 3;
  Step(0.2);
  // The frame adds 0.2 x 3 x 0.5 x 2 = 0.6 to the 0.2 already played.
  EXPECT_NEAR(animator->NormalizedTime(), 0.8, 1e-5);
  animator->SetFloat("Rate", -4);  // below zero counts as stopped, never backwards
  Step(0.2);
  EXPECT_NEAR(animator->NormalizedTime(), 0.8, 1e-5);
}

TEST_F(AnimFixture, AnAnimatorOnUnscaledTimeRunsWhileTheGameIsPaused) {
  Use({{"clips", {{{"name", "c"}, {"duration", 1}, {"loop", true}}}},
       {"layers", {{{"name", "Base"}, {"states", {{{"name", "S"}, {"clip", "c"}}}}}}}});
  Animator& page = world.CreateObject("Page").AddComponent<Animator>();
  // "test" is the name the controller gets when Use is called without one. Both animators share
  // it, yet each keeps its own time.
  page.controller = "test";
  page.unscaledTime = true;
  world.SetTimeScale(0);
  Step(0.25);
  EXPECT_NEAR(animator->NormalizedTime(), 0, 1e-6) << "game time stands still";
  EXPECT_NEAR(page.NormalizedTime(), 0.25, 1e-5);
  world.SetTimeScale(0.5f);
  // Only the fixture's animator is slowed, to 0.25 x 0.5 = 0.125 s. The page adds the full 0.25 s
  // to its earlier 0.25 s.
  Step(0.25);
  EXPECT_NEAR(animator->NormalizedTime(), 0.125, 1e-5);
  EXPECT_NEAR(page.NormalizedTime(), 0.5, 1e-5);
}

// The clip loops, so Hit is due at 0.5 s, 1.5 s and so on for as long as the animator runs.
json OneShotWithEvent() {
  return {{"clips", {{{"name", "c"}, {"duration", 1}, {"loop", true}, {"events", {{{"time", 0.5}, {"method", "Hit"}}}}}}},
          {"layers", {{{"name", "Base"}, {"states", {{{"name", "S"}, {"clip", "c"}}}}}}}};
}

TEST_F(AnimFixture, ADisabledAnimatorHoldsItsStateAndSendsNothing) {
  Use(OneShotWithEvent());
  Step(0.25);
  animator->SetEnabled(false);
  // These two seconds would cross the event twice if the disabled animator still ran.
  for (int i = 0; i < 8; ++i) Step(0.25);
  EXPECT_EQ(log->CountOf("Hit"), 0);
  EXPECT_NEAR(animator->NormalizedTime(), 0.25, 1e-5);
  // The object is switched off before the animator is enabled again, so no frame runs with both on
  // until the object returns.
  object->SetActive(false);
  animator->SetEnabled(true);
  Step(0.5);
  EXPECT_EQ(log->CountOf("Hit"), 0) << "an animator on an inactive object is asleep too";
  object->SetActive(true);
  // Time resumes at 0.25 s and reaches 0.55 s, crossing the event once. Had the sleeping time been
  // made up for, the position would be far beyond that.
  Step(0.3);
  EXPECT_EQ(log->CountOf("Hit"), 1) << "it goes on where it stopped";
  EXPECT_NEAR(animator->NormalizedTime(), 0.55, 1e-5);
}

TEST_F(AnimFixture, AnimatorsAddedAndRemovedAtRunTime) {
  std::string error;
  ASSERT_TRUE(AnimationSystem::Of(world).AddController("pulse", OneShotWithEvent(), &error)) << error;
  SceneObject& page = world.CreateObject("Page");
  // The log stays on the page while the animators come and go, so its count grows by one each
  // round.
  EventLog& pageLog = page.AddComponent<EventLog>();
  for (int round = 0; round < 3; ++round) {
    // Every opening adds a fresh animator: it starts at the default state and time 0.
    Animator& a = page.AddComponent<Animator>();
    a.controller = "pulse";
    Step(0.75);
    EXPECT_EQ(pageLog.CountOf("Hit"), round + 1);
    // An animator that took over the time of the one before it would show more than 0.75 from the
    // second round on.
    EXPECT_NEAR(a.NormalizedTime(), 0.75, 1e-5);
    // The reference is not used after this point; the next round works with the component it adds
    // itself.
    world.Destroy(a);
    Step(0.5);
    EXPECT_EQ(pageLog.CountOf("Hit"), round + 1) << "a removed animator sends nothing";
  }
  EXPECT_EQ(AnimationSystem::Of(world).AnimatorCount(), 1u) << "only the fixture's animator is left";
}

// The switch goes both ways: to a controller that moves Arm, then back to one without any curves.
// The second cannot put Arm back by posing it, so the return to rest has to come from the change
// of controller itself.
TEST_F(AnimFixture, ChangingTheControllerAtRunTimeStartsTheNewOneFromItsDefaultStateAndRestPose) {
  SceneObject& arm = world.CreateObject("Arm", object);
  std::string error;
  ASSERT_TRUE(AnimationSystem::Of(world).AddController(
      "lift", {{"clips", {{{"name", "c"}, {"duration", 1}, {"curves", {{{"path", "Arm"}, {"property", "position"}, {"axis", "y"}, {"keys", {{0, 3}}}}}}}}},
               {"layers", {{{"name", "Base"}, {"states", {{{"name", "Lift"}, {"clip", "c"}}}}}}}},
      &error)) << error;
  Use(ExitChain(false, 1.0));
  animator->controller = "lift";
  Step(0.1);
  EXPECT_EQ(animator->CurrentStateName(), "Lift");
  // The curve's only key, at time 0, holds y at 3 for the whole clip.
  EXPECT_NEAR(arm.GetTransform().LocalPosition().y, 3, 1e-6);
  animator->controller = "test";
  Step(0.1);
  EXPECT_EQ(animator->CurrentStateName(), "A");
  // A starts from 0 again: one frame of 0.1 s in a 0.5 s clip is 0.2.
  EXPECT_NEAR(animator->NormalizedTime(), 0.2, 1e-5);
  EXPECT_NEAR(arm.GetTransform().LocalPosition().y, 0, 1e-6) << "what the old controller moved went back to rest";
}

TEST_F(AnimFixture, PlayJumpsToAStateAndUnknownNamesAreRefused) {
  Use(ExitChain(false, 1.0));
  // The arguments are the state, the layer and the normalized time to start at. No frame is
  // stepped before the reads below, so the jump has to take effect at once.
  EXPECT_TRUE(animator->Play("B", 0, 0.5f));
  EXPECT_EQ(animator->CurrentStateName(), "B");
  EXPECT_NEAR(animator->NormalizedTime(), 0.5, 1e-6);
  EXPECT_FALSE(animator->Play("Nope"));
  // A exists, but the controller has only layer 0. A refused call must also leave the current
  // state alone, which the last check confirms.
  EXPECT_FALSE(animator->Play("A", 7));
  EXPECT_EQ(animator->CurrentStateName(), "B");
}

TEST_F(AnimFixture, ClipCurvesPoseTheTransformsBelowTheAnimator) {
  SceneObject& arm = world.CreateObject("Arm", object);
  SceneObject& hand = world.CreateObject("Hand", &arm);
  // This is set before the controller is put to use, because it is the rest pose that the axes
  // without a curve have to keep.
  hand.GetTransform().SetLocalPosition({0, -1, 0.5f});
  Use({{"clips",
        {{{"name", "wave"},
          {"duration", 1},
          {"loop", true},
          {"curves",
           {{{"path", "Arm"}, {"property", "rotation"}, {"axis", "z"}, {"keys", {{0, 0}, {1, 90}}}},
            {{"path", "Arm/Hand"}, {"property", "position"}, {"axis", "x"}, {"keys", {{0, 0}, {0.5, 2}}}}}}}}},
       {"layers", {{{"name", "Base"}, {"states", {{{"name", "S"}, {"clip", "wave"}}}}}}}});
  Step(0.5);
  EXPECT_NEAR(arm.GetTransform().LocalEulerAngles().z, 45, 0.01) << "flat tangents: halfway is half";
  Vector3 p = hand.GetTransform().LocalPosition();
  EXPECT_NEAR(p.x, 2, 1e-5);
  EXPECT_NEAR(p.y, -1, 1e-6) << "axes without a curve keep the rest pose";
  EXPECT_NEAR(p.z, 0.5, 1e-6);
  Step(0.75);  // 1.25 s: the loop wrapped to 0.25 s, halfway between the keys 0 and 2
  EXPECT_NEAR(hand.GetTransform().LocalPosition().x, 1.0, 1e-4);
}

}  // namespace
}  // namespace vk::test

namespace vk::test {
namespace {

// Both keys hold the same angle, so the clip poses Arm at z throughout. Whatever angle a test
// reads then depends only on how states or layers are mixed, not on the clip's time.
json Hold(const char* name, float z, json events = json::array()) {
  return {{"name", name}, {"duration", 1}, {"loop", true}, {"events", events},
          {"curves", {{{"path", "Arm"}, {"property", "rotation"}, {"axis", "z"}, {"keys", {{0, z}, {1, z}}}}}}};
}

TEST_F(AnimFixture, ATransitionWithADurationCrossFadesThePoseAndTheStateLeftSendsNoMoreEvents) {
  SceneObject& arm = world.CreateObject("Arm", object);
  Use({{"parameters", {{{"name", "Go"}, {"type", "bool"}}}},
       {"clips", {Hold("down", 0, {{{"time", 0.5}, {"method", "Hit"}}}), Hold("up", 90)}},
       {"layers",
        {{{"name", "Base"},
          {"states",
           {{{"name", "Down"}, {"clip", "down"},
             {"transitions", {{{"to", "Up"}, {"duration", 0.5}, {"conditions", {{{"parameter", "Go"}, {"mode", "if"}}}}}}}},
            {{"name", "Up"}, {"clip", "up"}}}}}}}});
  Step(0.25);
  EXPECT_NEAR(arm.GetTransform().LocalEulerAngles().z, 0, 0.01);
  animator->SetBool("Go", true);
  Step(0.125);  // the switch: the fade starts from the pose of Down
  EXPECT_EQ(animator->CurrentStateName(), "Up");
  // Up is already the current state, but its share of the pose is still 0: the frame that switches
  // does not advance the fade. The next 0.25 s of the 0.5 s fade then gives half of 90.
  EXPECT_NEAR(arm.GetTransform().LocalEulerAngles().z, 0, 0.01);
  Step(0.25);  // halfway through the fade, and past Down's event time (0.5 s of its clip)
  EXPECT_NEAR(arm.GetTransform().LocalEulerAngles().z, 45, 0.1);
  EXPECT_EQ(log->CountOf("Hit"), 0) << "the state being left under the fade sends no events";
  Step(0.25);
  EXPECT_NEAR(arm.GetTransform().LocalEulerAngles().z, 90, 0.01);
  // One frame beyond the end of the fade shows that the pose settles on Up.
  Step(0.25);
  EXPECT_NEAR(arm.GetTransform().LocalEulerAngles().z, 90, 0.01);
}

TEST_F(AnimFixture, ALayerWeightMixesItsClipsWithThePoseBelow) {
  SceneObject& arm = world.CreateObject("Arm", object);
  arm.GetTransform().SetLocalPosition({0, 2, 0});
  json raise = Hold("raise", 80);
  // Only the upper layer moves Arm's position. With no curve for it in the base layer, the weight
  // of 0.5 has to mix 4 with the rest height of 2.
  raise["curves"].push_back({{"path", "Arm"}, {"property", "position"}, {"axis", "y"}, {"keys", {{0, 4}}}});
  Use({{"clips", {Hold("low", 20), raise}},
       {"layers",
        {{{"name", "Base"}, {"states", {{{"name", "Low"}, {"clip", "low"}}}}},
         {{"name", "Top"}, {"weight", 0.5}, {"states", {{{"name", "Raise"}, {"clip", "raise"}}}}}}}});
  Step(0.1);
  EXPECT_NEAR(arm.GetTransform().LocalEulerAngles().z, 50, 0.1) << "halfway between the base layer's 20 and 80";
  EXPECT_NEAR(arm.GetTransform().LocalPosition().y, 3, 1e-4) << "halfway between the rest 2 and 4";
}

}  // namespace
}  // namespace vk::test
