/*
 * Gives tests something to observe: calls and callbacks that reach a peer are kept in public
 * fields, which the console later reports as JSON. PeerPlayer's handlers append what they receive,
 * and ReflectNet binds them and the two synchronised variables to names and ids. PeerManager notes
 * session callbacks and still calls the base version where it overrides scene, server disconnect,
 * create and join handling.
 */
#pragma once
// The networked classes and content of the test peer. Every peer process registers the same ones,
// so their class tables agree.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/core/World.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkManager.h"

namespace vk::nettest {

class PeerPlayer : public NetworkBehaviour {
  VK_COMPONENT(PeerPlayer, NetworkBehaviour)
 public:
  int health = 100;
  std::string label;
  // Values passed to OnHealth, in order of arrival, so a test sees repeated calls and not just the
  // final health.
  std::vector<int> healthHooks;
  std::vector<std::string> said, announced, whispers;
  std::vector<double> announcedAt;  // monotonic clock (ms) when each announcement arrived
  int moves = 0, lastMove = 0;      // unreliable stream of RpcMove
  double lastMoveAt = 0, longestMoveGap = 0;

  static double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }

  // The hook stores the value itself as well as noting it, so health follows what the hook was
  // given.
  void OnHealth(int v) {
    healthHooks.push_back(v);
    SetSyncVar(&PeerPlayer::health, v);
  }
  void CmdSay(const std::string& text) { said.push_back(text); }
  void CmdSetLabel(const std::string& text) { SetSyncVar(&PeerPlayer::label, text); }
  void RpcAnnounce(const std::string& text) {
    announced.push_back(text);
    announcedAt.push_back(NowMs());
  }
  // Moves may be lost or arrive out of order. For arrivals 1, 2, 4, 3, the gap at 4 is measured
  // from 2, while 3 raises moves to 4 but leaves lastMove and its time alone. The first move has
  // no predecessor, so it yields no gap.
  void RpcMove(int n) {
    double t = NowMs();
    if (moves > 0 && n > lastMove) longestMoveGap = std::max(longestMoveGap, t - lastMoveAt);
    if (n > lastMove) {
      lastMove = n;
      lastMoveAt = t;
    }
    ++moves;
  }
  void TargetWhisper(NetworkConnection*, const std::string& text) { whispers.push_back(text); }

  static void ReflectNet(NetBuilder<PeerPlayer>& n) {
    n.Var("health", &PeerPlayer::health, &PeerPlayer::OnHealth)
        .Var("label", &PeerPlayer::label)
        .Command("CmdSay", 510001, &PeerPlayer::CmdSay)
        .Command("CmdSetLabel", 510002, &PeerPlayer::CmdSetLabel)
        .ClientRpc("RpcAnnounce", -510003, &PeerPlayer::RpcAnnounce)
        .TargetRpc("TargetWhisper", 510004, &PeerPlayer::TargetWhisper)
        .ClientRpc("RpcMove", -510005, &PeerPlayer::RpcMove, NetChannel::Unreliable);
  }
};

// Records the session's events for the console's "state" answer.
class PeerManager : public NetworkManager {
  VK_COMPONENT(PeerManager, NetworkManager)
 public:
  std::vector<std::string> log;
  int lastClientError = 0;
  int lastDisconnect = 0;
  std::vector<MatchSummary> matches;
  std::string lastMatchError;

  void OnClientError(NetworkConnection*, int code) override {
    lastClientError = code;
    log.push_back("ClientError:" + std::to_string(code));
  }
  void OnClientDisconnect(NetworkConnection*, int code) override {
    lastDisconnect = code;
    log.push_back("ClientDisconnect:" + std::to_string(code));
  }
  void OnServerDisconnect(NetworkConnection& conn) override {
    // The id is read before the base class handles the disconnect.
    log.push_back("ServerDisconnect:" + std::to_string(conn.Id()));
    NetworkManager::OnServerDisconnect(conn);
  }
  void OnClientSceneChanged(NetworkConnection& conn) override {
    log.push_back("ClientSceneChanged");
    NetworkManager::OnClientSceneChanged(conn);
  }
  void OnMatchList(bool ok, const std::string& info, const std::vector<MatchSummary>& l) override {
    // The list is replaced even when the request failed. lastMatchError is not cleared by a later
    // success, so it holds the latest failure.
    matches = l;
    if (!ok) lastMatchError = info;
  }
  void OnMatchCreate(bool ok, const std::string& info, const MatchInfo& m) override {
    if (!ok) lastMatchError = info;
    NetworkManager::OnMatchCreate(ok, info, m);
  }
  void OnMatchJoined(bool ok, const std::string& info, const MatchInfo& m) override {
    if (!ok) lastMatchError = info;
    log.push_back(std::string("MatchJoined:") + (ok ? "ok" : "failed"));
    NetworkManager::OnMatchJoined(ok, info, m);
  }
};

void RegisterPeerTypes();
void AddPeerContent(World& world);

}  // namespace vk::nettest
