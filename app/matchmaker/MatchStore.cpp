#include "app/matchmaker/MatchStore.h"

#include <algorithm>

namespace vk {

bool InMemoryMatchStore::Insert(MatchRecord record) {
  std::lock_guard<std::mutex> lock(mutex);
  if (matches.size() >= capacity || matches.count(record.id)) return false;
  record.sequence = nextSequence++;
  uint64_t id = record.id;
  matches.emplace(id, std::move(record));
  return true;
}

std::optional<MatchRecord> InMemoryMatchStore::Get(uint64_t id) const {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = matches.find(id);
  if (it == matches.end()) return std::nullopt;
  return it->second;
}

bool InMemoryMatchStore::Remove(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex);
  return matches.erase(id) != 0;
}

bool InMemoryMatchStore::Update(uint64_t id, const std::function<bool(MatchRecord&)>& change) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = matches.find(id);
  if (it == matches.end()) return false;
  MatchRecord copy = it->second;
  if (!change(copy)) return false;
  copy.id = id;
  copy.sequence = it->second.sequence;
  it->second = std::move(copy);
  return true;
}

std::vector<MatchRecord> InMemoryMatchStore::All() const {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<MatchRecord> out;
  out.reserve(matches.size());
  for (auto& [id, m] : matches) out.push_back(m);
  std::sort(out.begin(), out.end(), [](const MatchRecord& a, const MatchRecord& b) { return a.sequence < b.sequence; });
  return out;
}

size_t InMemoryMatchStore::Size() const {
  std::lock_guard<std::mutex> lock(mutex);
  return matches.size();
}

size_t InMemoryMatchStore::RemoveStale(uint64_t cutoff) {
  std::lock_guard<std::mutex> lock(mutex);
  size_t n = 0;
  for (auto it = matches.begin(); it != matches.end();) {
    if (it->second.lastSeen < cutoff) {
      it = matches.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}

}  // namespace vk
