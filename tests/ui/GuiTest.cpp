// The immediate-mode calls on Dear ImGui, driven through the scripted devices: button clicks, named
// text fields with focus, the frame's key event, and depth ordering of what is drawn.
#include <gtest/gtest.h>

#include "platform/ui/FontLibrary.h"
#include "platform/ui/Gui.h"
#include "platform/ui/ImmediateGui.h"
#include "tests/ui/UiFixture.h"

namespace vk::test {
namespace {

class GuiUser : public Behaviour {
  VK_COMPONENT(GuiUser, Behaviour)
 public:
  int clicks = 0;
  std::string text;
  std::string focused;
  bool focusNow = false;
  bool focusEveryFrame = false;
  GuiEvent event;
  TexturePtr marker = std::make_shared<Texture>(1, 1);
  void DrawGui() override {
    Gui::SetDepth(0);
    if (Gui::Button({100, 100, 120, 40}, "Buy")) ++clicks;
    Gui::SetNextControlName("Chattext");
    text = Gui::TextField({100, 200, 200, 30}, text, 12);
    if (focusNow || focusEveryFrame) {
      Gui::FocusControl("Chattext");
      focusNow = false;
    }
    focused = Gui::GetNameOfFocusedControl();
    event = Gui::CurrentEvent();
    Gui::SetDepth(-1);  // on top of the button although drawn after... and before it below
    Gui::DrawTexture({0, 0, 10, 10}, marker.get());
    Gui::SetDepth(5);   // under everything
    Gui::BeginGroup({300, 300, 50, 50});
    Gui::DrawTexture({0, 0, 10, 10}, under.get());
    Gui::EndGroup();
  }
  TexturePtr under = std::make_shared<Texture>(1, 1);
};

class GuiCalls : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    user = &world.CreateObject("Hud").AddComponent<GuiUser>();
    world.Frame();
  }
  // Top-left pixel coordinates to the devices' y-up ones.
  void MouseTo(float x, float y) {
    input->Scripted().SetMousePosition({x, 600 - y});
    world.Frame();
  }
  GuiUser* user = nullptr;
};

TEST_F(GuiCalls, ButtonClicksOnReleaseOverItOnly) {
  MouseTo(150, 120);
  input->Scripted().PressMouseButton(0);
  world.Frame();
  EXPECT_EQ(user->clicks, 0);
  input->Scripted().ReleaseMouseButton(0);
  world.Frame();
  EXPECT_EQ(user->clicks, 1);
  // Pressed elsewhere, released over the button: no click.
  MouseTo(500, 500);
  input->Scripted().PressMouseButton(0);
  world.Frame();
  MouseTo(150, 120);
  input->Scripted().ReleaseMouseButton(0);
  world.Frame();
  world.Frame();
  EXPECT_EQ(user->clicks, 1);
  EXPECT_TRUE(ui->PointerOverUi(-1)) << "the immediate-mode button is under the mouse";
}

TEST_F(GuiCalls, NamedFieldTakesFocusAndTypedTextUpToItsLimit) {
  user->focusNow = true;
  // The request reaches Dear ImGui's focus at its next frames; the name reads back one frame later.
  world.Frames(5);
  EXPECT_EQ(user->focused, "Chattext");
  EXPECT_TRUE(ui->KeyboardCaptured());
  input->Scripted().TypeText("hello there, world");
  world.Frame();
  world.Frame();
  EXPECT_EQ(user->text, "hello there,") << "cut at 12 characters";
  input->Scripted().TapKey(KeyCode::Return);
  world.Frame();
  EXPECT_EQ(user->event.type, GuiEventType::KeyDown);
  EXPECT_EQ(user->event.keyCode, KeyCode::Return);
  world.Frame();
  EXPECT_EQ(user->event.type, GuiEventType::KeyUp);
}

TEST_F(GuiCalls, AskingForTheFocusEveryFrameKeepsWhatWasTyped) {
  user->focusEveryFrame = true;  // as a chat box does while it is open
  world.Frames(5);
  ASSERT_EQ(user->focused, "Chattext");
  input->Scripted().TypeText("hel");
  world.Frames(3);
  input->Scripted().TypeText("lo");
  world.Frames(3);
  EXPECT_EQ(user->text, "hello");
}

TEST_F(GuiCalls, LowerDepthIsDrawnLaterSoItIsOnTop) {
  world.Frame();
  UiDrawList list;
  ui->BuildUi(list, 800, 600);  // finishes the frame's immediate-mode calls
  int marker = -1, under = -1, buttonText = -1;
  for (int i = 0; i < static_cast<int>(list.commands.size()); ++i) {
    const Texture* t = list.commands[static_cast<size_t>(i)].texture;
    if (t == user->marker.get()) marker = i;
    else if (t == user->under.get()) under = i;
    else if (t == ui->Fonts().AtlasTexture().get() && buttonText < 0) buttonText = i;
  }
  ASSERT_GE(marker, 0);
  ASSERT_GE(under, 0);
  ASSERT_GE(buttonText, 0);
  EXPECT_LT(under, buttonText) << "depth 5 is drawn first, under the depth-0 button";
  EXPECT_GT(marker, buttonText) << "depth -1 is drawn over it";
  // The group moved its contents: the quad of `under` starts at (300, 300).
  const UiDrawCommand& c = list.commands[static_cast<size_t>(under)];
  const UiVertex& v = list.vertices[list.indices[c.firstIndex]];
  EXPECT_FLOAT_EQ(v.x, 300);
  EXPECT_FLOAT_EQ(v.y, 300);
}

}  // namespace
}  // namespace vk::test
