#include "items/InventoryText.h"

#include <charconv>

namespace vk {

namespace {

void AppendInt(std::string& out, int v) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

// The elements of one ","-list; a trailing "," gives a final empty element.
void SplitList(std::string_view list, std::vector<std::string_view>& out) {
  out.clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) {
      out.push_back(list.substr(start));
      return;
    }
    out.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
}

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
  std::vector<std::string_view> elements[4];
  for (int p = 0; p < parts; ++p) SplitList(lists[p], elements[p]);
  // Every writer gives each list one element per entry; lists of other lengths mean a delimiter
  // inside an element, or a cut or spliced text.
  for (int p = 1; p < parts; ++p)
    if (elements[p].size() > elements[0].size()) {
      error = std::string("the ") + kListNames[p] + " list is longer than the id list";
      return false;
    }
  std::vector<EntryTextRecord> records;
  records.reserve(elements[0].size());
  for (size_t i = 0; i < elements[0].size(); ++i) {
    if (elements[0][i].empty()) continue;
    int values[3] = {0, -1, -1};
    for (int p = 1; p < parts; ++p) {
      if (i >= elements[p].size()) {
        error = "entry " + std::to_string(i) + " has no " + kListNames[p];
        return false;
      }
      if (!ParseInt32(elements[p][i], values[p - 1])) {
        error = "entry " + std::to_string(i) + ": the " + kListNames[p] + " is not a 32-bit decimal number";
        return false;
      }
    }
    records.push_back({elements[0][i], values[0], values[1], values[2]});
  }
  out = std::move(records);
  return true;
}

}  // namespace vk
