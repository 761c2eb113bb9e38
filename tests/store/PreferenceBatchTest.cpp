/*
 * Checks how batches of preference writes become visible, are undone and nest. Two connections are
 * open on one database file: the tests write through the first, where a batch is a scope object
 * that stages the writes made on its store, and use the second to see what has been published.
 * Commit on the outermost batch publishes, while leaving the scope without it rolls back. The
 * fixture first stores two values outside a batch, so that a rollback has something to restore.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/log/Log.h"
#include "platform/store/PreferenceStore.h"
#include "tests/store/StoreTestSupport.h"

namespace vk {
namespace {

using test::TempDir;

class PreferenceBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = PreferenceStore::Open(file);
    other = PreferenceStore::Open(file);  // another connection, as another process would see the file
    ASSERT_NE(store, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(store->SetInt("kept", 1));
    ASSERT_TRUE(store->SetString("name", "old"));
  }

  // Declaration order matters: file is built from dir, and as members are destroyed in reverse,
  // both connections are closed before dir goes.
  TempDir dir;
  std::string file = dir.File("preferences.db");
  std::unique_ptr<PreferenceStore> store;
  std::unique_ptr<PreferenceStore> other;
};

TEST_F(PreferenceBatchTest, StagedWritesAreReadBackAtOnceAndPublishedByCommit) {
  PreferenceStore::Batch batch(*store);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(store->SetInt(test::Numbered("k", i), i * 3));
  ASSERT_TRUE(store->SetString("name", "new"));
  EXPECT_TRUE(store->DeleteKey("kept"));

  EXPECT_EQ(store->GetInt("k99"), 297) << "reads see staged values";
  EXPECT_EQ(store->GetString("name"), "new");
  EXPECT_FALSE(store->HasKey("kept"));
  EXPECT_FALSE(other->HasKey("k0")) << "nothing is visible outside before Commit";
  EXPECT_EQ(other->GetString("name"), "old");

  ASSERT_TRUE(batch.Commit());
  // The default of -1 tells the stored value 0 * 3 = 0 from a missing key.
  EXPECT_EQ(other->GetInt("k0", -1), 0);
  EXPECT_EQ(other->GetInt("k99"), 297);
  EXPECT_EQ(other->GetString("name"), "new");
  EXPECT_FALSE(other->HasKey("kept"));
  EXPECT_FALSE(batch.Commit()) << "a batch ends once";
}

TEST_F(PreferenceBatchTest, ABatchLeftWithoutCommitIsRolledBackEntirely) {
  LogCapture log;
  // The throw unwinds through batch, whose destructor does the rollback. A failed ASSERT would
  // only return from the lambda, and EXPECT_THROW then reports the missing exception.
  auto abandoned = [&] {
    PreferenceStore::Batch batch(*store);
    ASSERT_TRUE(store->SetInt("fresh", 9));
    ASSERT_TRUE(store->SetString("name", "overwritten"));
    EXPECT_TRUE(store->DeleteKey("kept"));
    EXPECT_TRUE(store->DeleteAll());
    throw std::runtime_error("caller gave up half way");
  };
  EXPECT_THROW(abandoned(), std::runtime_error);

  for (PreferenceStore* s : {store.get(), other.get()}) {
    EXPECT_FALSE(s->HasKey("fresh"));
    EXPECT_EQ(s->GetString("name"), "old");
    EXPECT_EQ(s->GetInt("kept"), 1);
  }
  EXPECT_TRUE(log.Contains("without Commit", LogLevel::Warning));

  // The store goes on writing through afterwards.
  ASSERT_TRUE(store->SetInt("after", 2));
  EXPECT_EQ(other->GetInt("after"), 2);
}

TEST_F(PreferenceBatchTest, NestedBatchesKeepOrDiscardOnlyTheirOwnWrites) {
  {
    PreferenceStore::Batch outer(*store);
    ASSERT_TRUE(store->SetInt("outer", 1));
    {
      // Writes 100 over the outer batch's 1, then ends without Commit, which brings the 1 back.
      PreferenceStore::Batch discarded(*store);
      ASSERT_TRUE(store->SetInt("discarded", 2));
      ASSERT_TRUE(store->SetInt("outer", 100));
    }
    EXPECT_EQ(store->GetInt("outer"), 1) << "the inner rollback restores the outer batch's value";
    EXPECT_FALSE(store->HasKey("discarded"));
    {
      PreferenceStore::Batch kept(*store);
      ASSERT_TRUE(store->SetInt("inner", 3));
      ASSERT_TRUE(kept.Commit());
    }
    EXPECT_FALSE(other->HasKey("inner")) << "an inner Commit is not yet durable";
    ASSERT_TRUE(outer.Commit());
  }
  EXPECT_EQ(other->GetInt("outer"), 1);
  EXPECT_EQ(other->GetInt("inner"), 3);
  EXPECT_FALSE(other->HasKey("discarded"));

  // An outer rollback takes committed inner batches with it.
  {
    // Left without Commit: the inner 30 goes with it, and both connections read the 3 published
    // above.
    PreferenceStore::Batch outer(*store);
    {
      PreferenceStore::Batch inner(*store);
      ASSERT_TRUE(store->SetInt("inner", 30));
      ASSERT_TRUE(inner.Commit());
    }
  }
  EXPECT_EQ(store->GetInt("inner"), 3);
  EXPECT_EQ(other->GetInt("inner"), 3);
}

TEST_F(PreferenceBatchTest, CheckpointWaitsUntilNoBatchIsOpen) {
  {
    PreferenceStore::Batch batch(*store);
    ASSERT_TRUE(store->SetInt("x", 1));
    EXPECT_FALSE(store->Checkpoint());
    EXPECT_EQ(store->GetInt("x"), 1) << "a refused checkpoint disturbs nothing";
    ASSERT_TRUE(batch.Commit());
  }
  // The same call goes through once the commit has ended the batch.
  EXPECT_TRUE(store->Checkpoint());
  EXPECT_EQ(other->GetInt("x"), 1);
}

}  // namespace
}  // namespace vk
