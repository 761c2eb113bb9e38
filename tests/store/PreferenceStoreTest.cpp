/*
 * Exercises a persistent key-value store for ints, floats and strings, and the rule that picks its
 * default file path. The store tests work in a fresh temporary folder and reach the same database
 * by several routes: the handle that wrote, a second open handle, a handle opened after the first
 * was closed, and a raw SQLite connection that reads or plants rows directly. Agreement between
 * these routes is what shows that a write is visible, lasting and stored in the expected format.
 * The path test opens no store; it changes process-wide environment variables, which its fixture
 * puts back afterwards.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "platform/store/PreferenceStore.h"
#include "tests/store/StoreTestSupport.h"

namespace vk {
namespace {

using test::RawDatabase;
using test::TempDir;

// GoogleTest builds a new fixture object for each test, so a test starts with an empty folder and
// no database file. Stores held in local variables of a test body are destroyed before the
// fixture, and therefore before TempDir removes the folder.
class PreferenceStoreTest : public ::testing::Test {
 protected:
  // Each call gives a separate handle on the same file, which lets a test hold two at once or
  // close one and reopen. EXPECT_NE only records the failure and the null is still returned, so
  // callers must ASSERT the result before using it.
  std::unique_ptr<PreferenceStore> OpenStore() {
    std::string error;
    auto store = PreferenceStore::Open(file, &error);
    EXPECT_NE(store, nullptr) << error;
    return store;
  }

  // Must stay above file, whose initialiser calls dir.File: members are initialised in declaration
  // order.
  TempDir dir;
  std::string file = dir.File("preferences.db");
};

// kind selects which of i, f and s holds the value; the other two keep their zero or empty value.
// WriteSample and ExpectSample switch on it, so a new kind needs a case in both.
struct Sample {
  enum Kind { Int, Float, String };
  std::string key;
  Kind kind;
  int i = 0;
  float f = 0;
  std::string s;
};

// These three helpers fill Sample by position, unused values included, so they depend on the order
// of its members.
Sample I(std::string key, int v) { return Sample{std::move(key), Sample::Int, v, 0, {}}; }
Sample F(std::string key, float v) { return Sample{std::move(key), Sample::Float, 0, v, {}}; }
Sample S(std::string key, std::string v) { return Sample{std::move(key), Sample::String, 0, 0, std::move(v)}; }

// Builds a new list at each call, so the writing and the checking loops see equal data. Keys must
// be distinct, because a repeated one would overwrite the earlier sample and make its check fail.
// The values sit at the edges of each type: the int limits, both float zeros, the smallest
// denormal, the infinities, text with a NUL in the middle and a string of 1048579 bytes (1 << 20
// plus 3).
std::vector<Sample> Samples() {
  return {
      I("int.zero", 0),
      I("int.one", 1),
      I("int.minus", -1),
      I("int.max", std::numeric_limits<int>::max()),
      I("int.min", std::numeric_limits<int>::min()),
      F("float.zero", 0.0f),
      F("float.negzero", -0.0f),
      F("float.tenth", 0.1f),
      F("float.whole", 3.0f),
      F("float.max", std::numeric_limits<float>::max()),
      F("float.lowest", std::numeric_limits<float>::lowest()),
      F("float.denormal", std::numeric_limits<float>::denorm_min()),
      F("float.inf", std::numeric_limits<float>::infinity()),
      F("float.neginf", -std::numeric_limits<float>::infinity()),
      S("string.empty", ""),
      S("string.plain", "hello"),
      // Text that looks like a number must stay text, byte for byte.
      S("string.leadingzero", "0123"),
      S("string.exponent", "1e3"),
      S("string.spaced", " 12 "),
      S("string.utf8", "Привет, мир ✓ 🙂"),
      S("string.nul", std::string("a\0b", 3)),
      S("string.record", "user^name^VK3,2|VK7,1\n"),
      S("string.large", std::string(1 << 20, 'x') + "end"),
  };
}

void WriteSample(PreferenceStore& store, const Sample& s) {
  // Starts as false so that a kind without a case fails the expectation below instead of passing
  // unnoticed.
  bool ok = false;
  switch (s.kind) {
    case Sample::Int: ok = store.SetInt(s.key, s.i); break;
    case Sample::Float: ok = store.SetFloat(s.key, s.f); break;
    case Sample::String: ok = store.SetString(s.key, s.s); break;
  }
  EXPECT_TRUE(ok) << s.key;
}

// The defaults handed to the getters differ from all sample values, so a lookup that fell back to
// its default cannot pass for a match.
void ExpectSample(const PreferenceStore& store, const Sample& s) {
  SCOPED_TRACE(s.key);
  EXPECT_TRUE(store.HasKey(s.key));
  switch (s.kind) {
    case Sample::Int: EXPECT_EQ(store.GetInt(s.key, 12345), s.i); break;
    case Sample::Float: {
      float got = store.GetFloat(s.key, 12345.0f);
      EXPECT_EQ(got, s.f);
      // 0.0f == -0.0f is true, so the equality above cannot tell them apart; float.negzero depends
      // on this sign check.
      EXPECT_EQ(std::signbit(got), std::signbit(s.f));
      break;
    }
    case Sample::String: {
      std::string got = store.GetString(s.key, "default");
      EXPECT_EQ(got.size(), s.s.size());
      // Comparing inside EXPECT_TRUE keeps a failing megabyte string out of the test output; the
      // size check above still gives a readable hint.
      EXPECT_TRUE(got == s.s);
      break;
    }
  }
}

// The first round of checks reads through the handle that wrote the values. The inner scope then
// destroys that handle, so the reopened one can only find what reached the file.
TEST_F(PreferenceStoreTest, EveryTypeRoundTripsExactlyAndSurvivesReopening) {
  {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    for (const Sample& s : Samples()) WriteSample(*store, s);
    for (const Sample& s : Samples()) ExpectSample(*store, s);
  }
  auto reopened = OpenStore();
  ASSERT_NE(reopened, nullptr);
  for (const Sample& s : Samples()) ExpectSample(*reopened, s);
}

// Both handles stay open throughout. The overwrite from 3 to 4 and the deletion come after the
// second handle has already read the key, so a handle that kept its first answer in memory would
// fail here.
TEST_F(PreferenceStoreTest, EveryWriteIsVisibleToAnotherConnectionAsSoonAsItReturns) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  auto other = OpenStore();
  ASSERT_NE(other, nullptr);

  ASSERT_TRUE(store->SetInt("Kills", 3));
  EXPECT_EQ(other->GetInt("Kills"), 3);
  ASSERT_TRUE(store->SetString("user_name", "Ada"));
  EXPECT_EQ(other->GetString("user_name"), "Ada");
  ASSERT_TRUE(store->SetInt("Kills", 4));
  EXPECT_EQ(other->GetInt("Kills"), 4);
  EXPECT_TRUE(store->DeleteKey("Kills"));
  EXPECT_FALSE(other->HasKey("Kills"));
}

// The calls without a second argument pin the built-in defaults. The others pass values unlike
// those, so a getter that ignored its argument would be noticed.
TEST_F(PreferenceStoreTest, MissingKeysGiveTheCallersDefault) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->HasKey("absent"));
  EXPECT_EQ(store->GetInt("absent"), 0);
  EXPECT_EQ(store->GetInt("absent", -7), -7);
  EXPECT_EQ(store->GetFloat("absent"), 0.0f);
  EXPECT_EQ(store->GetFloat("absent", 2.5f), 2.5f);
  EXPECT_EQ(store->GetString("absent"), "");
  EXPECT_EQ(store->GetString("absent", "fallback"), "fallback");
  EXPECT_FALSE(store->HasKey("absent")) << "reading must not create the key";
}

// Writes one key in nine type combinations without clearing it between them. The defaults differ
// from the written values, so after each pair exactly one getter returns the second write and the
// other two fall back. For example, String then Int leaves GetInt at 42 while GetString gives
// "def", although the earlier value was the text "42".
TEST_F(PreferenceStoreTest, AKeyHoldsOneTypedValueAndOtherTypesReadAsDefault) {
  enum Kind { Int, Float, String };
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  auto write = [&](Kind k) {
    switch (k) {
      case Int: return store->SetInt("k", 42);
      case Float: return store->SetFloat("k", 4.5f);
      case String: return store->SetString("k", "42");
    }
    // Reached only if k is none of the three enumerators; it gives the lambda a result on that
    // path too.
    return false;
  };
  // Every ordered pair of types: the later write replaces the earlier value and its type.
  for (Kind first : {Int, Float, String}) {
    for (Kind second : {Int, Float, String}) {
      SCOPED_TRACE(testing::Message() << "first " << first << " then " << second);
      ASSERT_TRUE(write(first));
      ASSERT_TRUE(write(second));
      EXPECT_TRUE(store->HasKey("k"));
      EXPECT_EQ(store->GetInt("k", -1), second == Int ? 42 : -1);
      EXPECT_EQ(store->GetFloat("k", -1.0f), second == Float ? 4.5f : -1.0f);
      EXPECT_EQ(store->GetString("k", "def"), second == String ? "42" : "def");
    }
  }
}

// Uses three successive handles on one file. The first deletes b, the second confirms that from
// the file, clears everything and writes one new key, and the third confirms that both the
// clearing and the later write lasted.
TEST_F(PreferenceStoreTest, DeleteRemovesOneKeyAndDeleteAllRemovesEveryKeyDurably) {
  {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->SetInt("a", 1));
    ASSERT_TRUE(store->SetFloat("b", 2.0f));
    ASSERT_TRUE(store->SetString("c", "3"));

    EXPECT_TRUE(store->DeleteKey("b"));
    EXPECT_FALSE(store->HasKey("b"));
    EXPECT_EQ(store->GetFloat("b", -1.0f), -1.0f);
    EXPECT_TRUE(store->HasKey("a"));
    EXPECT_TRUE(store->HasKey("c"));
    EXPECT_TRUE(store->DeleteKey("never-there")) << "absent afterwards counts as success";
  }
  {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->HasKey("b")) << "deletion survives reopening";
    EXPECT_EQ(store->GetInt("a"), 1);
    EXPECT_TRUE(store->DeleteAll());
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_FALSE(store->HasKey("c"));
    ASSERT_TRUE(store->SetInt("after", 5)) << "the store stays usable after DeleteAll";
  }
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->HasKey("a"));
  EXPECT_EQ(store->GetInt("after"), 5);
}

// A key's position in the list is part of the data: key i gets the value "v" followed by i, so two
// keys mistaken for each other would show a wrong number. The list mixes SQL fragments, wildcards,
// path and URI forms, a 10000-byte key and bytes that are not valid UTF-8. All are written before
// the first is read, and the reads go through a new handle.
TEST_F(PreferenceStoreTest, HostileKeysAreOpaqueDataNeverSqlNorPaths) {
  const std::vector<std::string> keys = {
      "'",
      "''",
      "\"",
      "'; DROP TABLE preferences; --",
      "\"); DELETE FROM preferences; --",
      "?1",
      "NULL",
      "%",
      "_",
      "a%b",
      "a_b",
      "a-b",
      "aXb",
      "*",
      "\\",
      "..",
      "../../../../etc/passwd",
      "/tmp/escape.db",
      "preferences.db-wal",
      "C:\\Windows\\x",
      ":memory:",
      "file:x?mode=memory",
      "CHARACTER_3A-0F-7B_Ada_2",
      "grimvale",
      "key with spaces\tand\ttabs",
      "line\nbreak",
      "ключ",
      "🙂",
      "",
      std::string(10000, 'k'),
      std::string("\xff\xfe invalid utf8"),
  };
  {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_TRUE(store->SetString(keys[i], test::Numbered("v", i))) << i;
  }
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(store->GetString(keys[i]), test::Numbered("v", i)) << "key #" << i;
  }
  // Wildcard characters match only themselves.
  EXPECT_TRUE(store->DeleteKey("_"));
  // Taken as a LIKE pattern, "%" would delete all remaining keys and the three lookups below would
  // find nothing.
  EXPECT_TRUE(store->DeleteKey("%"));
  // The expected numbers are list positions counted from zero: a%b is 9, a_b is 10 and aXb is 12.
  // Inserting a key ahead of them shifts these values.
  EXPECT_EQ(store->GetString("a_b"), "v10");
  EXPECT_EQ(store->GetString("a%b"), "v9");
  EXPECT_EQ(store->GetString("aXb"), "v12");

  // No key became a file anywhere near the store.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.insert(entry.path().filename());
  for (const std::string& name : names) {
    // rfind with start position 0 can match only at the front, so this is a prefix test. It admits
    // preferences.db itself and the -wal and -shm files that SQLite keeps beside it in WAL mode.
    EXPECT_TRUE(name.rfind("preferences.db", 0) == 0) << "unexpected file " << name;
  }
  // An absolute path used as a file name would land outside dir, where the scan above cannot see
  // it. A file of this name left by something else would fail the check as well.
  EXPECT_FALSE(std::filesystem::exists("/tmp/escape.db"));
}

// Cut at its NUL, the four-byte key would become "ab". That key is stored first with the value 1,
// so a shortened write would change it to 2 and a shortened read would return 1 where -1 is
// expected.
TEST_F(PreferenceStoreTest, AKeyWithANulByteIsRefusedAndDoesNotAliasItsPrefix) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  // The explicit length is needed: built from the literal alone, the string would end at the NUL.
  const std::string nulKey("ab\0c", 4);
  ASSERT_TRUE(store->SetInt("ab", 1));

  LogCapture log;
  EXPECT_FALSE(store->SetInt(nulKey, 2));
  EXPECT_FALSE(store->SetString(nulKey, "x"));
  EXPECT_TRUE(log.Contains("Could not store preference value", LogLevel::Error));
  EXPECT_FALSE(log.Contains("ab")) << "keys are not logged";
  EXPECT_EQ(store->GetInt("ab"), 1);
  EXPECT_EQ(store->GetInt(nulKey, -1), -1);
  EXPECT_FALSE(store->HasKey(nulKey));
}

// The refused write must leave the earlier value in place, not clear the key. 0.75 is exact in
// binary, so plain equality needs no tolerance.
TEST_F(PreferenceStoreTest, NotANumberIsRefusedAndKeepsTheEarlierFloat) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->SetFloat("volume", 0.75f));
  LogCapture log;
  EXPECT_FALSE(store->SetFloat("volume", std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(log.Contains("Could not store preference value", LogLevel::Error));
  EXPECT_EQ(store->GetFloat("volume"), 0.75f);
}

// Opens a path whose three parent folders do not exist yet and leaves out the error argument,
// which is optional. The raw connection reads the file while the store is still open, so the
// format is checked without relying on the store's own getters.
TEST_F(PreferenceStoreTest, OpenCreatesMissingFoldersAndTheFileFormat) {
  const std::string nested = dir.File("a/b/c/prefs.db");
  auto store = PreferenceStore::Open(nested);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->Path(), nested);
  EXPECT_FALSE(store->IsReadOnly());
  ASSERT_TRUE(store->SetInt("i", 7));
  ASSERT_TRUE(store->SetFloat("f", 1.5f));
  ASSERT_TRUE(store->SetString("s", "0123"));

  // The file as docs/store.md describes it, seen from outside.
  RawDatabase raw(nested);
  // WAL mode is recorded in the database file itself, which is why a separate connection can
  // report it.
  EXPECT_EQ(raw.Query("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.Query("SELECT value FROM meta WHERE name = 'schema_version'"), "1");
  // Joins the stored type code with SQLite's own storage class, so a code that disagrees with its
  // value shows up: 1 goes with integer, 2 with real and 3 with text.
  EXPECT_EQ(raw.Query("SELECT type || ':' || typeof(value) FROM preferences WHERE key = 'i'"), "1:integer");
  EXPECT_EQ(raw.Query("SELECT type || ':' || typeof(value) FROM preferences WHERE key = 'f'"), "2:real");
  // The value is included because a conversion to a number on the way in would turn 0123 into 123.
  EXPECT_EQ(raw.Query("SELECT type || ':' || typeof(value) || ':' || value FROM preferences WHERE key = 's'"),
            "3:text:0123");
}

// The order of the scopes matters: opening the store creates the table that the raw inserts need,
// and RawDatabase does not create a missing file with its default flags.
TEST_F(PreferenceStoreTest, ValuesOutsideTheStoredTypeReadAsDefault) {
  // A hand-edited or damaged file must not produce values the caller cannot hold.
  {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
  }
  {
    RawDatabase raw(file);
    // This is 2^32, one more than the largest unsigned 32-bit number. Cut to 32 bits it would read
    // as 0, which the default of -1 tells apart.
    raw.Exec("INSERT INTO preferences VALUES('big', 1, 4294967296)");
    // The type code claims an int but the value is text. SQLite's own conversion would quietly
    // turn 'seven' into 0.
    raw.Exec("INSERT INTO preferences VALUES('textint', 1, 'seven')");
    raw.Exec("INSERT INTO preferences VALUES('blobstring', 3, x'00ff')");
  }
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->GetInt("big", -1), -1);
  EXPECT_EQ(store->GetInt("textint", -1), -1);
  EXPECT_EQ(store->GetString("blobstring", "def"), "def");
  // GetInt refuses the value, yet the row exists: HasKey reports presence, not whether the value
  // can be read.
  EXPECT_TRUE(store->HasKey("big"));
}

// Runs a table of unusable paths through Open. For each one the result must be null, with a reason
// in the error text and a message in the log, and a file that had content must keep the same
// bytes.
TEST_F(PreferenceStoreTest, OpenRefusesWhatItCannotUseAndLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    // Called from the loop, so the files of a case are made only when that case is reached.
    std::function<std::string()> prepare;  // returns the path to open
    // Only a fragment of the expected error, so the rest of the wording may change freely.
    const char* reasonPart;
  };
  // SQLite accepts a zero-length file as a new database, so this file needs content; its text
  // stands where SQLite looks for its header.
  const std::string garbage = std::string("not a database at all ") + std::string(4096, '\x5a');
  std::vector<Case> cases = {
      {"empty path", [] { return std::string(); }, "empty"},
      {"path is a folder",
       [&] {
         std::filesystem::create_directories(dir.File("folder.db"));
         return dir.File("folder.db");
       },
       ""},
      {"parent is a file",
       [&] {
         test::WriteBytes(dir.File("plainfile"), "x");
         return dir.File("plainfile/prefs.db");
       },
       "cannot create folder"},
      {"not a database",
       [&] {
         test::WriteBytes(dir.File("garbage.db"), garbage);
         return dir.File("garbage.db");
       },
       "not a database"},
      {"another program's database",
       [&] {
         // The file does not exist yet, hence the create flag. Its table has the same name as the
         // store's own, so the name alone must not be enough for Open to accept it. The connection
         // closes when the lambda returns, before Open runs.
         RawDatabase raw(dir.File("foreign.db"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
         raw.Exec("CREATE TABLE preferences(x)");
         return dir.File("foreign.db");
       },
       "not a preference store"},
      {"newer format",
       [&] {
         { auto store = PreferenceStore::Open(dir.File("newer.db")); }
         // The store above lives only inside its braces and leaves a valid file behind, whose
         // version number is then raised from 1 to 99.
         RawDatabase raw(dir.File("newer.db"));
         raw.Exec("UPDATE meta SET value = 99 WHERE name = 'schema_version'");
         return dir.File("newer.db");
       },
       "newer version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.prepare();
    // Folders have no bytes to compare, and ReadBytes yields nothing for plainfile/prefs.db, which
    // cannot exist below a file. In these cases before stays empty and the comparison at the end
    // is skipped.
    std::string before = path.empty() || std::filesystem::is_directory(path) ? "" : test::ReadBytes(path);
    LogCapture log;
    std::string error;
    EXPECT_EQ(PreferenceStore::Open(path, &error), nullptr);
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    EXPECT_TRUE(log.Contains("Could not open preference store", LogLevel::Error));
    if (!before.empty()) {
      EXPECT_TRUE(test::ReadBytes(path) == before) << "the file was changed";
    }
  }
}

// The log must shrink to zero bytes, so a checkpoint that copies the pages but leaves the log at
// its old length would fail. The last read shows that the original handle still works afterwards.
TEST_F(PreferenceStoreTest, CheckpointEmptiesTheLogIntoTheDatabaseFile) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(store->SetInt(test::Numbered("k", i), i));
  const std::string wal = file + "-wal";
  // Without this check, the later comparison with zero could pass on a log that never held
  // anything.
  ASSERT_GT(std::filesystem::file_size(wal), 0u);

  EXPECT_TRUE(store->Checkpoint());
  EXPECT_EQ(std::filesystem::file_size(wal), 0u);
  // The values are now in the main file: a copy of it alone holds them.
  std::filesystem::copy_file(file, dir.File("copy.db"));
  // The copy has no -wal file beside it, so its values can come only from the main file. k199 is
  // the last key written and thus the likeliest to be missing.
  auto copy = PreferenceStore::Open(dir.File("copy.db"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetInt("k199", -1), 199);
  EXPECT_EQ(store->GetInt("k5"), 5);
}

// Saves the three variables before a test and restores them afterwards. The environment belongs to
// the whole process, so a leftover value would reach tests that run later.
class DefaultPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"VORNIK_PREFS", "XDG_DATA_HOME", "HOME"}) {
      const char* v = std::getenv(name);
      // The text is copied because a later setenv may invalidate the pointer from getenv. nullopt
      // marks a variable that was not set, which TearDown must remove again.
      saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    for (auto& [name, value] : saved) Put(name.c_str(), value);
  }
  static void Put(const char* name, const std::optional<std::string>& value) {
    if (value) {
      // The final 1 tells setenv to overwrite; with 0, a variable that is already set would keep
      // its old value.
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Each row sets or unsets all three variables, so nothing carries over from the row before. A
// relative override is used as it stands, but a relative data home is passed over: "relative/data"
// with home "/h" gives /h/.local/share/vornik/preferences.db.
TEST_F(DefaultPathTest, ChoosesTheOverrideThenTheDataHomeThenHome) {
  // The last row leaves HOME unset and expects the folder from the account's password entry. That
  // differs between machines, so it is looked up here; without one, the expected path is just
  // preferences.db.
  passwd* entry = getpwuid(getuid());
  const std::string accountHome = entry && entry->pw_dir ? entry->pw_dir : "";
  using Env = std::optional<std::string>;
  struct Case {
    Env prefs, dataHome, home;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/x/p.db", "/d", "/h", "/x/p.db"},
      {"relative.db", "/d", "/h", "relative.db"},
      {"", "/d", "/h", "/d/vornik/preferences.db"},
      {std::nullopt, "/d", "/h", "/d/vornik/preferences.db"},
      {std::nullopt, "relative/data", "/h", "/h/.local/share/vornik/preferences.db"},
      {std::nullopt, "", "/h", "/h/.local/share/vornik/preferences.db"},
      {std::nullopt, std::nullopt, "/h", "/h/.local/share/vornik/preferences.db"},
      {std::nullopt, std::nullopt, std::nullopt,
       accountHome.empty() ? "preferences.db" : accountHome + "/.local/share/vornik/preferences.db"},
  };
  for (const Case& c : cases) {
    Put("VORNIK_PREFS", c.prefs);
    Put("XDG_DATA_HOME", c.dataHome);
    Put("HOME", c.home);
    EXPECT_EQ(PreferenceStore::DefaultPath(), c.expected)
        << "VORNIK_PREFS=" << c.prefs.value_or("<unset>") << " XDG_DATA_HOME=" << c.dataHome.value_or("<unset>")
        << " HOME=" << c.home.value_or("<unset>");
  }
}

}  // namespace
}  // namespace vk
