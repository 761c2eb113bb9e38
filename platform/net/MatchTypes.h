#pragma once
// What the matchmaking service says about matches (docs/matchmaking.md).
#include <cstdint>
#include <string>

namespace vk {

// One entry of a match list.
struct MatchSummary {
  uint64_t networkId = 0;
  std::string name;
  int currentSize = 0;
  int maxSize = 0;
  bool isPrivate = false;  // a password is needed to join
};

// The answer to create or join: where the host is and what proves admission.
struct MatchInfo {
  uint64_t networkId = 0;
  std::string address;     // host's IPv4 address as the service saw or was told it
  uint16_t port = 0;
  // Join answers: the signed, short-lived token the host checks in its handshake.
  std::string joinToken;
  uint64_t tokenExpiresAt = 0;
  // Create answers only (the creator is the host): the key that checks join tokens, and the key
  // that authorises destroy and keepalive. Secrets: never log them.
  std::string hostSecret;
  std::string hostKey;
};

struct CreateMatchRequest {
  std::string name;
  int size = 4;
  bool advertise = true;
  std::string password;        // "" = public match; never logged, stored only as a salted hash
  std::string publicAddress;   // "" = the address the service sees the request come from
  std::string privateAddress;  // informational
  uint16_t port = 7777;        // the host's game port
  int eloScore = 0;
  int domain = 0;
};

}  // namespace vk
