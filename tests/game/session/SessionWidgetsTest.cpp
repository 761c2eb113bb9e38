// The session's small interface components: connection settings, the connecting banner and the
// password prompt.
#include <gtest/gtest.h>

#include "core/Vornik.h"
#include "platform/input/InputSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "session/ConnectingEvent.h"
#include "session/ConnectionInfo.h"
#include "session/PlayerConnector.h"
#include "session/PlayerName.h"
#include "session/PopUpPassword.h"
#include "tests/game/session/SessionTestSupport.h"
#include "ui/PadNavigator.h"

namespace vk::test {
namespace {

// A settings panel: one input field per setting, each bound (on change) to its operation.
struct SettingsPanel {
  // Builds the panel with its root inactive, so the widgets are already assigned when the last
  // step enables ConnectionInfo, which is when it shows the session's values in them.
  explicit SettingsPanel(World& world) : root(world.CreateObject("Settings")) {
    root.SetActive(false);
    info = &root.AddComponent<ConnectionInfo>();
    info->PortText = Field(world, "Port", "SetPort");
    info->PaasswordText = Field(world, "Password", "SetPassword");
    info->ServerIPText = Field(world, "Address", "SetServerIP");
    info->ServerNameText = Field(world, "Name", "SetServerName");
    info->ServerNameFillterText = Field(world, "Filter", "SetServerNameFillter");
    SceneObject& map = world.CreateObject("Map", &root);
    info->MapSelect = &map.AddComponent<Text>();
    root.SetActive(true);
  }
  // The binding names its operation as a string and targets the root, where ConnectionInfo sits,
  // so SetText on the field reaches the session through that operation. A new setting needs both a
  // field here and an operation of that exact name.
  InputField* Field(World& world, const char* name, const char* method) {
    SceneObject& o = world.CreateObject(name, &root);
    auto& f = o.AddComponent<InputField>();
    UiBinding b;
    b.target = &root;
    b.method = method;
    f.onValueChanged.push_back(b);
    return &f;
  }
  SceneObject& root;
  ConnectionInfo* info = nullptr;
};

TEST(ConnectionInfoTest, SetPortTakesOnlyPortNumbers) {
  SessionPeer p;
  ASSERT_TRUE(p.session);
  SettingsPanel panel(*p.world);
  // The cases run in order on one session, so a refused text has to leave the last accepted port:
  // "abc" up to " 80" keep 8080. Then 65535 and 1 are taken as the two ends of the range, and
  // "99999999999", too large for 32 bits, leaves the 1.
  struct Case {
    const char* text;
    int port;
  } cases[] = {{"8080", 8080}, {"abc", 8080}, {"0", 8080},      {"65536", 8080}, {"-1", 8080},      {"80x", 8080},
               {"", 8080},     {" 80", 8080}, {"65535", 65535}, {"1", 1},        {"99999999999", 1}};
  for (const Case& c : cases) {
    panel.info->PortText.Get()->SetText(c.text);  // typing runs the field's binding
    EXPECT_EQ(p.session->networkPort, c.port) << "\"" << c.text << "\"";
  }
}

TEST(ConnectionInfoTest, InputsWriteTheSessionAndShowItMaskingThePassword) {
  SessionPeer p;
  SettingsPanel panel(*p.world);
  EXPECT_EQ(panel.info->PaasswordText.Get()->contentType, InputContentType::Password);
  panel.info->ServerIPText.Get()->SetText("10.1.2.3");
  panel.info->ServerNameText.Get()->SetText("friday");
  panel.info->ServerNameFillterText.Get()->SetText("fri");
  panel.info->PaasswordText.Get()->SetText("s3cret");
  EXPECT_EQ(p.session->networkAddress, "10.1.2.3");
  EXPECT_EQ(p.session->matchName, "friday");
  EXPECT_EQ(p.session->HostNameFillter, "fri");
  EXPECT_EQ(p.session->HostPassword, "s3cret");
  EXPECT_EQ(panel.info->PaasswordText.Get()->DisplayText(), "******") << "the password field is masked";

  // Shown again when the panel is enabled, from the session's values.
  p.session->networkPort = 7100;
  // Written straight to the session rather than through a field, so the panel can only learn of it
  // by reading the session when it is enabled again.
  p.session->matchName = "saturday";
  panel.root.SetActive(false);
  panel.root.SetActive(true);
  EXPECT_EQ(panel.info->PortText.Get()->text, "7100");
  EXPECT_EQ(panel.info->ServerNameText.Get()->text, "saturday");
  EXPECT_EQ(panel.info->ServerIPText.Get()->text, "10.1.2.3");
  // The same scene name that RecordingMenu::SelectedScene returns.
  EXPECT_EQ(panel.info->MapSelect.Get()->text, "session_play");
  EXPECT_EQ(p.session->matchName, "saturday") << "showing a value does not change it";
}

TEST(ConnectionInfoTest, WithoutASessionNothingHappens) {
  // A plain GamePeer on the play scene is used because a SessionPeer would bring a session; the
  // assertion below pins down that there is none.
  GamePeer p("session_play");
  ASSERT_EQ(Vornik::Of(*p.world).gameNetwork.Get(), nullptr);
  SettingsPanel panel(*p.world);
  panel.info->PortText.Get()->SetText("1234");  // no session: nothing to write, and no crash
  panel.info->ServerIPText.Get()->SetText("x");
  EXPECT_EQ(panel.info->MapSelect.Get()->text, "");
}

TEST(ConnectingEventTest, TimesOutAfterTimeoutUnlessConnected) {
  SessionPeer p;
  SceneObject& preload = p.world->CreateObject("Preloading");
  SceneObject& banner = p.world->CreateObject("Banner");
  // Kept inactive while the label, the preloading object and the timeout are set, so that the wait
  // begins with all three in place when the banner is enabled.
  banner.SetActive(false);
  auto& e = banner.AddComponent<ConnectingEvent>();
  auto& label = banner.AddComponent<Text>();
  e.TextInfo = &label;
  e.Preloading = &preload;
  e.Timeout = 1.0f;
  banner.SetActive(true);
  EXPECT_EQ(label.text, "Connecting to server");
  // The two frame counts lie on either side of the 1 second timeout: after 50 frames the banner is
  // still waiting, after 70 it has given up. A change to the timeout or the frame step means
  // choosing both counts again.
  p.world->Frames(50);
  EXPECT_EQ(label.text, "Connecting to server");
  p.world->Frames(20);
  EXPECT_EQ(label.text, "Connecting Time out");
  EXPECT_FALSE(preload.ActiveSelf());

  // A connection made in time keeps the banner quiet: the session marks it when connected.
  banner.SetActive(false);
  // Enabling the banner again starts a fresh wait and brings back the preloading object that the
  // timeout had hidden.
  banner.SetActive(true);
  EXPECT_TRUE(preload.ActiveSelf());
  p.session->HostGame("session_play", false);
  // As many frames as the first run needed to time out, so the unchanged label shows that the
  // connection stopped the timeout, not that too little time went by.
  PumpFrames({&p}, 70);
  EXPECT_TRUE(e.conneted);
  EXPECT_EQ(label.text, "Connecting to server");
  EXPECT_TRUE(preload.ActiveSelf());
}

TEST(PopUpPasswordTest, OkAndCloseRunTheirCallbackOnceAndClearBoth) {
  SessionPeer p;
  SceneObject& o = p.world->CreateObject("Prompt");
  o.SetActive(false);
  auto& prompt = o.AddComponent<PopUpPassword>();
  auto& field = o.AddComponent<InputField>();
  // In spite of its name, ServerNameText holds the password field here: its change binding calls
  // SetPassword and its text is shown masked.
  prompt.ServerNameText = &field;
  UiBinding b;
  b.target = &o;
  b.method = "SetPassword";
  field.onValueChanged.push_back(b);
  o.SetActive(true);
  p.world->Frames(1);
  EXPECT_EQ(field.contentType, InputContentType::Password);
  int oks = 0, cancels = 0;
  // RecordingMenu stores these callbacks and runs them only from RunPopupCallback, so the counts
  // below cover the way from the prompt's buttons through the menu as well as the prompt itself.
  p.menu->AskingPassword(
      "h", [&] { ++oks; }, [&] { ++cancels; });
  field.SetText("pw");
  EXPECT_EQ(prompt.Password, "pw");
  EXPECT_EQ(field.DisplayText(), "**");
  prompt.Ok();
  // The first Ok has used up the pair, so neither this press nor the Close after it moves a count.
  // A fresh AskingPassword is needed before Close can run its callback.
  prompt.Ok();
  prompt.Close();
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(cancels, 0) << "Ok cleared the second callback too";
  p.menu->AskingPassword(
      "h", [&] { ++oks; }, [&] { ++cancels; });
  prompt.Close();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(oks, 1);
  // Switching the prompt off and on empties both the stored password and the visible field, so an
  // earlier entry does not carry over to the next prompt.
  o.SetActive(false);
  o.SetActive(true);
  EXPECT_EQ(prompt.Password, "");
  EXPECT_EQ(field.text, "");
}

TEST(PlayerNameTest, SharedNamesLoseMarkupDelimitersAndControlCharactersAndStayShort) {
  // Each delimiter or control character turns into one space instead of vanishing, so "a,b|c^d"
  // keeps its seven characters as "a b c d". The length limit counts bytes, not letters, which is
  // why a two-byte letter can straddle it.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Ann", "Ann"},
      {"<color=red>Ann</color>", " color=red Ann /color "},
      {"a,b|c^d", "a b c d"},
      {"tab\there\nnew\x7f", "tab here new "},
      {"J\xc3\xb6rg", "J\xc3\xb6rg"},  // letters beyond ASCII stay
      {std::string(60, 'x'), std::string(kMaxPlayerNameBytes, 'x')},
      // A two-byte letter that would be split at the limit goes whole.
      {std::string(kMaxPlayerNameBytes - 1, 'x') + "\xc3\xa9z", std::string(kMaxPlayerNameBytes - 1, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanPlayerName(c.in), c.out) << c.in;
}

TEST(PlayerConnectorTest, GetNetIdWhereNoClientRunsOnlyWarns) {
  // Made before the peer so that it also catches what is logged while the scene loads; being
  // destroyed after the peer, it still listens while the world is torn down.
  LogRecorder log;
  SessionPeer p;
  SceneObject* o = p.world->Instantiate("session/player_connector", Vector3::Zero(), Quaternion::Identity());
  ASSERT_NE(o, nullptr);
  auto* c = o->GetComponent<PlayerConnector>();
  c->GetNetID();
  EXPECT_TRUE(log.Has("GetNetID")) << log.All();
  EXPECT_EQ(c->ConnectID, -1);
  EXPECT_FALSE(log.Has("has connect to the server"));
  p.world->Frames(90);  // past the spawn delay: nothing is asked for, nothing is destroyed
  EXPECT_FALSE(o->IsPendingDestroy());
  EXPECT_FALSE(log.Has("Command function"));
}

// A screen with three buttons (one hidden, one switched off), a text field between them and the
// selection frame, driven with a scripted gamepad.
class PadNavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllTypes();
    // Makes each world.Frame() advance by the same 1/60 s, so holding the stick for a number of
    // frames does not depend on real time.
    world.SetFixedFrameTime(1.0f / 60);
    input = &world.AddSystem<InputSystem>();
    input->SetScreenSize(800, 600);
    auto& ui = world.AddSystem<UiSystem>();
    ui.SetScreenSize(800, 600);
    SceneObject& c = world.CreateObject("Canvas");
    c.AddComponent<Canvas>();
    SceneObject& screen = Node("Screen", &c, 0);
    nav = &screen.AddComponent<PadNavigator>();
    // The heights fall from 500 to 100 in the order the widgets are created, so screen order and
    // creation order agree. Keep it that way when adding a widget, or the expected sequence in the
    // test may change.
    first = &Node("First", &screen, 500).AddComponent<Button>();
    hidden = &Node("Hidden", &screen, 400).AddComponent<Button>();
    // Hidden is switched off as an object, while Off below stays active but is not interactable.
    // These are two different ways to be unusable, and stepping has to pass over both.
    hidden->Owner().SetActive(false);
    field = &Node("Field", &screen, 300).AddComponent<InputField>();
    off = &Node("Off", &screen, 200).AddComponent<Button>();
    off->interactable = false;
    last = &Node("Last", &screen, 100).AddComponent<Button>();
    first->AddClickListener([this] { ++firstClicks; });
    last->AddClickListener([this] { ++lastClicks; });
    // Node puts an Image on the frame just as on the widgets, so the test later checks that the
    // frame does not block raycasts over the widget it marks.
    SceneObject& frame = Node("Frame", &screen, 0);
    frame.SetActive(false);
    nav->selectionFrame = frame.GetComponent<RectTransform>();
    // One frame without pad input, so the first checks see the screen as it is before the pad is
    // used.
    world.Frame();
  }
  // Takes half of the 600 high screen off y, so First at 500 gets an anchored y of 200 and Last at
  // 100 gets -200.
  SceneObject& Node(const char* name, SceneObject* parent, float y) {
    SceneObject& o = world.CreateObject(name, parent);
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchoredPosition = {0, y - 300};
    rt.sizeDelta = {200, 60};
    o.AddComponent<Image>();
    return o;
  }
  // Press and release each get a frame of their own, so that every call counts as a new press and
  // two calls in a row are not taken for one button held down.
  void Pad(GamepadButton b) {
    input->Scripted().PressGamepadButton(b);
    world.Frame();
    input->Scripted().ReleaseGamepadButton(b);
    world.Frame();
  }
  // Leaves the axis at y when it returns, unlike Pad, which releases its button. A test has to
  // pass 0 to let the stick go before the next push can count.
  void Stick(float y, int frames) {
    input->Scripted().SetGamepadAxis(GamepadAxis::LeftY, y);
    for (int i = 0; i < frames; ++i) world.Frame();
  }
  World world;
  InputSystem* input = nullptr;
  PadNavigator* nav = nullptr;
  Button *first = nullptr, *hidden = nullptr, *off = nullptr, *last = nullptr;
  InputField* field = nullptr;
  int firstClicks = 0, lastClicks = 0;
};

TEST_F(PadNavigatorTest, TheDPadAndStickStepThroughUsableWidgetsAndAPressesTheSelectedOne) {
  EXPECT_EQ(nav->Selected(), nullptr);
  EXPECT_FALSE(nav->selectionFrame.Get()->Owner().ActiveSelf()) << "no frame before the pad is used";
  // Down from nothing selects the first; then the hidden and the switched-off buttons are skipped.
  std::vector<Selectable*> downs;
  // Only three widgets are usable, so the fourth press has to come back to the first.
  for (int i = 0; i < 4; ++i) {
    Pad(GamepadButton::DPadDown);
    downs.push_back(nav->Selected());
  }
  EXPECT_EQ(downs, (std::vector<Selectable*>{first, field, last, first})) << "down wraps round";
  Pad(GamepadButton::DPadUp);
  EXPECT_EQ(nav->Selected(), last) << "up wraps back";
  RectTransform* frame = nav->selectionFrame.Get();
  EXPECT_TRUE(frame->Owner().ActiveSelf());
  EXPECT_EQ(frame->Owner().GetTransform().Parent(), &last->Owner().GetTransform()) << "the frame marks the selection";
  EXPECT_FALSE(frame->blocksRaycasts) << "the frame takes no pointer of its own";

  Pad(GamepadButton::A);
  EXPECT_EQ(lastClicks, 1);
  EXPECT_EQ(firstClicks, 0);
  // Left steps back just as up does: from last past the switched-off button to the text field.
  Pad(GamepadButton::DPadLeft);
  ASSERT_EQ(nav->Selected(), field);
  Pad(GamepadButton::A);
  EXPECT_TRUE(field->IsFocused()) << "A on a text field gives it the keyboard";

  // A stick held down moves once; let go and pushed again, once more.
  Stick(-1.0f, 10);
  EXPECT_EQ(nav->Selected(), last);
  Stick(0.0f, 2);
  // The push need not be a full one: -0.9 still counts as down and wraps from last to first.
  Stick(-0.9f, 5);
  EXPECT_EQ(nav->Selected(), first);
  Stick(0.2f, 5);  // within the dead band: nothing
  EXPECT_EQ(nav->Selected(), first);

  // A selected widget that goes away hands the selection on.
  first->Owner().SetActive(false);
  world.Frame();
  EXPECT_EQ(nav->Selected(), field);
  Pad(GamepadButton::A);
  EXPECT_EQ(firstClicks, 0);
}

}  // namespace
}  // namespace vk::test
