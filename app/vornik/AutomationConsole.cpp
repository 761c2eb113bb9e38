#include "app/vornik/AutomationConsole.h"

#include "platform/core/FieldTraits.h"
#include "platform/core/Messages.h"
#include "platform/core/World.h"

namespace vk {

namespace {
using Json = nlohmann::json;

Json Fail(const std::string& error) { return Json{{"ok", false}, {"error", error}}; }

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
      index = static_cast<size_t>(std::stoul(spec.substr(hash + 1)));
    } catch (...) {
      return nullptr;
    }
  }
  const TypeInfo* wanted = TypeRegistry::Find(type);
  for (auto& c : o.Components()) {
    if (c->IsPendingDestroy()) continue;
    bool match = wanted ? c->Type().IsA(*wanted) : c->TypeName() == type;
    if (match && index-- == 0) return c.get();
  }
  return nullptr;
}
}  // namespace

void AutomationConsole::AddCommand(const std::string& name, Handler handler) { extra[name] = std::move(handler); }

std::string AutomationConsole::HandleLine(const std::string& line) {
  Json command = Json::parse(line, nullptr, false);
  if (command.is_discarded()) return Fail("the line is not valid JSON").dump();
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
  if (!under.empty() && under != "/") {
    root = world.FindByPath(under);
    if (!root) return Fail("no object at \"" + under + "\"");
  }
  Json list = Json::array();
  for (SceneObject* o : world.AllObjects(true)) {
    if (root && !o->GetTransform().IsChildOf(root->GetTransform())) continue;
    if (!component.empty() && !FindComponent(*o, component)) continue;
    Json comps = Json::array();
    for (auto& comp : o->Components())
      if (!comp->IsPendingDestroy()) comps.push_back(comp->TypeName());
    list.push_back(Json{{"path", o->Path()}, {"active", o->ActiveInHierarchy()}, {"components", comps}});
  }
  return Json{{"ok", true}, {"objects", list}};
}

Json AutomationConsole::GetOrSet(const Json& c, bool set) {
  Json error;
  std::string path, component, field;
  if (!GetString(c, "path", path, true, error) || !GetString(c, "component", component, true, error) ||
      !GetString(c, "field", field, true, error))
    return error;
  SceneObject* o = world.FindByPath(path);
  if (!o) return Fail("no object at \"" + path + "\"");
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

Json AutomationConsole::TransformCommand(const Json& c) {
  Json error;
  std::string path;
  if (!GetString(c, "path", path, true, error)) return error;
  SceneObject* o = world.FindByPath(path);
  if (!o) return Fail("no object at \"" + path + "\"");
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
  if (!GetString(c, "path", path, true, error) || !GetString(c, "name", name, true, error)) return error;
  SceneObject* o = world.FindByPath(path);
  if (!o) return Fail("no object at \"" + path + "\"");
  Json arg = c.contains("arg") ? c["arg"] : Json(nullptr);
  // Deliver through the JSON path so the argument converts to each receiver's parameter type.
  int receivers = 0;
  std::vector<std::string> problems;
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
  if (!problems.empty() && receivers == 0) return Fail(problems.front());
  return Json{{"ok", true}, {"receivers", receivers}};
}

}  // namespace vk
