// Pointer events on the node tree: tables of pointer steps and the events they must produce, run
// once with the mouse and once with a touch finger, plus bubbling, exclusion from hit tests, the
// screen-to-node mapping and the game input the interface swallows.
#include <gtest/gtest.h>

#include "platform/input/OnScreenControls.h"
#include "tests/ui/UiFixture.h"

namespace vk::test {
namespace {

// Takes clicks and hovers only, so presses pass it by.
class ClickRecorder : public Component, public IPointerClickHandler, public IPointerEnterHandler {
  VK_COMPONENT(ClickRecorder, Component)
 public:
  void OnPointerClick(PointerEventData& e) override { EventLog().push_back("Click:" + Owner().Name() + "#" + std::to_string(e.button)); }
  void OnPointerEnter(PointerEventData& e) override { EventLog().push_back("Enter:" + Owner().Name()); }
};

struct PStep {
  int phase;
  float x, y;
};

struct EventCase {
  const char* name;
  std::vector<PStep> steps;
  std::vector<std::string> expected;  // after the last step
};

// Screen: "A" at (100..200, 100..200), "B" at (400..500, 100..200), both with recorders; "Slot" is a
// drop target at (400..500, 300..400). Enter/exit are left out of these tables (their own test below).
class PointerTables : public UiFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    for (auto [name, x, y] : {std::tuple{"A", 100.f, 100.f}, {"B", 400.f, 100.f}, {"Slot", 400.f, 300.f}}) {
      auto& r = Node(name, nullptr, x, y, 100, 100).AddComponent<PointerRecorder>();
      r.enter = false;
    }
  }
};

TEST_P(PointerTables, ClickDragAndDropTables) {
  const int pointer = GetParam();  // -1 mouse, 3 a finger
  const std::vector<EventCase> cases = {
      {"click: press and release on the same node", {{0, 150, 150}, {2, 152, 151}}, {"Down:A", "Up:A", "Click:A#0"}},
      {"no click when released over another node", {{0, 150, 150}, {1, 450, 150}, {2, 450, 150}},
       // A moved past the threshold: it is dragged and dropped on B.
       {"Down:A", "BeginDrag:A", "Drag:A", "Up:A", "Drop:B<A", "EndDrag:A"}},
      {"small movement stays a click", {{0, 150, 150}, {1, 155, 153}, {2, 155, 153}}, {"Down:A", "Up:A", "Click:A#0"}},
      {"drag onto the slot: the slot knows what was dragged",
       {{0, 120, 120}, {1, 200, 250}, {1, 420, 320}, {2, 430, 330}},
       {"Down:A", "BeginDrag:A", "Drag:A", "Drag:A", "Drag:A", "Up:A", "Drop:Slot<A", "EndDrag:A"}},
      {"drag released over nothing: no drop", {{0, 150, 150}, {1, 300, 500}, {2, 300, 500}},
       {"Down:A", "BeginDrag:A", "Drag:A", "Up:A", "EndDrag:A"}},
      {"cancelled press: no click, no drop", {{0, 450, 150}, {3, 450, 150}}, {"Down:B", "Up:B"}},
      {"press on empty screen reaches nobody", {{0, 50, 50}, {2, 50, 50}}, {}},
  };
  for (const EventCase& c : cases) {
    EventLog().clear();
    for (const PStep& s : c.steps) Step(pointer, s.phase, s.x, s.y);
    if (pointer < 0) Step(pointer, 1, 700, 550);  // park the mouse away
    EXPECT_EQ(EventLog(), c.expected) << c.name << (pointer < 0 ? " (mouse)" : " (touch)");
  }
}

INSTANTIATE_TEST_SUITE_P(MouseAndTouch, PointerTables, ::testing::Values(-1, 3));

TEST_F(UiFixture, RightClickCarriesItsButton) {
  Node("Item", nullptr, 100, 100, 50, 50).AddComponent<PointerRecorder>().enter = false;
  Step(-1, 0, 120, 120, 1);
  Step(-1, 2, 120, 120, 1);
  EXPECT_EQ(EventLog(), (std::vector<std::string>{"Down:Item", "Up:Item", "Click:Item#1"}));
}

TEST_F(UiFixture, EventsBubbleToTheNearestHandlerAndEnterExitFollowTheChain) {
  SceneObject& row = Node("Row", nullptr, 100, 100, 300, 50);
  row.AddComponent<PointerRecorder>();
  SceneObject& icon = Node("Icon", &row, 10, 10, 30, 30);  // no handler of its own
  SceneObject& label = Node("Label", &row, 200, 10, 80, 30);
  label.AddComponent<ClickRecorder>();

  Step(-1, 1, 120, 120);  // over Icon: Row (its parent) is entered
  EXPECT_EQ(EventLog(), (std::vector<std::string>{"Enter:Row"}));
  EventLog().clear();
  Step(-1, 0, 120, 120);
  Step(-1, 2, 120, 120);
  EXPECT_EQ(EventLog(), (std::vector<std::string>{"Down:Row", "Up:Row", "Click:Row#0"})) << "the icon's events bubble to the row";
  EventLog().clear();
  Step(-1, 1, 310, 120);  // from Icon to Label: still inside Row
  EXPECT_EQ(EventLog(), (std::vector<std::string>{"Enter:Label"}));
  EventLog().clear();
  // Label takes clicks but not presses: the press goes up to Row, the click stays with Label.
  Step(-1, 0, 310, 120);
  Step(-1, 2, 310, 120);
  EXPECT_EQ(EventLog(), (std::vector<std::string>{"Down:Row", "Up:Row", "Click:Label#0"}));
  EventLog().clear();
  Step(-1, 1, 700, 500);
  EXPECT_EQ(EventLog(), (std::vector<std::string>{"Exit:Row"})) << "the label hears enters and clicks only";
  EXPECT_EQ(ui->ObjectUnderPointer(-1), nullptr);
  (void)icon;
}

TEST_F(UiFixture, ExcludedNodesAreNotHitSoTheDropReachesTheTargetBelow) {
  auto& slot = Node("Slot", nullptr, 300, 300, 100, 100).AddComponent<PointerRecorder>();
  slot.enter = false;
  auto& item = Node("Item", nullptr, 100, 100, 50, 50).AddComponent<PointerRecorder>();
  item.enter = false;
  // The drag icon lies over the slot, drawn last (on top).
  SceneObject& dragIcon = Node("DragIcon", nullptr, 300, 300, 100, 100);
  world.Frame();
  EXPECT_EQ(ui->Raycast({350, 350}), &dragIcon);
  dragIcon.GetComponent<RectTransform>()->blocksRaycasts = false;
  world.Frame();
  EXPECT_EQ(ui->Raycast({350, 350}), &slot.Owner());
  // A graphic can be excluded by itself too.
  dragIcon.GetComponent<RectTransform>()->blocksRaycasts = true;
  dragIcon.GetComponent<Image>()->raycastTarget = false;
  world.Frame();
  EXPECT_EQ(ui->Raycast({350, 350}), &slot.Owner());

  Step(4, 0, 120, 120);
  Step(4, 1, 350, 350);
  Step(4, 2, 350, 350);
  EXPECT_EQ(EventLog(), (std::vector<std::string>{"Down:Item", "BeginDrag:Item", "Drag:Item", "Up:Item", "Drop:Slot<Item", "EndDrag:Item"}));
}

TEST_F(UiFixture, TheLastSiblingIsOnTopAndHitFirst) {
  SceneObject& a = Node("A", nullptr, 100, 100, 100, 100);
  SceneObject& b = Node("B", nullptr, 150, 150, 100, 100);
  world.Frame();
  EXPECT_EQ(ui->Raycast({175, 175}), &b);
  a.GetTransform().SetAsLastSibling();  // a dragged slot comes to the front
  world.Frame();
  EXPECT_EQ(ui->Raycast({175, 175}), &a);
  // A higher canvas covers a lower one whatever the creation order.
  SceneObject& top = world.CreateObject("Popup");
  top.AddComponent<Canvas>().sortingOrder = -1;
  top.GetComponent<Canvas>()->scaleMode = CanvasScaleMode::ConstantPixelSize;
  Node("Cover", &top, 0, 0, 800, 600);
  canvas->sortingOrder = 5;
  world.Frame();
  EXPECT_EQ(ui->Raycast({175, 175}), &a) << "sorting order 5 is above -1";
  canvas->sortingOrder = -2;
  world.Frame();
  EXPECT_EQ(ui->Raycast({175, 175})->Name(), "Cover");
}

TEST_F(UiFixture, InactiveOrMaskedNodesAreNotHit) {
  SceneObject& view = Node("View", nullptr, 100, 100, 200, 100);
  view.AddComponent<RectMask>();
  SceneObject& inside = Node("Inside", &view, 0, 0, 50, 50);
  SceneObject& spill = Node("Spill", &view, 150, 80, 100, 100);  // sticks out above the view
  world.Frame();
  EXPECT_EQ(ui->Raycast({110, 110}), &inside);
  EXPECT_EQ(ui->Raycast({260, 190}), &spill) << "inside the view";
  EXPECT_EQ(ui->Raycast({260, 250}), nullptr) << "the part outside the mask is not hit";
  inside.SetActive(false);
  world.Frame();
  EXPECT_EQ(ui->Raycast({110, 110}), &view);
}

TEST_F(UiFixture, ScreenPointsMapIntoRotatedAndScaledNodes) {
  SceneObject& parent = Node("Parent", nullptr, 400, 300, 200, 100, false);
  auto* prt = parent.GetComponent<RectTransform>();
  prt->pivot = {0.5f, 0.5f};
  SceneObject& child = Node("Child", &parent, 0, 0, 40, 20);
  auto* crt = child.GetComponent<RectTransform>();
  crt->anchorMin = crt->anchorMax = crt->pivot = Vector2{0.5f, 0.5f};  // centred on the parent
  child.GetTransform().SetLocalScale({2, 2, 1});
  child.GetTransform().SetLocalEulerAngles({0, 0, 90});
  // The parent's pivot sits at (400, 300); the child is 40 x 20 turned a quarter, doubled: 40 wide, 80 tall.
  Vector2 local;
  ASSERT_TRUE(crt->ScreenPointToLocalPoint({400, 300}, local));
  EXPECT_NEAR(local.x, 0, 1e-3);
  EXPECT_NEAR(local.y, 0, 1e-3);
  ASSERT_TRUE(crt->ScreenPointToLocalPoint({400, 340}, local));  // 40 px up = +x after the turn, halved
  EXPECT_NEAR(local.x, 20, 1e-3);
  EXPECT_NEAR(local.y, 0, 1e-3);
  EXPECT_TRUE(crt->ContainsScreenPoint({400, 338}));
  EXPECT_TRUE(crt->ContainsScreenPoint({415, 300}));
  EXPECT_FALSE(crt->ContainsScreenPoint({430, 300})) << "the short side is 20 px across after the turn";
  world.Frame();
  EXPECT_EQ(ui->Raycast({400, 335}), &child);
  child.GetTransform().SetLocalScale({0, 0, 1});
  EXPECT_FALSE(crt->ScreenPointToLocalPoint({400, 300}, local)) << "a collapsed node maps nothing";
}

TEST_F(UiFixture, InterfaceUnderThePointerSwallowsFireAndLook) {
  Node("Button", nullptr, 0, 0, 200, 100);
  ScriptedInput& s = input->Scripted();
  // Over the game: the press fires.
  s.SetMousePosition({500, 400});
  world.Frame();
  s.PressMouseButton(0);
  world.Frame();
  EXPECT_TRUE(input->GetButton("Fire1"));
  s.ReleaseMouseButton(0);
  world.Frame();
  // Over the interface: no shot, and dragging does not turn the view.
  s.SetMousePosition({50, 50});
  world.Frame();
  EXPECT_TRUE(ui->PointerOverUi(-1));
  s.PressMouseButton(0);
  world.Frame();
  EXPECT_FALSE(input->GetButton("Fire1"));
  EXPECT_FALSE(input->GetButtonDown("Fire1"));
  s.MoveMouse({300, 0});
  world.Frame();
  EXPECT_EQ(input->GetAxis("Mouse X"), 0.0f);
  EXPECT_FALSE(input->GetButton("Fire1")) << "the press that began on the interface stays its own";
  s.ReleaseMouseButton(0);
  world.Frame();
  s.PressMouseButton(0);  // now over the game again (the mouse moved off the button)
  world.Frame();
  EXPECT_TRUE(input->GetButton("Fire1"));
  s.ReleaseMouseButton(0);
  world.Frame();
}

TEST_F(UiFixture, TouchesOnTheInterfaceAreNotClaimedByTheLookPad) {
  Node("Button", nullptr, 0, 0, 200, 100);
  SceneObject& padObject = world.CreateObject("Pad");
  auto& pad = padObject.AddComponent<OnScreenTouchPad>();
  pad.rect = {0, 0, 1, 1};  // the whole screen
  world.Frame();
  input->Scripted().TouchBegin(2, {50, 50});  // on the button
  world.Frame();
  EXPECT_FALSE(pad.HasFinger());
  EXPECT_TRUE(ui->PointerOverUi(2));
  input->Scripted().TouchEnd(2, {50, 50});
  world.Frame();
  input->Scripted().TouchBegin(5, {600, 400});  // on the game
  world.Frame();
  EXPECT_TRUE(pad.HasFinger());
}

TEST_F(UiFixture, DeviceMousePressesDriveTheSameEvents) {
  Node("A", nullptr, 100, 100, 100, 100).AddComponent<PointerRecorder>().enter = false;
  ScriptedInput& s = input->Scripted();
  s.SetMousePosition({150, 150});
  world.Frame();
  s.PressMouseButton(0);
  world.Frame();
  s.ReleaseMouseButton(0);
  world.Frame();
  EXPECT_EQ(EventLog(), (std::vector<std::string>{"Down:A", "Up:A", "Click:A#0"}));
  EventLog().clear();
  s.TouchBegin(1, {150, 150});
  world.Frame();
  s.TouchEnd(1, {150, 150});
  world.Frame();
  EXPECT_EQ(EventLog(), (std::vector<std::string>{"Down:A", "Up:A", "Click:A#0"}));
}

}  // namespace
}  // namespace vk::test

namespace vk::test {
namespace {

TEST_F(UiFixture, ADragPictureFollowsThePointerAndLiesLikeTheSlotUnderIt) {
  SceneObject& panel = Node("Panel", nullptr, 200, 100, 300, 300, false);
  panel.GetTransform().SetLocalScale({2, 2, 1});
  SceneObject& slot = Node("Slot", &panel, 20, 20, 40, 40);
  slot.GetTransform().SetLocalEulerAngles({0, 0, 30});
  SceneObject& picture = Node("Drag", &panel, 0, 0, 32, 32);
  auto* rt = picture.GetComponent<RectTransform>();
  rt->pivot = {0.5f, 0.5f};
  ASSERT_TRUE(rt->SetPivotScreenPosition({333, 444}));
  Vector2 at = rt->PivotScreenPosition();
  EXPECT_NEAR(at.x, 333, 1e-3);
  EXPECT_NEAR(at.y, 444, 1e-3);
  EXPECT_NEAR(rt->anchoredPosition.x, (333 - 200) / 2.0f, 1e-3) << "in the parent's (doubled) units";
  auto* srt = slot.GetComponent<RectTransform>();
  EXPECT_NEAR(srt->ScreenRotation(), 30, 1e-3);
  rt->SetScreenRotation(srt->ScreenRotation());
  EXPECT_NEAR(rt->ScreenRotation(), 30, 1e-3);
  at = rt->PivotScreenPosition();
  EXPECT_NEAR(at.x, 333, 1e-2) << "turning about the pivot keeps it in place";
}

}  // namespace
}  // namespace vk::test
