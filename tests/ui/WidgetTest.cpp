// Buttons, toggles, sliders, text fields and scroll views driven by pointer steps and keys, their
// bindings stored in content, and the node layout (anchors, pivots, canvas scaling).
#include <gtest/gtest.h>

#include "platform/core/ContentDatabase.h"
#include "platform/log/Log.h"
#include "platform/render/RegisterRenderTypes.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "tests/ui/UiFixture.h"

namespace vk::test {
namespace {

// Receives the widgets' named calls.
class Receiver : public Behaviour {
  // The macro takes the class and its base. The lists below grow by one entry per call, so a test
  // can check the number and order of calls as well as the last value.
  VK_COMPONENT(Receiver, Behaviour)
 public:
  int buys = 0;
  std::vector<std::string> texts;
  std::vector<std::string> ended;
  std::vector<bool> toggles;
  std::vector<float> values;
  std::string page;
  void Buy() { ++buys; }
  void SetPassword(std::string s) { texts.push_back(s); }
  void EndEdit(std::string s) { ended.push_back(s); }
  void Flag(bool b) { toggles.push_back(b); }
  void Volume(float v) { values.push_back(v); }
  void OpenPage(std::string p) { page = p; }
  // Bindings hold their method as a string, and these entries tie each string to a member
  // function. A method added to the class also needs an entry here before a widget or JSON can
  // call it by name.
  static void Reflect(TypeBuilder<Receiver>& t) {
    t.Method("Buy", &Receiver::Buy)
        .Method("SetPassword", &Receiver::SetPassword)
        .Method("EndEdit", &Receiver::EndEdit)
        .Method("Flag", &Receiver::Flag)
        .Method("Volume", &Receiver::Volume)
        .Method("OpenPage", &Receiver::OpenPage);
  }
};

class Widgets : public UiFixture {
 protected:
  // Receiver has to be registered before a test loads JSON that lists it as a component type.
  void SetUp() override {
    UiFixture::SetUp();
    TypeRegistry::Add<Receiver>();
  }
  // Presses and releases at one point. The second argument of Step is the phase: 0 presses, 1
  // moves and 2 releases. Pointer -1 is the default, and a touch passes its own number.
  void Click(float x, float y, int pointer = -1) {
    Step(pointer, 0, x, y);
    Step(pointer, 2, x, y);
  }
};

// Covers both ways a stored binding finds its target: a ref to an id inside the template, which
// must be remapped for each copy, and a path with a fixed string argument.
TEST_F(Widgets, ButtonBindingsFromContentSurviveTemplateCopies) {
  // A shop row template: its button calls Buy on the row's own root and OpenPage("Home") by path.
  world.Content().AddTemplateJson("ui/row", Json::parse(R"({"name":"Row","id":"row",
    "components":[{"type":"RectTransform","fields":{"anchorMin":[0,0],"anchorMax":[0,0],"pivot":[0,0],"sizeDelta":[200,40]}},
                  {"type":"Receiver"}],
    "children":[{"name":"Buy","components":[
      {"type":"RectTransform","fields":{"anchorMin":[0,0],"anchorMax":[0,0],"pivot":[0,0],"sizeDelta":[80,40]}},
      {"type":"Image"},
      {"type":"Button","fields":{"onClick":[{"target":{"ref":"row"},"method":"Buy"},
                                            {"path":"Row","method":"OpenPage","argument":"Home","argumentType":1}]}}]}]})"));
  SceneObject* a = world.Instantiate("ui/row", Vector3::Zero(), Quaternion::Identity(), &canvas->Owner());
  SceneObject* b = world.Instantiate("ui/row", Vector3::Zero(), Quaternion::Identity(), &canvas->Owner());
  ASSERT_TRUE(a && b);
  // Both rows are anchored at the lower left, so without this they would overlap. Now the button
  // of a covers y 0 to 40 and that of b covers y 100 to 140, each from x 0 to 80.
  b->GetComponent<RectTransform>()->anchoredPosition = {0, 100};
  world.Frame();
  Click(20, 120);  // b's button
  EXPECT_EQ(a->GetComponent<Receiver>()->buys, 0) << "the copy calls its own row, not the first one";
  EXPECT_EQ(b->GetComponent<Receiver>()->buys, 1);
  EXPECT_EQ(b->GetComponent<Receiver>()->page, "Home");
  Click(20, 20, 7);  // a's button, by touch
  EXPECT_EQ(a->GetComponent<Receiver>()->buys, 1);

  // Not interactable: no call, and the disabled tint shows.
  auto* button = a->GetTransform().Find("Buy")->Owner().GetComponent<Button>();
  // The count must stay at 1 from the touch above, although the click lands on the same spot.
  button->interactable = false;
  Click(20, 20);
  EXPECT_EQ(a->GetComponent<Receiver>()->buys, 1);
  EXPECT_EQ(button->TargetGraphic()->stateTint, button->disabledColor);
}

TEST_F(Widgets, ButtonTintsFollowHoverAndPress) {
  // The button covers x 100 to 200 and y 100 to 150, so (10, 10) is outside it and (150, 120)
  // inside.
  SceneObject& o = Node("Button", nullptr, 100, 100, 100, 50);
  auto& b = o.AddComponent<Button>();
  b.highlightedColor = Color{0.5f, 0.5f, 0.5f, 1};
  b.pressedColor = Color{0.2f, 0.2f, 0.2f, 1};
  Image* img = o.GetComponent<Image>();
  Step(-1, 1, 10, 10);
  EXPECT_EQ(img->stateTint, b.normalColor);
  Step(-1, 1, 150, 120);
  EXPECT_EQ(img->stateTint, b.highlightedColor);
  Step(-1, 0, 150, 120);
  EXPECT_EQ(img->stateTint, b.pressedColor);
  // After the release the pointer is still over the button, so the tint returns to highlighted,
  // and only leaving restores normal.
  Step(-1, 2, 150, 120);
  EXPECT_EQ(img->stateTint, b.highlightedColor);
  Step(-1, 1, 10, 10);
  EXPECT_EQ(img->stateTint, b.normalColor);
}

TEST_F(Widgets, ToggleAndSliderReportTheirValues) {
  SceneObject& recv = world.CreateObject("Settings");
  auto& r = recv.AddComponent<Receiver>();
  SceneObject& t = Node("Toggle", nullptr, 10, 10, 40, 40);
  SceneObject& mark = Node("Check", &t, 5, 5, 30, 30);
  auto& toggle = t.AddComponent<Toggle>();
  toggle.graphic = mark.GetComponent<Image>();
  // With BindingArgument::None no fixed argument is stored, and Flag receives the toggle's own new
  // state.
  toggle.onValueChanged.push_back(UiBinding{Ref<SceneObject>(&recv), "", "Flag", "", BindingArgument::None});
  SceneObject& s = Node("Slider", nullptr, 100, 10, 200, 20);
  SceneObject& fill = Node("Fill", &s, 0, 0, 0, 20);
  auto& slider = s.AddComponent<Slider>();
  slider.minValue = 0;
  slider.maxValue = 10;
  slider.wholeNumbers = true;
  // The fill has zero width of its own. The slider shows its value by moving the fill's right
  // anchor between 0 and 1.
  slider.fillRect = fill.GetComponent<RectTransform>();
  slider.onValueChanged.push_back(UiBinding{Ref<SceneObject>(&recv), "", "Volume", "", BindingArgument::None});
  world.Frame();

  // The toggle starts switched on, so the first click reports false and the second true.
  Click(20, 20);
  Click(20, 20);
  EXPECT_EQ(r.toggles, (std::vector<bool>{false, true}));
  EXPECT_TRUE(mark.GetComponent<Image>()->Enabled());

  Step(-1, 0, 150, 20);  // a quarter along
  EXPECT_FLOAT_EQ(slider.value, 3);  // 2.5 rounds to the nearest whole number (even)
  // The track spans x 100 to 300. The pointer at 390 has left it, but the drag still belongs to
  // the slider and the value is held at maxValue.
  Step(-1, 1, 300, 20);  // drag to the right end and beyond
  Step(-1, 1, 390, 20);
  Step(-1, 2, 390, 20);
  EXPECT_FLOAT_EQ(slider.value, 10);
  EXPECT_FLOAT_EQ(fill.GetComponent<RectTransform>()->anchorMax.x, 1);
  ASSERT_FALSE(r.values.empty());
  EXPECT_FLOAT_EQ(r.values.back(), 10);
  // Values set from code are clamped too: -5 becomes minValue, 0.
  slider.SetValue(-5);
  EXPECT_FLOAT_EQ(slider.value, 0);
}

class Fields : public Widgets {
 protected:
  // Builds a field over x 100 to 300 and y 100 to 130 with both events bound to one Receiver.
  // Despite the object's name, contentType keeps its default, and a test that needs another mode
  // sets it.
  void SetUp() override {
    Widgets::SetUp();
    SceneObject& recv = world.CreateObject("Login");
    r = &recv.AddComponent<Receiver>();
    SceneObject& f = Node("Password", nullptr, 100, 100, 200, 30);
    SceneObject& label = Node("Text", &f, 0, 0, 200, 30, false);
    text = &label.AddComponent<Text>();
    field = &f.AddComponent<InputField>();
    field->textComponent = text;
    field->onValueChanged.push_back(UiBinding{Ref<SceneObject>(&recv), "", "SetPassword", "", BindingArgument::None});
    field->onEndEdit.push_back(UiBinding{Ref<SceneObject>(&recv), "", "EndEdit", "", BindingArgument::None});
    world.Frame();
  }
  // Sends the whole string as one text event, then runs a frame so that the field has handled it
  // before the caller checks anything.
  void Type(const std::string& s) {
    InputEvent e;
    e.type = InputEvent::Type::TextInput;
    e.text = s;
    ui->InjectEvent(e);
    world.Frame();
  }
  // Sends only a key-down event. A modifier that must stay held goes through the scripted input
  // instead.
  void Key(KeyCode k) {
    InputEvent e;
    e.type = InputEvent::Type::KeyDown;
    e.key = k;
    ui->InjectEvent(e);
    world.Frame();
  }
  // Plain pointers to components that live on objects in the world; they are valid once SetUp has
  // run.
  Receiver* r = nullptr;
  Text* text = nullptr;
  InputField* field = nullptr;
};

TEST_F(Fields, TypingEditsAtTheCaretAndEndEditCallsItsBinding) {
  Click(150, 110);
  ASSERT_TRUE(field->IsFocused());
  EXPECT_EQ(ui->FocusedField(), field);
  Type("hunter");
  Type("2");
  EXPECT_EQ(field->text, "hunter2");
  EXPECT_EQ(r->texts.back(), "hunter2");
  // The caret moves from 7 to 5, between "hunte" and "r2", so Backspace takes the 'e' and leaves
  // it at 4.
  Key(KeyCode::LeftArrow);
  Key(KeyCode::LeftArrow);
  Key(KeyCode::Backspace);  // removes the 'e' before "r2"
  EXPECT_EQ(field->text, "huntr2");
  EXPECT_EQ(field->CaretPosition(), 4);
  Key(KeyCode::Home);
  // The caret counts characters, not UTF-8 bytes: it must read 1 here, and Delete must then remove
  // the whole 'h' that follows.
  Type("é");  // two bytes, one character
  EXPECT_EQ(field->text, "éhuntr2");
  EXPECT_EQ(field->CaretPosition(), 1);
  Key(KeyCode::Delete);
  EXPECT_EQ(field->text, "éuntr2");
  EXPECT_TRUE(r->ended.empty());
  Key(KeyCode::Return);
  EXPECT_FALSE(field->IsFocused());
  // Comparing the whole list proves that the edit ended exactly once, with the final text.
  EXPECT_EQ(r->ended, (std::vector<std::string>{"éuntr2"}));
  Type("x");
  EXPECT_EQ(field->text, "éuntr2") << "an unfocused field takes no text";
}

TEST_F(Fields, PasswordModeMasksAndTheLabelNeverParsesMarkup) {
  field->contentType = InputContentType::Password;
  Click(150, 110);
  Type("<color=red>ab");
  EXPECT_EQ(field->text, "<color=red>ab");
  // The mask has one star per typed character: 11 for the tag and 2 for "ab". The stored text
  // stays unmasked.
  EXPECT_EQ(text->text, std::string(13, '*'));
  field->contentType = InputContentType::Standard;
  // The label is refreshed during the frame, so a change of contentType shows only after one has
  // run.
  world.Frame();
  EXPECT_EQ(text->text, "<color=red>ab");
  EXPECT_FALSE(text->richText) << "typed markup is shown as typed";
}

TEST_F(Fields, FocusSelectsAllSoTypingReplacesAndAClickElsewhereEndsTheEdit) {
  field->SetText("old");
  Click(150, 110);
  EXPECT_EQ(field->SelectedText(), "old");
  Type("new");
  EXPECT_EQ(field->text, "new");
  // Shift+Left selects back one character.
  input->Scripted().PressKey(KeyCode::LeftShift);
  // Shift is read as held state rather than from the arrow event, so it must be down for a frame
  // before the arrow arrives.
  world.Frame();
  Key(KeyCode::LeftArrow);
  input->Scripted().ReleaseKey(KeyCode::LeftShift);
  world.Frame();
  EXPECT_EQ(field->SelectedText(), "w");
  // Typing replaces the selected "w", which turns "new" into "net".
  Type("t");
  EXPECT_EQ(field->text, "net");
  // This point is outside the field, and losing focus ends the edit just as Return does.
  Click(600, 500);
  EXPECT_FALSE(field->IsFocused());
  EXPECT_EQ(r->ended.back(), "net");
}

TEST_F(Fields, ClipboardCopiesCutsAndPastesButNeverCopiesAPassword) {
  std::string board;
  // The hooks are static, so all input fields share them, and these lambdas capture the local
  // board by reference. They must be cleared before the test returns, or a later copy or paste
  // would touch a dead string.
  InputField::clipboardRead = [&] { return board; };
  InputField::clipboardWrite = [&](const std::string& s) { board = s; };
  // Control gets a frame of its own before the key, so it already counts as held when the key
  // event is handled.
  auto chord = [&](KeyCode k) {
    input->Scripted().PressKey(KeyCode::LeftControl);
    world.Frame();
    Key(k);
    input->Scripted().ReleaseKey(KeyCode::LeftControl);
    world.Frame();
  };
  // Letter key codes are consecutive from A, so C is A + 2, V is A + 21 and X is A + 23.
  const KeyCode C = static_cast<KeyCode>(static_cast<int>(KeyCode::A) + 2);
  const KeyCode V = static_cast<KeyCode>(static_cast<int>(KeyCode::A) + 21);
  const KeyCode X = static_cast<KeyCode>(static_cast<int>(KeyCode::A) + 23);
  field->SetText("7777");
  Click(150, 110);  // focus selects all
  chord(C);
  EXPECT_EQ(board, "7777");
  // Copying leaves the selection in place, so the cut still has all four characters to remove.
  chord(X);
  EXPECT_EQ(field->text, "");
  board = "12\n34";  // pasted text goes through the same filters as typing
  chord(V);
  EXPECT_EQ(field->text, "1234");
  field->contentType = InputContentType::Password;
  // All four characters are selected, so the refusal comes from the password mode and not from an
  // empty selection. The cut must also leave the text alone.
  field->SetSelection(0, 4);
  board = "untouched";
  chord(C);
  chord(X);
  EXPECT_EQ(board, "untouched") << "a password is never copied out";
  EXPECT_EQ(field->text, "1234");
  InputField::clipboardRead = nullptr;
  InputField::clipboardWrite = nullptr;
}

TEST_F(Fields, LimitsAndNumberModesRefuseWhatDoesNotFit) {
  struct Case {
    InputContentType type;
    int limit;
    const char* typed;
    const char* result;
  };
  // A limit of 0 means no limit. A minus is accepted only at the start, a second decimal point is
  // dropped, and control characters such as tab are filtered out. The last literal is split
  // because "\x01c" would be read as a single hex escape.
  const Case cases[] = {
      {InputContentType::Standard, 4, "abcdef", "abcd"},
      {InputContentType::IntegerNumber, 0, "-12a3-4", "-1234"},
      {InputContentType::DecimalNumber, 0, "1.5.2x", "1.52"},
      {InputContentType::Pin, 4, "12345", "1234"},
      {InputContentType::Standard, 0, "a\tb\x01" "c", "abc"},
  };
  for (const Case& c : cases) {
    field->contentType = c.type;
    field->characterLimit = c.limit;
    // Each case starts from empty text. The field keeps its focus between cases, so the click is
    // needed only while it is unfocused.
    field->SetText("");
    if (!field->IsFocused()) Click(150, 110);
    Type(c.typed);
    EXPECT_EQ(field->text, c.result) << c.typed;
  }
}

TEST_F(Widgets, ScrollViewDragsAndWheelsWithinItsContent) {
  SceneObject& view = Node("Scroll", nullptr, 100, 100, 200, 200);
  view.AddComponent<RectMask>();
  SceneObject& content = Node("Content", &view, 0, 0, 200, 0, false);
  auto* crt = content.GetComponent<RectTransform>();
  // The content hangs from the top edge of the view and stretches to its width, so a positive
  // anchored y moves it up and reveals lower rows.
  crt->anchorMin = {0, 1};
  crt->anchorMax = {1, 1};
  crt->pivot = {0, 1};
  crt->sizeDelta = {0, 500};  // the game sets the height: 500 of content in a 200 view
  auto& scroll = view.AddComponent<ScrollRect>();
  scroll.content = crt;
  for (int i = 0; i < 10; ++i) {
    SceneObject& row = Node("Row" + std::to_string(i), &content, 0, 0, 200, 50);
    auto* rt = row.GetComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = Vector2{0, 1};
    rt->anchoredPosition = {0, -50.0f * i};  // top-left layout, growing down
  }
  world.Frame();
  // The range is the content height minus the view height: 500 - 200 = 300.
  EXPECT_EQ(scroll.ScrollRange().y, 300);
  EXPECT_EQ(ui->Raycast({150, 280})->Name(), "Row0");
  Step(-1, 0, 150, 150);
  Step(-1, 1, 150, 170);
  // The offset is measured from the press at y 150, so the first small move is not lost: 250 - 150
  // = 100. That is two rows of 50, which puts Row2 where Row0 was.
  Step(-1, 1, 150, 250);  // dragged up by 100 px in all
  Step(-1, 2, 150, 250);
  EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 100);
  EXPECT_EQ(ui->Raycast({150, 280})->Name(), "Row2");
  // One wheel step is 30 pixels, as the later move from 300 to 270 shows. Twenty steps would be
  // 600, so the offset stops at 300. Normalized position 0 is the bottom and 1 the top.
  ui->InjectScroll({150, 150}, -20);  // far down: stops at the end
  world.Frame();
  EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 300);
  EXPECT_FLOAT_EQ(scroll.VerticalNormalizedPosition(), 0);
  ui->InjectScroll({150, 150}, 1);
  world.Frame();
  EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 270);
  // At offset 270 the last row spans y 70 to 120, so it does lie under y 90, but the mask ends at
  // the view's lower edge, y 100.
  EXPECT_EQ(ui->Raycast({150, 90}), nullptr) << "rows scrolled out of the view are not hit below it";
  // A press on a row that turns into a drag scrolls and does not click the row.
  auto& rowButton = content.GetTransform().GetChild(9)->Owner().AddComponent<Button>();
  int clicks = 0;
  rowButton.AddClickListener([&] { ++clicks; });
  // At the bottom the last row spans y 100 to 150, so the press at y 120 lands on it.
  scroll.SetVerticalNormalizedPosition(0);
  world.Frame();
  Step(-1, 0, 150, 120);
  Step(-1, 1, 150, 100);
  Step(-1, 2, 150, 100);
  EXPECT_EQ(clicks, 0);
  // Dragging down by 20 takes the offset from 300 to 280. The last row now spans y 80 to 130, so
  // the plain click at y 120 still hits it.
  EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 280);
  Click(150, 120);
  EXPECT_EQ(clicks, 1);
}

TEST_F(Widgets, ShippedDemoSceneWiresItsWidgetsThroughContentBindings) {
  RegisterRenderTypes();
  // The content root comes from the environment if set, otherwise from the working directory.
  const char* src = std::getenv("VK_SOURCE_DIR");
  ASSERT_TRUE(world.Content().SetRoot(std::string(src ? src : ".") + "/content"));
  std::string error;
  ASSERT_TRUE(world.LoadScene("ui_demo", &error)) << error;
  world.Frame();
  // Returns the whole screen rectangle, not just its centre. The path must exist, since the result
  // is used unchecked.
  auto center = [&](const char* path) { return world.FindByPath(path)->GetComponent<RectTransform>()->ScreenBounds(); };
  auto* list = world.FindByPath("/Canvas/List")->GetComponent<ScrollRect>();
  ASSERT_NE(list, nullptr);
  // Starting at the bottom makes the jump to the top visible when the button is clicked.
  list->SetVerticalNormalizedPosition(0);
  world.Frame();
  Rect top = center("/Canvas/Top");
  Click(top.Center().x, top.Center().y);  // a float argument from content: 1 = the top
  EXPECT_FLOAT_EQ(list->VerticalNormalizedPosition(), 1);
  Rect slider = center("/Canvas/Scroll");
  // One pixel in from the left end gives a value just above 0, hence the tolerance.
  Click(slider.x + 1, slider.Center().y);  // the slider's value goes to the list
  EXPECT_NEAR(list->VerticalNormalizedPosition(), 0, 0.01);
  Rect name = center("/Canvas/Name");
  Click(name.Center().x, name.Center().y);
  InputEvent typed;
  typed.type = InputEvent::Type::TextInput;
  typed.text = "Ana";
  ui->InjectEvent(typed);
  world.Frame();
  InputEvent ret;
  ret.type = InputEvent::Type::KeyDown;
  ret.key = KeyCode::Return;
  ui->InjectEvent(ret);
  world.Frame();
  EXPECT_EQ(world.FindByPath("/Canvas/Echo")->GetComponent<Text>()->text, "Ana") << "end edit sets the echo label";
  // This field is never clicked, so the mask is applied to its stored text without focus.
  EXPECT_EQ(world.FindByPath("/Canvas/Password/Text")->GetComponent<Text>()->text, "******");
}

TEST_F(UiFixture, AnchorsPivotsAndSizesReadBack) {
  SceneObject& panel = Node("Panel", nullptr, 0, 0, 0, 0, false);
  auto* p = panel.GetComponent<RectTransform>();
  // The anchors span half of the 800 pixel width and the full 600 height; a negative sizeDelta
  // shrinks the panel from that span.
  p->anchorMin = {0.25f, 0};
  p->anchorMax = {0.75f, 1};
  p->sizeDelta = {-20, -100};  // stretched: 400 - 20 wide, 600 - 100 tall
  EXPECT_FLOAT_EQ(p->Width(), 380);
  EXPECT_FLOAT_EQ(p->Height(), 500);
  SceneObject& item = Node("Item", &panel, 0, 0, 50, 30, false);
  auto* it = item.GetComponent<RectTransform>();
  it->anchorMin = it->anchorMax = it->pivot = Vector2{0, 1};  // top-left of the panel
  it->anchoredPosition = {10, -20};
  Rect b = it->ScreenBounds();
  // Panel spans x 200 + 0..380 (pivot at its lower-left corner), y 0..500.
  EXPECT_FLOAT_EQ(b.x, 210);
  // The item's top is 20 below the panel's top: 500 - 20 = 480.
  EXPECT_FLOAT_EQ(b.yMax(), 480);
  EXPECT_FLOAT_EQ(b.width, 50);
  it->SetSizeWithCurrentAnchors(0, 120);
  EXPECT_FLOAT_EQ(it->Width(), 120);
  // Axis 0 is width and axis 1 height. The panel's lower edge stays at y 0, so its top drops to
  // 250 and the item's top follows to 230.
  p->SetSizeWithCurrentAnchors(1, 250);
  EXPECT_FLOAT_EQ(p->Height(), 250);
  EXPECT_FLOAT_EQ(it->ScreenBounds().yMax(), 230);
}

TEST(CanvasScaling, ReferenceResolutionFitsPortraitLandscapeAndDesktop) {
  Canvas c;
  c.scaleMode = CanvasScaleMode::ScaleWithScreenSize;
  c.referenceResolution = {1280, 720};
  struct Case {
    int w, h;
    float match, scale;
  };
  // Match 0 uses the width ratio and 1 the height ratio: 1080 / 1280 = 0.84375 and 1920 / 720 =
  // 2.67. At 0.5 the two are blended geometrically: ratios 0.5 and 1 give the square root of 0.5,
  // about 0.707, not 0.75.
  const Case cases[] = {
      {1280, 720, 0.5f, 1},       {2560, 1440, 0.5f, 2},   {1920, 1080, 0, 1.5f}, {1080, 1920, 0, 0.84375f},
      {1080, 1920, 1, 2.6666667f}, {640, 720, 0.5f, 0.70710677f},
  };
  for (const Case& k : cases) {
    c.matchWidthOrHeight = k.match;
    EXPECT_NEAR(c.ScaleFor(k.w, k.h), k.scale, 1e-5) << k.w << "x" << k.h << " match " << k.match;
  }
  // In this mode the screen size and the match value play no part.
  c.scaleMode = CanvasScaleMode::ConstantPixelSize;
  c.scaleFactor = 3;
  EXPECT_FLOAT_EQ(c.ScaleFor(1080, 1920), 3);
}

}  // namespace
}  // namespace vk::test
