#include "platform/store/PreferenceStore.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/log/Log.h"
#include "platform/store/PreferenceStatements.h"
#include "platform/store/SqliteStatement.h"

namespace vk {
namespace {

constexpr const char* kStoreError = "Could not store preference value";
constexpr const char* kDeleteError = "Could not delete preference value";
constexpr const char* kReadError = "Could not read preference value";

// Format of the file. Raise it when the schema changes and add the upgrade step to Initialise.
constexpr int64_t kSchemaVersion = 1;

// A lock held by another connection is waited for this long before a write gives up. Commits in
// WAL mode are short, so this only runs out when another process keeps a transaction open.
constexpr int kBusyTimeoutMs = 1000;

// The value column has no declared type on purpose: it then has no affinity, so SQLite keeps each
// value exactly as bound (a string "0123" stays text, a float stays an 8-byte real).
constexpr const char* kCreateSchema =
    "CREATE TABLE IF NOT EXISTS meta("
    "  name TEXT PRIMARY KEY NOT NULL,"
    "  value INTEGER NOT NULL"
    ") WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS preferences("
    "  key TEXT PRIMARY KEY NOT NULL,"
    "  type INTEGER NOT NULL CHECK(type BETWEEN 1 AND 3),"
    "  value NOT NULL"
    ") WITHOUT ROWID;"
    "INSERT OR IGNORE INTO meta(name, value) VALUES('schema_version', 1);";

std::string ErrorText(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Runs SQL that returns at most one row and hands back the first column of it as text.
bool QueryText(sqlite3* db, const char* sql, std::string* result, std::string* error) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
    *error = ErrorText(db);
    sqlite3_finalize(s);
    return false;
  }
  int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(s, 0);
    *result = text ? reinterpret_cast<const char*>(text) : "";
  } else if (rc == SQLITE_DONE) {
    result->clear();
  } else {
    *error = ErrorText(db);
  }
  sqlite3_finalize(s);
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool Exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message ? message : ErrorText(db);
  sqlite3_free(message);
  return false;
}

// Percent-encodes everything but unreserved characters and '/', so that no byte of a path can
// read as URI syntax.
std::string EscapeForUri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : path) {
    if (std::isalnum(ch) || ch == '/' || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

bool HasNul(std::string_view key) { return key.find('\0') != std::string_view::npos; }

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

PreferenceStore::PreferenceStore(sqlite3* database, std::string filePath, bool readOnlyFile)
    : db(database), path(std::move(filePath)), readOnly(readOnlyFile), statements(std::make_unique<Statements>()) {}

PreferenceStore::~PreferenceStore() {
  if (db && !sqlite3_get_autocommit(db)) {
    // Only reachable when a batch outlived its store; never commit on its behalf.
    Log::Warning("Preference store {} closed with a batch open; its writes were discarded", path);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  statements.reset();  // statements must be finalised before the connection closes
  if (db) sqlite3_close_v2(db);
}

std::unique_ptr<PreferenceStore> PreferenceStore::Open(const std::string& path, std::string* error) {
  return OpenWith(path, false, error);
}

std::unique_ptr<PreferenceStore> PreferenceStore::OpenReadOnly(const std::string& path, std::string* error) {
  return OpenWith(path, true, error);
}

std::unique_ptr<PreferenceStore> PreferenceStore::OpenWith(const std::string& path, bool readOnly, std::string* error) {
  auto fail = [&](const std::string& where, const std::string& reason) -> std::unique_ptr<PreferenceStore> {
    std::string message = fmt::format("Could not open preference store {}: {}", where, reason);
    Log::Error("{}", message);
    if (error) *error = message;
    return nullptr;
  };
  if (path.empty()) return fail("\"\"", "the path is empty");
  if (path.find('\0') != std::string::npos) return fail("(with a NUL byte)", "the path is not valid");

  // An absolute path never reads as an SQLite URI or a reserved name such as ":memory:".
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(path, ec);
  if (ec) return fail(path, ec.message());
  const bool exists = std::filesystem::exists(file, ec);
  if (!readOnly && !exists && file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
      return fail(file.string(), fmt::format("cannot create folder {}: {}", file.parent_path().string(), ec.message()));
  }

  std::string reason;
  if (readOnly) {
    auto store = Connect(file.string(), Access::ReadOnly, &reason);
    return store ? std::move(store) : fail(file.string(), reason);
  }
  auto store = Connect(file.string(), Access::ReadWrite, &reason);
  if (store) {
    if (store->readOnly) Log::Warning("Preference store {} is read-only; changes will not be stored", store->path);
    return store;
  }
  if (!exists) return fail(file.string(), reason);
  // The file is there but cannot be written, or SQLite cannot set up its log beside it (a
  // read-only mount, a full disk): what is saved must still be read.
  std::string readReason;
  store = Connect(file.string(), Access::ReadOnly, &readReason);
  if (!store) store = Connect(file.string(), Access::Immutable, &readReason);
  if (!store) return fail(file.string(), reason);
  Log::Warning("Preference store {} cannot be written ({}); opened read-only, changes will not be stored",
               store->path, reason);
  return store;
}

std::unique_ptr<PreferenceStore> PreferenceStore::Connect(const std::string& file, Access access, std::string* error) {
  sqlite3* db = nullptr;
  std::string name = file;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (access == Access::ReadOnly) flags = SQLITE_OPEN_READONLY;
  if (access == Access::Immutable) {
    // Where not even the shared-memory index of the log can be made, the file is read as one that
    // nothing changes. That reading ignores the log, so it is only used when no log holds data.
    std::error_code ec;
    if (std::filesystem::file_size(file + "-wal", ec) > 0 && !ec) {
      *error = "its write-ahead log cannot be read without writing beside it";
      return nullptr;
    }
    name = "file:" + EscapeForUri(file) + "?immutable=1";
    flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
  }
  int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    *error = ErrorText(db);
    sqlite3_close_v2(db);
    return nullptr;
  }
  // A read-write open falls back to read-only by itself when the operating system refuses writing.
  bool fileReadOnly = access != Access::ReadWrite || sqlite3_db_readonly(db, "main") == 1;
  std::unique_ptr<PreferenceStore> store(new PreferenceStore(db, file, fileReadOnly));
  if (!store->Initialise(error)) return nullptr;
  return store;
}

bool PreferenceStore::Initialise(std::string* error) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);

  // The first statement reads the file header, so a file that is not a database fails here. The
  // format is checked before anything is written, so a file we cannot use is left as it was.
  std::string tables;
  if (!QueryText(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('meta', 'preferences')",
                 &tables, error)) {
    return false;
  }
  const bool fresh = tables == "0";
  if (!fresh && tables != "2") {
    *error = "the file is a database but not a preference store";
    return false;
  }
  if (!fresh && !CheckVersion(error)) return false;
  if (fresh && readOnly) {
    *error = "the file holds no preferences";
    return false;
  }

  if (!readOnly) {
    std::string mode;
    if (!QueryText(db, "PRAGMA journal_mode=WAL", &mode, error)) return false;
    if (mode != "wal") {
      // Some file systems cannot share memory between processes; a rollback journal still keeps
      // every committed write across a crash, only slower.
      Log::Warning("Preference store {} cannot use a write-ahead log; journal mode is {}", path, mode);
    }
    if (!Exec(db, "PRAGMA synchronous=NORMAL", error)) return false;
  }

  if (fresh) {
    // IF NOT EXISTS and OR IGNORE: another process may be creating the same file right now.
    std::string ignored;
    if (!Exec(db, "BEGIN IMMEDIATE", error)) return false;
    if (!Exec(db, kCreateSchema, error) || !Exec(db, "COMMIT", error)) {
      Exec(db, "ROLLBACK", &ignored);
      return false;
    }
    if (!CheckVersion(error)) return false;
  }

  if (!statements->Prepare(db, error)) {
    *error = "the file is not a preference store of this format: " + *error;
    return false;
  }
  return true;
}

bool PreferenceStore::CheckVersion(std::string* error) {
  std::string versionText;
  if (!QueryText(db, "SELECT value FROM meta WHERE name = 'schema_version'", &versionText, error)) return false;
  char* end = nullptr;
  long long version = std::strtoll(versionText.c_str(), &end, 10);
  if (versionText.empty() || *end != '\0' || version < 1) {
    *error = "the file has no valid format version";
    return false;
  }
  if (version > kSchemaVersion) {
    *error = fmt::format("the file was written by a newer version of the game (format {}, this one reads {})", version,
                         kSchemaVersion);
    return false;
  }
  // version < kSchemaVersion: the upgrade steps go here, each in one transaction.
  return true;
}

std::string PreferenceStore::DefaultPath() {
  const char* explicitPath = std::getenv("VORNIK_PREFS");
  if (explicitPath && *explicitPath) return explicitPath;
  namespace fs = std::filesystem;
  // Relative values of XDG_DATA_HOME are to be ignored.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') return (fs::path(dataHome) / "vornik" / "preferences.db").string();
  std::string home = HomeFolder();
  if (home.empty()) return "preferences.db";
  return (fs::path(home) / ".local" / "share" / "vornik" / "preferences.db").string();
}

template <typename Read>
bool PreferenceStore::Lookup(std::string_view key, ValueType type, Read&& read) const {
  if (HasNul(key)) {
    Log::Warning("Preference key refused: it contains a NUL byte");
    return false;
  }
  SqliteStatement& s = statements->get;
  SqliteStatementUse use(s);
  int rc = s.BindText(1, key);
  if (rc == SQLITE_OK) rc = s.Step();
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) {
    Log::Error("{}", kReadError);
    Log::Warning("Preference store {}: {}", path, ErrorText(db));
    return false;
  }
  if (sqlite3_column_int64(s.Get(), 0) != static_cast<int64_t>(type)) return false;
  return read(s.Get());
}

int PreferenceStore::GetInt(std::string_view key, int def) const {
  int result = def;
  Lookup(key, ValueType::Int, [&](sqlite3_stmt* s) {
    if (sqlite3_column_type(s, 1) != SQLITE_INTEGER) return false;
    int64_t v = sqlite3_column_int64(s, 1);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    result = static_cast<int>(v);
    return true;
  });
  return result;
}

float PreferenceStore::GetFloat(std::string_view key, float def) const {
  float result = def;
  Lookup(key, ValueType::Float, [&](sqlite3_stmt* s) {
    if (sqlite3_column_type(s, 1) != SQLITE_FLOAT) return false;
    result = static_cast<float>(sqlite3_column_double(s, 1));
    return true;
  });
  return result;
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view def) const {
  std::string result(def);
  Lookup(key, ValueType::String, [&](sqlite3_stmt* s) {
    if (sqlite3_column_type(s, 1) != SQLITE_TEXT) return false;
    const unsigned char* text = sqlite3_column_text(s, 1);  // before column_bytes, as SQLite requires
    int size = sqlite3_column_bytes(s, 1);
    result.assign(text ? reinterpret_cast<const char*>(text) : "", text ? static_cast<size_t>(size) : 0);
    return true;
  });
  return result;
}

bool PreferenceStore::HasKey(std::string_view key) const {
  if (HasNul(key)) return false;
  SqliteStatement& s = statements->has;
  SqliteStatementUse use(s);
  int rc = s.BindText(1, key);
  if (rc == SQLITE_OK) rc = s.Step();
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) {
    Log::Error("{}", kReadError);
    Log::Warning("Preference store {}: {}", path, ErrorText(db));
  }
  return false;
}

bool PreferenceStore::WriteFailed(const char* what, std::string_view reason) {
  // A batch is all or nothing: once one of its writes fails, it can only be rolled back. SQLite
  // itself may already have abandoned the transaction (disk full, I/O error), and a further write
  // would then commit on its own, outside the batch the caller believes in.
  if (batchDepth > 0) batchBroken = true;
  Log::Error("{}", what);
  Log::Warning("Preference store {}: {}", path, reason);
  return false;
}

template <typename Bind>
bool PreferenceStore::Store(std::string_view key, ValueType type, Bind&& bind) {
  if (HasNul(key)) return WriteFailed(kStoreError, "the key contains a NUL byte");
  if (batchDepth > 0 && batchBroken) return WriteFailed(kStoreError, "the batch of this write has failed");
  SqliteStatement& s = statements->upsert;
  SqliteStatementUse use(s);
  int rc = s.BindText(1, key);
  if (rc == SQLITE_OK) rc = s.BindInt(2, static_cast<int>(type));
  if (rc == SQLITE_OK) rc = bind(s);
  if (rc != SQLITE_OK) return WriteFailed(kStoreError, sqlite3_errstr(rc));
  rc = s.Step();
  if (rc != SQLITE_DONE) {
    std::string reason = ErrorText(db);
    s.Reset();
    return WriteFailed(kStoreError, reason);
  }
  return true;
}

bool PreferenceStore::SetInt(std::string_view key, int value) {
  return Store(key, ValueType::Int, [&](SqliteStatement& s) { return s.BindInt(3, value); });
}

bool PreferenceStore::SetFloat(std::string_view key, float value) {
  // SQLite turns a NaN into NULL; refusing it keeps the previous value instead.
  if (std::isnan(value)) return WriteFailed(kStoreError, "the value is not a number");
  return Store(key, ValueType::Float, [&](SqliteStatement& s) { return s.BindDouble(3, value); });
}

bool PreferenceStore::SetString(std::string_view key, std::string_view value) {
  return Store(key, ValueType::String, [&](SqliteStatement& s) { return s.BindText(3, value); });
}

bool PreferenceStore::DeleteKey(std::string_view key) {
  if (HasNul(key)) return true;  // such a key can never have been stored
  if (batchDepth > 0 && batchBroken) return WriteFailed(kDeleteError, "the batch of this write has failed");
  SqliteStatement& s = statements->remove;
  SqliteStatementUse use(s);
  int rc = s.BindText(1, key);
  if (rc != SQLITE_OK) return WriteFailed(kDeleteError, sqlite3_errstr(rc));
  rc = s.Step();
  if (rc != SQLITE_DONE) {
    std::string reason = ErrorText(db);
    s.Reset();
    return WriteFailed(kDeleteError, reason);
  }
  return true;
}

bool PreferenceStore::DeleteAll() {
  if (batchDepth > 0 && batchBroken) return WriteFailed(kDeleteError, "the batch of this write has failed");
  SqliteStatement& s = statements->removeAll;
  SqliteStatementUse use(s);
  int rc = s.Step();
  if (rc != SQLITE_DONE) {
    std::string reason = ErrorText(db);
    s.Reset();
    return WriteFailed(kDeleteError, reason);
  }
  return true;
}

bool PreferenceStore::Checkpoint() {
  if (readOnly) return true;  // nothing of ours waits in the log
  if (batchDepth > 0) {
    Log::Warning("Preference store {}: checkpoint skipped while a batch is open", path);
    return false;
  }
  int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    Log::Warning("Preference store {}: checkpoint did not complete: {}", path, ErrorText(db));
    return false;
  }
  return true;
}

}  // namespace vk
