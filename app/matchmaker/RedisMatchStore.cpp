/*
 * Keeps match records in Redis so that several service instances can share them, each record being
 * one JSON string under its own key. Beside the records stand a sorted set of ids by sequence
 * number, another by last refresh, a set of ids per creator and a counter. A call on the store
 * leases a pooled connection for its whole length, because WATCH and MULTI belong to a connection.
 * Insert, Update and RemoveStale watch, read, queue their writes and run EXEC, which answers nil
 * if a watched key changed meanwhile. The first two then try again, while RemoveStale leaves the
 * match for a later call.
 */
#include "app/matchmaker/RedisMatchStore.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/log/Log.h"

namespace vk {

namespace {

using Json = nlohmann::json;
// Sorted set of match ids scored by sequence number: it gives All its order, and its size is the
// count that capacity is checked against.
constexpr const char* kIndex = "vornik:matches";
constexpr const char* kSequence = "vornik:seq";
// Sorted set of the same ids scored by lastSeen, so RemoveStale can find old matches by range
// without reading every record.
constexpr const char* kSeen = "vornik:seen";
constexpr int kUpdateAttempts = 500;

std::string RedisMatchKey(uint64_t id) { return "vornik:match:" + std::to_string(id); }

// A reply that frees itself.
struct RedisReply {
  redisReply* r = nullptr;
  explicit RedisReply(void* p) : r(static_cast<redisReply*>(p)) {}
  ~RedisReply() {
    if (r) freeReplyObject(r);
  }
  RedisReply(const RedisReply&) = delete;
  RedisReply& operator=(const RedisReply&) = delete;
  // hiredis returns a null reply when the connection itself fails, so null and an error reply both
  // count as failure. A nil reply is still Ok, and callers have to test for it separately.
  bool Ok() const { return r && r->type != REDIS_REPLY_ERROR; }
  bool Nil() const { return r && r->type == REDIS_REPLY_NIL; }
  // Gives 0 for a null, error or otherwise typed reply, so a caller that must tell a failure from
  // a real zero checks Ok first.
  long long Integer() const { return r && r->type == REDIS_REPLY_INTEGER ? r->integer : 0; }
  std::string String() const { return r && r->type == REDIS_REPLY_STRING ? std::string(r->str, r->len) : ""; }
};

}  // namespace

// One pooled connection for the length of a call.
class RedisLease {
 public:
  // Acquire may return null when Redis cannot be reached, so every user tests the lease before
  // calling get.
  explicit RedisLease(const RedisMatchStore& s) : store(s), c(s.Acquire()) {}
  ~RedisLease() {
    if (c) store.Release(c);
  }
  RedisLease(const RedisLease&) = delete;
  RedisLease& operator=(const RedisLease&) = delete;
  explicit operator bool() const { return c != nullptr; }
  redisContext* get() const { return c; }

 private:
  const RedisMatchStore& store;
  redisContext* c;
};

// Field names and types here must match Decode, which requires every one of them. A field added to
// both makes records already stored without it undecodable, and those then read as missing.
// Strings have to be valid UTF-8, since dump throws on anything else.
std::string RedisMatchStore::Encode(const MatchRecord& r) {
  Json seats = Json::object();
  for (const auto& [nonce, seat] : r.seats)
    seats[nonce] = {{"address", seat.address}, {"expiresAt", seat.expiresAt}, {"confirmed", seat.confirmed}};
  Json windows = Json::object();
  for (const auto& [address, w] : r.passwordWindows) windows[address] = {{"start", w.start}, {"attempts", w.attempts}};
  Json j{{"id", r.id},
         {"name", r.name},
         {"maxSize", r.maxSize},
         {"currentSize", r.currentSize},
         {"hostPlayers", r.hostPlayers},
         {"advertise", r.advertise},
         {"passwordHash", r.passwordHash},
         {"address", r.address},
         {"port", r.port},
         {"hostKeyHash", r.hostKeyHash},
         {"privateAddress", r.privateAddress},
         {"eloScore", r.eloScore},
         {"domain", r.domain},
         {"createdAt", r.createdAt},
         {"lastSeen", r.lastSeen},
         {"sequence", r.sequence},
         {"creatorAddress", r.creatorAddress},
         {"seats", seats},
         {"passwordWindows", windows}};
  return j.dump();
}

std::optional<MatchRecord> RedisMatchStore::Decode(const std::string& text) {
  // With exceptions turned off, malformed text yields a discarded value, which is not an object
  // and so ends at the next check.
  Json j = Json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  // at throws on a missing key and get on a wrong type; both derive from Json::exception, so a
  // partly filled record never leaves this function.
  try {
    MatchRecord r;
    r.id = j.at("id").get<uint64_t>();
    r.name = j.at("name").get<std::string>();
    r.maxSize = j.at("maxSize").get<int>();
    r.currentSize = j.at("currentSize").get<int>();
    r.hostPlayers = j.at("hostPlayers").get<int>();
    r.advertise = j.at("advertise").get<bool>();
    r.passwordHash = j.at("passwordHash").get<std::string>();
    r.address = j.at("address").get<std::string>();
    r.port = j.at("port").get<uint16_t>();
    r.hostKeyHash = j.at("hostKeyHash").get<std::string>();
    r.privateAddress = j.at("privateAddress").get<std::string>();
    r.eloScore = j.at("eloScore").get<int>();
    r.domain = j.at("domain").get<int>();
    r.createdAt = j.at("createdAt").get<uint64_t>();
    r.lastSeen = j.at("lastSeen").get<uint64_t>();
    r.sequence = j.at("sequence").get<uint64_t>();
    r.creatorAddress = j.at("creatorAddress").get<std::string>();
    for (const auto& [nonce, seat] : j.at("seats").items())
      r.seats[nonce] = MatchSeat{seat.at("address").get<std::string>(), seat.at("expiresAt").get<uint64_t>(),
                                 seat.at("confirmed").get<bool>()};
    for (const auto& [address, w] : j.at("passwordWindows").items())
      r.passwordWindows[address] = PasswordWindow{w.at("start").get<uint64_t>(), w.at("attempts").get<int>()};
    return r;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::unique_ptr<RedisMatchStore> RedisMatchStore::Connect(const std::string& url, size_t capacity, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<RedisMatchStore> {
    if (error) *error = why;
    return nullptr;
  };
  const std::string scheme = "redis://";
  if (url.rfind(scheme, 0) != 0) return fail("the Redis address must look like redis://HOST:PORT[/DB]");
  std::string rest = url.substr(scheme.size());
  int db = 0;
  if (size_t slash = rest.find('/'); slash != std::string::npos) {
    std::string d = rest.substr(slash + 1);
    rest = rest.substr(0, slash);
    auto [p, ec] = std::from_chars(d.data(), d.data() + d.size(), db);
    // from_chars stops quietly at the first character that is not a digit, so the end pointer is
    // compared too; otherwise "2x" would pass as 2.
    if (d.empty() || ec != std::errc() || p != d.data() + d.size() || db < 0) return fail("bad Redis database number");
  }
  int port = 6379;
  std::string host = rest;
  if (size_t colon = rest.rfind(':'); colon != std::string::npos) {
    host = rest.substr(0, colon);
    std::string p = rest.substr(colon + 1);
    auto [e, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
    if (p.empty() || ec != std::errc() || e != p.data() + p.size() || port < 1 || port > 65535)
      return fail("the Redis port must be 1..65535");
  }
  if (host.empty()) return fail("the Redis address has no host");
  std::unique_ptr<RedisMatchStore> store(new RedisMatchStore(host, port, db, capacity));
  std::string why;
  // Opens one connection at once so that a wrong address or database is reported here and not at
  // the first request. It then goes into the pool for reuse.
  redisContext* first = store->Acquire(&why);
  if (!first) return fail(why);
  store->Release(first);
  return store;
}

RedisMatchStore::RedisMatchStore(std::string host, int port, int db, size_t capacity)
    : host(std::move(host)), port(port), db(db), capacity(capacity) {}

// Closes idle connections only. A lease holds a reference to the store, so every lease must have
// ended before the store is destroyed.
RedisMatchStore::~RedisMatchStore() {
  for (redisContext* c : idle) redisFree(c);
}

// Reuses the most recently returned connection, or opens a new one when none is idle. The pool
// therefore sets no upper limit itself: it grows to as many connections as calls have overlapped.
// The caller owns the result until it passes it to Release.
redisContext* RedisMatchStore::Acquire(std::string* error) const {
  {
    std::lock_guard<std::mutex> lock(poolMutex);
    if (!idle.empty()) {
      redisContext* c = idle.back();
      idle.pop_back();
      return c;
    }
  }
  // Two seconds, used both for connecting and, through redisSetTimeout, for each later read or
  // write. Connecting happens after the pool lock is released, so a slow server does not hold up
  // threads that can reuse an idle connection.
  timeval timeout{2, 0};
  redisContext* c = redisConnectWithTimeout(host.c_str(), port, timeout);
  if (!c || c->err) {
    std::string why = c ? c->errstr : "out of memory";
    if (c) redisFree(c);
    Log::Error("matchmaker: cannot reach Redis at {}:{}: {}", host, port, why);
    if (error) *error = "cannot reach Redis at " + host + ":" + std::to_string(port) + ": " + why;
    return nullptr;
  }
  redisSetTimeout(c, timeout);
  // A new connection starts in database 0, so SELECT is needed only for another one. The choice
  // lasts as long as the connection, so pooled ones need no second SELECT.
  if (db != 0) {
    RedisReply r(redisCommand(c, "SELECT %d", db));
    if (!r.Ok()) {
      redisFree(c);
      if (error) *error = "Redis refused database " + std::to_string(db);
      return nullptr;
    }
  }
  return c;
}

void RedisMatchStore::Release(redisContext* c) const {
  // hiredis cannot reuse a context once err is set, for instance after a timeout, so it is closed
  // instead of pooled.
  if (c->err) {
    redisFree(c);
    return;
  }
  std::lock_guard<std::mutex> lock(poolMutex);
  idle.push_back(c);
}

// Full also stands for an unreachable Redis, a failed command and running out of attempts, not
// just for a store at capacity. The record is taken by value because its sequence is filled in
// here.
MatchStore::InsertResult RedisMatchStore::Insert(MatchRecord record, size_t maxPerCreator) {
  RedisLease lease(*this);
  if (!lease) return InsertResult::Full;
  redisContext* context = lease.get();
  std::string key = RedisMatchKey(record.id), id = std::to_string(record.id);
  std::string creator = "vornik:creator:" + record.creatorAddress;
  for (int attempt = 0; attempt < kUpdateAttempts; ++attempt) {
    // The id, the count and the creator's matches are read under WATCH and written in one
    // transaction, so two instances cannot both take the last place or the same id.
    RedisReply watch(
        redisCommand(context, "WATCH %b %s %b", key.data(), key.size(), kIndex, creator.data(), creator.size()));
    if (!watch.Ok()) return InsertResult::Full;
    RedisReply exists(redisCommand(context, "EXISTS %b", key.data(), key.size()));
    RedisReply count(redisCommand(context, "ZCARD %s", kIndex));
    RedisReply mine(redisCommand(context, "SCARD %b", creator.data(), creator.size()));
    // The order decides the answer: a taken id is reported even when the store is full, and
    // fullness comes before the creator's limit. With a capacity of 100, a count of 99 lets this
    // match in and 100 refuses it. A maxPerCreator of SIZE_MAX means no limit per creator.
    InsertResult refused = InsertResult::Ok;
    if (exists.Ok() && exists.Integer() > 0)
      refused = InsertResult::IdTaken;
    else if (!exists.Ok() || !count.Ok() || !mine.Ok() || static_cast<size_t>(count.Integer()) >= capacity)
      refused = InsertResult::Full;
    else if (maxPerCreator != SIZE_MAX && static_cast<size_t>(mine.Integer()) >= maxPerCreator)
      refused = InsertResult::CreatorLimit;
    if (refused != InsertResult::Ok) {
      // The connection goes back to the pool, and a watch left on it could abort the next caller's
      // transaction for no reason.
      RedisReply unwatch(redisCommand(context, "UNWATCH"));
      return refused;
    }
    RedisReply seq(redisCommand(context, "INCR %s", kSequence));  // outside the transaction: gaps are harmless
    if (!seq.Ok()) return InsertResult::Full;
    // The number must be known before MULTI, because queued commands give their results only with
    // EXEC, and it goes into both the JSON and the index score.
    record.sequence = static_cast<uint64_t>(seq.Integer());
    std::string value = Encode(record);
    // From here to EXEC the server only queues the commands. Their replies are not checked one by
    // one, since a command refused while queueing makes EXEC itself return an error.
    RedisReply multi(redisCommand(context, "MULTI"));
    RedisReply set(redisCommand(context, "SET %b %b", key.data(), key.size(), value.data(), value.size()));
    RedisReply add(redisCommand(context, "ZADD %s %llu %b", kIndex, static_cast<unsigned long long>(record.sequence),
                                id.data(), id.size()));
    RedisReply seen(redisCommand(context, "ZADD %s %llu %b", kSeen, static_cast<unsigned long long>(record.lastSeen),
                                 id.data(), id.size()));
    RedisReply own(redisCommand(context, "SADD %b %b", creator.data(), creator.size(), id.data(), id.size()));
    RedisReply exec(redisCommand(context, "EXEC"));
    if (!exec.Ok()) return InsertResult::Full;
    // An array means the writes were applied; nil means a watched key changed and nothing was
    // written, so the loop checks everything again.
    if (exec.r->type == REDIS_REPLY_ARRAY) return InsertResult::Ok;
    // The pause grows from 50 microseconds to 2 milliseconds at the 40th attempt and then stays
    // there. All 500 attempts together sleep for a little under one second.
    std::this_thread::sleep_for(std::chrono::microseconds(50 * std::min(attempt + 1, 40)));
  }
  return InsertResult::Full;
}

// Returns nothing alike for a missing match, an unreadable record and a failed connection, so
// callers cannot tell these apart.
std::optional<MatchRecord> RedisMatchStore::Get(uint64_t id) const {
  RedisLease lease(*this);
  if (!lease) return std::nullopt;
  redisContext* context = lease.get();
  std::string key = RedisMatchKey(id);
  RedisReply r(redisCommand(context, "GET %b", key.data(), key.size()));
  if (!r.Ok() || r.Nil()) return std::nullopt;
  return Decode(r.String());
}

bool RedisMatchStore::Remove(uint64_t id) {
  RedisLease lease(*this);
  if (!lease) return false;
  redisContext* context = lease.get();
  std::string key = RedisMatchKey(id), member = std::to_string(id);
  // The record is read before it is deleted, because only it names the creator whose set must lose
  // this id.
  RedisReply get(redisCommand(context, "GET %b", key.data(), key.size()));
  if (std::optional<MatchRecord> r = get.Ok() && !get.Nil() ? Decode(get.String()) : std::nullopt) {
    std::string creator = "vornik:creator:" + r->creatorAddress;
    RedisReply srem(redisCommand(context, "SREM %b %b", creator.data(), creator.size(), member.data(), member.size()));
  }
  RedisReply del(redisCommand(context, "DEL %b", key.data(), key.size()));
  RedisReply rem(redisCommand(context, "ZREM %s %b", kIndex, member.data(), member.size()));
  RedisReply unseen(redisCommand(context, "ZREM %s %b", kSeen, member.data(), member.size()));
  // DEL reports how many keys it removed, so when two callers remove the same match just one of
  // them gets true.
  return del.Integer() > 0;
}

// Runs change on a freshly decoded copy and writes the result only if nobody else wrote in
// between. After a lost race change runs again on the new record, so it may be called many times
// and must not build up effects outside the record. If it returns false, nothing is written and
// Update returns false.
bool RedisMatchStore::Update(uint64_t id, const std::function<bool(MatchRecord&)>& change) {
  RedisLease lease(*this);
  if (!lease) return false;
  redisContext* context = lease.get();
  std::string key = RedisMatchKey(id);
  for (int attempt = 0; attempt < kUpdateAttempts; ++attempt) {
    RedisReply watch(redisCommand(context, "WATCH %b", key.data(), key.size()));
    if (!watch.Ok()) return false;
    RedisReply get(redisCommand(context, "GET %b", key.data(), key.size()));
    std::optional<MatchRecord> record = get.Ok() && !get.Nil() ? Decode(get.String()) : std::nullopt;
    if (!record || !change(*record)) {
      RedisReply unwatch(redisCommand(context, "UNWATCH"));
      return false;
    }
    std::string value = Encode(*record), member = std::to_string(id);
    RedisReply multi(redisCommand(context, "MULTI"));
    RedisReply set(redisCommand(context, "SET %b %b XX", key.data(), key.size(), value.data(), value.size()));
    // The score is rewritten along with the record so that a refreshed lastSeen moves the match
    // out of RemoveStale's range in the same transaction.
    RedisReply seen(redisCommand(context, "ZADD %s %llu %b", kSeen, static_cast<unsigned long long>(record->lastSeen),
                                 member.data(), member.size()));
    RedisReply exec(redisCommand(context, "EXEC"));
    if (!exec.Ok()) return false;
    // One reply is expected for each of the two queued commands. XX makes SET answer nil when the
    // key does not exist, which is treated like a lost race: the next round finds no record and
    // returns false.
    if (exec.r->type == REDIS_REPLY_ARRAY && exec.r->elements == 2 && exec.r->element[0]->type != REDIS_REPLY_NIL)
      return true;
    // Another instance changed (or removed) the match in between: read it again, after a short
    // pause that grows, so that instances contending for one match take turns.
    std::this_thread::sleep_for(std::chrono::microseconds(50 * std::min(attempt + 1, 40)));
  }
  Log::Warning("matchmaker: match {} changed under every attempt to update it", id);
  return false;
}

// Returns matches in order of sequence number, oldest first. Records that cannot be decoded are
// skipped, and a failure gives an empty list.
std::vector<MatchRecord> RedisMatchStore::All() const {
  std::vector<MatchRecord> out;
  RedisLease lease(*this);
  if (!lease) return out;
  redisContext* context = lease.get();
  RedisReply ids(redisCommand(context, "ZRANGE %s 0 -1", kIndex));
  // An empty index returns early because MGET without keys is an error.
  if (!ids.Ok() || ids.r->type != REDIS_REPLY_ARRAY || ids.r->elements == 0) return out;
  std::vector<std::string> keys;
  for (size_t i = 0; i < ids.r->elements; ++i)
    keys.push_back("vornik:match:" + std::string(ids.r->element[i]->str, ids.r->element[i]->len));
  // The pointers below refer into keys, so that vector must be complete first: growing it later
  // could move the strings and leave them dangling. The 4 is the length of "MGET".
  std::vector<const char*> argv{"MGET"};
  std::vector<size_t> lens{4};
  for (const std::string& k : keys) {
    argv.push_back(k.data());
    lens.push_back(k.size());
  }
  RedisReply values(redisCommandArgv(context, static_cast<int>(argv.size()), argv.data(), lens.data()));
  if (!values.Ok() || values.r->type != REDIS_REPLY_ARRAY) return out;
  out.reserve(values.r->elements);
  for (size_t i = 0; i < values.r->elements; ++i) {
    redisReply* v = values.r->element[i];
    if (v->type != REDIS_REPLY_STRING) continue;  // removed since the index was read
    if (auto r = Decode(std::string(v->str, v->len))) out.push_back(std::move(*r));
  }
  return out;
}

// Counts index entries without reading any record. A failure also gives 0.
size_t RedisMatchStore::Size() const {
  RedisLease lease(*this);
  if (!lease) return 0;
  redisContext* context = lease.get();
  RedisReply n(redisCommand(context, "ZCARD %s", kIndex));
  return n.Ok() ? static_cast<size_t>(n.Integer()) : 0;
}

// Removes matches whose lastSeen is below cutoff and returns how many records it deleted.
size_t RedisMatchStore::RemoveStale(uint64_t cutoff) {
  size_t removed = 0;
  // Nothing can be older than 0, and cutoff - 1 would wrap round to the largest value and select
  // every match.
  if (cutoff == 0) return 0;
  RedisLease lease(*this);
  if (!lease) return 0;
  redisContext* context = lease.get();
  RedisReply stale(
      redisCommand(context, "ZRANGEBYSCORE %s -inf %llu", kSeen, static_cast<unsigned long long>(cutoff - 1)));
  if (!stale.Ok() || stale.r->type != REDIS_REPLY_ARRAY) return 0;
  std::vector<std::string> ids;
  for (size_t i = 0; i < stale.r->elements; ++i) ids.emplace_back(stale.r->element[i]->str, stale.r->element[i]->len);
  for (const std::string& member : ids) {
    std::string key = "vornik:match:" + member;
    // Removed only if it is still stale: another instance may have refreshed it since.
    RedisReply watch(redisCommand(context, "WATCH %b", key.data(), key.size()));
    RedisReply get(redisCommand(context, "GET %b", key.data(), key.size()));
    // Empty when the record is gone or unreadable. The id is then still cleared from both sorted
    // sets, but not counted as a removed match.
    std::optional<MatchRecord> now = get.Ok() && !get.Nil() ? Decode(get.String()) : std::nullopt;
    if (now && now->lastSeen >= cutoff) {
      RedisReply unwatch(redisCommand(context, "UNWATCH"));
      continue;
    }
    std::string creator = "vornik:creator:" + (now ? now->creatorAddress : std::string());
    RedisReply multi(redisCommand(context, "MULTI"));
    RedisReply del(redisCommand(context, "DEL %b", key.data(), key.size()));
    RedisReply rem(redisCommand(context, "ZREM %s %b", kIndex, member.data(), member.size()));
    RedisReply unseen(redisCommand(context, "ZREM %s %b", kSeen, member.data(), member.size()));
    RedisReply srem(redisCommand(context, "SREM %b %b", creator.data(), creator.size(), member.data(), member.size()));
    RedisReply exec(redisCommand(context, "EXEC"));
    // If the match was refreshed after the read above, EXEC answers nil and the match stays,
    // uncounted.
    if (now && exec.Ok() && exec.r->type == REDIS_REPLY_ARRAY) ++removed;
  }
  return removed;
}

}  // namespace vk
