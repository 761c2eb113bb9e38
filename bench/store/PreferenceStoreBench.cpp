// Preference writes through the store beside the same writes done with bare sqlite3 calls on the
// same schema and settings (WAL, synchronous=NORMAL), in one transaction and one by one.
// Each benchmark times both sides in the same iterations and reports:
//   store_writes_per_s, bare_writes_per_s and store_vs_bare (store rate / bare rate).
// The benchmark's own time is the store's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "platform/store/PreferenceStore.h"

namespace {

using Clock = std::chrono::steady_clock;

// A temporary folder that lives as long as this object. RunWrites declares it before both
// databases, so it is destroyed after them and the files are removed only once their owners are
// gone.
class Workspace {
 public:
  Workspace() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer. The folder
    // name is taken over only on success; while it is empty, the destructor removes nothing.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vk-store-bench-XXXXXX";
    if (mkdtemp(pattern.data())) folder = pattern;
  }
  ~Workspace() {
    // The error_code overload reports failures without throwing, which matters inside a
    // destructor.
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  std::string File(const char* name) const { return folder + "/" + name; }
  std::string folder;
};

// The bare side: one connection, the store's table, one prepared upsert.
class BareSqlite {
 public:
  explicit BareSqlite(const std::string& file) {
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec(
        "CREATE TABLE IF NOT EXISTS preferences(key TEXT PRIMARY KEY NOT NULL, "
        "type INTEGER NOT NULL CHECK(type BETWEEN 1 AND 3), "
        "value NOT NULL) WITHOUT ROWID");
    // Prepared after the CREATE TABLE, because SQLite resolves table and column names while
    // compiling the statement. A failure leaves upsert null, which Ok() reports.
    sqlite3_prepare_v2(db,
                       "INSERT INTO preferences(key, type, value) VALUES(?1, ?2, ?3) "
                       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                       -1, &upsert, nullptr);
  }
  ~BareSqlite() {
    // The statement goes before its connection. Both calls accept null, so a half-opened object
    // can be destroyed too.
    sqlite3_finalize(upsert);
    sqlite3_close_v2(db);
  }
  bool Ok() const { return db && upsert; }
  void Exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  bool SetInt(const std::string& key, int value) {
    sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    // The type column must stay within 1 to 3, or the CHECK constraint rejects the row.
    sqlite3_bind_int(upsert, 2, 1);
    sqlite3_bind_int(upsert, 3, value);
    bool ok = sqlite3_step(upsert) == SQLITE_DONE;
    // Needed after every step, failed ones included: SQLite refuses to bind new values to a
    // statement that has run and was not reset.
    sqlite3_reset(upsert);
    return ok;
  }

 private:
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
};

// Keys as the game writes them; the stream cycles over them so that half the writes replace.
std::vector<std::string> Keys(size_t count) {
  std::vector<std::string> keys;
  keys.reserve(count);
  for (size_t i = 0; i < count; ++i) keys.push_back("CHARACTER_" + std::to_string(i) + "_slot");
  return keys;
}

// Turns total seconds into rates, giving 0 where nothing was timed instead of dividing by zero.
// For 300 writes taking 0.03 s in the store and 0.02 s bare, the rates are 10,000 and 15,000 and
// the ratio is about 0.67.
void Report(benchmark::State& state, double storeSeconds, double bareSeconds, double writes) {
  const double storeRate = storeSeconds > 0 ? writes / storeSeconds : 0;
  const double bareRate = bareSeconds > 0 ? writes / bareSeconds : 0;
  state.counters["store_writes_per_s"] = benchmark::Counter(storeRate);
  state.counters["bare_writes_per_s"] = benchmark::Counter(bareRate);
  state.counters["store_vs_bare"] = benchmark::Counter(bareRate > 0 ? storeRate / bareRate : 0);
}

// writesPerIteration writes, either all in one transaction or each committed on its own.
void RunWrites(benchmark::State& state, bool batched) {
  vk::Log::SetStderr(false);
  const size_t writesPerIteration = static_cast<size_t>(state.range(0));
  Workspace workspace;
  auto store = vk::PreferenceStore::Open(workspace.File("store.db"));
  BareSqlite bare(workspace.File("bare.db"));
  if (!store || !bare.Ok()) {
    state.SkipWithError("cannot open the databases");
    return;
  }
  const std::vector<std::string> keys = Keys(writesPerIteration * 2);
  size_t next = 0;
  double storeSeconds = 0, bareSeconds = 0, writes = 0;
  bool failed = false;

  for (auto _ : state) {
    const size_t first = next;
    // With 100 writes there are 200 keys, so iterations start at 0, 100, 0 and so on: the first
    // two insert new rows, later ones replace them.
    next = (next + writesPerIteration) % keys.size();

    auto start = Clock::now();
    {
      // The inner scope ends the batch before the clock is read, so its destruction counts as
      // store time.
      std::unique_ptr<vk::PreferenceStore::Batch> batch;
      if (batched) batch = std::make_unique<vk::PreferenceStore::Batch>(*store);
      for (size_t i = 0; i < writesPerIteration; ++i) {
        // The |= operator does not short-circuit, so every write still runs after a failure and
        // both sides keep the same workload.
        failed |= !store->SetInt(keys[(first + i) % keys.size()], static_cast<int>(i));
      }
      if (batch) failed |= !batch->Commit();
    }
    const double storeTime = std::chrono::duration<double>(Clock::now() - start).count();

    start = Clock::now();
    // IMMEDIATE takes the write lock here rather than at the first upsert.
    if (batched) bare.Exec("BEGIN IMMEDIATE");
    for (size_t i = 0; i < writesPerIteration; ++i) {
      failed |= !bare.SetInt(keys[(first + i) % keys.size()], static_cast<int>(i));
    }
    if (batched) bare.Exec("COMMIT");
    const double bareTime = std::chrono::duration<double>(Clock::now() - start).count();

    // Required by UseManualTime: only this value becomes the benchmark's time, leaving the bare
    // half of the iteration out.
    state.SetIterationTime(storeTime);
    storeSeconds += storeTime;
    bareSeconds += bareTime;
    writes += static_cast<double>(writesPerIteration);
  }
  if (failed) state.SkipWithError("a write failed");
  state.SetItemsProcessed(static_cast<int64_t>(writes));
  Report(state, storeSeconds, bareSeconds, writes);
}

void BM_PreferenceWriteAutocommit(benchmark::State& state) { RunWrites(state, false); }
void BM_PreferenceWriteBatched(benchmark::State& state) { RunWrites(state, true); }

BENCHMARK(BM_PreferenceWriteAutocommit)->Arg(100)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreferenceWriteBatched)->Arg(100)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
