/*
 * Wraps one SQLite statement handle through its life: Prepare creates it, the Bind calls fill its
 * parameters, Step or Run executes it, and Reset readies it for the next use. The handle has a
 * single owner, so moves empty their source and the destructor finalizes it.
 */
#include "platform/store/SqliteStatement.h"

#include <utility>

namespace vk {

SqliteStatement::~SqliteStatement() {
  if (stmt) sqlite3_finalize(stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept : stmt(std::exchange(other.stmt, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    // The old handle must be finalized before it is overwritten, or it would leak and keep the
    // connection from closing.
    if (stmt) sqlite3_finalize(stmt);
    stmt = std::exchange(other.stmt, nullptr);
  }
  return *this;
}

SqliteStatement SqliteStatement::Prepare(sqlite3* db, std::string_view sql, std::string* error) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  if (rc != SQLITE_OK || s == nullptr) {
    if (error) *error = sqlite3_errmsg(db);
    if (s) sqlite3_finalize(s);
    return SqliteStatement();
  }
  return SqliteStatement(s);
}

int SqliteStatement::BindText(int index, std::string_view text) {
  // A null data pointer would bind NULL, not an empty string.
  static const char kEmpty[] = "";
  const char* data = text.data() ? text.data() : kEmpty;
  return sqlite3_bind_text64(stmt, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int SqliteStatement::BindInt(int index, int64_t value) { return sqlite3_bind_int64(stmt, index, value); }

int SqliteStatement::BindDouble(int index, double value) { return sqlite3_bind_double(stmt, index, value); }

int SqliteStatement::Step() { return sqlite3_step(stmt); }

void SqliteStatement::Reset() {
  if (!stmt) return;
  sqlite3_reset(stmt);
  // sqlite3_reset keeps bound values, so they are cleared separately; otherwise the next use could
  // inherit an old parameter.
  sqlite3_clear_bindings(stmt);
}

int SqliteStatement::Run() {
  SqliteStatementUse use(*this);
  int rc;
  do {
    rc = sqlite3_step(stmt);
  } while (rc == SQLITE_ROW);
  // The code is copied out before the guard's destructor resets the statement.
  return rc;
}

}  // namespace vk
