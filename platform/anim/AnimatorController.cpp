/*
 * Turns the JSON description of an animation controller into an AnimatorController, or into one
 * message that names the faulty place. Parse runs a Parser, which fills the controller in a fixed
 * order: parameters, clips, the states of every layer, then the transitions. Names become indices
 * into the controller's lists as they are read, so whatever is named must already be in place.
 * Small readers check each value's type and range, and the first fault throws a ParseError that
 * abandons the whole parse. Parse catches it, so the caller gets either a complete controller or
 * null.
 */
#include "platform/anim/AnimatorController.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>

#include <fmt/format.h>

#include "platform/core/FieldTraits.h"

namespace vk {

namespace {

using Json = nlohmann::json;

// Parse failure: the message already names the place.
struct ParseError {
  // Ready to show except for the source name, which Parse puts in front.
  std::string message;
};

// Callers build the place up level by level, so a message reads like: layer "Base": state "Run":
// unknown clip "run2". An empty place, used for the top level, leaves out the colon. It does not
// return, so code after a failed check can rely on the check having held.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw ParseError{where.empty() ? what : where + ": " + what};
}

// Refuses keys outside the list, so a misspelt optional key is reported instead of silently
// falling back to its default. It also proves that the value is an object, so it runs before the
// readers below look up keys in it. A new key must be added to its caller's list as well as read.
void CheckKeys(const Json& j, const std::string& where, std::initializer_list<const char*> allowed) {
  if (!j.is_object()) Fail(where, "expected an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool ok = false;
    for (const char* a : allowed) ok = ok || it.key() == a;
    if (!ok) Fail(where, fmt::format("unknown key \"{}\"", it.key()));
  }
}

// A required string must be present and not empty. For an optional one, a missing key gives the
// default, while an explicit "" is returned as it stands; with the default left at "", callers
// cannot tell the two apart and treat both as not given.
std::string String(const Json& j, const char* key, const std::string& where, bool required = true,
                   const std::string& def = "") {
  auto it = j.find(key);
  if (it == j.end()) {
    if (required) Fail(where, fmt::format("\"{}\" is missing", key));
    return def;
  }
  if (!it->is_string()) Fail(where, fmt::format("\"{}\" must be a string", key));
  std::string s = it->get<std::string>();
  if (required && s.empty()) Fail(where, fmt::format("\"{}\" must not be empty", key));
  return s;
}

// The default is returned unchecked; callers that limit the range test the result afterwards,
// which covers both cases.
float Number(const Json& j, const char* key, const std::string& where, float def) {
  auto it = j.find(key);
  if (it == j.end()) return def;
  if (!it->is_number()) Fail(where, fmt::format("\"{}\" must be a number", key));
  double v = it->get<double>();
  // Tested as a double, before narrowing, so the conversion to float cannot overflow: 1e9 passes,
  // 2e9 is refused.
  if (!std::isfinite(v) || std::fabs(v) > 1e9) Fail(where, fmt::format("\"{}\" must be a finite number", key));
  return static_cast<float>(v);
}

// Strict about the type: 0, 1 and "true" are refused rather than converted.
bool Bool(const Json& j, const char* key, const std::string& where, bool def) {
  auto it = j.find(key);
  if (it == j.end()) return def;
  if (!it->is_boolean()) Fail(where, fmt::format("\"{}\" must be true or false", key));
  return it->get<bool>();
}

// A missing list counts as an empty one, so callers can loop without a test. The result refers
// into the document itself, or to the shared empty list, and is valid only as long as the document
// is.
const Json& Array(const Json& j, const char* key, const std::string& where) {
  // Static because a reference to it is returned and must outlive the call.
  static const Json kEmpty = Json::array();
  auto it = j.find(key);
  if (it == j.end()) return kEmpty;
  if (!it->is_array()) Fail(where, fmt::format("\"{}\" must be a list", key));
  return *it;
}

// Gives the same words the "type" key accepts, for use in error messages.
const char* TypeName(AnimParamType t) {
  switch (t) {
    case AnimParamType::Int: return "int";
    case AnimParamType::Float: return "float";
    case AnimParamType::Bool: return "bool";
    case AnimParamType::Trigger: return "trigger";
  }
  return "?";
}

// Fills the controller it is given in place. After a failure that controller is left half built,
// so it must be thrown away, as Parse does.
class Parser {
 public:
  explicit Parser(AnimatorController& c) : c(c) {}

  // The order matters: layers look up parameters and clips by name, so both lists must be complete
  // before the first layer is read.
  void Run(const Json& root) {
    CheckKeys(root, "", {"parameters", "clips", "layers"});
    ParseParameters(Array(root, "parameters", ""));
    ParseClips(Array(root, "clips", ""));
    const Json& layers = Array(root, "layers", "");
    if (layers.empty()) Fail("", "a controller needs at least one layer");
    // Layers are called by index in messages until their own names have been read.
    for (size_t i = 0; i < layers.size(); ++i) ParseLayerStates(layers[i], fmt::format("layer {}", i));
    // Transitions name states that may come later in the file: a second pass.
    for (size_t i = 0; i < layers.size(); ++i) ParseLayerLinks(layers[i], static_cast<int>(i));
  }

 private:
  void ParseParameters(const Json& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      // Replaced by the name as soon as that is known, so later messages are easier to trace back
      // to the entry.
      std::string where = fmt::format("parameter {}", i);
      const Json& p = list[i];
      CheckKeys(p, where, {"name", "type", "default"});
      AnimParameter param;
      param.name = String(p, "name", where);
      where = fmt::format("parameter \"{}\"", param.name);
      std::string type = String(p, "type", where);
      if (type == "int") param.type = AnimParamType::Int;
      else if (type == "float") param.type = AnimParamType::Float;
      else if (type == "bool") param.type = AnimParamType::Bool;
      else if (type == "trigger") param.type = AnimParamType::Trigger;
      else Fail(where, fmt::format("unknown type \"{}\" (int, float, bool or trigger)", type));
      // Without this key the parameter keeps the default value an AnimParameter starts with.
      if (auto it = p.find("default"); it != p.end()) {
        if (param.type == AnimParamType::Trigger) Fail(where, "a trigger has no default");
        if (param.type == AnimParamType::Bool) {
          // All types share one float for their default, so a bool is stored as 1 or 0.
          param.defaultValue = Bool(p, "default", where, false) ? 1.0f : 0.0f;
        } else {
          param.defaultValue = Number(p, "default", where, 0);
          // An int's default is held as a float too, so fractions must be caught here: 2.5 differs
          // from its floor 2 and is refused, -3 equals its floor and passes.
          if (param.type == AnimParamType::Int && param.defaultValue != std::floor(param.defaultValue))
            Fail(where, "the default of an int must be a whole number");
        }
      }
      // Looked up before the parameter is added, otherwise it would find itself. Unique names keep
      // the later lookups by name unambiguous.
      if (c.FindParameter(param.name) >= 0) Fail(where, "declared twice");
      c.parameters.push_back(std::move(param));
    }
  }

  // The duration is settled before the events are read, because each event's time is checked
  // against it.
  void ParseClips(const Json& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      std::string where = fmt::format("clip {}", i);
      const Json& j = list[i];
      CheckKeys(j, where, {"name", "duration", "loop", "curves", "events"});
      AnimClip clip;
      clip.name = String(j, "name", where);
      where = fmt::format("clip \"{}\"", clip.name);
      for (const AnimClip& other : c.clips)
        if (other.name == clip.name) Fail(where, "declared twice");
      // A clip that gives no duration lasts 1.
      clip.duration = Number(j, "duration", where, 1);
      if (clip.duration <= 0) Fail(where, "\"duration\" must be greater than 0");
      clip.loop = Bool(j, "loop", where, false);
      const Json& curves = Array(j, "curves", where);
      for (size_t k = 0; k < curves.size(); ++k) clip.curves.push_back(ParseCurve(curves[k], fmt::format("{}: curve {}", where, k)));
      const Json& events = Array(j, "events", where);
      for (size_t k = 0; k < events.size(); ++k)
        clip.events.push_back(ParseEvent(events[k], fmt::format("{}: event {}", where, k), clip.duration));
      // Events may be written in any order. The sort is stable so that events at the same time
      // keep their order in the file: times 0.5 (A), 0.2 (B), 0.5 (C) become B, A, C.
      std::stable_sort(clip.events.begin(), clip.events.end(),
                       [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
      c.clips.push_back(std::move(clip));
    }
  }

  // One curve drives one axis of one property, so moving an object along x and y takes two curves.
  AnimCurve ParseCurve(const Json& j, const std::string& where) {
    CheckKeys(j, where, {"path", "property", "axis", "keys"});
    AnimCurve curve;
    curve.path = String(j, "path", where, false);
    // An empty or missing path is allowed. The test looks for two dots anywhere in the text, so a
    // name such as "a..b" is refused as well.
    if (curve.path.find("..") != std::string::npos || (!curve.path.empty() && curve.path[0] == '/'))
      Fail(where, "\"path\" must lead below the animator's object");
    std::string prop = String(j, "property", where);
    if (prop == "position") curve.property = AnimProperty::Position;
    else if (prop == "rotation") curve.property = AnimProperty::Rotation;
    else if (prop == "scale") curve.property = AnimProperty::Scale;
    else Fail(where, fmt::format("unknown property \"{}\" (position, rotation or scale)", prop));
    std::string axis = String(j, "axis", where);
    if (axis == "x") curve.axis = 0;
    else if (axis == "y") curve.axis = 1;
    else if (axis == "z") curve.axis = 2;
    else Fail(where, fmt::format("unknown axis \"{}\" (x, y or z)", axis));
    // Read directly rather than through Array, which would let a missing list pass as an empty
    // one; a curve needs at least one key.
    auto keys = j.find("keys");
    if (keys == j.end() || !keys->is_array() || keys->empty()) Fail(where, "\"keys\" must be a non-empty list");
    // The result is an error text; empty means the keys were read.
    std::string e = FieldTraits<Curve>::FromJson(curve.curve, *keys, nullptr);
    if (!e.empty()) Fail(where, "\"keys\": " + e);
    return curve;
  }

  AnimEvent ParseEvent(const Json& j, const std::string& where, float duration) {
    CheckKeys(j, where, {"time", "method", "argument"});
    AnimEvent ev;
    // Number would quietly turn a missing time into 0, so its presence is tested first.
    if (!j.contains("time")) Fail(where, "\"time\" is missing");
    ev.time = Number(j, "time", where, 0);
    // Both ends are allowed: in a clip of length 2, events at 0 and at 2 are accepted, one at 2.1
    // is not.
    if (ev.time < 0 || ev.time > duration)
      Fail(where, fmt::format("\"time\" {} lies outside the clip (0..{})", ev.time, duration));
    ev.method = String(j, "method", where);
    if (auto it = j.find("argument"); it != j.end()) {
      // The integer test must come before the general number test, which is true for integers too.
      // So 3 is stored as an int and 3.0 as a float. An explicit null is accepted and leaves the
      // argument as if the key were absent.
      if (it->is_boolean()) ev.argument = it->get<bool>();
      else if (it->is_number_integer()) ev.argument = it->get<int>();
      else if (it->is_number()) ev.argument = Number(j, "argument", where, 0);
      else if (it->is_string()) ev.argument = it->get<std::string>();
      else if (!it->is_null()) Fail(where, "\"argument\" must be a number, a bool or a string");
    }
    return ev;
  }

  // Resolves the parameter named under the key to its index, provided its type is one of those
  // listed. An optional key that is missing or empty gives -1, meaning no parameter. The index
  // stays correct only while the parameter list keeps its order.
  int Parameter(const Json& j, const char* key, const std::string& where, std::initializer_list<AnimParamType> types,
                bool required) {
    std::string name = String(j, key, where, required);
    if (name.empty()) return -1;
    int p = c.FindParameter(name);
    if (p < 0) Fail(where, fmt::format("unknown parameter \"{}\"", name));
    bool ok = false;
    for (AnimParamType t : types) ok = ok || c.parameters[p].type == t;
    if (!ok) Fail(where, fmt::format("parameter \"{}\" is a {}, which cannot serve here", name, TypeName(c.parameters[p].type)));
    return p;
  }

  // First pass over a layer: everything except the default state and the transitions, which name
  // states. Their keys are still listed as allowed here, since the second pass does not check the
  // layer's keys again.
  void ParseLayerStates(const Json& j, const std::string& fallback) {
    CheckKeys(j, fallback, {"name", "defaultState", "ikPass", "weight", "humanoidPose", "states", "anyState"});
    AnimLayer layer;
    layer.name = String(j, "name", fallback);
    std::string where = fmt::format("layer \"{}\"", layer.name);
    for (const AnimLayer& other : c.layers)
      if (other.name == layer.name) Fail(where, "declared twice");
    layer.ikPass = Bool(j, "ikPass", where, false);
    layer.weight = Number(j, "weight", where, 1);
    if (layer.weight < 0 || layer.weight > 1) Fail(where, "\"weight\" must lie in 0..1");
    // The presence of the key switches the pose on, so an empty object {} enables it with default
    // settings.
    if (auto it = j.find("humanoidPose"); it != j.end()) ParseHumanoid(*it, where + ": humanoidPose", layer.humanoid);
    const Json& states = Array(j, "states", where);
    if (states.empty()) Fail(where, "a layer needs at least one state");
    for (size_t i = 0; i < states.size(); ++i) {
      std::string sw = fmt::format("{}: state {}", where, i);
      const Json& s = states[i];
      CheckKeys(s, sw, {"name", "clip", "speed", "speedParameter", "transitions"});
      AnimState state;
      state.name = String(s, "name", sw);
      sw = fmt::format("{}: state \"{}\"", where, state.name);
      for (const AnimState& other : layer.states)
        if (other.name == state.name) Fail(sw, "declared twice");
      std::string clip = String(s, "clip", sw, false);
      // A state may go without a clip, but a clip that is named must exist. Clip names are unique,
      // so at most one matches; if none does, the index stays negative and the test after the loop
      // reports it.
      if (!clip.empty()) {
        for (size_t k = 0; k < c.clips.size(); ++k)
          if (c.clips[k].name == clip) state.clip = static_cast<int>(k);
        if (state.clip < 0) Fail(sw, fmt::format("unknown clip \"{}\"", clip));
      }
      state.speed = Number(s, "speed", sw, 1);
      if (state.speed < 0) Fail(sw, "\"speed\" must not be negative");
      state.speedParameter = Parameter(s, "speedParameter", sw, {AnimParamType::Float}, false);
      layer.states.push_back(std::move(state));
    }
    c.layers.push_back(std::move(layer));
  }

  // The four parameters are optional and become -1 when not given. Crouch and dead accept a float
  // or a bool.
  void ParseHumanoid(const Json& j, const std::string& where, HumanoidPoseSettings& h) {
    CheckKeys(j, where, {"speed", "crouch", "dead", "aimPitch", "walkSpeed", "runSpeed", "strideLength"});
    h.enabled = true;
    h.speed = Parameter(j, "speed", where, {AnimParamType::Float}, false);
    h.crouch = Parameter(j, "crouch", where, {AnimParamType::Float, AnimParamType::Bool}, false);
    h.dead = Parameter(j, "dead", where, {AnimParamType::Float, AnimParamType::Bool}, false);
    h.aimPitch = Parameter(j, "aimPitch", where, {AnimParamType::Float}, false);
    // The current values serve as defaults, so a file may override just one of them.
    h.walkSpeed = Number(j, "walkSpeed", where, h.walkSpeed);
    h.runSpeed = Number(j, "runSpeed", where, h.runSpeed);
    h.strideLength = Number(j, "strideLength", where, h.strideLength);
    // Tested once both are known, because giving only walkSpeed can still put it at or above the
    // default runSpeed.
    if (h.walkSpeed <= 0 || h.runSpeed <= h.walkSpeed) Fail(where, "need 0 < walkSpeed < runSpeed");
    if (h.strideLength <= 0) Fail(where, "\"strideLength\" must be greater than 0");
  }

  // Second pass over a layer. It relies on the first pass having added exactly one layer per list
  // entry and one state per "states" entry, in the same order, so the same index fits both the
  // JSON and the controller.
  void ParseLayerLinks(const Json& j, int layerIndex) {
    AnimLayer& layer = c.layers[layerIndex];
    std::string where = fmt::format("layer \"{}\"", layer.name);
    // Without this key the layer keeps the default state index it was created with.
    std::string def = String(j, "defaultState", where, false);
    if (!def.empty()) {
      layer.defaultState = c.FindState(layerIndex, def);
      if (layer.defaultState < 0) Fail(where, fmt::format("unknown default state \"{}\"", def));
    }
    const Json& any = Array(j, "anyState", where);
    for (size_t i = 0; i < any.size(); ++i)
      layer.anyState.push_back(ParseTransition(any[i], fmt::format("{}: anyState transition {}", where, i), layerIndex));
    // Plain indexing is allowed here because the first pass has already refused a layer whose
    // states are missing or empty; on a const document, indexing a missing key is not permitted.
    const Json& states = j["states"];
    for (size_t s = 0; s < states.size(); ++s) {
      std::string sw = fmt::format("{}: state \"{}\"", where, layer.states[s].name);
      const Json& list = Array(states[s], "transitions", sw);
      for (size_t i = 0; i < list.size(); ++i)
        layer.states[s].transitions.push_back(ParseTransition(list[i], fmt::format("{}: transition {}", sw, i), layerIndex));
    }
  }

  // Targets are looked up in the given layer only, so a transition cannot lead into another layer.
  AnimTransition ParseTransition(const Json& j, const std::string& where, int layerIndex) {
    CheckKeys(j, where, {"to", "conditions", "exitTime", "duration"});
    AnimTransition t;
    std::string to = String(j, "to", where);
    t.target = c.FindState(layerIndex, to);
    if (t.target < 0) Fail(where, fmt::format("unknown state \"{}\"", to));
    // Presence is recorded separately, since 0 is a valid exit time and cannot stand for "none".
    if (j.contains("exitTime")) {
      t.hasExitTime = true;
      t.exitTime = Number(j, "exitTime", where, 1);
      if (t.exitTime < 0) Fail(where, "\"exitTime\" must not be negative");
    }
    t.duration = Number(j, "duration", where, 0);
    if (t.duration < 0) Fail(where, "\"duration\" must not be negative");
    const Json& conds = Array(j, "conditions", where);
    for (size_t i = 0; i < conds.size(); ++i) t.conditions.push_back(ParseCondition(conds[i], fmt::format("{}: condition {}", where, i)));
    // With neither, nothing would decide when the transition is taken.
    if (!t.hasExitTime && t.conditions.empty())
      Fail(where, "a transition needs conditions, an exit time or both");
    return t;
  }

  AnimCondition ParseCondition(const Json& j, const std::string& where) {
    CheckKeys(j, where, {"parameter", "mode", "value"});
    AnimCondition cond;
    cond.parameter = Parameter(j, "parameter", where,
                               {AnimParamType::Int, AnimParamType::Float, AnimParamType::Bool, AnimParamType::Trigger}, true);
    AnimParamType type = c.parameters[cond.parameter].type;
    // Only a trigger may leave the mode out, because "if" is the one mode it accepts. For other
    // types the default is empty, which the next line reports as missing.
    std::string mode = String(j, "mode", where, false, type == AnimParamType::Trigger ? "if" : "");
    if (mode.empty()) Fail(where, "\"mode\" is missing");
    if (mode == "if") cond.mode = AnimConditionMode::If;
    else if (mode == "ifNot") cond.mode = AnimConditionMode::IfNot;
    else if (mode == "greater") cond.mode = AnimConditionMode::Greater;
    else if (mode == "less") cond.mode = AnimConditionMode::Less;
    else if (mode == "equals") cond.mode = AnimConditionMode::Equals;
    else if (mode == "notEqual") cond.mode = AnimConditionMode::NotEqual;
    else Fail(where, fmt::format("unknown mode \"{}\" (if, ifNot, greater, less, equals, notEqual)", mode));
    // Which modes suit which type: trigger takes if; bool takes if and ifNot; float takes greater
    // and less; int takes greater, less, equals and notEqual. So "equals" on a float is refused.
    bool ok = false;
    switch (type) {
      case AnimParamType::Trigger: ok = cond.mode == AnimConditionMode::If; break;
      case AnimParamType::Bool: ok = cond.mode == AnimConditionMode::If || cond.mode == AnimConditionMode::IfNot; break;
      case AnimParamType::Float: ok = cond.mode == AnimConditionMode::Greater || cond.mode == AnimConditionMode::Less; break;
      case AnimParamType::Int:
        ok = cond.mode != AnimConditionMode::If && cond.mode != AnimConditionMode::IfNot;
        break;
    }
    if (!ok) Fail(where, fmt::format("mode \"{}\" does not apply to a {} parameter", mode, TypeName(type)));
    bool needsValue = type == AnimParamType::Int || type == AnimParamType::Float;
    if (needsValue && !j.contains("value")) Fail(where, "\"value\" is missing");
    if (!needsValue && j.contains("value")) Fail(where, "a bool or trigger condition takes no \"value\"");
    // Stays 0 for a bool or trigger, for which a value has just been refused.
    cond.threshold = Number(j, "value", where, 0);
    return cond;
  }

  AnimatorController& c;
};

}  // namespace

// Linear search; gives -1 for an unknown name. The parser also uses it on the partly filled list
// to detect duplicates.
int AnimatorController::FindParameter(std::string_view name) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

// Gives -1 for a bad layer index as well as for an unknown name, so callers need only one test.
int AnimatorController::FindState(int layer, std::string_view name) const {
  if (layer < 0 || layer >= static_cast<int>(layers.size())) return -1;
  const auto& states = layers[layer].states;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

// On failure returns null and, if `error` is given, sets it to the source followed by the message.
// On success `error` is left untouched, so the result, not the text, tells whether the parse
// worked.
AnimatorControllerPtr AnimatorController::Parse(const nlohmann::json& json, const std::string& id,
                                                const std::string& source, std::string* error) {
  auto c = std::make_shared<AnimatorController>();
  c->id = id;
  try {
    // Both kinds of failure are handled here: ParseError from the checks above, and the JSON
    // library's own exceptions. ParseError does not derive from std::exception, so it has to be
    // caught by its own type.
    Parser(*c).Run(json);
  } catch (const ParseError& e) {
    if (error) *error = source + ": " + e.message;
    return nullptr;
  } catch (const nlohmann::json::exception& e) {
    if (error) *error = source + ": " + e.what();
    return nullptr;
  }
  return c;
}

}  // namespace vk
