#pragma once
// Where the matchmaking service keeps its matches. The service talks only to this interface, and
// every change goes through Update (an atomic read-modify-write of one match), so several service
// instances can share one store (a networked key-value store later). InMemoryMatchStore is the
// default: matches live as long as the process.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vk {

// A seat a join answer handed out. It is pending until the host reports its token in use (through
// its keepalive); a pending seat whose token expires unused is released.
struct MatchSeat {
  std::string address;     // the joiner's source address
  uint64_t expiresAt = 0;  // the token's expiry (Unix seconds)
  bool confirmed = false;  // the host reported the token in use
};

// Wrong-password throttle of one caller address on one match. Attempts are counted before the
// password is checked (and given back when it was right), so concurrent guesses cannot get more
// than the limit of checks through.
struct PasswordWindow {
  uint64_t start = 0;
  int attempts = 0;
};

struct MatchRecord {
  uint64_t id = 0;
  std::string name;
  int maxSize = 4;
  int currentSize = 1;          // hostPlayers + pending seats: what the list shows, what fills the match
  int hostPlayers = 1;          // players at the host, as its keepalive last said (the host counts as one)
  bool advertise = true;
  std::string passwordHash;     // crypto_pwhash_str; empty = public match
  std::string address;          // host's IPv4 address
  uint16_t port = 0;
  std::string hostKeyHash;      // BLAKE2b of the host key, hex
  std::string privateAddress;
  int eloScore = 0;
  int domain = 0;
  uint64_t createdAt = 0;       // Unix seconds
  uint64_t lastSeen = 0;        // create or keepalive
  uint64_t sequence = 0;        // creation order, for stable listing
  std::string creatorAddress;   // source address of the create request
  std::map<std::string, MatchSeat> seats;  // by nonce (hex) of the join token holding it
  std::map<std::string, PasswordWindow> passwordWindows;  // by caller address

  bool IsPrivate() const { return !passwordHash.empty(); }
  // Releases pending seats whose token expired before `now`, then recounts currentSize.
  void ExpireSeats(uint64_t now);
  int PendingSeats() const;
  int PendingSeatsOf(const std::string& address) const;
};

class MatchStore {
 public:
  virtual ~MatchStore() = default;
  enum class InsertResult { Ok, IdTaken, Full, CreatorLimit };
  // Refused when the id is taken, the store is full, or the record's creatorAddress already has
  // `maxPerCreator` matches (checked and inserted under one lock).
  virtual InsertResult Insert(MatchRecord record, size_t maxPerCreator = SIZE_MAX) = 0;
  virtual std::optional<MatchRecord> Get(uint64_t id) const = 0;
  virtual bool Remove(uint64_t id) = 0;
  // Runs `change` on the match under the store's lock; the change is kept only if it returns true.
  // Returns false when the match does not exist or the change was refused.
  virtual bool Update(uint64_t id, const std::function<bool(MatchRecord&)>& change) = 0;
  // Every match in creation order.
  virtual std::vector<MatchRecord> All() const = 0;
  virtual size_t Size() const = 0;
  // Drops matches not seen since `cutoff` (Unix seconds); returns how many.
  virtual size_t RemoveStale(uint64_t cutoff) = 0;
};

class InMemoryMatchStore final : public MatchStore {
 public:
  explicit InMemoryMatchStore(size_t capacity = 10000) : capacity(capacity) {}
  InsertResult Insert(MatchRecord record, size_t maxPerCreator = SIZE_MAX) override;
  std::optional<MatchRecord> Get(uint64_t id) const override;
  bool Remove(uint64_t id) override;
  bool Update(uint64_t id, const std::function<bool(MatchRecord&)>& change) override;
  std::vector<MatchRecord> All() const override;
  size_t Size() const override;
  size_t RemoveStale(uint64_t cutoff) override;

 private:
  mutable std::mutex mutex;
  std::map<uint64_t, MatchRecord> matches;
  size_t capacity;
  uint64_t nextSequence = 1;
};

}  // namespace vk
