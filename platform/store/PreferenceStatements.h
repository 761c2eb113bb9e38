#pragma once
// The statements of a preference store, prepared once when the store opens. Internal to the store.
#include <string>

#include "platform/store/PreferenceStore.h"
#include "platform/store/SqliteStatement.h"

namespace vk {

struct PreferenceStore::Statements {
  SqliteStatement get;     // ?1 key -> type, value
  SqliteStatement has;     // ?1 key -> a row when present
  SqliteStatement upsert;  // ?1 key, ?2 type, ?3 value
  SqliteStatement remove;  // ?1 key
  SqliteStatement removeAll;
  SqliteStatement begin;  // outermost batch
  SqliteStatement commit;
  SqliteStatement rollback;
  SqliteStatement savepoint;  // nested batches
  SqliteStatement release;
  SqliteStatement rollbackTo;

  // False, with SQLite's message in *error, when the file's tables do not fit these statements.
  bool Prepare(sqlite3* db, std::string* error);
};

}  // namespace vk
