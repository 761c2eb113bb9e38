// Every component type named by a shipped content file is known once RegisterAllTypes has run:
// a class left out of its folder's register file fails here, not when a player first meets it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/RegisterAllTypes.h"
#include "platform/core/TypeInfo.h"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Every "type" of an entry of a "components" list, at any depth (children, nested templates).
void CollectComponentTypes(const Json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "components" && it.value().is_array()) {
        for (const Json& c : it.value())
          if (c.is_object() && c.contains("type") && c["type"].is_string()) out.insert(c["type"].get<std::string>());
      }
      CollectComponentTypes(it.value(), out);
    }
  } else if (j.is_array()) {
    for (const Json& e : j) CollectComponentTypes(e, out);
  }
}

// Names that are not registered component types.
std::vector<std::string> Unknown(const std::set<std::string>& names) {
  std::vector<std::string> missing;
  for (const std::string& n : names) {
    const vk::TypeInfo* t = vk::TypeRegistry::Find(n);
    if (!t || !t->IsComponent()) missing.push_back(n);
  }
  return missing;
}

TEST(ContentTypesTest, TheScanFindsComponentsAtEveryDepth) {
  vk::RegisterAllTypes();
  Json file = Json::parse(R"({"root":{"name":"A","components":[{"type":"DamageManager"}],
    "children":[{"name":"B","components":[{"type":"NoSuchComponent"},{"type":"Rigidbody"}],
                 "children":[{"name":"C","components":[{"type":"DamagePackage"}]}]}]}})");
  std::set<std::string> names;
  CollectComponentTypes(file, names);
  EXPECT_EQ(names, (std::set<std::string>{"DamageManager", "NoSuchComponent", "Rigidbody", "DamagePackage"}));
  // An unknown name and a record (not a component) are both refused.
  EXPECT_EQ(Unknown(names), (std::vector<std::string>{"DamagePackage", "NoSuchComponent"}));
}

TEST(ContentTypesTest, EveryComponentTypeOfShippedContentIsRegistered) {
  vk::RegisterAllTypes();
  const char* src = std::getenv("VK_SOURCE_DIR");
  fs::path root = fs::path(src ? src : ".") / "content";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    Json j = Json::parse(in, nullptr, /*allow_exceptions=*/false);
    ASSERT_FALSE(j.is_discarded()) << entry.path() << " is not valid JSON";
    std::set<std::string> names;
    CollectComponentTypes(j, names);
    for (const std::string& missing : Unknown(names))
      ADD_FAILURE() << entry.path().lexically_relative(root) << " names \"" << missing
                    << "\", which no Register...Types() function registers as a component";
    ++files;
  }
  EXPECT_GT(files, 0) << "no content files found under " << root;
}

}  // namespace
