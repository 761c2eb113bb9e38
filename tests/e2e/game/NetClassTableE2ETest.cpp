// The committed class table (docs/protocol-classes.md) is what the game executable registers.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string RunAndCapture(const std::string& command, int& status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  status = pclose(p);
  return out;
}

TEST(NetClassTableE2E, DocumentMatchesTheBuild) {
  const char* bin = std::getenv("VK_BINARY_DIR");
  const char* src = std::getenv("VK_SOURCE_DIR");
  ASSERT_TRUE(bin && src) << "VK_BINARY_DIR and VK_SOURCE_DIR are set by the test runner";
  int status = -1;
  std::string table = RunAndCapture(std::string(bin) + "/bin/vornik --net-classes", status);
  ASSERT_EQ(status, 0);
  ASSERT_NE(table.find("Class-table hash"), std::string::npos) << table;
  // The engine's own lobby row is part of the table like every game class.
  EXPECT_NE(table.find("\n## NetworkLobbyPlayer\n"), std::string::npos);
  EXPECT_NE(table.find("\n## PlayerCharacter\n"), std::string::npos);
  std::string doc = ReadFile(std::string(src) + "/docs/protocol-classes.md");
  EXPECT_EQ(doc, table) << "docs/protocol-classes.md is out of date: run scripts/gen-protocol-classes.sh";
}

}  // namespace
