#pragma once
// A prepared SQLite statement owned for the lifetime of a connection: prepared once, reset after
// every use. Internal to the store; callers never see SQLite types.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vk {

class SqliteStatement {
 public:
  SqliteStatement() = default;
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Prepares one statement that is kept (SQLITE_PREPARE_PERSISTENT). On failure the statement is
  // empty and *error holds SQLite's message.
  static SqliteStatement Prepare(sqlite3* db, std::string_view sql, std::string* error);

  bool Valid() const { return stmt != nullptr; }
  sqlite3_stmt* Get() const { return stmt; }

  // Parameters are 1-based. Text is bound with its length, so it may hold any bytes; SQLite copies it.
  int BindText(int index, std::string_view text);
  int BindInt(int index, int64_t value);
  int BindDouble(int index, double value);

  // One step; returns SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Clears bindings and resets, which also ends the implicit read transaction of a SELECT.
  void Reset();

  // Runs a statement that returns no rows to completion and resets it. Returns the final code
  // (SQLITE_DONE on success).
  int Run();

 private:
  explicit SqliteStatement(sqlite3_stmt* s) : stmt(s) {}
  sqlite3_stmt* stmt = nullptr;
};

// Resets a statement when the scope ends, whatever path leaves it.
class SqliteStatementUse {
 public:
  explicit SqliteStatementUse(SqliteStatement& s) : statement(s) {}
  ~SqliteStatementUse() { statement.Reset(); }
  SqliteStatementUse(const SqliteStatementUse&) = delete;
  SqliteStatementUse& operator=(const SqliteStatementUse&) = delete;

 private:
  SqliteStatement& statement;
};

}  // namespace vk
