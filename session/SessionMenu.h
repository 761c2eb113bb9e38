#pragma once
// What the session needs from the menu that drives it: panels by name, the previous panel, the
// selected scene, the password prompt and the message popup, and the processing indicator. The main
// menu implements it and hands itself to GameNetwork (SetMenu); without a menu (a headless host, the
// command line) the session does its work and shows nothing.
#include <functional>
#include <string>

namespace vk {

class SessionMenu {
 public:
  virtual ~SessionMenu() = default;
  virtual void OpenPanel(const std::string& name) = 0;
  virtual void OpenPreviousPanel() = 0;
  // Remembers the current panel as the previous one (failures and leaving return to it).
  virtual void RememberCurrentPanel() = 0;
  virtual std::string SelectedScene() const = 0;
  virtual void ShowProcessing(bool visible) = 0;

  // The popup: false when the menu has none.
  virtual bool HasPopup() const = 0;
  // Opens the password prompt; `ok` and `cancel` are stored until one of them runs.
  virtual void AskingPassword(const std::string& header, std::function<void()> ok, std::function<void()> cancel) = 0;
  virtual void HidePasswordPrompt() = 0;
  // The password typed into the prompt.
  virtual std::string EnteredPassword() const = 0;
  // A message with no action on its buttons.
  virtual void ShowMessage(const std::string& text) = 0;
  // The prompt's buttons: run the first (0) or second (1) stored callback, if any, then clear both.
  virtual void RunPopupCallback(int which) = 0;
};

}  // namespace vk
