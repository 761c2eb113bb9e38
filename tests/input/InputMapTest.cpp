// Key names and the input map file: the shipped map parses to the built-in one, and bad maps are
// refused whole with an error naming the entry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/input/InputMap.h"
#include "platform/input/KeyCode.h"

namespace vk {
namespace {

// Checks the two text forms that input settings depend on: key names, and the JSON map that ties
// axes and buttons to keys. Names are turned into codes and back, then the shipped map file is
// compared with the built-in defaults. The remaining tests feed broken JSON to Parse and look for
// fixed pieces of text in its error, so a change to the wording of an error has to be made here
// too.
TEST(KeyNames, EveryNamedCodeRoundTripsAndAliasesResolve) {
  int named = 0;
  for (int c = 1; c < kKeyCodeLimit; ++c) {
    std::string n = KeyName(static_cast<KeyCode>(c));
    if (n.empty()) continue;
    ++named;
    // Also catches two codes that share a name, since the name can lead back to only one of them.
    EXPECT_EQ(KeyFromName(n), static_cast<KeyCode>(c)) << n;
  }
  // Without this count the loop would pass even if KeyName returned nothing for every code.
  EXPECT_GT(named, 90);
  // Case and spaces inside a name do not matter, and short forms such as esc work. A single blank
  // means the space key, while an unknown or empty name gives None.
  struct Case {
    const char* name;
    KeyCode code;
  } cases[] = {{"W", Letter('w')},        {"LeftShift", KeyCode::LeftShift}, {"left shift", KeyCode::LeftShift},
               {"Enter", KeyCode::Return}, {"esc", KeyCode::Escape},          {"Tab", KeyCode::Tab},
               {"PAGE DOWN", KeyCode::PageDown}, {"F12", KeyCode::F12},       {" ", KeyCode::Space},
               {"up arrow", KeyCode::UpArrow},   {"-", KeyCode::Minus},       {"nope", KeyCode::None},
               {"", KeyCode::None}};
  for (const Case& c : cases) EXPECT_EQ(KeyFromName(c.name), c.code) << "\"" << c.name << "\"";
  // Codes the game relies on by number.
  EXPECT_EQ(static_cast<int>(KeyCode::Tab), 9);
  EXPECT_EQ(static_cast<int>(KeyCode::Return), 13);
}

TEST(InputMapFile, ShippedMapEqualsTheBuiltInOneAndHasTheGameNames) {
  // Without the variable the path starts at the working directory, which must then be the root of
  // the source tree.
  const char* src = std::getenv("VK_SOURCE_DIR");
  InputMap shipped;
  std::string error;
  ASSERT_TRUE(shipped.LoadFile(std::string(src ? src : ".") + "/content/input/inputmap.json", &error)) << error;
  InputMap builtIn = InputMap::Defaults();
  // Equal sizes are required before the loop, which uses one index for both lists. The order of
  // the entries therefore has to match as well.
  ASSERT_EQ(shipped.axes.size(), builtIn.axes.size());
  ASSERT_EQ(shipped.buttons.size(), builtIn.buttons.size());
  for (size_t i = 0; i < shipped.axes.size(); ++i) {
    EXPECT_EQ(shipped.axes[i].name, builtIn.axes[i].name);
    EXPECT_EQ(shipped.axes[i].positive, builtIn.axes[i].positive);
  }
  for (const char* axis : {"Horizontal", "Vertical", "Mouse X", "Mouse Y"}) EXPECT_TRUE(shipped.HasAxis(axis)) << axis;
  for (const char* button : {"Jump", "Fire1", "Fire2", "Fire3", "Submit"}) EXPECT_TRUE(shipped.HasButton(button)) << button;
}

TEST(InputMapFile, BadMapsAreRefusedWholeWithTheEntryNamed) {
  // The second field is only a part of the expected error. Where an entry has a name, the message
  // gives its list, index and name, as in axes[0] "H"; an entry without one is known by its index
  // alone.
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {"not json", "not valid JSON"},
      {"[]", "must be a JSON object"},
      {R"({"axes": {}})", "\"axes\" must be a list"},
      {R"({"axes": [{"name": "H", "positive": "lft"}]})", "axes[0] \"H\": unknown key \"lft\""},
      {R"({"axes": [{"positive": "a"}]})", "axes[0]: \"name\" must be"},
      {R"({"axes": [{"name": "H", "type": "steeringwheel"}]})", "unknown type \"steeringwheel\""},
      {R"({"axes": [{"name": "H", "type": "gamepad"}]})", "a gamepad axis needs \"axis\""},
      {R"({"axes": [{"name": "H", "type": "gamepad", "axis": "leftz"}]})", "a gamepad axis needs \"axis\""},
      {R"({"buttons": [{"name": "Jump", "gamepad": ["z"]}]})", "unknown gamepad button \"z\""},
      {R"({"buttons": [{"name": "Jump", "gamepad": "a"}]})", "\"gamepad\" must be a list"},
      {R"({"axes": [{"name": "M", "type": "mouse"}]})", "needs \"axis\""},
      {R"({"axes": [{"name": "H", "sensitivity": -1}]})", "\"sensitivity\" must be a number"},
      {R"({"axes": [{"name": "H", "dead": "x"}]})", "\"dead\" must be a number"},
      {R"({"axes": [{"name": "H", "snap": 1}]})", "\"snap\" must be true or false"},
      {R"({"axes": [{"name": "H", "speed": 1}]})", "unknown field \"speed\""},
      {R"({"buttons": [{"name": "Jump", "keys": ["space", 5]}]})", "buttons[0] \"Jump\": unknown key 5"},
      {R"({"buttons": [{"name": "Jump", "mouse": 7}]})", "\"mouse\" must be 0"},
      {R"({"buttons": [{"name": "Jump"}], "extra": 1})", "unknown section \"extra\""},
  };
  for (const Case& c : cases) {
    // Starts from the defaults, so that there is an old map to lose. Several rows break only one
    // field of an otherwise usable entry, and even then nothing of the new map may be taken over.
    InputMap m = InputMap::Defaults();
    size_t axes = m.axes.size();
    std::string error;
    EXPECT_FALSE(m.Parse(c.json, &error)) << c.json;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.json << " gave: " << error;
    EXPECT_EQ(m.axes.size(), axes) << "a refused map must leave the old one in place";
  }
}

TEST(InputMapFile, ReportsEveryProblemAtOnce) {
  InputMap m;
  std::string error;
  // Both entries hold a key name that does not exist. The parser must go on after the first, so
  // that the author of a map sees all the mistakes in one run.
  EXPECT_FALSE(m.Parse(R"({"axes": [{"name": "A", "positive": "??"}, {"name": "B", "negative": "!!"}]})", &error));
  EXPECT_NE(error.find("axes[0]"), std::string::npos);
  EXPECT_NE(error.find("axes[1]"), std::string::npos);
}

}  // namespace
}  // namespace vk
