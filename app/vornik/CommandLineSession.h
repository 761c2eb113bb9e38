#pragma once
// The session's menu when the game is driven from the command line: no panels, the password comes
// from --password, messages go to the log, and two flows of their own: joining a listed match by
// its name, and printing the match list (then quitting).
#include <string>

#include "platform/core/TypeBuilder.h"
#include "session/SessionMenu.h"

namespace vk {

class GameNetwork;

class CommandLineSession : public Behaviour, public SessionMenu {
  VK_COMPONENT(CommandLineSession, Behaviour)
 public:
  enum class Task { None, JoinMatch, ListMatches };
  Task task = Task::None;
  std::string matchName;  // JoinMatch: the listed match to join
  std::string password;   // the answer to a password prompt (never logged)
  std::string scene;      // the play scene chosen
  bool listPrinted = false;
  // Print the list on standard output and quit (off under the automation console, which owns it).
  bool printList = true;

  // Starts the task (after the session is set up).
  void Begin(GameNetwork& session);

  void OpenPanel(const std::string&) override {}
  void OpenPreviousPanel() override {}
  void RememberCurrentPanel() override {}
  std::string SelectedScene() const override { return scene; }
  void ShowProcessing(bool visible) override;
  bool HasPopup() const override { return true; }
  void AskingPassword(const std::string& header, std::function<void()> ok, std::function<void()> cancel) override;
  void HidePasswordPrompt() override {}
  std::string EnteredPassword() const override { return password; }
  void ShowMessage(const std::string& text) override;
  void RunPopupCallback(int which) override;

 private:
  void OnListAnswered(GameNetwork& session);
  Ref<GameNetwork> sessionRef;
  bool listing = false;
  std::function<void()> ok, cancel;
};

}  // namespace vk
