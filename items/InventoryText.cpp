#include "items/InventoryText.h"

#include <charconv>

namespace vk {

namespace {

void AppendInt(std::string& out, int v) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

// Walks the elements of one ","-list; a trailing "," gives a final empty element, and an empty list
// one empty element.
struct ListCursor {
  std::string_view rest;
  bool done = false;
  bool Next(std::string_view& element) {
    if (done) return false;
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos) {
      element = rest;
      done = true;
    } else {
      element = rest.substr(0, comma);
      rest.remove_prefix(comma + 1);
    }
    return true;
  }
};

const char* const kListNames[] = {"id", "count", "tag", "shortcut"};

}  // namespace

bool ParseInt32(std::string_view s, int& out) {
  if (s.empty() || s.front() == '+') return false;
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  out = v;
  return true;
}

void EncodeEntryText(const std::vector<EntryTextRecord>& records, std::string& out) {
  out.reserve(out.size() + records.size() * 16 + 3);
  for (const EntryTextRecord& r : records) out.append(r.id).push_back(',');
  out.push_back('|');
  for (const EntryTextRecord& r : records) AppendInt(out, r.num), out.push_back(',');
  out.push_back('|');
  for (const EntryTextRecord& r : records) AppendInt(out, r.numtag), out.push_back(',');
  out.push_back('|');
  for (const EntryTextRecord& r : records) AppendInt(out, r.shortcut), out.push_back(',');
}

bool ParseEntryText(std::string_view text, int parts, std::vector<EntryTextRecord>& out, std::string& error) {
  out.clear();
  std::string_view lists[4];
  int found = 0;
  size_t start = 0;
  while (found < 4) {
    const size_t bar = text.find('|', start);
    lists[found++] = text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (found < parts) {
    error = "the text has " + std::to_string(found) + " parts, " + std::to_string(parts) + " are needed";
    return false;
  }
  // The lists are read in step, element by element: nothing is allocated but the records.
  ListCursor cursors[4] = {{lists[0]}, {lists[1]}, {lists[2]}, {lists[3]}};
  std::string_view id;
  for (size_t i = 0; cursors[0].Next(id); ++i) {
    int values[3] = {0, -1, -1};
    for (int p = 1; p < parts; ++p) {
      std::string_view element;
      const bool present = cursors[p].Next(element);
      if (id.empty()) continue;
      if (!present) {
        error = "entry " + std::to_string(i) + " has no " + kListNames[p];
        out.clear();
        return false;
      }
      if (!ParseInt32(element, values[p - 1])) {
        error = "entry " + std::to_string(i) + ": the " + kListNames[p] + " is not a 32-bit decimal number";
        out.clear();
        return false;
      }
    }
    if (!id.empty()) out.push_back({id, values[0], values[1], values[2]});
  }
  // Every writer gives each list one element per entry; a longer list means a delimiter inside an
  // element, or a cut or spliced text.
  for (int p = 1; p < parts; ++p) {
    std::string_view extra;
    if (cursors[p].Next(extra)) {
      error = std::string("the ") + kListNames[p] + " list is longer than the id list";
      out.clear();
      return false;
    }
  }
  return true;
}

}  // namespace vk
