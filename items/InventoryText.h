#pragma once
// The entry text of an inventory: four lists joined by "|" (item ids, counts, tags, shortcuts),
// each element followed by ",". Saves, stockpiles, backpacks and the network carry it; the exact
// format and its failure rules are in docs/formats.md.
#include <string>
#include <string_view>
#include <vector>

namespace vk {

struct EntryTextRecord {
  std::string_view id;  // into the parsed or encoded source
  int num = 0;
  int numtag = -1;
  int shortcut = -1;
};

// Appends the entry text of the records (all four lists).
void EncodeEntryText(const std::vector<EntryTextRecord>& records, std::string& out);

// Parses an entry text. `parts` is 4 (ids, counts, tags, shortcuts) or 3 (shortcuts read -1).
// Positions with an empty id are skipped. The whole text is refused (false, `error` says why, `out`
// left empty) when it has fewer parts, when a count, tag or shortcut list is longer than the id list,
// when a count, tag or shortcut is missing for an id, or when one is not a decimal 32-bit integer. Ids are not looked
// up here.
bool ParseEntryText(std::string_view text, int parts, std::vector<EntryTextRecord>& out, std::string& error);

// A decimal 32-bit integer: an optional "-" and digits, nothing else.
bool ParseInt32(std::string_view s, int& out);

}  // namespace vk
