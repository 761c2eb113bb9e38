// A writer process is killed without warning in the middle of a stream of writes. Every write it
// reported as returned must read back afterwards, and batches must be all or nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/store/PreferenceStore.h"
#include "tests/store/StoreTestSupport.h"

namespace vk {
namespace {

using test::RawDatabase;
using test::TempDir;

// Enough that the writer is always still running when it is killed: it can run ahead of the
// reader only by what the pipe buffers.
constexpr int32_t kStreamLength = 500000;
constexpr int32_t kBatchSize = 25;

std::string Key(int32_t i) { return test::Numbered("k", i); }

// Each key gets a value of a type that rotates with its index.
bool WriteValue(PreferenceStore& store, int32_t i) {
  switch (i % 3) {
    case 0: return store.SetInt(Key(i), i * 7 - 3);
    case 1: return store.SetFloat(Key(i), static_cast<float>(i) * 0.5f);
    default: return store.SetString(Key(i), test::Numbered("value-", i));
  }
}

bool HasValue(const PreferenceStore& store, int32_t i) {
  switch (i % 3) {
    case 0: return store.GetInt(Key(i), -1) == i * 7 - 3;
    case 1: return store.GetFloat(Key(i), -1.0f) == static_cast<float>(i) * 0.5f;
    default: return store.GetString(Key(i)) == test::Numbered("value-", i);
  }
}

bool WriteAll(int fd, int32_t value) {
  const char* p = reinterpret_cast<const char*>(&value);
  size_t left = sizeof value;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// The writer: reports each index once the write (or the batch holding it) has returned true.
[[noreturn]] void RunWriter(const std::string& file, int reportFd, bool batched) {
  auto store = PreferenceStore::Open(file);
  if (!store) _exit(2);
  for (int32_t i = 0; i < kStreamLength;) {
    if (batched) {
      PreferenceStore::Batch batch(*store);
      for (int32_t j = 0; j < kBatchSize; ++j) {
        if (!WriteValue(*store, i + j)) _exit(3);
      }
      if (!batch.Commit()) _exit(3);
      i += kBatchSize;
      if (!WriteAll(reportFd, i - 1)) _exit(4);
    } else {
      if (!WriteValue(*store, i)) _exit(3);
      if (!WriteAll(reportFd, i)) _exit(4);
      ++i;
    }
  }
  _exit(0);
}

struct KillPoint {
  int32_t afterReports;
  bool batched;
};

void PrintTo(const KillPoint& p, std::ostream* os) {
  *os << (p.batched ? "batches, " : "single writes, ") << "kill after " << p.afterReports << " reports";
}

class PreferenceCrashTest : public ::testing::TestWithParam<KillPoint> {};

TEST_P(PreferenceCrashTest, EveryReportedWriteSurvivesSigkill) {
  const KillPoint point = GetParam();
  TempDir dir;
  const std::string file = dir.File("preferences.db");
  // An earlier session's value, overwritten by the stream's first key.
  {
    auto store = PreferenceStore::Open(file);
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->SetString(Key(0), "from an earlier session"));
  }

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    RunWriter(file, fds[1], point.batched);
  }
  close(fds[1]);

  int32_t lastReported = -1;
  int32_t reports = 0;
  int32_t value = 0;
  while (reports < point.afterReports && read(fds[0], &value, sizeof value) == sizeof value) {
    lastReported = value;
    ++reports;
  }
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  // What the writer reported before the signal landed still counts: drain the pipe to its end.
  while (read(fds[0], &value, sizeof value) == sizeof value) lastReported = value;
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the writer ended on its own (exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ")";
  ASSERT_GE(reports, point.afterReports);

  {
    RawDatabase raw(file);
    EXPECT_EQ(raw.Query("PRAGMA integrity_check"), "ok");
  }
  std::string error;
  auto store = PreferenceStore::Open(file, &error);
  ASSERT_NE(store, nullptr) << error;
  int32_t missing = 0;
  for (int32_t i = 0; i <= lastReported; ++i) {
    if (!HasValue(*store, i)) {
      if (++missing <= 5) ADD_FAILURE() << "write " << i << " returned before the kill but is gone";
    }
  }
  EXPECT_EQ(missing, 0) << "of " << lastReported + 1 << " reported writes";

  if (point.batched) {
    // A batch after the last reported one may have committed before the kill or not; either way
    // it is whole or absent.
    for (int32_t first = lastReported + 1; first < lastReported + 1 + 40 * kBatchSize; first += kBatchSize) {
      int present = 0;
      for (int32_t j = 0; j < kBatchSize; ++j) present += store->HasKey(Key(first + j)) ? 1 : 0;
      EXPECT_TRUE(present == 0 || present == kBatchSize)
          << "batch starting at " << first << " is partial: " << present << " of " << kBatchSize;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KillPoints, PreferenceCrashTest,
                         ::testing::Values(KillPoint{1, false}, KillPoint{37, false}, KillPoint{300, false},
                                           KillPoint{1500, false}, KillPoint{5000, false}, KillPoint{1, true},
                                           KillPoint{20, true}, KillPoint{150, true}),
                         [](const ::testing::TestParamInfo<KillPoint>& info) {
                           return std::string(info.param.batched ? "Batched" : "Single") + "After" +
                                  std::to_string(info.param.afterReports);
                         });

}  // namespace
}  // namespace vk
