// Writes that cannot be stored: the file is read-only, the disk is full, another process holds the
// lock. Each must return false, log the store error and keep the earlier values readable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/log/Log.h"
#include "platform/store/PreferenceStore.h"
#include "tests/store/StoreTestSupport.h"

namespace vk {
namespace {

using test::RawDatabase;
using test::TempDir;

constexpr const char* kStoreError = "Could not store preference value";

// Writes the values every failure case starts from and closes the store.
void WriteEarlierValues(const std::string& file) {
  auto store = PreferenceStore::Open(file);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->SetInt("Kills", 12));
  ASSERT_TRUE(store->SetFloat("Volume", 0.5f));
  ASSERT_TRUE(store->SetString("user_name", "Ada"));
}

// The contract shared by every failure, written as a check that returns what went wrong so that it
// can run in a child process as well.
std::string CheckWritesFailAndKeepValues(PreferenceStore& store) {
  std::string problems;
  auto expect = [&](bool ok, const char* what) {
    if (!ok) problems += std::string(what) + "; ";
  };
  LogCapture log;
  expect(!store.SetInt("Kills", 13), "SetInt succeeded");
  expect(!store.SetFloat("Volume", 0.9f), "SetFloat succeeded");
  expect(!store.SetString("user_name", "Eve"), "SetString succeeded");
  expect(!store.SetInt("new_key", 1), "SetInt of a new key succeeded");
  expect(log.Count(kStoreError) == 4, "not one store error per failed write");
  expect(log.Contains(kStoreError, LogLevel::Error), "store error not logged as an error");
  expect(!log.Contains("Eve") && !log.Contains("user_name"), "a key or value reached the log");
  {
    PreferenceStore::Batch batch(store);
    expect(!store.SetInt("Kills", 14), "SetInt in a batch succeeded");
    expect(!batch.Commit(), "Commit succeeded");
  }
  expect(store.GetInt("Kills") == 12, "earlier int lost");
  expect(store.GetFloat("Volume") == 0.5f, "earlier float lost");
  expect(store.GetString("user_name") == "Ada", "earlier string lost");
  expect(!store.HasKey("new_key"), "failed write left a key");
  return problems;
}

class PreferenceFailureTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteEarlierValues(file); }

  TempDir dir;
  std::string file = dir.File("preferences.db");
};

TEST_F(PreferenceFailureTest, AStoreOpenedReadOnlyRefusesWrites) {
  std::filesystem::copy_file(file, dir.File("copy.db"));
  std::string error;
  auto store = PreferenceStore::OpenReadOnly(dir.File("copy.db"), &error);
  ASSERT_NE(store, nullptr) << error;
  EXPECT_TRUE(store->IsReadOnly());
  EXPECT_EQ(CheckWritesFailAndKeepValues(*store), "");
  LogCapture log;
  EXPECT_FALSE(store->DeleteKey("Kills"));
  EXPECT_FALSE(store->DeleteAll());
  EXPECT_TRUE(log.Contains("Could not delete preference value", LogLevel::Error));
  EXPECT_EQ(store->GetInt("Kills"), 12);
}

TEST_F(PreferenceFailureTest, AFileWithoutWritePermissionOpensForReadingAndRefusesWrites) {
  // Root ignores file permissions, so as root the check runs in a child that has given them up.
  const bool asRoot = geteuid() == 0;
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  if (asRoot) std::filesystem::permissions(dir.path, std::filesystem::perms::all);
  auto check = [&]() -> std::string {
    if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0)) return "could not drop root";
    LogCapture log;
    std::string error;
    auto store = PreferenceStore::Open(file, &error);
    if (!store) return "Open failed: " + error;
    if (!store->IsReadOnly()) return "store does not report read-only";
    if (!log.Contains("read-only", LogLevel::Warning)) return "no read-only warning";
    return CheckWritesFailAndKeepValues(*store);
  };
  if (asRoot) {
    test::ChildResult result = test::RunInChild(check);
    EXPECT_TRUE(result.exitedNormally);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.exitCode, 0);
  } else {
    EXPECT_EQ(check(), "");
  }
}

// A store on a read-only mount: neither the file nor its folder (where SQLite keeps its log and
// shared-memory files) can be written. Every saved value must still read, and every write fail as
// a read-only file does. Simulated as a process that may not write the folder; run as root, the
// check runs in a child that has given up root.
TEST_F(PreferenceFailureTest, AStoreInAFolderThatCannotBeWrittenIsReadWholeAndRefusesWrites) {
  namespace fs = std::filesystem;
  const bool asRoot = geteuid() == 0;
  struct Case {
    const char* what;
    bool logLeftBehind;  // the writer still runs: the latest values live only in its log file
  };
  for (const Case& c : {Case{"closed cleanly", false}, Case{"log left by a running writer", true}}) {
    SCOPED_TRACE(c.what);
    std::string mount = dir.File(std::string("mount_") + (c.logLeftBehind ? "log" : "clean"));
    fs::create_directories(mount);
    std::string copy = mount + "/preferences.db";
    std::unique_ptr<PreferenceStore> writer;
    if (c.logLeftBehind) {
      writer = PreferenceStore::Open(file);
      ASSERT_NE(writer, nullptr);
      ASSERT_TRUE(writer->SetInt("Wins", 3));  // only in the log until a checkpoint
      ASSERT_GT(fs::file_size(file + "-wal"), 0u);
      for (const char* suffix : {"", "-wal", "-shm"}) fs::copy_file(file + suffix, copy + suffix);
    } else {
      fs::copy_file(file, copy);
    }
    for (const std::string& f : {copy, copy + "-wal", copy + "-shm"})
      if (fs::exists(f)) fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(mount, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    if (asRoot) fs::permissions(dir.path, fs::perms::all);
    auto check = [&]() -> std::string {
      if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0)) return "could not drop root";
      LogCapture log;
      std::string error;
      auto store = PreferenceStore::Open(copy, &error);
      if (!store) return "Open failed: " + error;
      if (!store->IsReadOnly()) return "store does not report read-only";
      if (!log.Contains("read-only", LogLevel::Warning)) return "no read-only warning";
      if (c.logLeftBehind && store->GetInt("Wins") != 3) return "a value kept in the log was not read";
      return CheckWritesFailAndKeepValues(*store);
    };
    if (asRoot) {
      test::ChildResult result = test::RunInChild(check);
      EXPECT_TRUE(result.exitedNormally);
      EXPECT_EQ(result.message, "");
    } else {
      EXPECT_EQ(check(), "");
    }
    fs::permissions(mount, fs::perms::all);
  }
}

// A disk that is full when the game starts: the store cannot even set up its log, but the values
// already on disk must read, and writes fail with the store error.
TEST_F(PreferenceFailureTest, AFullDiskAtStartStillReadsEverySavedValue) {
  for (rlim_t limit : {rlim_t{0}, rlim_t{4096}}) {
    SCOPED_TRACE(limit);
    auto check = [&]() -> std::string {
      rlimit limited{limit, limit};
      signal(SIGXFSZ, SIG_IGN);
      if (setrlimit(RLIMIT_FSIZE, &limited) != 0) return "could not limit the file size";
      LogCapture log;
      std::string error;
      auto store = PreferenceStore::Open(file, &error);
      if (!store) return "Open failed: " + error;
      if (!store->IsReadOnly()) return "store does not report read-only";
      if (!log.Contains("read-only", LogLevel::Warning)) return "no read-only warning";
      return CheckWritesFailAndKeepValues(*store);
    };
    test::ChildResult result = test::RunInChild(check);
    EXPECT_TRUE(result.exitedNormally);
    EXPECT_EQ(result.message, "");
  }
  // The file is as it was: a store with room opens it for writing again.
  auto store = PreferenceStore::Open(file);
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->IsReadOnly());
  EXPECT_EQ(store->GetInt("Kills"), 12);
  EXPECT_TRUE(store->SetInt("Kills", 13));
}

// Runs body with the size of files this process may write limited to limitBytes (as on a full
// disk: writes past it fail).
template <typename Body>
void WithFileSizeLimit(rlim_t limitBytes, Body body) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = limitBytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  body();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previousHandler);
}

TEST_F(PreferenceFailureTest, AFullDiskFailsTheWriteAndKeepsTheEarlierValue) {
  auto store = PreferenceStore::Open(file);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->Checkpoint());  // empty log: every new write has to grow a file
  const rlim_t limit = std::filesystem::file_size(file) + 64 * 1024;
  const std::string huge(4 << 20, 'z');

  WithFileSizeLimit(limit, [&] {
    LogCapture log;
    EXPECT_FALSE(store->SetString("user_name", huge));
    EXPECT_TRUE(log.Contains(kStoreError, LogLevel::Error));
    EXPECT_EQ(store->GetString("user_name"), "Ada");
  });

  // In a batch the failure takes the whole batch with it, the write that had succeeded too.
  WithFileSizeLimit(limit, [&] {
    PreferenceStore::Batch batch(*store);
    ASSERT_TRUE(store->SetInt("Kills", 20));
    EXPECT_FALSE(store->SetString("user_name", huge));
    EXPECT_FALSE(store->SetInt("Wins", 5)) << "a failed batch takes no further writes";
    EXPECT_FALSE(batch.Commit());
  });
  EXPECT_EQ(store->GetInt("Kills"), 12);
  EXPECT_EQ(store->GetString("user_name"), "Ada");
  EXPECT_FALSE(store->HasKey("Wins"));

  // With room again the store writes as before, and a fresh connection agrees on every value.
  ASSERT_TRUE(store->SetInt("Wins", 1));
  auto reopened = PreferenceStore::Open(file);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->GetInt("Kills"), 12);
  EXPECT_EQ(reopened->GetString("user_name"), "Ada");
  EXPECT_EQ(reopened->GetInt("Wins"), 1);
}

TEST_F(PreferenceFailureTest, ALockHeldByAnotherProcessFailsWritesAfterTheBusyTimeout) {
  auto store = PreferenceStore::Open(file);
  ASSERT_NE(store, nullptr);
  {
    RawDatabase holder(file);
    holder.Exec("BEGIN IMMEDIATE");
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(store->SetInt("Kills", 13));
    // The write waited for the lock a while rather than failing at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(log.Contains(kStoreError, LogLevel::Error));
    EXPECT_EQ(store->GetInt("Kills"), 12) << "reading goes on while another process writes";
    {
      PreferenceStore::Batch batch(*store);  // cannot take the lock either
      EXPECT_FALSE(store->SetString("user_name", "Eve"));
      EXPECT_FALSE(batch.Commit());
    }
    EXPECT_EQ(store->GetString("user_name"), "Ada");
    holder.Exec("ROLLBACK");
  }
  ASSERT_TRUE(store->SetInt("Kills", 13)) << "writes succeed once the lock is released";
  EXPECT_EQ(store->GetInt("Kills"), 13);
}

}  // namespace
}  // namespace vk
