#pragma once
// Salted password hashes (libsodium crypto_pwhash_str, Argon2id). The service keeps only these
// strings; the password itself lives no longer than the request that carried it.
#include <string>
#include <string_view>

namespace vk {

enum class PasswordCost {
  Minimum,      // libsodium's minimum limits: for tests only
  Interactive,  // libsodium's interactive limits (the default)
  Moderate,
};

bool ParsePasswordCost(std::string_view text, PasswordCost& out);

// Empty string when hashing failed (out of memory). One hash runs at a time per process, so a burst
// of joins cannot exhaust memory (each hash may take tens of MiB).
std::string HashPassword(std::string_view password, PasswordCost cost);
bool VerifyPassword(const std::string& hash, std::string_view password);

}  // namespace vk
