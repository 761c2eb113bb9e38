/*
 * Switches between pages, by reference or by object name; a name that FindPage cannot match
 * changes nothing. The opening calls all end in Open, which closes the whole list before it
 * activates its page. They share currentPanel: Open sets it, ClosePanel empties it, and the two
 * calls that act on all pages leave it as it was.
 */
#include "ui/PanelsManager.h"

#include "control/ControlMessages.h"
#include "platform/core/SceneObject.h"

namespace vk {

void PanelsManager::Reflect(TypeBuilder<PanelsManager>& t) {
  t.Field("Pages", &PanelsManager::Pages)
      .Field("currentPanel", &PanelsManager::currentPanel)
      .Field("setPreviousPanel", &PanelsManager::setPreviousPanel)
      .Method("OpenPanelByName", &PanelsManager::OpenPanelByName)
      .Method("OpenPanelByNameNoPreviousSave", &PanelsManager::OpenPanelByNameNoPreviousSave)
      .Method(ControlMessages::TogglePanelByName, &PanelsManager::TogglePanelMessage)
      .Method("ClosePanelByName", &PanelsManager::ClosePanelByName)
      .Method("CloseAllPanels", &PanelsManager::CloseAllPanels)
      .Method("DisableAllPanels", &PanelsManager::DisableAllPanels);
}

void PanelsManager::OnCreate() {
  if (!Pages.empty())
    if (PanelInstance* first = Pages.front().Get()) OpenPanel(*first);
}

PanelInstance* PanelsManager::FindPage(const std::string& name) const {
  for (const Ref<PanelInstance>& p : Pages)
    if (PanelInstance* page = p.Get(); page && page->Owner().Name() == name) return page;
  return nullptr;
}

void PanelsManager::Open(PanelInstance& page, bool savePrevious) {
  // Has to come before currentPanel is overwritten: with A current, opening B stores A in B's
  // PanelBefore.
  if (savePrevious) page.PanelBefore = currentPanel;
  currentPanel = &page;
  // This also closes `page` itself when it is listed, so its activation must come last.
  CloseAllPanels();
  page.OpenPanel(true);
}

void PanelsManager::OpenPanel(PanelInstance& page) { Open(page, true); }

void PanelsManager::OpenPanelByName(const std::string& name) {
  if (PanelInstance* page = FindPage(name)) Open(*page, true);
}

void PanelsManager::OpenPanelByNameNoPreviousSave(const std::string& name) {
  if (PanelInstance* page = FindPage(name)) Open(*page, false);
}

bool PanelsManager::TogglePanelByName(const std::string& name) {
  PanelInstance* page = FindPage(name);
  if (!page) return false;
  if (!page->Owner().ActiveSelf()) {
    Open(*page, true);
    return true;
  }
  ClosePanel(*page);
  return false;
}

// Does not reopen PanelBefore; with currentPanel empty, the next Open that saves records no
// previous page.
void PanelsManager::ClosePanel(PanelInstance& page) {
  page.OpenPanel(false);
  currentPanel = {};
}

void PanelsManager::ClosePanelByName(const std::string& name) {
  if (PanelInstance* page = FindPage(name)) ClosePanel(*page);
}

bool PanelsManager::IsPanelOpened(const std::string& name) const {
  PanelInstance* page = FindPage(name);
  return page && page->Owner().ActiveSelf();
}

void PanelsManager::CloseAllPanels() {
  for (const Ref<PanelInstance>& p : Pages)
    if (PanelInstance* page = p.Get()) page->OpenPanel(false);
}

// Unlike CloseAllPanels, bypasses OpenPanel, so each page's isClosed keeps its value.
void PanelsManager::DisableAllPanels() {
  for (const Ref<PanelInstance>& p : Pages)
    if (PanelInstance* page = p.Get()) page->Owner().SetActive(false);
}

}  // namespace vk
