// Batches: the outermost batch is one IMMEDIATE transaction (the write lock is taken at its start,
// where the busy timeout applies, rather than at its first write); nested batches are savepoints.
#include <sqlite3.h>

#include "platform/log/Log.h"
#include "platform/store/PreferenceStatements.h"
#include "platform/store/PreferenceStore.h"

namespace vk {

PreferenceStore::Batch::Batch(PreferenceStore& s) : store(s) { store.BeginBatch(); }

PreferenceStore::Batch::~Batch() {
  if (!open) return;
  open = false;
  store.EndBatch(false);
}

bool PreferenceStore::Batch::Commit() {
  if (!open) return false;
  open = false;
  return store.EndBatch(true);
}

void PreferenceStore::BeginBatch() {
  ++batchDepth;
  if (batchBroken) return;
  SqliteStatement& s = batchDepth == 1 ? statements->begin : statements->savepoint;
  if (s.Run() != SQLITE_DONE) {
    batchBroken = true;
    Log::Error("Could not begin a preference batch");
    Log::Warning("Preference store {}: {}", path, sqlite3_errmsg(db));
  }
}

bool PreferenceStore::EndBatch(bool commit) {
  const bool outermost = batchDepth == 1;
  --batchDepth;
  if (batchBroken) {
    // Every write of a broken batch has already failed and said so; what SQLite may still hold of
    // the transaction is dropped with the outermost batch.
    if (outermost) {
      if (!sqlite3_get_autocommit(db)) statements->rollback.Run();
      batchBroken = false;
    }
    return false;
  }
  if (!commit) {
    if (outermost) {
      statements->rollback.Run();
    } else {
      statements->rollbackTo.Run();
      statements->release.Run();
    }
    Log::Warning("Preference store {}: a batch ended without Commit; its writes were discarded", path);
    return false;
  }
  SqliteStatement& s = outermost ? statements->commit : statements->release;
  if (s.Run() == SQLITE_DONE) return true;
  Log::Error("Could not store preference value");
  Log::Warning("Preference store {}: {}", path, sqlite3_errmsg(db));
  if (outermost) {
    if (!sqlite3_get_autocommit(db)) statements->rollback.Run();
  } else {
    batchBroken = true;  // the enclosing batch can no longer keep what it was promised
  }
  return false;
}

}  // namespace vk
