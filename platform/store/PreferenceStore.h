#pragma once
// The persistent preference store of one installation: 32-bit integers, floats and strings by key,
// kept in an SQLite database file. docs/store.md describes the file, its schema, the durability
// contract and the error behaviour.
//
// Threading: a store is one SQLite connection with cached statements. Use it from the main thread
// only; it has no locks of its own. Other processes may open the same file (SQLite locks it).
//
// Durability: a Set, DeleteKey or DeleteAll that returns true outside a batch has been committed to
// the database file (write-ahead log, synchronous=NORMAL): it survives the process being killed at
// any later moment. Inside a batch the batch's Commit is the durability point. Checkpoint() folds
// the log into the main file and syncs it, so that the values also survive a power loss; call it on
// application pause and quit.
//
// Keys are opaque: any byte sequence without a NUL byte (UTF-8 text in practice), compared byte for
// byte. They are only ever bound as SQL parameters and never become part of a path. A key holding a
// NUL byte is refused (Set returns false, Get returns the default).
//
// Typing: each key holds one value of one type. A Set of another type replaces the value and its
// type; a Get of a type other than the stored one returns the caller's default. HasKey is true
// whatever the type.
//
// Failures: a write that cannot be stored (read-only file, disk full, database locked beyond the
// busy timeout) returns false, logs the error "Could not store preference value" followed by a
// warning line with the reason, and leaves the previous value readable. Neither keys nor values are
// ever logged.
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace vk {

class PreferenceStore {
 public:
  // Opens the store at path for reading and writing, creating the file and its parent folders when
  // they do not exist. An existing file that cannot be written (read-only file or mount, a full
  // disk) opens for reading, with a warning; every write then fails. Returns null, with a message
  // in *error and in the log, when the file cannot be opened, is not a database, or was written by
  // a newer format of the store; the file is then left as it was.
  static std::unique_ptr<PreferenceStore> Open(const std::string& path, std::string* error = nullptr);
  // Opens an existing store for reading only (tools, a second process that only looks). Every write
  // fails as a read-only file does.
  static std::unique_ptr<PreferenceStore> OpenReadOnly(const std::string& path, std::string* error = nullptr);

  // Where the store of this installation lives: $VORNIK_PREFS when set, else
  // $XDG_DATA_HOME/vornik/preferences.db (XDG_DATA_HOME set and absolute), else
  // ~/.local/share/vornik/preferences.db.
  static std::string DefaultPath();

  // Closes the connection. A batch must not outlive its store.
  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  // Reads return def when the key is missing, holds another type, or cannot be read (logged).
  int GetInt(std::string_view key, int def = 0) const;
  float GetFloat(std::string_view key, float def = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view def = "") const;
  bool HasKey(std::string_view key) const;

  // Write-through; see Durability and Failures above. Strings may hold any bytes, NUL included.
  // A float that is not a number is refused; infinities are stored.
  [[nodiscard]] bool SetInt(std::string_view key, int value);
  [[nodiscard]] bool SetFloat(std::string_view key, float value);
  [[nodiscard]] bool SetString(std::string_view key, std::string_view value);

  // True when the key is absent afterwards (also when it never existed); false when the deletion
  // could not be stored (logged as "Could not delete preference value").
  bool DeleteKey(std::string_view key);
  // Removes every key. Same result convention as DeleteKey.
  bool DeleteAll();

  // Folds the write-ahead log into the database file and truncates the log (wal_checkpoint
  // TRUNCATE). Returns false (with a warning) inside a batch or when another connection is busy
  // with the file; nothing is lost either way.
  bool Checkpoint();

  const std::string& Path() const { return path; }
  bool IsReadOnly() const { return readOnly; }

  // Puts many writes into one transaction, all or nothing. Writes inside a batch return once they
  // are staged; reads through this store see staged values at once, other connections only after
  // the outermost Commit, which is the durability point.
  // A batch destroyed without Commit is rolled back: none of its writes are kept, so an early
  // return or an exception never leaves half a group of writes behind (a warning is logged).
  // When one write in a batch fails (or the batch cannot begin because the file is locked), every
  // further write in it returns false at once and Commit rolls the whole batch back and returns
  // false: the earlier values stay as they were.
  // Batches nest: an inner batch's Commit keeps its writes for the outer one, its rollback
  // discards only its own writes; a failed write in an inner batch fails the outermost one too.
  // Keep batches on the stack; they hold a reference to the store.
  class Batch {
   public:
    explicit Batch(PreferenceStore& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Ends the batch. True when its writes are committed (outermost) or kept for the enclosing
    // batch (nested). False when a write in it failed or the commit could not be stored; none of
    // its writes are kept then. Call once; later calls return false.
    [[nodiscard]] bool Commit();

   private:
    PreferenceStore& store;
    bool open = true;
  };

 private:
  struct Statements;
  enum class ValueType : int { Int = 1, Float = 2, String = 3 };

  PreferenceStore(sqlite3* db, std::string path, bool readOnly);
  static std::unique_ptr<PreferenceStore> OpenWith(const std::string& path, bool readOnly, std::string* error);
  enum class Access { ReadWrite, ReadOnly, Immutable };
  // One connection to an absolute file path, initialised; null with *error set.
  static std::unique_ptr<PreferenceStore> Connect(const std::string& file, Access access, std::string* error);
  bool Initialise(std::string* error);
  bool CheckVersion(std::string* error);

  // Runs a cached lookup of key; on a row of the wanted type calls read(statement) and returns true.
  template <typename Read>
  bool Lookup(std::string_view key, ValueType type, Read&& read) const;
  template <typename Bind>
  bool Store(std::string_view key, ValueType type, Bind&& bind);
  bool WriteFailed(const char* what, std::string_view reason);

  void BeginBatch();
  bool EndBatch(bool commit);

  sqlite3* db = nullptr;
  std::string path;
  bool readOnly = false;
  std::unique_ptr<Statements> statements;
  int batchDepth = 0;
  bool batchBroken = false;
};

}  // namespace vk
