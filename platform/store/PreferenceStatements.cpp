/*
 * Compiles a preference store's fixed SQL into its statement members, stopping at the first one
 * that fails so that opening the store fails too.
 */
#include "platform/store/PreferenceStatements.h"

namespace vk {

bool PreferenceStore::Statements::Prepare(sqlite3* db, std::string* error) {
  struct Entry {
    SqliteStatement* statement;
    const char* sql;
  };
  // Nested batches share one savepoint name: SQLite's RELEASE and ROLLBACK TO act on the newest
  // savepoint of that name, which is the innermost batch's.
  const Entry entries[] = {
      {&get, "SELECT type, value FROM preferences WHERE key = ?1"},
      {&has, "SELECT 1 FROM preferences WHERE key = ?1"},
      {&upsert,
       "INSERT INTO preferences(key, type, value) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
      {&remove, "DELETE FROM preferences WHERE key = ?1"},
      {&removeAll, "DELETE FROM preferences"},
      {&begin, "BEGIN IMMEDIATE"},
      {&commit, "COMMIT"},
      {&rollback, "ROLLBACK"},
      {&savepoint, "SAVEPOINT batch"},
      {&release, "RELEASE batch"},
      {&rollbackTo, "ROLLBACK TO batch"},
  };
  for (const Entry& e : entries) {
    *e.statement = SqliteStatement::Prepare(db, e.sql, error);
    if (!e.statement->Valid()) return false;
  }
  return true;
}

}  // namespace vk
