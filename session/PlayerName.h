#pragma once
// Names and teams that players send are shared with every peer: they are shown in labels and
// joined into the players table (",", "|") and the saved records ("^"). The host cleans every such
// text it receives before it stores, replicates or builds text from it.
#include <cstddef>
#include <string>

namespace vk {

// Longest shared name, in bytes (a longer one is cut at a character boundary).
inline constexpr size_t kMaxPlayerNameBytes = 48;

// Replaces ",", "|", "^", "<", ">" and control characters by spaces and cuts the text to
// kMaxPlayerNameBytes without splitting a UTF-8 sequence.
std::string CleanPlayerName(const std::string& name);

}  // namespace vk
