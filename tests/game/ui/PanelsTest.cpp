// Pages of a panel manager: opened and closed by object name, one open at a time, the previous one
// remembered; the HUD starts with its first page closed.
#include <gtest/gtest.h>

#include "control/ControlMessages.h"
#include "core/RegisterAllTypes.h"
#include "core/Vornik.h"
#include "platform/core/Messages.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "ui/PanelsManager.h"
#include "ui/PlayerHUDCanvas.h"

using namespace vk;

namespace {

// Only Home starts active. The ids are what the manager's Pages list refers to, while the names
// are what the open, close and toggle calls take.
const char* kPages = R"([
  {"name":"Home","id":"home","components":[{"type":"PanelInstance"}]},
  {"name":"Lose","id":"lose","active":false,"components":[{"type":"PanelInstance"}]},
  {"name":"Map","id":"map","active":false,"components":[{"type":"PanelInstance"}]}])";

struct Screen {
  World world;
  PanelsManager* panels = nullptr;
  // Splices the component type into the scene text, so the same three pages and references can run
  // under a plain PanelsManager or under the HUD.
  explicit Screen(const std::string& type) {
    RegisterAllTypes();
    std::string scene = R"({"objects":[{"name":"Screen","components":[{"type":")" + type +
                        R"(","fields":{"Pages":[{"ref":"home"},{"ref":"lose"},{"ref":"map"}]}}],"children":)" + kPages +
                        "}]}";
    world.Content().AddSceneJson("s", Json::parse(scene));
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(world.LoadScene("s"));
    // Looked up by the base type, which has to find a PlayerHUDCanvas as well.
    panels = world.FindFirst<PanelsManager>();
  }
  // Reads the page's own object, not the manager's record of it. The name must be one from kPages,
  // since the found object is used directly.
  bool Open(const char* name) const { return world.FindByPath(std::string("/Screen/") + name)->ActiveSelf(); }
  PanelInstance* Page(const char* name) const { return panels->FindPage(name); }
};

TEST(PanelsTest, OnePageOpenAtATimeByNameAndThePreviousRemembered) {
  Screen s("PanelsManager");
  EXPECT_TRUE(s.Open("Home")) << "a plain panel manager opens its first page";
  EXPECT_EQ(s.panels->currentPanel.Get(), s.Page("Home"));

  s.panels->OpenPanelByName("Lose");
  EXPECT_FALSE(s.Open("Home"));
  EXPECT_TRUE(s.Open("Lose"));
  EXPECT_TRUE(s.panels->IsPanelOpened("Lose"));
  EXPECT_FALSE(s.panels->IsPanelOpened("Home"));
  EXPECT_EQ(s.Page("Lose")->PanelBefore.Get(), s.Page("Home"));
  EXPECT_FALSE(s.Page("Lose")->isClosed);
  EXPECT_TRUE(s.Page("Home")->isClosed);

  s.panels->OpenPanelByName("Nowhere");
  EXPECT_TRUE(s.Open("Lose")) << "an unknown name changes nothing";
  EXPECT_FALSE(s.panels->IsPanelOpened("Nowhere"));

  // Lose is open here, so a saved previous page would have been Lose; null shows that the saving
  // was skipped.
  s.panels->OpenPanelByNameNoPreviousSave("Map");
  EXPECT_TRUE(s.Open("Map"));
  EXPECT_EQ(s.Page("Map")->PanelBefore.Get(), nullptr) << "no previous page saved";

  // Closing the current page leaves none open; it does not go back to an earlier one.
  s.panels->ClosePanelByName("Map");
  EXPECT_FALSE(s.Open("Map"));
  EXPECT_EQ(s.panels->currentPanel.Get(), nullptr);

  // The result tells whether the page is open afterwards, so an unknown name also gives false.
  EXPECT_TRUE(s.panels->TogglePanelByName("Map"));
  EXPECT_TRUE(s.Open("Map"));
  EXPECT_FALSE(s.panels->TogglePanelByName("Map")) << "toggling an open page closes it";
  EXPECT_FALSE(s.Open("Map"));
  EXPECT_FALSE(s.panels->TogglePanelByName("Nowhere"));

  // The named message the player's keys send toggles too.
  EXPECT_EQ(SendMessage(s.panels->Owner(), ControlMessages::TogglePanelByName, std::string("Lose")), 1);
  EXPECT_TRUE(s.Open("Lose"));
}

TEST(PanelsTest, TheHudRegistersItselfAndStartsWithItsFirstPageClosed) {
  Screen s("PlayerHUDCanvas");
  EXPECT_EQ(Vornik::Of(s.world).Hud.Get(), s.world.FindFirst<PlayerHUDCanvas>());
  // The scene has Home active, so finding it closed shows that the HUD closed it on starting.
  EXPECT_FALSE(s.Open("Home"));
  EXPECT_FALSE(s.Open("Lose"));
  s.panels->OpenPanelByName("Lose");
  EXPECT_TRUE(s.panels->IsPanelOpened("Lose"));
  s.panels->CloseAllPanels();
  EXPECT_FALSE(s.panels->IsPanelOpened("Lose"));
}

}  // namespace
