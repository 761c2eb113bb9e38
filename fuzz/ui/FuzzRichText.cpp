// Fuzz target for the label markup parser, which reads text other players wrote (names, chat) and
// text from content files. Checks, besides memory safety: escaped text always reads back exactly as
// given, its style cannot leak out of the escape, and laying out any markup stays finite.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ui/RichText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  vk::Color base{1, 1, 1, 1};
  std::vector<vk::TextRun> runs = vk::ParseRichText(text, base, true);
  for (const vk::TextRun& r : runs)
    if (r.text.empty() || !(r.size >= 0 && r.size <= 500)) std::abort();
  std::string line = "<color=yellow>" + vk::EscapeRichText(text) + "</color>";
  std::vector<vk::TextRun> escaped = vk::ParseRichText(line, base, true);
  if (vk::PlainText(escaped) != text) std::abort();
  for (const vk::TextRun& r : escaped)
    if (!(r.color == vk::Color{1, 1, 0, 1}) || r.bold || r.size != 0) std::abort();
  return 0;
}
