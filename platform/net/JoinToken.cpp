/*
 * Creates and checks the signed tokens that admit a client to a match, and holds the hex, random
 * and time helpers they need. The issuer derives a match key, fills claims with NewClaims and
 * signs them with IssueJoinToken; the verifier needs only that match key. Both sides share one
 * fixed byte layout, so a change to it must be made in both functions and come with a new version
 * number.
 */
#include "platform/net/JoinToken.h"

#include <sodium.h>

#include <chrono>
#include <cstring>

namespace vk {

namespace {
constexpr uint8_t kTokenVersion = 1;
constexpr size_t kPayloadSize = 1 + 8 + 8 + 16;
constexpr size_t kMacSize = crypto_auth_hmacsha256_BYTES;
// 33 payload bytes and 32 MAC bytes make 65, or 130 hex characters.
constexpr size_t kTokenBytes = kPayloadSize + kMacSize;
static_assert(kMacSize == 32);

// Writes the lowest byte first whatever the machine's own order: 0x0102 gives 2, 1, then six
// zeros.
void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t GetU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}
}  // namespace

const char* TokenCheckName(TokenCheck c) {
  switch (c) {
    case TokenCheck::Ok: return "ok";
    case TokenCheck::Malformed: return "malformed";
    case TokenCheck::BadSignature: return "bad signature";
    case TokenCheck::WrongMatch: return "wrong match";
    case TokenCheck::Expired: return "expired";
  }
  return "unknown";
}

bool CryptoReady() {
  // Initialised once, on the first call; a failure is remembered and not retried.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

MatchKey DeriveMatchKey(std::string_view serviceSecret, uint64_t matchId) {
  CryptoReady();
  uint8_t secretKey[crypto_hash_sha256_BYTES];
  // Hashing turns a secret of any length into the 32-byte key the HMAC function takes.
  crypto_hash_sha256(secretKey, reinterpret_cast<const unsigned char*>(serviceSecret.data()), serviceSecret.size());
  static constexpr char kLabel[] = "vornik/match-key/v1";
  // The label goes in without its terminating zero: 19 bytes plus 8 for the id.
  uint8_t msg[sizeof(kLabel) - 1 + 8];
  std::memcpy(msg, kLabel, sizeof(kLabel) - 1);
  PutU64(msg + sizeof(kLabel) - 1, matchId);
  MatchKey key{};
  crypto_auth_hmacsha256(key.data(), msg, sizeof msg, secretKey);
  // A plain memset of a dying buffer could be optimised away.
  sodium_memzero(secretKey, sizeof secretKey);
  return key;
}

JoinTokenClaims NewClaims(uint64_t matchId, uint64_t expiresAt) {
  JoinTokenClaims c;
  c.matchId = matchId;
  c.expiresAt = expiresAt;
  RandomBytes(c.nonce.data(), c.nonce.size());
  return c;
}

std::string IssueJoinToken(const MatchKey& key, const JoinTokenClaims& claims) {
  CryptoReady();
  uint8_t buf[kTokenBytes];
  buf[0] = kTokenVersion;
  PutU64(buf + 1, claims.matchId);
  PutU64(buf + 9, claims.expiresAt);
  std::memcpy(buf + 17, claims.nonce.data(), 16);
  // The MAC covers the version byte too, and is written right behind the payload.
  crypto_auth_hmacsha256(buf + kPayloadSize, buf, kPayloadSize, key.data());
  return ToHex(buf, sizeof buf);
}

TokenCheck VerifyJoinToken(std::string_view token, const MatchKey& key, uint64_t expectedMatchId,
                           uint64_t nowUnix, JoinTokenClaims* claims) {
  if (!CryptoReady()) return TokenCheck::Malformed;
  uint8_t buf[kTokenBytes];
  // The exact length is required before decoding, so buf is always filled completely.
  if (token.size() != 2 * kTokenBytes || !FromHex(token, buf, sizeof buf)) return TokenCheck::Malformed;
  if (buf[0] != kTokenVersion) return TokenCheck::Malformed;
  // Checked before the claims are read, so match and expiry results are given only for tokens
  // signed with this key.
  if (crypto_auth_hmacsha256_verify(buf + kPayloadSize, buf, kPayloadSize, key.data()) != 0)
    return TokenCheck::BadSignature;
  JoinTokenClaims c;
  c.matchId = GetU64(buf + 1);
  c.expiresAt = GetU64(buf + 9);
  std::memcpy(c.nonce.data(), buf + 17, 16);
  if (c.matchId != expectedMatchId) return TokenCheck::WrongMatch;
  // The expiry second itself is already too late: with expiresAt 1000, 999 passes and 1000 does
  // not.
  if (nowUnix >= c.expiresAt) return TokenCheck::Expired;
  if (claims) *claims = c;
  return TokenCheck::Ok;
}

std::string ToHex(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    s[2 * i] = kDigits[data[i] >> 4];
    s[2 * i + 1] = kDigits[data[i] & 15];
  }
  return s;
}

// Accepts both letter cases. A bad digit stops the decoding midway, so out may be partly
// overwritten when this returns false.
bool FromHex(std::string_view hex, uint8_t* out, size_t size) {
  if (hex.size() != size * 2) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < size; ++i) {
    int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

std::string MatchKeyToHex(const MatchKey& key) { return ToHex(key.data(), key.size()); }
bool MatchKeyFromHex(std::string_view hex, MatchKey& out) { return FromHex(hex, out.data(), out.size()); }

void RandomBytes(uint8_t* out, size_t size) {
  CryptoReady();
  randombytes_buf(out, size);
}

uint64_t RandomUInt64() {
  uint64_t v;
  RandomBytes(reinterpret_cast<uint8_t*>(&v), sizeof v);
  return v;
}

// Wall-clock time, since expiry is compared across machines.
uint64_t UnixNow() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace vk
