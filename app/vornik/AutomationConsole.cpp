/*
 * Runs one JSON command against the World and gives back one JSON answer. HandleLine parses the
 * text, Handle picks a built-in command or a handler stored by AddCommand, and the answer is
 * dumped back to a line. Commands about a single object go through Locate, which takes a network
 * id or an indexed path; GetOrSet then narrows the object to a component with FindComponent.
 * IndexedPath writes the paths that FindByIndexedPath reads, so the two must count same-named
 * siblings in the same order. A refused command answers "ok": false with an "error" text.
 */
#include "app/vornik/AutomationConsole.h"

#include "platform/core/FieldTraits.h"
#include "platform/core/Messages.h"
#include "platform/core/World.h"

namespace vk {

namespace {
using Json = nlohmann::json;

Json Fail(const std::string& error) { return Json{{"ok", false}, {"error", error}}; }

// False means the caller must answer with `error`. An absent optional key returns true and leaves
// `out` as it was, so callers start from an empty string; a key that is present with another JSON
// type fails even when it is optional.
bool GetString(const Json& c, const char* key, std::string& out, bool required, Json& error) {
  if (!c.contains(key)) {
    if (required) error = Fail(std::string("\"") + key + "\" is missing");
    return !required;
  }
  if (!c[key].is_string()) {
    error = Fail(std::string("\"") + key + "\" must be a string");
    return false;
  }
  out = c[key].get<std::string>();
  return true;
}

// "Type" picks the first component of that type; "Type#2" the third.
Component* FindComponent(SceneObject& o, const std::string& spec) {
  std::string type = spec;
  size_t index = 0;
  if (size_t hash = spec.find('#'); hash != std::string::npos) {
    type = spec.substr(0, hash);
    try {
      // std::stoul throws when the text after '#' does not start with a number ("Type#", "Type#x")
      // or is too large; such a spec finds nothing.
      index = static_cast<size_t>(std::stoul(spec.substr(hash + 1)));
    } catch (...) {
      return nullptr;
    }
  }
  // A registered type also matches components derived from it. For a name the registry does not
  // know, the component's own type name must be equal.
  const TypeInfo* wanted = TypeRegistry::Find(type);
  for (auto& c : o.Components()) {
    if (c->IsPendingDestroy()) continue;
    bool match = wanted ? c->Type().IsA(*wanted) : c->TypeName() == type;
    // The index goes down on matching components only, because && skips the decrement for the
    // others. "Type#1" meets its first match with 1, leaves 0, and returns the second.
    if (match && index-- == 0) return c.get();
  }
  return nullptr;
}
}  // namespace

namespace {
// "Name[3]" → ("Name", 3); "Name" → ("Name", 0). False for a malformed index.
bool SplitIndexedStep(std::string_view step, std::string_view& name, size_t& index) {
  name = step;
  index = 0;
  if (step.empty() || step.back() != ']') return true;
  size_t open = step.rfind('[');
  if (open == std::string_view::npos) return true;
  // The 2 taken off stands for the two brackets: in "Door[12]" the size is 8 and `open` is 4,
  // which leaves 8 - 4 - 2 = 2 digits, "12".
  std::string_view digits = step.substr(open + 1, step.size() - open - 2);
  // At most nine digits keeps the number within 999999999, so std::stoul below cannot throw for
  // overflow.
  if (digits.empty() || digits.size() > 9) return false;
  for (char ch : digits)
    if (ch < '0' || ch > '9') return false;
  name = step.substr(0, open);
  index = static_cast<size_t>(std::stoul(std::string(digits)));
  return true;
}
}  // namespace

// Walks down one step at a time, with `level` holding the objects the current step may name.
// "/Yard/Crate[1]" first picks the root Yard, then fills `level` with its children and takes the
// second one called Crate. A path without '[' is left to the world's own lookup. Null when a step
// has a malformed index or matches nothing.
SceneObject* AutomationConsole::FindByIndexedPath(const std::string& path) const {
  if (path.find('[') == std::string::npos) return world.FindByPath(path);
  std::string_view rest = path;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // Candidates for the first step: root objects of the loaded scenes, in creation order.
  std::vector<SceneObject*> level;
  for (SceneObject* o : world.AllObjects(true))
    if (!o->GetTransform().Parent()) level.push_back(o);
  SceneObject* current = nullptr;
  while (true) {
    size_t slash = rest.find('/');
    std::string_view step = rest.substr(0, slash);
    std::string_view name;
    size_t index = 0;
    if (!SplitIndexedStep(step, name, index)) return nullptr;
    current = nullptr;
    // The index counts down on objects with the step's name only, so other siblings in between do
    // not shift it.
    for (SceneObject* o : level)
      if (o->Name() == name && index-- == 0) {
        current = o;
        break;
      }
    if (!current || slash == std::string_view::npos) return current;
    rest.remove_prefix(slash + 1);
    level.clear();
    for (Transform* child : current->GetTransform().Children()) level.push_back(&child->Owner());
  }
}

// Builds the path from the object up to its root by calling itself on the parent. The index is the
// number of earlier siblings with the same name and is left out when it is 0: three Crates under
// Yard become "/Yard/Crate", "/Yard/Crate[1]" and "/Yard/Crate[2]".
std::string AutomationConsole::IndexedPath(const SceneObject& o) const {
  const Transform* parent = o.GetTransform().Parent();
  std::vector<SceneObject*> siblings;
  if (parent) {
    for (Transform* child : parent->Children()) siblings.push_back(&child->Owner());
  } else {
    for (SceneObject* r : world.AllObjects(true))
      if (!r->GetTransform().Parent()) siblings.push_back(r);
  }
  size_t index = 0;
  for (SceneObject* s : siblings) {
    if (s == &o) break;
    if (s->Name() == o.Name()) ++index;
  }
  std::string step = index ? o.Name() + "[" + std::to_string(index) + "]" : o.Name();
  return (parent ? IndexedPath(parent->Owner()) : std::string()) + "/" + step;
}

// "net" wins when a command carries both keys. `label` receives the path or "net N", which callers
// use to name the object in later error texts.
SceneObject* AutomationConsole::Locate(const Json& c, Json& error, std::string& label) {
  if (c.contains("net")) {
    // The parser stores whole numbers from 0 up as unsigned, so -1 and 1.5 are refused here. The
    // upper bound keeps the conversion to uint32_t below from cutting off high bits.
    if (!c["net"].is_number_unsigned() || c["net"].get<uint64_t>() > 0xFFFFFFFFull) {
      error = Fail("\"net\" must be a network id (0..4294967295)");
      return nullptr;
    }
    uint32_t id = c["net"].get<uint32_t>();
    label = "net " + std::to_string(id);
    SceneObject* o = findByNetId ? findByNetId(id) : nullptr;
    if (!o) error = Fail("no object with network id " + std::to_string(id));
    return o;
  }
  if (!GetString(c, "path", label, true, error)) return nullptr;
  SceneObject* o = FindByIndexedPath(label);
  if (!o) error = Fail("no object at \"" + label + "\"");
  return o;
}

// Adding a name again replaces its earlier handler. A built-in name cannot be taken over, since
// Handle compares those first.
void AutomationConsole::AddCommand(const std::string& name, Handler handler) { extra[name] = std::move(handler); }

std::string AutomationConsole::HandleLine(const std::string& line) {
  Json command = Json::parse(line, nullptr, false);
  if (command.is_discarded()) return Fail("the line is not valid JSON").dump();
  // An indent of -1 keeps the answer on a single line. The `replace` handler swaps invalid UTF-8,
  // say from an object's name, for a replacement character; the default would throw, and this call
  // is outside the try block in Handle.
  return Handle(command).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json AutomationConsole::Handle(const Json& c) {
  if (!c.is_object() || !c.contains("cmd") || !c["cmd"].is_string())
    return Fail("a command is a JSON object with a \"cmd\" string");
  const std::string cmd = c["cmd"].get<std::string>();
  try {
    if (cmd == "step") return Step(c);
    if (cmd == "scenes") return Scenes(c);
    if (cmd == "load") return Load(c);
    if (cmd == "objects") return Objects(c);
    if (cmd == "get") return GetOrSet(c, false);
    if (cmd == "set") return GetOrSet(c, true);
    if (cmd == "message") return Message(c);
    if (cmd == "transform") return TransformCommand(c);
    if (cmd == "quit") {
      // Only raises a flag, so this command still gets its answer; the loop that feeds lines must
      // check QuitRequested.
      quit = true;
      return Json{{"ok", true}};
    }
    if (auto it = extra.find(cmd); it != extra.end()) return it->second(c);
  } catch (const std::exception& e) {
    // JSON type errors from a handler's own reads end up here, never in a crash.
    return Fail(cmd + ": " + e.what());
  }
  return Fail("unknown command \"" + cmd + "\"");
}

Json AutomationConsole::Step(const Json& c) {
  long long frames = 1;
  if (c.contains("frames")) {
    if (!c["frames"].is_number_integer()) return Fail("\"frames\" must be an integer");
    frames = c["frames"].get<long long>();
    if (frames < 0 || frames > 10'000'000) return Fail("\"frames\" must be 0..10000000");
  }
  // A quit request ends the run early, so "frame" in the answer can show fewer frames than were
  // asked for. With 0 frames nothing runs and the answer just reports the current frame and time.
  for (long long i = 0; i < frames && !world.QuitRequested(); ++i) world.Frame();
  return Json{{"ok", true}, {"frame", world.Time().frameCount}, {"time", world.Time().time}};
}

Json AutomationConsole::Scenes(const Json&) {
  Json loaded = Json::array();
  for (Scene* s : world.LoadedScenes()) loaded.push_back(s->Name());
  return Json{{"ok", true},
              {"content", world.Content().SceneNames()},
              {"loaded", loaded},
              {"active", world.ActiveSceneName()}};
}

Json AutomationConsole::Load(const Json& c) {
  Json error;
  std::string scene;
  if (!GetString(c, "scene", scene, true, error)) return error;
  std::string why;
  if (!world.LoadScene(scene, &why)) return Fail(why);
  return Json{{"ok", true}, {"active", world.ActiveSceneName()}};
}

Json AutomationConsole::Objects(const Json& c) {
  Json error;
  std::string under, component;
  if (!GetString(c, "under", under, false, error)) return error;
  if (!GetString(c, "component", component, false, error)) return error;
  SceneObject* root = nullptr;
  // An empty "under" and "/" both leave `root` null, which lists the objects of the whole world.
  if (!under.empty() && under != "/") {
    root = FindByIndexedPath(under);
    if (!root) return Fail("no object at \"" + under + "\"");
  }
  Json list = Json::array();
  for (SceneObject* o : world.AllObjects(true)) {
    if (root && !o->GetTransform().IsChildOf(root->GetTransform())) continue;
    if (!component.empty() && !FindComponent(*o, component)) continue;
    Json comps = Json::array();
    for (auto& comp : o->Components())
      if (!comp->IsPendingDestroy()) comps.push_back(comp->TypeName());
    Json entry{{"path", o->Path()}, {"active", o->ActiveInHierarchy()}, {"components", comps}};
    // Objects that share a path also get one that tells them apart, and networked ones their id.
    if (std::string indexed = IndexedPath(*o); indexed != o->Path()) entry["ref"] = indexed;
    if (uint32_t id = netIdOf ? netIdOf(*o) : 0) entry["net"] = id;
    list.push_back(std::move(entry));
  }
  return Json{{"ok", true}, {"objects", list}};
}

// Serves both "get" and "set": a set carries on into the read below, so its answer holds the value
// the field has afterwards, not an echo of the request. `afterSet` runs only once SetField has
// reported no problem.
Json AutomationConsole::GetOrSet(const Json& c, bool set) {
  Json error;
  std::string path, component, field;
  if (!c.contains("net") && !GetString(c, "path", path, true, error)) return error;
  if (!GetString(c, "component", component, true, error) || !GetString(c, "field", field, true, error))
    return error;
  SceneObject* o = Locate(c, error, path);
  if (!o) return error;
  Component* comp = FindComponent(*o, component);
  if (!comp) return Fail("\"" + path + "\" has no " + component + " component");
  if (set) {
    if (!c.contains("value")) return Fail("\"value\" is missing");
    std::string why = comp->Type().SetField(*comp, field, c["value"], nullptr);
    if (!why.empty()) return Fail(path + ": " + component + "." + field + ": " + why);
    if (afterSet) afterSet(*comp);
  }
  Json value;
  if (!comp->Type().GetField(*comp, field, value))
    return Fail(path + ": " + component + " has no field \"" + field + "\"");
  return Json{{"ok", true}, {"value", value}};
}

// Both keys are optional, so a command with neither just reads the transform. The answer comes
// from the transform itself, with the rotation given as a quaternion and as Euler angles.
Json AutomationConsole::TransformCommand(const Json& c) {
  Json error;
  std::string path;
  SceneObject* o = Locate(c, error, path);
  if (!o) return error;
  Transform& t = o->GetTransform();
  if (c.contains("position")) {
    Vector3 p;
    std::string why = FieldTraits<Vector3>::FromJson(p, c["position"], nullptr);
    if (!why.empty()) return Fail("position: " + why);
    t.SetPosition(p);
  }
  if (c.contains("rotation")) {
    Quaternion q;
    std::string why = FieldTraits<Quaternion>::FromJson(q, c["rotation"], nullptr);
    if (!why.empty()) return Fail("rotation: " + why);
    t.SetRotation(q);
  }
  return Json{{"ok", true},
              {"position", FieldTraits<Vector3>::ToJson(t.Position())},
              {"rotation", FieldTraits<Quaternion>::ToJson(t.Rotation())},
              {"euler", FieldTraits<Vector3>::ToJson(t.EulerAngles())}};
}

Json AutomationConsole::Message(const Json& c) {
  Json error;
  std::string path, name;
  if (!c.contains("net") && !GetString(c, "path", path, true, error)) return error;
  if (!GetString(c, "name", name, true, error)) return error;
  SceneObject* o = Locate(c, error, path);
  if (!o) return error;
  Json arg = c.contains("arg") ? c["arg"] : Json(nullptr);
  // Deliver through the JSON path so the argument converts to each receiver's parameter type.
  int receivers = 0;
  std::vector<std::string> problems;
  // The targets are gathered before the first call, because a called method may add or destroy
  // components and so disturb a loop over the object's own list. Each one is checked again just
  // before its turn.
  std::vector<Ref<Component>> targets;
  for (auto& comp : o->Components()) targets.emplace_back(comp.get());
  for (auto& r : targets) {
    Component* comp = r.Get();
    if (!comp || comp->IsPendingDestroy()) continue;
    const MethodInfo* m = comp->Type().FindMethod(name);
    if (!m) continue;
    std::string why = m->invokeJson(*comp, arg);
    if (!why.empty()) {
      problems.push_back(comp->TypeName() + ": " + why);
      continue;
    }
    ++receivers;
  }
  // One component that accepts the argument is enough for success: if one of two refuses it, the
  // answer is ok with 1 receiver. An object where no component has the method also answers ok,
  // with 0 receivers.
  if (!problems.empty() && receivers == 0) return Fail(problems.front());
  return Json{{"ok", true}, {"receivers", receivers}};
}

}  // namespace vk
