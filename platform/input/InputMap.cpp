/*
 * Reads the named axis and button bindings from JSON and checks them strictly. LoadFile reads a
 * file and hands its text to Parse, which hands the JSON tree to ParseJson, where all the checks
 * are made. ParseJson fills a separate map while a Reader gathers the problems, and it replaces
 * this map once the whole input has passed. A bad input therefore reports many problems at once
 * and changes nothing. The built-in map goes through the same path.
 */
#include "platform/input/InputMap.h"

#include <fstream>
#include <sstream>

namespace vk {

namespace {

using Json = nlohmann::json;

// Keep the key names here in step with content/input/inputmap.json.
const char* kDefault = R"({
  "axes": [
    {"name": "Horizontal", "type": "keys", "positive": "d", "negative": "a", "altPositive": "right", "altNegative": "left",
     "sensitivity": 3, "gravity": 3, "dead": 0.001, "snap": true},
    {"name": "Vertical", "type": "keys", "positive": "w", "negative": "s", "altPositive": "up", "altNegative": "down",
     "sensitivity": 3, "gravity": 3, "dead": 0.001, "snap": true},
    {"name": "Mouse X", "type": "mouse", "axis": "x", "sensitivity": 0.1},
    {"name": "Mouse Y", "type": "mouse", "axis": "y", "sensitivity": 0.1},
    {"name": "Mouse ScrollWheel", "type": "mouse", "axis": "wheel", "sensitivity": 0.1},
    {"name": "Horizontal", "type": "gamepad", "axis": "leftx", "dead": 0.15},
    {"name": "Vertical", "type": "gamepad", "axis": "lefty", "dead": 0.15},
    {"name": "Mouse X", "type": "gamepad", "axis": "rightx", "sensitivity": 12, "perSecond": true, "dead": 0.15},
    {"name": "Mouse Y", "type": "gamepad", "axis": "righty", "sensitivity": 12, "perSecond": true, "dead": 0.15}
  ],
  "buttons": [
    {"name": "Jump", "keys": ["space"], "gamepad": ["a"]},
    {"name": "Fire1", "keys": ["left ctrl"], "mouse": 0, "gamepad": ["righttrigger"]},
    {"name": "Fire2", "keys": ["left alt"], "mouse": 1, "gamepad": ["lefttrigger"]},
    {"name": "Fire3", "mouse": 2},
    {"name": "Submit", "keys": ["return", "keypad enter"]},
    {"name": "Cancel", "keys": ["escape"]},
    {"name": "Crouch", "gamepad": ["b"]},
    {"name": "Interact", "gamepad": ["x"]},
    {"name": "Reload", "gamepad": ["y"]},
    {"name": "View", "gamepad": ["back"]}
  ]
})";

// Holds the problems found so far and the entry being read. "where" must be set before an entry's
// fields are read, since Fail puts it in front of each message.
struct Reader {
  std::vector<std::string> errors;
  std::string where;

  void Fail(const std::string& what) { errors.push_back(where + ": " + what); }

  // A missing field or an empty name leaves out as it was, which for a new binding means no key.
  // An unknown name sets out to None and records a problem; ParseJson ignores the result and goes
  // by the error list.
  bool Key(const Json& o, const char* field, KeyCode& out) {
    if (!o.contains(field)) return true;
    const Json& v = o[field];
    if (!v.is_string()) {
      Fail(std::string("\"") + field + "\" must be a key name");
      return false;
    }
    std::string n = v.get<std::string>();
    if (n.empty()) return true;
    out = KeyFromName(n);
    if (out == KeyCode::None) {
      Fail("unknown key \"" + n + "\"");
      return false;
    }
    return true;
  }
  // A missing or rejected value leaves out alone, so the caller's default stays. With the range 0
  // to 1000, a sensitivity of 1500 is reported and the earlier value kept.
  void Number(const Json& o, const char* field, float& out, float lo, float hi) {
    if (!o.contains(field)) return;
    const Json& v = o[field];
    // The range test is written as a negated "inside", so a value that compares false with both
    // ends is refused too. It compares as double, before the narrowing to float.
    if (!v.is_number() || !(v.get<double>() >= lo && v.get<double>() <= hi)) {
      Fail(std::string("\"") + field + "\" must be a number from " + std::to_string(lo) + " to " + std::to_string(hi));
      return;
    }
    out = v.get<float>();
  }
  void Bool(const Json& o, const char* field, bool& out) {
    if (!o.contains(field)) return;
    if (!o[field].is_boolean()) {
      Fail(std::string("\"") + field + "\" must be true or false");
      return;
    }
    out = o[field].get<bool>();
  }
  // Also adds the name to "where", so later messages read like: axes[2] "Horizontal": ... It must
  // run once per entry, after "where" has been reset, or the names would pile up.
  bool Name(const Json& o, std::string& out) {
    if (!o.contains("name") || !o["name"].is_string() || o["name"].get<std::string>().empty() ||
        o["name"].get<std::string>().size() > 64) {
      Fail("\"name\" must be a non-empty text of at most 64 characters");
      return false;
    }
    out = o["name"].get<std::string>();
    where += " \"" + out + "\"";
    return true;
  }
};

}  // namespace

const char* InputMap::DefaultJson() { return kDefault; }

// kDefault has to pass the same checks as a file: a rejected text would leave this map without
// axes and buttons, and the error text is not passed on.
InputMap InputMap::Defaults() {
  InputMap m;
  std::string error;
  m.Parse(kDefault, &error);
  return m;
}

bool InputMap::Parse(const std::string& text, std::string* error) {
  // With exceptions turned off, bad syntax comes back as a discarded value instead of being
  // thrown.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = "the input map is not valid JSON";
    return false;
  }
  return ParseJson(j, error);
}

// The error pointer may be null. Parse writes into a local string so that the path can be put in
// front; with several problems it precedes the first line.
bool InputMap::LoadFile(const std::string& path, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot open \"" + path + "\"";
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  std::string e;
  if (!Parse(ss.str(), &e)) {
    if (error) *error = path + ": " + e;
    return false;
  }
  return true;
}

bool InputMap::ParseJson(const Json& j, std::string* error) {
  Reader r;
  // Entries are collected here and moved into this map at the end, which is what keeps the current
  // bindings intact on failure.
  InputMap out;
  if (!j.is_object()) {
    if (error) *error = "the input map must be a JSON object with \"axes\" and \"buttons\"";
    return false;
  }
  // Unknown sections are errors, so a misspelt "axis" section is reported instead of silently
  // giving no axes.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "axes" && it.key() != "buttons") r.errors.push_back("unknown section \"" + it.key() + "\"");
  if (j.contains("axes")) {
    if (!j["axes"].is_array()) r.errors.push_back("\"axes\" must be a list");
    else
      for (size_t i = 0; i < j["axes"].size(); ++i) {
        const Json& o = j["axes"][i];
        r.where = "axes[" + std::to_string(i) + "]";
        if (!o.is_object()) {
          r.Fail("must be an object");
          continue;
        }
        AxisBinding a;
        // An entry without a usable name is skipped with that one message; its other fields are
        // not checked.
        if (!r.Name(o, a.name)) continue;
        std::string type = o.value("type", std::string("keys"));
        if (type == "keys") {
          a.source = AxisBinding::Source::Keys;
          r.Key(o, "positive", a.positive);
          r.Key(o, "negative", a.negative);
          r.Key(o, "altPositive", a.altPositive);
          r.Key(o, "altNegative", a.altNegative);
        } else if (type == "mouse") {
          // A missing or non-text axis becomes an empty string, which matches none of the choices
          // and ends in the same message as a wrong one.
          std::string axis = o.contains("axis") && o["axis"].is_string() ? o["axis"].get<std::string>() : "";
          if (axis == "x") a.source = AxisBinding::Source::MouseX;
          else if (axis == "y") a.source = AxisBinding::Source::MouseY;
          else if (axis == "wheel") a.source = AxisBinding::Source::MouseWheel;
          else r.Fail("a mouse axis needs \"axis\": \"x\", \"y\" or \"wheel\"");
          // The defaults for the source are set before the shared fields are read below, so a
          // value in the entry overrides them. A mouse axis without "sensitivity" gets 0.1 per
          // pixel, not the 3 meant for keys.
          a.sensitivity = 0.1f;
        } else if (type == "gamepad") {
          a.source = AxisBinding::Source::Gamepad;
          std::string axis = o.contains("axis") && o["axis"].is_string() ? o["axis"].get<std::string>() : "";
          a.padAxis = GamepadAxisFromName(axis);
          if (a.padAxis == GamepadAxis::None)
            r.Fail("a gamepad axis needs \"axis\": \"leftx\", \"lefty\", \"rightx\", \"righty\", \"lefttrigger\" or "
                   "\"righttrigger\"");
          a.sensitivity = 1;
          // Sticks rarely rest at exactly zero, so the pad's default dead zone is far wider than
          // the 0.001 for keys.
          a.dead = 0.15f;
        } else {
          r.Fail("unknown type \"" + type + "\" (keys, mouse or gamepad)");
        }
        r.Number(o, "sensitivity", a.sensitivity, 0, 1000);
        r.Number(o, "gravity", a.gravity, 0, 1000);
        r.Number(o, "dead", a.dead, 0, 1);
        r.Bool(o, "snap", a.snap);
        r.Bool(o, "invert", a.invert);
        r.Bool(o, "perSecond", a.perSecond);
        // Fields are checked against one list for all types, so "gravity" on a mouse axis is
        // accepted though it has no effect there, while a misspelt field is an error.
        for (auto f = o.begin(); f != o.end(); ++f) {
          static const char* known[] = {"name", "type", "positive", "negative", "altPositive", "altNegative", "axis",
                                        "sensitivity", "gravity", "dead", "snap", "invert", "perSecond"};
          bool ok = false;
          for (const char* k : known) ok = ok || f.key() == k;
          if (!ok) r.Fail("unknown field \"" + f.key() + "\"");
        }
        out.axes.push_back(a);
      }
  }
  if (j.contains("buttons")) {
    if (!j["buttons"].is_array()) r.errors.push_back("\"buttons\" must be a list");
    else
      for (size_t i = 0; i < j["buttons"].size(); ++i) {
        const Json& o = j["buttons"][i];
        r.where = "buttons[" + std::to_string(i) + "]";
        if (!o.is_object()) {
          r.Fail("must be an object");
          continue;
        }
        ButtonBinding b;
        if (!r.Name(o, b.name)) continue;
        if (o.contains("keys")) {
          if (!o["keys"].is_array()) r.Fail("\"keys\" must be a list of key names");
          else
            for (const Json& k : o["keys"]) {
              // Text that names no key and items that are not text both end as None; dump prints
              // the item as JSON, so a number or a nested list can be shown too.
              KeyCode code = k.is_string() ? KeyFromName(k.get<std::string>()) : KeyCode::None;
              if (code == KeyCode::None) r.Fail("unknown key " + k.dump());
              else b.keys.push_back(code);
            }
        }
        if (o.contains("mouse")) {
          // The upper limit matches InputState::kMouseButtons, which is 3. Leaving the field out
          // keeps -1, meaning no mouse button.
          if (!o["mouse"].is_number_integer() || o["mouse"].get<int>() < 0 || o["mouse"].get<int>() > 2)
            r.Fail("\"mouse\" must be 0 (left), 1 (right) or 2 (middle)");
          else
            b.mouseButton = o["mouse"].get<int>();
        }
        if (o.contains("gamepad")) {
          if (!o["gamepad"].is_array()) r.Fail("\"gamepad\" must be a list of gamepad button names");
          else
            for (const Json& k : o["gamepad"]) {
              GamepadButton pad = k.is_string() ? GamepadButtonFromName(k.get<std::string>()) : GamepadButton::None;
              if (pad == GamepadButton::None) r.Fail("unknown gamepad button " + k.dump());
              else b.gamepad.push_back(pad);
            }
        }
        for (auto f = o.begin(); f != o.end(); ++f)
          if (f.key() != "name" && f.key() != "keys" && f.key() != "mouse" && f.key() != "gamepad")
            r.Fail("unknown field \"" + f.key() + "\"");
        out.buttons.push_back(b);
      }
  }
  // One problem anywhere rejects the whole map, including the entries that were read without
  // trouble.
  if (!r.errors.empty()) {
    if (error) {
      error->clear();
      // Lines are joined with a break before each one but the first, so the text does not end in
      // an empty line.
      for (size_t i = 0; i < r.errors.size(); ++i) *error += (i ? "\n" : "") + r.errors[i];
    }
    return false;
  }
  *this = std::move(out);
  return true;
}

// Names are compared exactly, with case and spaces, unlike gamepad names, which are folded first.
bool InputMap::HasAxis(const std::string& name) const {
  for (const AxisBinding& a : axes)
    if (a.name == name) return true;
  return false;
}

bool InputMap::HasButton(const std::string& name) const {
  for (const ButtonBinding& b : buttons)
    if (b.name == name) return true;
  return false;
}

}  // namespace vk
