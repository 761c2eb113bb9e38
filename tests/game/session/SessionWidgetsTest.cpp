// The session's small interface components: connection settings, the connecting banner and the
// password prompt.
#include <gtest/gtest.h>

#include "core/Vornik.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "session/ConnectingEvent.h"
#include "session/ConnectionInfo.h"
#include "session/PopUpPassword.h"
#include "tests/game/session/SessionTestSupport.h"

namespace vk::test {
namespace {

// A settings panel: one input field per setting, each bound (on change) to its operation.
struct SettingsPanel {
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
  p.session->matchName = "saturday";
  panel.root.SetActive(false);
  panel.root.SetActive(true);
  EXPECT_EQ(panel.info->PortText.Get()->text, "7100");
  EXPECT_EQ(panel.info->ServerNameText.Get()->text, "saturday");
  EXPECT_EQ(panel.info->ServerIPText.Get()->text, "10.1.2.3");
  EXPECT_EQ(panel.info->MapSelect.Get()->text, "session_play");
  EXPECT_EQ(p.session->matchName, "saturday") << "showing a value does not change it";
}

TEST(ConnectionInfoTest, WithoutASessionNothingHappens) {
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
  banner.SetActive(false);
  auto& e = banner.AddComponent<ConnectingEvent>();
  auto& label = banner.AddComponent<Text>();
  e.TextInfo = &label;
  e.Preloading = &preload;
  e.Timeout = 1.0f;
  banner.SetActive(true);
  EXPECT_EQ(label.text, "Connecting to server");
  p.world->Frames(50);
  EXPECT_EQ(label.text, "Connecting to server");
  p.world->Frames(20);
  EXPECT_EQ(label.text, "Connecting Time out");
  EXPECT_FALSE(preload.ActiveSelf());

  // A connection made in time keeps the banner quiet: the session marks it when connected.
  banner.SetActive(false);
  banner.SetActive(true);
  EXPECT_TRUE(preload.ActiveSelf());
  p.session->HostGame("session_play", false);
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
  prompt.ServerNameText = &field;
  UiBinding b;
  b.target = &o;
  b.method = "SetPassword";
  field.onValueChanged.push_back(b);
  o.SetActive(true);
  p.world->Frames(1);
  EXPECT_EQ(field.contentType, InputContentType::Password);
  int oks = 0, cancels = 0;
  p.menu->AskingPassword(
      "h", [&] { ++oks; }, [&] { ++cancels; });
  field.SetText("pw");
  EXPECT_EQ(prompt.Password, "pw");
  EXPECT_EQ(field.DisplayText(), "**");
  prompt.Ok();
  prompt.Ok();
  prompt.Close();
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(cancels, 0) << "Ok cleared the second callback too";
  p.menu->AskingPassword(
      "h", [&] { ++oks; }, [&] { ++cancels; });
  prompt.Close();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(oks, 1);
  o.SetActive(false);
  o.SetActive(true);
  EXPECT_EQ(prompt.Password, "");
  EXPECT_EQ(field.text, "");
}

}  // namespace
}  // namespace vk::test
