// The session's small interface components: connection settings, the connecting banner and the
// password prompt.
#include <gtest/gtest.h>

#include "core/Vornik.h"
#include "session/ConnectingEvent.h"
#include "session/ConnectionInfo.h"
#include "session/PopUpPassword.h"
#include "tests/game/session/SessionTestSupport.h"

namespace vk::test {
namespace {

TEST(ConnectionInfoTest, SetPortTakesOnlyPortNumbers) {
  SessionPeer p;
  ASSERT_TRUE(p.session);
  auto& info = p.session->Owner().AddComponent<ConnectionInfo>();
  struct Case {
    const char* text;
    int port;
  } cases[] = {{"8080", 8080}, {"abc", 8080}, {"0", 8080},    {"65536", 8080}, {"-1", 8080},
               {"80x", 8080},  {"", 8080},    {"65535", 65535}, {"1", 1},       {"99999999999", 1}};
  p.session->networkPort = 7000;
  for (const Case& c : cases) {
    info.SetPort(c.text);
    EXPECT_EQ(p.session->networkPort, c.port) << "\"" << c.text << "\"";
  }
}

TEST(ConnectionInfoTest, InputsWriteTheSessionAndShowItMaskingThePassword) {
  SessionPeer p;
  auto& info = p.session->Owner().AddComponent<ConnectionInfo>();
  info.SetServerIP("10.1.2.3");
  info.SetServerName("friday");
  info.SetServerNameFillter("fri");
  info.SetPassword("s3cret");
  EXPECT_EQ(p.session->networkAddress, "10.1.2.3");
  EXPECT_EQ(p.session->matchName, "friday");
  EXPECT_EQ(p.session->HostNameFillter, "fri");
  EXPECT_EQ(p.session->HostPassword, "s3cret");
  info.SetEnabled(false);
  info.SetEnabled(true);
  EXPECT_EQ(info.ServerIPText.text, "10.1.2.3");
  EXPECT_EQ(info.MapSelect, "session_play");
  EXPECT_EQ(info.PaasswordText.Shown(), "******");
  EXPECT_EQ(info.PortText.text, std::to_string(p.session->networkPort));
}

TEST(ConnectionInfoTest, WithoutASessionNothingHappens) {
  GamePeer p("session_play");
  SceneObject& o = p.world->CreateObject("Settings");
  auto& info = o.AddComponent<ConnectionInfo>();
  ASSERT_EQ(Vornik::Of(*p.world).gameNetwork.Get(), nullptr);
  info.SetPort("1234");
  info.SetServerIP("x");
  EXPECT_EQ(info.PortText.text, "");
}

TEST(ConnectingEventTest, TimesOutAfterTimeoutUnlessConnected) {
  SessionPeer p;
  SceneObject& preload = p.world->CreateObject("Preloading");
  SceneObject& banner = p.world->CreateObject("Banner");
  banner.SetActive(false);
  auto& e = banner.AddComponent<ConnectingEvent>();
  e.Preloading = &preload;
  e.Timeout = 1.0f;
  banner.SetActive(true);
  EXPECT_EQ(e.TextInfo, "Connecting to server");
  p.world->Frames(50);
  EXPECT_EQ(e.TextInfo, "Connecting to server");
  p.world->Frames(20);
  EXPECT_EQ(e.TextInfo, "Connecting Time out");
  EXPECT_FALSE(preload.ActiveSelf());

  // A connection made in time keeps the banner quiet: the session marks it when connected.
  banner.SetActive(false);
  banner.SetActive(true);
  EXPECT_TRUE(preload.ActiveSelf());
  p.session->HostGame("session_play", false);
  PumpFrames({&p}, 70);
  EXPECT_TRUE(e.conneted);
  EXPECT_EQ(e.TextInfo, "Connecting to server");
}

TEST(PopUpPasswordTest, OkAndCloseRunTheirCallbackOnceAndClearBoth) {
  SessionPeer p;
  SceneObject& o = p.world->CreateObject("Prompt");
  auto& prompt = o.AddComponent<PopUpPassword>();
  p.world->Frames(1);
  int oks = 0, cancels = 0;
  p.menu->AskingPassword("h", [&] { ++oks; }, [&] { ++cancels; });
  prompt.SetPassword("pw");
  EXPECT_EQ(prompt.Password, "pw");
  EXPECT_EQ(prompt.ServerNameText.Shown(), "**");
  prompt.Ok();
  prompt.Ok();
  prompt.Close();
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(cancels, 0) << "Ok cleared the second callback too";
  o.SetActive(false);
  o.SetActive(true);
  EXPECT_EQ(prompt.Password, "");
  EXPECT_EQ(prompt.ServerNameText.text, "");
}

}  // namespace
}  // namespace vk::test
