#pragma once
// A screen made of pages (PanelInstance), opened and closed by the page's object name; one page is
// open at a time and the previous one is remembered. A plain panel manager opens its first page
// when it is created.
#include <string>
#include <vector>

#include "platform/core/TypeBuilder.h"
#include "ui/PanelInstance.h"

namespace vk {

class PanelsManager : public Behaviour {
  VK_COMPONENT(PanelsManager, Behaviour)
 public:
  std::vector<Ref<PanelInstance>> Pages;
  Ref<PanelInstance> currentPanel;
  Ref<PanelInstance> setPreviousPanel;

  static void Reflect(TypeBuilder<PanelsManager>& t);
  void OnCreate() override;

  // The first page whose object is named `name` (null when there is none).
  PanelInstance* FindPage(const std::string& name) const;

  // Closes every page, then opens `page` and makes it current (remembering the current one as its
  // PanelBefore). An unknown name changes nothing.
  void OpenPanelByName(const std::string& name);
  void OpenPanelByNameNoPreviousSave(const std::string& name);
  // Opens the page if it is closed (true) or closes it if it is open (false).
  bool TogglePanelByName(const std::string& name);
  // The same, as the named message ControlMessages::TogglePanelByName (no result).
  void TogglePanelMessage(const std::string& name) { TogglePanelByName(name); }
  void ClosePanelByName(const std::string& name);
  // The page exists and its object is active.
  bool IsPanelOpened(const std::string& name) const;
  void OpenPanel(PanelInstance& page);
  void ClosePanel(PanelInstance& page);
  void CloseAllPanels();
  // Deactivates every page and nothing else.
  void DisableAllPanels();

 protected:
  void Open(PanelInstance& page, bool savePrevious);
};

}  // namespace vk
