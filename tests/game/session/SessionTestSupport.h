/*
 * Gives session tests a menu, a log sink and a lobby peer that are already joined up. Building a
 * SessionPeer loads the lobby scene, looks for the session and hands it a RecordingMenu placed on
 * the session's own object, so whatever the session asks of its menu ends up in vectors and flags
 * that a test can read. Queries the session makes are answered mostly from plain fields that a
 * test may set beforehand. The two password callbacks stay with the menu until RunPopupCallback
 * runs one of them.
 */
#pragma once
// Pieces shared by the session tests: a menu that records what the session asks of it, a log
// recorder, and peers on the session scenes.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "session/GameNetwork.h"
#include "session/SessionMenu.h"
#include "tests/game/GamePeer.h"

namespace vk::test {

class RecordingMenu : public Behaviour, public SessionMenu {
  VK_COMPONENT(RecordingMenu, Behaviour)
 public:
  std::vector<std::string> opened;  // panels, "<previous>" for OpenPreviousPanel
  std::vector<std::string> messages;
  std::vector<bool> processing;
  int remembered = 0;
  bool hasPopup = true;
  bool promptOpen = false;
  std::string typedPassword;
  std::function<void()> ok, cancel;

  void OpenPanel(const std::string& name) override { opened.push_back(name); }
  void OpenPreviousPanel() override { opened.push_back("<previous>"); }
  void RememberCurrentPanel() override { ++remembered; }
  std::string SelectedScene() const override { return "session_play"; }
  void ShowProcessing(bool v) override { processing.push_back(v); }
  bool HasPopup() const override { return hasPopup; }
  void AskingPassword(const std::string&, std::function<void()> a, std::function<void()> b) override {
    promptOpen = true;
    ok = std::move(a);
    cancel = std::move(b);
  }
  void HidePasswordPrompt() override { promptOpen = false; }
  std::string EnteredPassword() const override { return typedPassword; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  // Copies the chosen callback and clears both before running it, so a second press does nothing
  // and a callback that asks for a password again keeps its new pair. Zero picks ok, anything else
  // picks cancel.
  void RunPopupCallback(int which) override {
    auto run = which == 0 ? ok : cancel;
    ok = nullptr;
    cancel = nullptr;
    if (run) run();
  }
};

// Collects every log line while alive.
struct LogRecorder {
  LogRecorder() {
    // The sink captures this, so the destructor has to remove it by token before lines goes away.
    token = Log::AddSink([this](const LogLine& l) { lines.push_back(l.text); });
  }
  ~LogRecorder() { Log::RemoveSink(token); }
  bool Has(const std::string& text) const { return Count(text) > 0; }
  // Counts matching lines, not matches: a line that holds the text twice adds one.
  int Count(const std::string& text) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  std::string All() const {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  std::vector<std::string> lines;
  int token = 0;
};

// A peer on the session's lobby scene, its session on a free loopback port.
struct SessionPeer : GamePeer {
  SessionPeer() : GamePeer("session_lobby") {
    TypeRegistry::Add<RecordingMenu>();
    session = world->FindFirst<GameNetwork>();
    // Without a GameNetwork in the scene both pointers stay null, so a test can assert on session
    // before it uses either.
    if (session) {
      session->serverBindAddress = "127.0.0.1";
      session->networkPort = 0;
      menu = &session->Owner().AddComponent<RecordingMenu>();
      session->SetMenu(menu);
    }
  }
  GameNetwork* session = nullptr;
  RecordingMenu* menu = nullptr;
  std::string Scene() const { return world->ActiveSceneName(); }
};

}  // namespace vk::test
