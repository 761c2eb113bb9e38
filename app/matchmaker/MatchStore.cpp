/*
 * Keeps match records in a map behind one mutex and maintains the seat counts inside each record.
 * Readers get copies, and a change goes through Update, whose callback works on a copy that
 * replaces the stored record only on success.
 */
#include "app/matchmaker/MatchStore.h"

#include <algorithm>

namespace vk {

void MatchRecord::ExpireSeats(uint64_t now) {
  // Confirmed seats stay whatever their expiry; a pending one goes in the very second it expires.
  std::erase_if(seats, [&](const auto& e) { return !e.second.confirmed && e.second.expiresAt <= now; });
  // Confirmed players are already part of hostPlayers, so only pending seats are added: 2 at the
  // host and 1 pending give 3.
  currentSize = hostPlayers + PendingSeats();
}

int MatchRecord::PendingSeats() const {
  return static_cast<int>(std::count_if(seats.begin(), seats.end(), [](const auto& e) { return !e.second.confirmed; }));
}

int MatchRecord::PendingSeatsOf(const std::string& who) const {
  return static_cast<int>(std::count_if(seats.begin(), seats.end(), [&](const auto& e) {
    return !e.second.confirmed && e.second.address == who;
  }));
}

MatchStore::InsertResult InMemoryMatchStore::Insert(MatchRecord record, size_t maxPerCreator) {
  std::lock_guard<std::mutex> lock(mutex);
  if (matches.count(record.id)) return InsertResult::IdTaken;
  if (matches.size() >= capacity) return InsertResult::Full;
  if (maxPerCreator != SIZE_MAX) {
    size_t mine = 0;
    for (auto& [id, m] : matches) mine += m.creatorAddress == record.creatorAddress;
    if (mine >= maxPerCreator) return InsertResult::CreatorLimit;
  }
  record.sequence = nextSequence++;
  // Copied out first, because record is moved from in the next call.
  uint64_t id = record.id;
  matches.emplace(id, std::move(record));
  return InsertResult::Ok;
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
  // The callback runs with the mutex held and must not call the store, since std::mutex is not
  // recursive.
  if (!change(copy)) return false;
  // Restoring both keeps the map key and the listing order intact whatever the callback wrote.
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
  // The map is ordered by id, so creation order needs a sort.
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
