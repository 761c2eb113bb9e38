#pragma once
// A match store on a Redis server, so that several matchmaking instances behind one address share
// one match list. Each match is one JSON value under "vornik:match:<id>"; "vornik:matches" is a
// sorted set of the ids by creation sequence ("vornik:seq"). Update is an optimistic transaction
// (WATCH, read, change, MULTI/SET/EXEC, retried when another instance changed the match in
// between), so a read-modify-write stays atomic across instances. Expiry (RemoveStale) and the
// wrong-password throttle live in the records and behave as in memory.
//
// "vornik:seen" orders the ids by last sighting, so that expiry reads only the stale ones;
// "vornik:creator:<address>" holds the ids each creator address has, for the per-creator limit
// (checked and inserted in one transaction).
//
// Connections are pooled (one per concurrent call, made on demand, kept for reuse); a connection
// that failed is dropped and a new one made on the next call. A call that cannot reach the server
// behaves as a missing match (and logs the error).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/matchmaker/MatchStore.h"

struct redisContext;

namespace vk {

class RedisMatchStore final : public MatchStore {
 public:
  // url: redis://HOST:PORT[/DB]. Null (with the reason in `error`) when the server is not reachable.
  static std::unique_ptr<RedisMatchStore> Connect(const std::string& url, size_t capacity = 10000,
                                                  std::string* error = nullptr);
  ~RedisMatchStore() override;

  InsertResult Insert(MatchRecord record, size_t maxPerCreator = SIZE_MAX) override;
  std::optional<MatchRecord> Get(uint64_t id) const override;
  bool Remove(uint64_t id) override;
  bool Update(uint64_t id, const std::function<bool(MatchRecord&)>& change) override;
  std::vector<MatchRecord> All() const override;
  size_t Size() const override;
  size_t RemoveStale(uint64_t cutoff) override;

  // The text form of a record as stored (exposed for tests).
  static std::string Encode(const MatchRecord& r);
  static std::optional<MatchRecord> Decode(const std::string& text);

 private:
  friend class RedisLease;
  RedisMatchStore(std::string host, int port, int db, size_t capacity);
  // A connection of the pool, or a new one (null, with the reason, when the server is unreachable).
  redisContext* Acquire(std::string* error = nullptr) const;
  void Release(redisContext* c) const;

  std::string host;
  int port = 6379;
  int db = 0;
  size_t capacity;
  mutable std::mutex poolMutex;
  mutable std::vector<redisContext*> idle;
};

}  // namespace vk
