// Several fingers at once, the touch controls' drawing, the performance overlay, the loading bar and
// typing through the automation console's input command.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/input/OnScreenControls.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "tests/ui/UiFixture.h"

namespace vk::test {
namespace {

// Two touches overlap in time and each keeps its own press and drag state. Finger 1's drag from A
// ends with Up, then Drop on the slot, then EndDrag, and gives no click on A. The tap of finger 2
// on B completes in between, undisturbed.
TEST_F(UiFixture, EachFingerIsItsOwnPointer) {
  // The nodes are 100 by 100 with their corner at the given point, so {150, 150}, {450, 150} and
  // {450, 350} are the centres of A, B and Slot.
  for (auto [name, x, y] : {std::tuple{"A", 100.f, 100.f}, {"B", 400.f, 100.f}, {"Slot", 400.f, 300.f}})
    Node(name, nullptr, x, y, 100, 100).AddComponent<PointerRecorder>().enter = false;
  ui->InjectPointer(1, 0, {150, 150});  // finger 1 presses A
  ui->InjectPointer(2, 0, {450, 150});  // finger 2 presses B
  world.Frame();
  ui->InjectPointer(1, 1, {450, 350});  // finger 1 drags towards the slot
  ui->InjectPointer(2, 2, {450, 150});  // finger 2 lifts: a click on B
  world.Frame();
  ui->InjectPointer(1, 2, {450, 350});
  world.Frame();
  EXPECT_EQ(EventLog(), (std::vector<std::string>{"Down:A", "Down:B", "BeginDrag:A", "Drag:A", "Up:B", "Click:B#0", "Up:A",
                                                  "Drop:Slot<A", "EndDrag:A"}));
  EXPECT_FALSE(ui->PointerOverUi(1)) << "a lifted finger is over nothing";
}

class Extras : public UiFixture {
 protected:
  // Builds the UI into a throwaway list. Tests compare the count before and after a change, so
  // they need not know the exact geometry.
  size_t Vertices() {
    UiDrawList list;
    ui->BuildUi(list, 800, 600);
    return list.vertices.size();
  }
};

TEST_F(Extras, TouchControlsAreDrawnOnlyWhenShown) {
  SceneObject& controls = world.CreateObject("Controles-Mobile");
  world.CreateObject("Stick", &controls).AddComponent<OnScreenStick>();
  world.CreateObject("Jump", &controls).AddComponent<OnScreenButton>().rect = {0.8f, 0.1f, 0.1f, 0.1f};
  world.Frame();
  size_t hidden = Vertices();
  ui->SetShowTouchControls(true);
  // Counted without a frame in between, so the switch must already affect the next drawing; after
  // SetActive a frame is run first.
  size_t shown = Vertices();
  EXPECT_GT(shown, hidden + 100);
  controls.SetActive(false);  // the game hides the phone controls
  world.Frame();
  // Showing touch controls is still switched on here, so deactivating the parent alone must remove
  // the stick and the button.
  EXPECT_EQ(Vertices(), hidden);
  // Their drawings are not hit targets: a touch on the stick still belongs to the stick.
  controls.SetActive(true);
  world.Frame();
  EXPECT_EQ(ui->Raycast({100, 100}), nullptr);
}

TEST_F(Extras, F3TogglesTheOverlayAndItsLinesComeFromTheSources) {
  world.Frames(3);
  EXPECT_FALSE(ui->Overlay().Visible());
  size_t without = Vertices();
  // F3 is reached as F1 + 2, which relies on the function keys having consecutive codes.
  input->Scripted().TapKey(static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + 2));
  world.Frame();
  EXPECT_TRUE(ui->Overlay().Visible());
  EXPECT_GT(Vertices(), without);
  int calls = 7;
  ui->Overlay().SetSource("physics", [&] { return std::to_string(calls) + " ms"; });
  ui->Overlay().SetSource("ping", [] { return std::string(); });  // no connection: hidden
  std::vector<std::string> lines = ui->Overlay().Lines();
  // The frame and fps lines come without a source being set here, and physics adds the third; ping
  // returned no text and takes no line. The ASSERT protects the indexing below.
  ASSERT_EQ(lines.size(), 3u);
  // 1000 ms / 60 is 16.67 ms, in agreement with the fps line.
  EXPECT_EQ(lines[0], "frame: 16.67 ms");  // the fixed frame time of the fixture
  EXPECT_EQ(lines[1], "fps: 60");
  EXPECT_EQ(lines[2], "physics: 7 ms");
  world.Frames(2);
  input->Scripted().TapKey(static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + 2));
  world.Frame();
  EXPECT_FALSE(ui->Overlay().Visible());
}

// The same margin of 40 vertices serves both ways: the count must be above it while the load is
// pending, which is checked before a frame has run, and below it once the load is done.
TEST_F(Extras, LoadingBarShowsWhileAnAsynchronousLoadRuns) {
  world.Content().AddSceneJson("next", Json::parse(R"({"objects":[{"name":"Thing"}]})"));
  world.Frame();
  size_t idle = Vertices();
  auto op = world.LoadSceneAsync("next");
  ASSERT_TRUE(op);
  EXPECT_GT(Vertices(), idle + 40) << "bar and its label";
  // The limit of ten frames makes a load that never ends fail the next assertion instead of
  // hanging the test.
  for (int i = 0; i < 10 && !op->IsDone(); ++i) world.Frame();
  ASSERT_TRUE(op->IsDone());
  EXPECT_LT(Vertices(), idle + 40);
  ui->SetShowLoadingBar(false);
}

TEST_F(UiFixture, ConsoleTextReachesTheFocusedField) {
  SceneObject& f = Node("Name", nullptr, 100, 100, 200, 30);
  auto& field = f.AddComponent<InputField>();
  world.Frame();
  // The command names no target, so a field must have the focus before text is sent.
  field.ActivateInputField();
  EXPECT_EQ(input->ApplyCommand(Json{{"text", "Ana"}}), "");
  world.Frame();
  EXPECT_EQ(field.text, "Ana");
  // A number is turned down with a message, not converted to text, and the field keeps its hold on
  // the keyboard.
  EXPECT_NE(input->ApplyCommand(Json{{"text", 5}}), "");
  EXPECT_TRUE(ui->KeyboardCaptured());
}

}  // namespace
}  // namespace vk::test

namespace vk::test {
namespace {

TEST_F(Extras, SlicedImagesKeepTheirBordersAtAnySize) {
  auto sprite = std::make_shared<Texture>(16, 16);
  SceneObject& panel = Node("Panel", nullptr, 100, 100, 200, 60);
  auto* img = panel.GetComponent<Image>();
  img->spriteTexture = sprite;
  img->type = ImageType::Sliced;
  img->border = {4, 4, 4, 4};
  world.Frame();
  UiDrawList list;
  ui->BuildCanvases(list, 800, 600);
  // Nine quads of four vertices each, none shared between neighbours.
  ASSERT_EQ(list.vertices.size(), 36u) << "nine quads";
  // Screen x of the columns (top-left space): the corners stay 4 px wide.
  std::set<float> xs, us;
  // The sets drop repeated positions and leave just the distinct column edges.
  for (const UiVertex& v : list.vertices) {
    xs.insert(v.x);
    us.insert(v.u);
  }
  // The panel spans x 100 to 300, so borders of 4 put the inner edges at 104 and 296. On the
  // 16-pixel texture the same borders fall at 4 / 16 = 0.25 and 12 / 16 = 0.75. These values are
  // exact as floats, so the sets can be compared directly.
  EXPECT_EQ(xs, (std::set<float>{100, 104, 296, 300}));
  EXPECT_EQ(us, (std::set<float>{0, 0.25f, 0.75f, 1}));
  // Smaller than its borders: they shrink in proportion, nothing turns inside out.
  panel.GetComponent<RectTransform>()->sizeDelta = {4, 4};
  world.Frame();
  // Vertices left from the first size reach to x 300 and would fail the range check below.
  list.Clear();
  ui->BuildCanvases(list, 800, 600);
  // The panel is now 4 px wide while its borders ask for 4 + 4, so the columns must be squeezed
  // between 100 and 104.
  for (const UiVertex& v : list.vertices) EXPECT_TRUE(v.x >= 100 && v.x <= 104) << v.x;
}

}  // namespace
}  // namespace vk::test

namespace vk::test {
namespace {

TEST_F(UiFixture, HeldBackspaceRepeatsInTheFocusedField) {
  SceneObject& f = Node("Name", nullptr, 100, 100, 200, 30);
  auto& field = f.AddComponent<InputField>();
  field.text = "abcdefghij";
  world.Frame();
  field.ActivateInputField();
  // Equal ends give an empty selection after the tenth letter, so one Backspace removes only the
  // j.
  field.SetSelection(10, 10);
  input->Scripted().PressKey(KeyCode::Backspace);
  world.Frame();
  EXPECT_EQ(field.text, "abcdefghi");
  world.Frames(20);  // 1/3 s: still inside the delay
  EXPECT_EQ(field.text, "abcdefghi");
  world.Frames(12);  // past 0.45 s, then one every 0.05 s (3 frames)
  // The 32 frames since the first deletion last 0.533 s. Repeats fall due at 0.45 s and 0.50 s,
  // which removes two more letters; the next would come at 0.55 s.
  EXPECT_EQ(field.text, "abcdefg");
  input->Scripted().ReleaseKey(KeyCode::Backspace);
  // Half a second, longer than the initial delay, so a key still counted as held would show.
  world.Frames(30);
  EXPECT_EQ(field.text, "abcdefg") << "no repeat after the key is up";
}

}  // namespace
}  // namespace vk::test

namespace vk::test {
namespace {

// The values go in through the ordinary JSON scene loading, as those of a content file would.
// Passing means that load, layout, drawing and a pointer press and release all finish.
TEST_F(UiFixture, HostileContentValuesDrawWithoutHarm) {
  // Values a broken or hostile content file may hold: each node must lay out and draw, never crash.
  world.Content().AddSceneJson("bad", Json::parse(R"({"objects":[{"name":"Canvas",
    "components":[{"type":"Canvas","fields":{"scaleMode":7,"referenceResolution":[0,0],"matchWidthOrHeight":40,"scaleFactor":-3}}],
    "children":[
      {"name":"A","components":[{"type":"RectTransform","fields":{"sizeDelta":[1e30,-1e30],"pivot":[1e9,-1e9]}},
        {"type":"Text","fields":{"text":"<size=99999>x</size><color=#GGGGGG>y<color=>z<b><b><b>","fontSize":-40,"alignment":77,
                                 "horizontalOverflow":9,"verticalOverflow":-2,"lineSpacing":-5}}]},
      {"name":"B","components":[{"type":"RectTransform","fields":{"sizeDelta":[10,10]}},
        {"type":"Image","fields":{"sprite":"../../etc/passwd","type":5,"fillAmount":-3,"border":[1e9,-5,3,3]}}]},
      {"name":"C","components":[{"type":"RectTransform"},
        {"type":"InputField","fields":{"contentType":99,"characterLimit":-4,"text":"\u0001\u0002abc","asteriskChar":""}}]}
    ]}]})"));
  std::string error;
  ASSERT_TRUE(world.LoadScene("bad", &error)) << error;
  world.Frames(2);
  UiDrawList list;
  ui->BuildUi(list, 800, 600);
  // Looks for NaN only; sizes such as 1e30 may still lead to enormous coordinates.
  for (const UiVertex& v : list.vertices) EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y));
  Step(-1, 0, 400, 300);
  Step(-1, 2, 400, 300);
  SUCCEED();
}

}  // namespace
}  // namespace vk::test

namespace vk::test {
namespace {

// A click by path answers at once with the node it hit, but the listener runs only in the next
// frame. Code that drives the console must let a frame pass before it looks at the effect.
TEST_F(UiFixture, ConsoleClicksNodesByPathAndAnswersWhatIsUnder) {
  SceneObject& b = Node("Play", nullptr, 100, 100, 80, 40);
  int clicks = 0;
  b.AddComponent<Button>().AddClickListener([&] { ++clicks; });
  world.Frame();
  Json out;
  EXPECT_EQ(ui->ApplyCommand(Json{{"click", "/Canvas/Play"}}, out), "");
  EXPECT_EQ(out["hit"], "/Canvas/Play");
  EXPECT_EQ(clicks, 0) << "the click arrives with the next frame";
  world.Frame();
  EXPECT_EQ(clicks, 1);
  // Starts from a clean answer, so nothing from the click command can be mistaken for this one's.
  out = Json::object();
  // The point is the middle of the button: 100 + 80 / 2 and 100 + 40 / 2. The point {700, 500}
  // further down lies outside it.
  EXPECT_EQ(ui->ApplyCommand(Json{{"under", {140, 120}}}, out), "");
  EXPECT_EQ(out["path"], "/Canvas/Play");
  EXPECT_EQ(ui->ApplyCommand(Json{{"under", {700, 500}}}, out), "");
  EXPECT_TRUE(out["path"].is_null());
  // From here on the path that worked above names an inactive node, so the first command in the
  // list is well formed and still has to be refused. Others use an unknown path, values of the
  // wrong type or an unknown command.
  b.SetActive(false);
  for (const Json& bad : {Json{{"click", "/Canvas/Play"}}, Json{{"click", "/Nope"}}, Json{{"click", 3}},
                          Json{{"under", "x"}}, Json{{"click", "/Canvas/Play"}, {"button", 9}}, Json{{"what", 1}}})
    EXPECT_NE(ui->ApplyCommand(bad, out), "") << bad.dump();
}

}  // namespace
}  // namespace vk::test
