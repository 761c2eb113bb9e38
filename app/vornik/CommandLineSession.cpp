/*
 * Carries out a command-line task on the game session: it requests the match list, waits for
 * ShowProcessing(false) as the sign that the answer has come, then prints the list or joins the
 * match named `matchName`. Password prompts are accepted as soon as they arrive, and messages go
 * to the log. Begin must run first, since it stores the session and raises `listing`.
 */
#include "app/vornik/CommandLineSession.h"

#include <cstdio>

#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "session/GameNetwork.h"

namespace vk {

void CommandLineSession::Begin(GameNetwork& session) {
  sessionRef = &session;
  if (task == Task::None) return;
  // Listing is the first step of both tasks: a name filter narrows it to the wanted match.
  session.HostNameFillter = task == Task::JoinMatch ? matchName : session.HostNameFillter;
  // Raised before the request, so that an answer arriving during the call is not missed.
  listing = true;
  session.FindInternetMatch();
}

void CommandLineSession::ShowProcessing(bool visible) {
  if (visible || !listing) return;
  GameNetwork* session = sessionRef.Get();
  if (!session) return;
  // Cleared first, so later ShowProcessing(false) calls, such as any made while joining, do not
  // handle the list again.
  listing = false;
  OnListAnswered(*session);
}

void CommandLineSession::OnListAnswered(GameNetwork& session) {
  if (task == Task::ListMatches) {
    // Under the automation console nothing is printed and the game keeps running; the "session"
    // command reports the same list.
    if (!printList) return;
    std::printf("%zu match(es)\n", session.MatchListResponse.size());
    for (const MatchSummary& m : session.MatchListResponse)
      std::printf("%s\t%d/%d\t%s\n", m.name.c_str(), m.currentSize, m.maxSize, m.isPrivate ? "private" : "public");
    std::fflush(stdout);
    listPrinted = true;
    GetWorld().Quit();
    return;
  }
  // Takes the first match whose name is exactly equal. If there is none, the error is logged and
  // the game quits.
  for (const MatchSummary& m : session.MatchListResponse)
    if (m.name == matchName) {
      session.MatchSelect(m);
      session.isMatchMaking = true;
      session.JoinGame();
      return;
    }
  Log::Error("No match named \"{}\" is listed", matchName);
  GetWorld().Quit();
}

void CommandLineSession::AskingPassword(const std::string&, std::function<void()> a, std::function<void()> b) {
  ok = std::move(a);
  cancel = std::move(b);
  // The password was given on the command line (or is empty): answer at once.
  RunPopupCallback(0);
}

void CommandLineSession::RunPopupCallback(int which) {
  // Both callbacks are cleared before the chosen one runs, so a prompt opened from inside it can
  // store new ones that stay in place.
  auto run = which == 0 ? ok : cancel;
  ok = nullptr;
  cancel = nullptr;
  if (run) run();
}

void CommandLineSession::ShowMessage(const std::string& text) {
  Log::Warning("{}", text);
  if (text == "Unable to connect") GetWorld().Quit();
}

}  // namespace vk
