// The player's control of his character, driven the way a player or the automation console drives
// it: input commands into the input layer's scripted source, one frame at a time.
#include <gtest/gtest.h>

#include <cmath>

#include "control/EnableAndDisable.h"
#include "control/LookSensitivity.h"
#include "control/MobileController.h"
#include "control/OrbitCamera.h"
#include "control/Raycast.h"
#include "control/VehicleSeatControl.h"
#include "core/GameManager.h"
#include "platform/input/OnScreenControls.h"
#include "ui/PlayerHUDCanvas.h"
#include "platform/physics/BoxCollider.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/Preferences.h"
#include "tests/game/control/ControlTestWorld.h"

using namespace vk;
using namespace vk::test;
using Json = nlohmann::json;

namespace {

// One console input command; fails the test when the input layer refuses it.
void In(ControlWorld& w, const Json& command) {
  std::string why = w.input->ApplyCommand(command);
  ASSERT_EQ(why, "") << command.dump();
}

float Length(Vector3 v) { return v.Magnitude(); }

// Hears what the controller and camera send to the character's object.
class Listener : public Behaviour {
  VK_COMPONENT(Listener, Behaviour)
 public:
  int viewChanged = 0, pickups = 0, infos = 0;
  void OnViewChanged() { ++viewChanged; }
  void PickupLocal() { ++pickups; }
  void GetInfo() { ++infos; }
  static void Reflect(TypeBuilder<Listener>& t) {
    t.Method("OnViewChanged", &Listener::OnViewChanged)
        .Method("PickupLocal", &Listener::PickupLocal)
        .Method("GetInfo", &Listener::GetInfo);
  }
};

// Stands in for the character's vehicle seat handling.
class SeatStandIn : public Behaviour, public VehicleSeatControl {
  VK_COMPONENT(SeatStandIn, Behaviour)
 public:
  bool seated = false;
  int outs = 0, drives = 0;
  Vector2 lastAxis;
  bool IsSeated() const override { return seated; }
  void Drive(Vector2 axis, bool) override {
    ++drives;
    lastAxis = axis;
  }
  void OutVehicle() override { ++outs; }
};

TEST(ControlTest, TheSceneHandsTheLocalPlayerACharacterAtOnce) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  ASSERT_NE(w.Character(), nullptr) << "the starter spawned no character";
  EXPECT_TRUE(w.Character()->IsMine);
  EXPECT_TRUE(MouseLock::MouseLocked());
  EXPECT_EQ(Camera::Main(*w.world), w.Cam().ViewCamera.Get()) << "the first-person camera draws the view";
}

// The length of the movement request is the speed: a stick pushed part of the way moves at the
// square of its travel, never faster than full speed.
TEST(ControlTest, StickTravelSetsTheSpeedSquaredAndDiagonalsAreNotFaster) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  const float speed = w.Character()->MovementPreset[0].MoveSpeed;
  struct Case {
    const char* what;
    float h, v;
    float share;  // of the body state's speed
  } cases[] = {
      {"full forward", 0, 1, 1},
      {"half forward", 0, 0.5f, 0.25f},
      {"half sideways", -0.5f, 0, 0.25f},
      {"half on a diagonal", 0.3f, 0.4f, 0.25f},
      {"two keys' diagonal", 1, 1, 1},
      {"at rest", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    In(w, {{"axis", "Horizontal"}, {"value", c.h}});
    In(w, {{"axis", "Vertical"}, {"value", c.v}});
    w.Step();
    const Vector3 request = w.Motor().inputMoveDirection;
    EXPECT_NEAR(Length(request), speed * c.share, 1e-4f);
    EXPECT_NEAR(request.y, 0, 1e-6f);
    EXPECT_EQ(w.Control().inputDirection, (Vector3{c.h, 0, c.v})) << "the raw input is kept for the ladder";
  }
}

TEST(ControlTest, KeyboardDiagonalWalksAtFullSpeedNotFaster) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  In(w, {{"key", "w"}, {"action", "press"}});
  In(w, {{"key", "d"}, {"action", "press"}});
  w.Step(40);  // both key axes have ramped to 1
  EXPECT_NEAR(w.input->GetAxis("Horizontal"), 1, 1e-6f);
  EXPECT_NEAR(Length(w.Motor().inputMoveDirection), w.Character()->MovementPreset[0].MoveSpeed, 1e-4f);
  const Vector3 start = w.Player().GetTransform().Position();
  w.Step(60);
  const Vector3 end = w.Player().GetTransform().Position();
  const float walked = Vector3::Distance(start, end);
  EXPECT_NEAR(walked, w.Character()->MovementPreset[0].MoveSpeed, 0.1f) << "one second at walking speed";
  EXPECT_NEAR(end.x - start.x, end.z - start.z, 0.05f) << "half right, half forward";
}

TEST(ControlTest, HalfStickWalksAQuarterAsFar) {
  float walked[2] = {};
  const float travel[2] = {1.0f, 0.5f};
  for (int i = 0; i < 2; ++i) {
    ControlWorld w;
    ASSERT_TRUE(w.loaded) << w.error;
    const Vector3 start = w.Player().GetTransform().Position();
    In(w, {{"axis", "Vertical"}, {"value", travel[i]}});
    w.Step(90);
    walked[i] = Vector3::Distance(start, w.Player().GetTransform().Position());
  }
  ASSERT_GT(walked[0], 1.0f);
  EXPECT_NEAR(walked[1] / walked[0], 0.25f, 0.02f);
}

TEST(ControlTest, MovementFollowsTheViewsHeadingNotItsPitch) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  const float speed = w.Character()->MovementPreset[0].MoveSpeed;
  w.Face(90, 50);  // turned right and looking up steeply
  In(w, {{"axis", "Vertical"}, {"value", 1}});
  w.Step(2);
  const Vector3 request = w.Motor().inputMoveDirection;
  EXPECT_NEAR(request.x, speed, 1e-3f);
  EXPECT_NEAR(request.y, 0, 1e-4f);
  EXPECT_NEAR(request.z, 0, 1e-3f);
}

// Without the mouse lock on desktop the mouse neither turns the view nor fires; movement goes on.
TEST(ControlTest, AnUnlockedMouseIgnoresLookAndTriggersButNotMovement) {
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "unlocked");
    ControlWorld w;
    ASSERT_TRUE(w.loaded) << w.error;
    RecordingItem& item = w.GiveItem();
    MouseLock::SetMouseLocked(locked);
    In(w, {{"key", "w"}, {"action", "press"}});
    In(w, {{"mouseButton", 0}, {"action", "press"}});
    In(w, {{"mouseMove", {40, 20}}});
    w.Step();
    In(w, {{"mouseButton", 1}});  // Fire2 tap
    w.Step(3);
    const FPSController& c = w.Control();
    if (locked) {
      EXPECT_NEAR(c.rotationXtemp, 40 * 0.1f * 15, 1e-3f);
      EXPECT_NEAR(c.rotationYtemp, 20 * 0.1f * 15, 1e-3f);
      EXPECT_GT(item.Count("Trigger"), 0);
      EXPECT_EQ(item.Count("Trigger2"), 1) << "one secondary press per click";
    } else {
      EXPECT_EQ(c.rotationXtemp, 0);
      EXPECT_EQ(c.rotationX, 0);
      EXPECT_EQ(c.rotationYtemp, 0);
      EXPECT_TRUE(item.calls.empty());
    }
    EXPECT_GT(Length(w.Motor().inputMoveDirection), 0.1f) << "movement needs no lock";
  }
}

TEST(ControlTest, ZoomLowersLookSensitivityByTheFieldOfViewRatio) {
  struct Case {
    const char* what;
    float fovShare;  // 0 = not zoomed
    float expectedMult;
  } cases[] = {{"not zoomed", 0, 1}, {"zoomed to half", 0.5f, 0.5f}, {"zoomed to a quarter", 0.25f, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ControlWorld w;
    ASSERT_TRUE(w.loaded) << w.error;
    FPSController& fps = w.Control();
    ASSERT_NEAR(fps.fovTemp, 60, 1e-4f) << "the normal field of view is the camera's";
    if (c.fovShare > 0) fps.Zoom(fps.fovTemp * c.fovShare);
    In(w, {{"mouseMove", {10, 10}}});
    w.Step();
    EXPECT_NEAR(fps.sensitivityXMult, c.expectedMult, 1e-5f);
    EXPECT_NEAR(fps.rotationXtemp, 1 * 15 * c.expectedMult, 1e-4f);
    EXPECT_NEAR(fps.rotationYtemp, 1 * 15 * c.expectedMult, 1e-4f);
    // The view narrows halfway to its target every frame.
    w.Step(12);
    EXPECT_NEAR(w.Cam().FieldOfView(), 60 * (c.fovShare > 0 ? c.fovShare : 1), 0.05f);
  }
}

// A recoil kick adds to the view, decays by a twentieth per frame, and never moves the aim itself.
TEST(ControlTest, RecoilDecaysAndLeavesTheAimAlone) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  FPSController& fps = w.Control();
  fps.Kick({4, 10});
  float expected = 10, expectedX = 4;
  for (int frame = 1; frame <= 30; ++frame) {
    w.Step();
    expected -= expected / 20;
    expectedX -= expectedX / 20;
    ASSERT_NEAR(fps.kickPower.y, expected, 1e-3f) << "frame " << frame;
    ASSERT_NEAR(fps.kickPower.x, expectedX, 1e-3f) << "frame " << frame;
    ASSERT_EQ(fps.rotationY, 0) << "frame " << frame;
    ASSERT_EQ(fps.rotationYtemp, 0) << "frame " << frame;
    ASSERT_EQ(fps.rotationX, 0) << "frame " << frame;
  }
  // The camera shows the kick: pitched up by what is left of it.
  const Vector3 f = w.Cam().GetTransform().LocalRotation() * Vector3::Forward();
  EXPECT_NEAR(std::asin(f.y) * 57.29578f, expected, 0.01f);
}

TEST(ControlTest, ViewSwitchingTogglesFirstAndThirdAndLeavesFreeViewAlone) {
  struct Case {
    PlayerViewType from, to;
  } cases[] = {{PlayerViewType::FirstVeiw, PlayerViewType::ThirdView},
               {PlayerViewType::ThirdView, PlayerViewType::FirstVeiw},
               {PlayerViewType::FreeView, PlayerViewType::FreeView},
               {PlayerViewType::None, PlayerViewType::None}};
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.from));
    w.View().View = c.from;
    w.Step();
    In(w, {{"key", "v"}});
    w.Step(3);
    EXPECT_EQ(w.View().View, c.to);
  }
}

TEST(ControlTest, ThirdPersonPullsTheCameraBackOverTheChosenShoulderAndShowsTheBody) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  Listener& heard = w.Player().AddComponent<Listener>();
  SceneObject& body = *w.world->FindByPath("/Player/Body");
  SceneObject& camera = w.Cam().ViewCamera->Owner();
  EXPECT_FALSE(body.ActiveSelf()) << "first person hides the body";
  EXPECT_EQ(camera.GetTransform().LocalPosition(), Vector3::Zero());
  In(w, {{"key", "v"}});
  w.Step(30);
  EXPECT_TRUE(body.ActiveSelf());
  const Vector3 offset = w.Cam().ThirdViewOffset;
  EXPECT_LT(Vector3::Distance(camera.GetTransform().LocalPosition(), offset), 0.01f);
  EXPECT_EQ(w.Cam().FPSItemView->GetTransform().LocalScale(), Vector3::Zero()) << "no item view from behind";
  EXPECT_EQ(heard.viewChanged, 1);
  In(w, {{"key", "b"}});
  w.Step(30);
  EXPECT_LT(Vector3::Distance(camera.GetTransform().LocalPosition(), {-offset.x, offset.y, offset.z}), 0.01f)
      << "other shoulder";
  In(w, {{"key", "v"}});
  w.Step(2);
  EXPECT_EQ(camera.GetTransform().LocalPosition(), Vector3::Zero());
  EXPECT_FALSE(body.ActiveSelf());
  EXPECT_EQ(heard.viewChanged, 2);
}

TEST(ControlTest, CrouchingLowersTheCameraToTheBodyStatesOffset) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  EXPECT_EQ(w.Cam().GetTransform().LocalPosition(), (Vector3{0, 1.6f, 0}));
  In(w, {{"key", "c"}});
  ASSERT_TRUE(w.StepUntil([&] { return w.Character()->MovementIndex == 1; }));
  w.Step();
  EXPECT_EQ(w.Cam().GetTransform().LocalPosition(), (Vector3{0, 1.0f, 0}));
  // Crouched, the pitch limits are the crouching body state's.
  In(w, {{"mouseMove", {0, -1000}}});
  w.Step(2);
  EXPECT_NEAR(w.Control().rotationY, w.Character()->MovementPreset[1].FPSCameraMinY, 1e-3f);
}

TEST(ControlTest, FreeViewTurnsTheOrbitCameraAndWalksAlongItsHeading) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  w.View().View = PlayerViewType::FreeView;
  w.Step();
  OrbitCamera* orbit = w.View().Orbit();
  ASSERT_NE(orbit, nullptr) << "the local player's view made its orbit camera";
  EXPECT_TRUE(orbit->Owner().ActiveSelf());
  EXPECT_FALSE(w.Cam().Owner().ActiveSelf()) << "the FPS camera is off in free view";
  EXPECT_EQ(Camera::Main(*w.world), orbit->Owner().GetComponent<Camera>());
  const float x0 = orbit->x;
  In(w, {{"mouseMove", {10, 0}}});  // Mouse X = 1
  w.Step();
  EXPECT_NEAR(orbit->x - x0, 1 * 120 * orbit->distance * 0.02f, 1e-3f);
  EXPECT_EQ(w.Control().rotationXtemp, 0) << "free view look goes to the orbit camera only";
  EXPECT_NEAR(Vector3::Distance(orbit->GetTransform().Position(), w.Player().GetTransform().Position()),
              orbit->distance, 1e-3f);
  // Walking forward in free view first turns the character to the orbit camera's heading.
  In(w, {{"axis", "Vertical"}, {"value", 1}});
  w.Step();
  EXPECT_NEAR(w.Control().rotationX, orbit->x, 1e-3f);
  const Vector3 request = w.Motor().inputMoveDirection.Normalized();
  const float rad = orbit->x / 57.29578f;
  EXPECT_NEAR(request.x, std::sin(rad), 1e-3f);
  EXPECT_NEAR(request.z, std::cos(rad), 1e-3f);
}

// F outside a vehicle asks the (empty) seat to let go and still interacts with what is ahead.
TEST(ControlTest, InteractionWorksOutsideAVehicleAndDrivingGoesToTheSeat) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  SeatStandIn& seat = w.Player().AddComponent<SeatStandIn>();
  w.Control().Driver = &seat;
  SceneObject& box = w.world->CreateObject("Pickup");
  box.GetTransform().SetPosition({0, 1.6f, 1.6f});
  box.GetTransform().SetLocalScale({0.5f, 0.5f, 0.5f});
  box.AddComponent<BoxCollider>();
  Listener& pickup = box.AddComponent<Listener>();
  w.Step(2);
  EXPECT_GT(pickup.infos, 0) << "the information ray runs every frame";
  In(w, {{"key", "f"}});
  w.Step(3);
  EXPECT_EQ(seat.outs, 1);
  EXPECT_EQ(pickup.pickups, 1);

  seat.seated = true;
  In(w, {{"axis", "Horizontal"}, {"value", 0.5f}});
  In(w, {{"axis", "Vertical"}, {"value", -1}});
  w.Step();
  EXPECT_GT(seat.drives, 0);
  EXPECT_EQ(seat.lastAxis, (Vector2{0.5f, -1}));
  In(w, {{"key", "f"}});
  w.Step(3);
  EXPECT_EQ(seat.outs, 2);
  EXPECT_EQ(pickup.pickups, 2) << "F both leaves the seat and interacts";
}

TEST(ControlTest, WalkingIntoTheLadderClimbsIt) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  SceneObject& ladder = *w.world->FindByPath("/LadderWall/Ladder");
  const Vector3 foot = ladder.GetTransform().Position();
  w.Player().GetTransform().SetPosition({foot.x, 0, foot.z - 1.5f});
  w.Step(10);
  ASSERT_NEAR(w.Player().GetTransform().Position().y, 0, 0.05f);
  In(w, {{"key", "w"}, {"action", "press"}});
  w.Step(150);
  const float high = w.Player().GetTransform().Position().y;
  EXPECT_GT(high, 1.0f) << "forward input on the ladder climbs";
  In(w, {{"key", "w"}, {"action", "release"}});
  w.Step(20);  // the key axis falls back to rest
  const float held = w.Player().GetTransform().Position().y;
  w.Step(30);
  EXPECT_NEAR(w.Player().GetTransform().Position().y, held, 0.01f) << "no input: held on the ladder";
}

TEST(ControlTest, TouchStickFireButtonAndButtonsDriveTheCharacter) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  MouseLock::IsMobileControl = true;
  MouseLock::SetMouseLocked(true);
  ASSERT_FALSE(MouseLock::MouseLocked()) << "touch devices never lock the cursor";
  RecordingItem& item = w.GiveItem();
  const float speed = w.Character()->MovementPreset[0].MoveSpeed;
  // The stick: a finger half its radius (0.1 of 500 px) above where it landed.
  In(w, {{"touch", {{"id", 0}, {"phase", "began"}, {"x", 200}, {"y", 150}}}});
  w.Step();
  In(w, {{"touch", {{"id", 0}, {"phase", "moved"}, {"x", 200}, {"y", 175}}}});
  w.Step();
  EXPECT_NEAR(Length(w.Motor().inputMoveDirection), speed * 0.25f, 1e-3f);
  // The fire button fires, and dragging from it looks (fire while aiming with one thumb).
  In(w, {{"touch", {{"id", 1}, {"phase", "began"}, {"u", 0.9}, {"v", 0.4}}}});
  w.Step();
  EXPECT_EQ(item.presses, 1);
  In(w, {{"touch", {{"id", 1}, {"phase", "moved"}, {"u", 0.92}, {"v", 0.4}}}});  // 20 px right
  w.Step();
  EXPECT_NEAR(w.Control().rotationXtemp, 20 * 0.1f * 15, 1e-3f);
  EXPECT_TRUE(item.held);
  In(w, {{"touch", {{"id", 1}, {"phase", "ended"}, {"u", 0.92}, {"v", 0.4}}}});
  w.Step(2);
  EXPECT_FALSE(item.held);
  // Aim, reload, crouch and view buttons.
  struct Tap {
    const char* control;
    std::function<bool()> done;
  } taps[] = {
      {"AimButton", [&] { return item.Count("Trigger2") == 1; }},
      {"ReloadButton", [&] { return item.Count("Reload") == 1; }},
      {"CrouchButton", [&] { return w.Character()->MovementIndex == 1; }},
      {"ViewButton", [&] { return w.View().View == PlayerViewType::ThirdView; }},
  };
  for (const Tap& t : taps) {
    SCOPED_TRACE(t.control);
    SceneObject* o = w.world->FindByPath(std::string("/Player/Controles-Mobile/") + t.control);
    ASSERT_NE(o, nullptr);
    const Vector4 r = o->GetComponent<OnScreenControl>()->rect;
    const float u = r.x + r.z / 2, v = r.y + r.w / 2;
    In(w, {{"touch", {{"id", 2}, {"phase", "began"}, {"u", u}, {"v", v}}}});
    w.Step();
    In(w, {{"touch", {{"id", 2}, {"phase", "ended"}, {"u", u}, {"v", v}}}});
    w.Step();  // the finger lifts before the next one comes down
    EXPECT_TRUE(w.StepUntil(t.done, 60));
  }
}

TEST(ControlTest, TouchControlsShowOnlyWhileACharacterIsPlayed) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  SceneObject& stick = *w.world->FindByPath("/Player/Controles-Mobile/MoveStick");
  EXPECT_TRUE(stick.ActiveSelf());
  // Outside a match the player manager leaves the playing character alone (it would find the local
  // character again at once).
  Vornik::Of(*w.world).gameManager->IsPlaying = false;
  Vornik::Of(*w.world).playerManager->PlayingCharacter = nullptr;
  w.Step();
  EXPECT_FALSE(stick.ActiveSelf());
  Vornik::Of(*w.world).playerManager->PlayingCharacter = w.world->FindByPath("/Player")->GetComponent<CharacterSystem>();
  w.Step();
  EXPECT_TRUE(stick.ActiveSelf());
}

TEST(ControlTest, LookSensitivityPreferencesScaleMouseAndTouchLook) {
  const std::string path = ::testing::TempDir() + "/vk_control_prefs.db";
  std::remove(path.c_str());
  auto store = PreferenceStore::Open(path);
  ASSERT_NE(store, nullptr);
  Preferences::Use(store.get());
  EXPECT_EQ(LookSensitivity::Mouse(), 1) << "default";
  EXPECT_FALSE(LookSensitivity::SetMouse(std::nanf(""))) << "a non-finite value is refused";
  EXPECT_TRUE(LookSensitivity::SetTouch(50));
  EXPECT_EQ(LookSensitivity::Touch(), LookSensitivity::kMax) << "kept within range";
  ASSERT_TRUE(LookSensitivity::SetMouse(2));
  {
    ControlWorld w;
    ASSERT_TRUE(w.loaded) << w.error;
    In(w, {{"mouseMove", {10, 0}}});
    w.Step();
    EXPECT_NEAR(w.Control().rotationXtemp, 2 * 1 * 15, 1e-3f);
  }
  Preferences::Use(nullptr);
}

// The aim helper fires at targets tagged "Atirar" and lets go only of the presses it made itself.
TEST(ControlTest, AimHelperReleasesOnlyItsOwnPress) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  MouseLock::SetMouseLocked(false);  // the player's own trigger input stays out of the way
  RecordingItem& item = w.GiveItem();
  // A long-range item in the hands (the bare hands shown before it shortened the aim ray).
  w.world->FindByName("FieldOfView")->GetComponent<Raycast>()->rangetiro = 100;
  // With the mouse unlocked the look update leaves the view alone: turn character and camera here.
  auto faceTowards = [&](const char* path) {
    const Vector3 eye = w.Cam().GetTransform().Position();
    const Vector3 d = w.world->FindByPath(path)->GetTransform().Position() - eye;
    const float yaw = std::atan2(d.x, d.z) * 57.29578f, pitch = std::atan2(d.y, std::hypot(d.x, d.z)) * 57.29578f;
    w.Player().GetTransform().SetRotation(Quaternion::AngleAxis(yaw, Vector3::Up()));
    w.Cam().GetTransform().SetLocalRotation(Quaternion::AngleAxis(pitch, Vector3::Left()));
    w.Step();
  };
  faceTowards("/Target");
  w.Step(10);
  EXPECT_EQ(item.presses, 1);
  EXPECT_TRUE(item.held);
  EXPECT_EQ(item.Count("OnTriggerRelease"), 0);
  faceTowards("/RedPillar");
  w.Step(3);
  EXPECT_FALSE(item.held);
  EXPECT_EQ(item.Count("OnTriggerRelease"), 1) << "its own press released once";
  // Now the player holds the trigger while looking at the untagged pillar: the helper keeps off.
  w.Control().Trigger1(true);
  w.Step(10);
  EXPECT_TRUE(item.held);
  EXPECT_EQ(item.Count("OnTriggerRelease"), 1);
  EXPECT_EQ(item.presses, 2);
}

}  // namespace

namespace {

// Stands in for the HUD's page switching.
class PagesStandIn : public Behaviour {
  VK_COMPONENT(PagesStandIn, Behaviour)
 public:
  std::vector<std::string> toggled;
  void TogglePanelByName(std::string name) { toggled.push_back(name); }
  static void Reflect(TypeBuilder<PagesStandIn>& t) { t.Method("TogglePanelByName", &PagesStandIn::TogglePanelByName); }
};

TEST(ControlTest, KeysToggleHudPagesMenuAndScoreboardOnlyDuringAMatch) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  SceneObject& hudObject = w.world->CreateObject("HUD");
  hudObject.AddComponent<PlayerHUDCanvas>();
  PagesStandIn& pages = hudObject.AddComponent<PagesStandIn>();
  GameManager& gm = *Vornik::Of(*w.world).gameManager.Get();
  struct Case {
    const char* key;
    bool playing;
    const char* page;  // null: no page toggles
  } cases[] = {{"escape", true, "InGameMenu"}, {"n", true, "Scoreboard"}, {"escape", false, nullptr},
               {"n", false, nullptr},         {"tab", false, "Inventory"}, {"m", true, "Map"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.playing ? " playing" : " not playing"));
    gm.IsPlaying = c.playing;
    pages.toggled.clear();
    In(w, {{"key", c.key}});
    w.Step(3);
    if (c.page) EXPECT_EQ(pages.toggled, std::vector<std::string>{c.page});
    else EXPECT_TRUE(pages.toggled.empty());
  }
  // The touch interface's buttons toggle the map and the inventory too.
  pages.toggled.clear();
  MobileController* mobile = w.Player().GetComponent<MobileController>();
  ASSERT_NE(mobile, nullptr);
  mobile->OpenMap();
  mobile->OpenInventory();
  EXPECT_EQ(pages.toggled, (std::vector<std::string>{"Map", "Inventory"}));
}

TEST(ControlTest, GamepadDrivesTheSameControls) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  RecordingItem& item = w.GiveItem();
  const float speed = w.Character()->MovementPreset[0].MoveSpeed;
  In(w, {{"gamepadAxis", "lefty"}, {"value", 0.5}});
  In(w, {{"gamepadAxis", "rightx"}, {"value", 1}});
  In(w, {{"gamepadAxis", "righttrigger"}, {"value", 1}});
  In(w, {{"gamepadButton", "a"}, {"action", "press"}});
  w.Step();
  EXPECT_NEAR(Length(w.Motor().inputMoveDirection), speed * 0.25f, 1e-3f) << "half stick, quarter speed";
  EXPECT_TRUE(w.Motor().inputJump);
  EXPECT_NEAR(w.Control().rotationXtemp, 12 * ControlWorld::kDt * 15, 1e-3f) << "right stick looks at a rate";
  EXPECT_EQ(item.presses, 1);
  In(w, {{"gamepadButton", "y"}});
  w.Step(2);
  EXPECT_EQ(item.Count("Reload"), 1);
  In(w, {{"gamepadButton", "back"}});
  w.Step(2);
  EXPECT_EQ(w.View().View, PlayerViewType::ThirdView);
  In(w, {{"gamepadButton", "a"}, {"action", "release"}});
  ASSERT_TRUE(w.StepUntil([&] { return w.Motor().IsGrounded(); })) << "landed after the jump";
  In(w, {{"gamepadButton", "b"}});
  EXPECT_TRUE(w.StepUntil([&] { return w.Character()->MovementIndex == 1; })) << "B crouches";
}

TEST(ControlTest, ControllerOperationsCalledByWeaponsAndVehicles) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  FPSController& fps = w.Control();
  // A scope zooms in with an aim offset and out again; zooming out clears the offset.
  fps.Zoom(20, {0, -0.1f, 0.2f});
  w.Step();
  EXPECT_TRUE(fps.zooming);
  EXPECT_EQ(w.Cam().aimOffset, (Vector3{0, -0.1f, 0.2f}));
  EXPECT_TRUE(w.Cam().zooming);
  fps.Zoom(20, {0, -0.1f, 0.2f});
  w.Step();
  EXPECT_FALSE(fps.zooming);
  EXPECT_EQ(fps.aimPosition, Vector3::Zero());
  EXPECT_EQ(fps.fovTarget, fps.fovTemp) << "not zoomed: the target is the normal field of view";
  // A boost decays towards 1 by its distance times the frame time.
  fps.Boost(3);
  w.Step();
  EXPECT_NEAR(w.Motor().boostMults, 3 - 2 * ControlWorld::kDt, 1e-4f);
  // A stun throws the view up by its value (and decays like recoil).
  fps.Stun(8);
  EXPECT_EQ(fps.kickPower.y, 8);
  // Hiding the gun switches the item camera.
  fps.HideGun(false);
  EXPECT_FALSE(w.Cam().MainCamera->Enabled());
  fps.HideGun(true);
  EXPECT_TRUE(w.Cam().MainCamera->Enabled());
  // Seated in a vehicle the view is straightened.
  w.Face(40, 20);
  fps.mouseDirection = {1, 1};
  fps.FixedRotation();
  EXPECT_EQ(fps.rotationX, 0);
  EXPECT_EQ(fps.rotationYtemp, 0);
  EXPECT_EQ(fps.mouseDirection, Vector2{});
  // Non-finite input never reaches the angles.
  fps.Aim({std::nanf(""), 1});
  fps.Kick({INFINITY, 0});
  w.Step();
  EXPECT_TRUE(std::isfinite(fps.rotationX) && std::isfinite(fps.rotationY));
  EXPECT_TRUE(std::isfinite(fps.kickPower.x));
}

TEST(ControlTest, ClampAngleWrapsOnceThenClamps) {
  struct Case {
    float angle, min, max, expected;
  } cases[] = {{-370, -360, 360, -10}, {370, -360, 360, 10}, {100, -60, 60, 60},
               {-100, -60, 60, -60},   {30, -60, 60, 30},    {-400, -60, 60, -40}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(FPSController::ClampAngle(c.angle, c.min, c.max), c.expected) << c.angle;
}

TEST(ControlTest, OrbitCameraPitchStaysWithinItsLimits) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  w.View().View = PlayerViewType::FreeView;
  w.Step();
  OrbitCamera& orbit = *w.View().Orbit();
  In(w, {{"mouseMove", {0, -2000}}});  // far down: y grows
  w.Step();
  EXPECT_EQ(orbit.y, orbit.yMaxLimit);
  In(w, {{"mouseMove", {0, 4000}}});
  w.Step();
  EXPECT_EQ(orbit.y, orbit.yMinLimit);
  EXPECT_GT(orbit.GetTransform().Position().y, w.Player().GetTransform().Position().y - orbit.distance);
}

TEST(ControlTest, TouchControlsHideWhileEveryWatchedPageIsUp) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  SceneObject& root = *w.world->FindByPath("/Player/Controles-Mobile");
  SceneObject& watcher = w.world->CreateObject("Watcher");
  EnableAndDisable& e = watcher.AddComponent<EnableAndDisable>();
  SceneObject* pages[6];
  for (int i = 0; i < 6; ++i) {
    pages[i] = &w.world->CreateObject("Page" + std::to_string(i));
    pages[i]->SetActive(false);
  }
  e.B1 = pages[0], e.B2 = pages[1], e.B3 = pages[2], e.B4 = pages[3], e.B5 = pages[4], e.B6 = pages[5];
  w.Step();
  EXPECT_EQ(e.Freak.Get(), &root) << "found by name";
  EXPECT_TRUE(root.ActiveSelf());
  pages[2]->SetActive(true);
  w.Step();
  EXPECT_TRUE(root.ActiveSelf()) << "shown again while any watched page is down";
  for (SceneObject* p : pages) p->SetActive(true);
  w.Step();
  EXPECT_FALSE(root.ActiveSelf());
}

}  // namespace

namespace {

// Another player's character in the same scene shows its body, keeps its cameras off and takes no
// input, whatever the local player does.
TEST(ControlTest, OtherCharactersShowTheirBodyKeepCamerasOffAndTakeNoInput) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  SceneObject* other = w.world->Instantiate("characters/player", {3, 0, 3}, Quaternion::Identity());
  ASSERT_NE(other, nullptr);
  other->SetName("Other");
  w.Step(2);
  auto* otherCharacter = other->GetComponent<PlayerCharacter>();
  ASSERT_FALSE(otherCharacter->IsMine);
  EXPECT_FALSE(w.world->FindByPath("/Other/FPSCamera")->ActiveSelf());
  EXPECT_TRUE(w.world->FindByPath("/Other/Body")->ActiveSelf());
  EXPECT_FALSE(w.world->FindByPath("/Other/Controles-Mobile/MoveStick")->ActiveSelf()) << "no second set of touch controls";
  EXPECT_TRUE(other->GetComponent<PlayerView>()->freeCamera.IsUnset()) << "no orbit camera for someone else";
  EXPECT_EQ(Camera::Main(*w.world), w.Cam().ViewCamera.Get());
  // One press of V switches the local view once (the other character's input component stays out).
  In(w, {{"key", "v"}});
  w.Step(3);
  EXPECT_EQ(w.View().View, PlayerViewType::ThirdView);
  EXPECT_EQ(other->GetComponent<PlayerView>()->View, PlayerViewType::FirstVeiw);
  In(w, {{"mouseMove", {10, 0}}});
  w.Step();
  EXPECT_EQ(other->GetComponent<FPSController>()->rotationXtemp, 0);
}

}  // namespace

namespace {

TEST(ControlTest, WithoutAPausePageEscapeFreesTheMouseAndTakesItBack) {
  ControlWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  ASSERT_TRUE(MouseLock::MouseLocked());
  In(w, {{"key", "escape"}});
  w.Step(2);
  EXPECT_FALSE(MouseLock::MouseLocked());
  In(w, {{"mouseMove", {50, 0}}});
  w.Step();
  EXPECT_EQ(w.Control().rotationXtemp, 0) << "a freed mouse does not look";
  In(w, {{"key", "escape"}});
  w.Step(2);
  EXPECT_TRUE(MouseLock::MouseLocked());
}

}  // namespace
