#include "session/PlayerName.h"

namespace vk {

std::string CleanPlayerName(const std::string& name) {
  std::string out = name;
  if (out.size() > kMaxPlayerNameBytes) {
    size_t cut = kMaxPlayerNameBytes;
    // Back up over continuation bytes so that the last character stays whole.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == ',' || c == '|' || c == '^' || c == '<' || c == '>') c = ' ';
  }
  return out;
}

}  // namespace vk
