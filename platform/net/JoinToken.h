#pragma once
// Join tokens: the matchmaking service's proof that a client was admitted to a match (password
// checked, seat free). The host checks the token in its connection handshake, so a private match
// cannot be entered by connecting straight to the host's address.
//
//   token   = lowercase hex of (payload || mac), 130 characters
//   payload = version (1 byte, = 1) | match id (u64 LE) | expires at (u64 LE, Unix seconds) |
//             nonce (16 random bytes)
//   mac     = HMAC-SHA-256(payload) keyed with the match key (32 bytes)
//   match key = HMAC-SHA-256("vornik/match-key/v1" || match id LE) keyed with SHA-256(service secret)
//
// The service hands the match key (hex, "host secret") to the host in its create answer; it never
// leaves the service otherwise. Neither keys nor tokens are ever logged.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vk {

using MatchKey = std::array<uint8_t, 32>;
using TokenNonce = std::array<uint8_t, 16>;

struct JoinTokenClaims {
  uint64_t matchId = 0;
  uint64_t expiresAt = 0;  // Unix seconds
  TokenNonce nonce{};
};

enum class TokenCheck : uint8_t { Ok, Malformed, BadSignature, WrongMatch, Expired };
const char* TokenCheckName(TokenCheck c);

// False when libsodium cannot be initialised (the caller must then refuse to issue or accept).
bool CryptoReady();

MatchKey DeriveMatchKey(std::string_view serviceSecret, uint64_t matchId);
// Claims with a fresh random nonce.
JoinTokenClaims NewClaims(uint64_t matchId, uint64_t expiresAt);
std::string IssueJoinToken(const MatchKey& key, const JoinTokenClaims& claims);
// Checks format, signature (constant time), match id and expiry against `nowUnix`.
TokenCheck VerifyJoinToken(std::string_view token, const MatchKey& key, uint64_t expectedMatchId,
                           uint64_t nowUnix, JoinTokenClaims* claims = nullptr);

std::string ToHex(const uint8_t* data, size_t size);
// Exactly 2*size hex digits; false otherwise.
bool FromHex(std::string_view hex, uint8_t* out, size_t size);
std::string MatchKeyToHex(const MatchKey& key);
bool MatchKeyFromHex(std::string_view hex, MatchKey& out);

// Fills `out` with random bytes from libsodium.
void RandomBytes(uint8_t* out, size_t size);
uint64_t RandomUInt64();
uint64_t UnixNow();

}  // namespace vk
