/*
 * Hashes and checks passwords with libsodium, and turns a cost name from text into the limits that
 * a new hash is made with. Hashing and verifying share one mutex, so a check also waits for a hash
 * in progress.
 */
#include "app/matchmaker/PasswordHash.h"

#include <sodium.h>

#include <mutex>

namespace vk {

namespace {
std::mutex gHashMutex;

void Limits(PasswordCost cost, unsigned long long& ops, size_t& mem) {
  switch (cost) {
    case PasswordCost::Minimum:
      ops = crypto_pwhash_OPSLIMIT_MIN;
      mem = crypto_pwhash_MEMLIMIT_MIN;
      return;
    case PasswordCost::Interactive:
      ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
      mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
      return;
    case PasswordCost::Moderate:
      ops = crypto_pwhash_OPSLIMIT_MODERATE;
      mem = crypto_pwhash_MEMLIMIT_MODERATE;
      return;
  }
}
}  // namespace

// Leaves out untouched when it returns false, so a caller's default survives an unknown name. The
// match is exact and case-sensitive.
bool ParsePasswordCost(std::string_view text, PasswordCost& out) {
  if (text == "min") out = PasswordCost::Minimum;
  else if (text == "interactive") out = PasswordCost::Interactive;
  else if (text == "moderate") out = PasswordCost::Moderate;
  else return false;
  return true;
}

std::string HashPassword(std::string_view password, PasswordCost cost) {
  if (sodium_init() < 0) return {};
  unsigned long long ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
  size_t mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  Limits(cost, ops, mem);
  char out[crypto_pwhash_STRBYTES];
  std::lock_guard<std::mutex> lock(gHashMutex);
  if (crypto_pwhash_str(out, password.data(), password.size(), ops, mem) != 0) return {};
  // The buffer is NUL-terminated and holds the salt and the limits beside the hash, which is why
  // VerifyPassword needs no cost and older hashes still verify after the cost setting changes.
  return out;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
  // An empty hash, which is what HashPassword returns on failure, matches no password. The size
  // limit leaves room for the terminating NUL within crypto_pwhash_STRBYTES.
  if (sodium_init() < 0 || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  std::lock_guard<std::mutex> lock(gHashMutex);
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace vk
