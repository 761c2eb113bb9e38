/*
 * Turns JSON descriptions into object trees inside a World, all or nothing. Build checks shape and
 * depth, then BuildAll runs BuildObject over each root, which creates objects and components and
 * queues component field values in `pending`. Once the last root exists the queued values are set,
 * with the builder itself as the context that looks ids up in `byLocalId`. Each new object or
 * template instance is noted in `created`, so that Discard can undo a failed build. A builder
 * serves one successful Build: the ids, roots and queued fields stay in it afterwards.
 */
#include "platform/core/ContentBuilder.h"

#include <algorithm>

#include "platform/core/StructureStamp.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {

namespace {
const char* const kObjectKeys[] = {"name", "id", "tag", "layer", "active", "position", "rotation",
                                   "scale", "netId", "components", "children", "template", "fields"};

bool IsKnownObjectKey(const std::string& k) {
  for (const char* known : kObjectKeys)
    if (k == known) return true;
  return false;
}
}  // namespace

// Knows only the ids given in the descriptions of this build. Ids used inside a placed template
// belong to the builder of that template and are not found here; an unknown id gives an empty
// ObjectId.
ObjectId ContentBuilder::FindObject(const std::string& localId) {
  auto it = byLocalId.find(localId);
  return it == byLocalId.end() ? ObjectId{} : it->second->Id();
}

ObjectId ContentBuilder::FindComponent(const std::string& localId, const TypeInfo& type, const std::string& typeName) {
  auto it = byLocalId.find(localId);
  if (it == byLocalId.end()) return {};
  const TypeInfo* wanted = TypeRegistry::Find(typeName);
  for (auto& c : it->second->Components()) {
    // A registered type name also accepts components derived from it; an unregistered one has to
    // equal the component's type name exactly.
    if (wanted ? !c->Type().IsA(*wanted) : c->TypeName() != typeName) continue;
    // The name in the content may be valid and still not fit: the component must also be of the
    // type the caller asks for. The first one in component order that passes both tests wins.
    if (!c->Type().IsA(type)) continue;
    return c->Id();
  }
  return {};
}

bool ContentBuilder::TemplateExists(const std::string& templateId) { return world.Content().HasTemplate(templateId); }

// Walks the document with an explicit stack, each entry carrying the number of levels above it.
// For [[1]] the outer list gives 1 and the inner list 2; the number is never pushed, so the result
// is 2.
int ContentBuilder::JsonDepth(const Json& j) {
  int deepest = 0;
  std::vector<std::pair<const Json*, int>> stack{{&j, 0}};
  while (!stack.empty()) {
    // Copies the pair rather than binding a reference, because pop_back destroys the stack's own
    // entry.
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const Json& child : *node)
      if (child.is_structured()) stack.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// Creates one object, links it to its parent, then handles its components and recurses into its
// children. At the first fault it returns null with `error` set and leaves the partial tree
// standing; Build cleans up through Discard. Component field values are only queued here, since
// the objects they refer to may not exist yet.
SceneObject* ContentBuilder::BuildObject(const Json& d, SceneObject* parent, const std::string& parentPath,
                                         bool prototype, int depth, std::string& error) {
  auto fail = [&](const std::string& path, const std::string& what) {
    error = file + ": " + path + ": " + what;
    return nullptr;
  };
  // Roots come in with depth 1, so 128 nested objects pass and the 129th is refused.
  if (depth > kMaxObjectDepth)
    return fail(parentPath, "objects nest more than " + std::to_string(kMaxObjectDepth) + " deep");
  if (!d.is_object()) return fail(parentPath + "/?", "an object description must be a JSON object");
  std::string name = "Object";
  if (d.contains("name")) {
    if (!d["name"].is_string()) return fail(parentPath + "/?", "name: expected a string");
    name = d["name"].get<std::string>();
  }
  const std::string path = parentPath + "/" + name;
  // Refusing unknown keys turns a misspelt key into an error instead of a setting that is silently
  // ignored.
  for (auto it = d.begin(); it != d.end(); ++it)
    if (!IsKnownObjectKey(it.key())) return fail(path, "unknown key \"" + it.key() + "\"");

  SceneObject* o = nullptr;
  if (d.contains("template")) {
    // An instance of a template placed in this file: a copy of its prototype.
    if (!d["template"].is_string()) return fail(path, "template: expected a template id");
    std::string id = d["template"].get<std::string>();
    std::string terr;
    SceneObject* proto = world.Content().Prototype(id, &terr);
    if (!proto) return fail(path, "template \"" + id + "\": " + terr);
    o = &world.CloneTree(*proto, true);
    // Noted before the checks that follow: an instance refused for listing children is not linked
    // to its parent yet, so Discard can reach it only through its own id.
    created.push_back(o->Id());
    if (!d.contains("name")) name = o->Name();
    if (d.contains("children")) return fail(path, "a template instance cannot list children");
  } else {
    o = world.NewObject(name);
    o->prototype = true;  // stays inert until the whole file is built
    created.push_back(o->Id());
  }
  o->name = name;
  if (parent) {
    // The link is stored on both sides, in the child's parent pointer and in the parent's child
    // list; change the two together.
    o->transform.parent = &parent->transform;
    parent->transform.children.push_back(&o->transform);
    StructureStamp::Bump();
  }

  // A missing key counts as success and leaves `out` as it was. A float such as 3.0 is refused,
  // and the range is checked on the wide value before it is narrowed to int.
  auto readNumber = [&](const char* key, int& out, int lo, int hi) -> bool {
    if (!d.contains(key)) return true;
    if (!d[key].is_number_integer()) {
      error = file + ": " + path + ": " + key + ": expected an integer";
      return false;
    }
    long long v = d[key].get<long long>();
    if (v < lo || v > hi) {
      error = file + ": " + path + ": " + key + ": " + std::to_string(v) + " is outside " + std::to_string(lo) +
              ".." + std::to_string(hi);
      return false;
    }
    out = static_cast<int>(v);
    return true;
  };
  if (d.contains("id")) {
    if (!d["id"].is_string()) return fail(path, "id: expected a string");
    std::string localId = d["id"].get<std::string>();
    if (byLocalId.count(localId)) return fail(path, "id: \"" + localId + "\" is used twice in this file");
    // Registered before the children are built, so that a child reusing its parent's id is caught
    // as a duplicate too.
    byLocalId[localId] = o;
  }
  if (d.contains("tag")) {
    if (!d["tag"].is_string()) return fail(path, "tag: expected a string");
    o->tag = d["tag"].get<std::string>();
  }
  // Starts from the object's current layer, so a template instance without a "layer" key keeps the
  // one it was copied with.
  int layer = o->layer;
  if (!readNumber("layer", layer, 0, 31)) return nullptr;
  o->layer = layer;
  if (d.contains("active")) {
    if (!d["active"].is_boolean()) return fail(path, "active: expected a boolean");
    o->activeSelf = d["active"].get<bool>();
  }
  if (d.contains("netId")) {
    // The upper bound is tested on 64 bits because the cast below would wrap: 4294967296 would
    // become 0, a value refused here.
    if (!d["netId"].is_number_unsigned() || d["netId"].get<uint64_t>() == 0 ||
        d["netId"].get<uint64_t>() > 0xFFFFFFFFull)
      return fail(path, "netId: expected an integer 1..4294967295");
    o->sceneNetId = d["netId"].get<uint32_t>();
  }
  if (d.contains("position")) {
    // Transform values are set at once instead of queued: they refer to no other object, hence the
    // null context. An empty string from FromJson means success.
    std::string e = FieldTraits<Vector3>::FromJson(o->transform.localPosition, d["position"], nullptr);
    if (!e.empty()) return fail(path, "position: " + e);
  }
  if (d.contains("rotation")) {
    std::string e = FieldTraits<Quaternion>::FromJson(o->transform.localRotation, d["rotation"], nullptr);
    if (!e.empty()) return fail(path, "rotation: " + e);
  }
  if (d.contains("scale")) {
    std::string e = FieldTraits<Vector3>::FromJson(o->transform.localScale, d["scale"], nullptr);
    if (!e.empty()) return fail(path, "scale: " + e);
  }

  if (d.contains("fields")) {
    // Overrides on a template instance: {"TypeName": {field: value}} applied to its first such component.
    if (!d.contains("template")) return fail(path, "\"fields\" overrides need a \"template\"");
    if (!d["fields"].is_object()) return fail(path, "fields: expected an object of component types");
    for (auto it = d["fields"].begin(); it != d["fields"].end(); ++it) {
      Component* target = o->GetComponentByTypeName(it.key());
      if (!target) return fail(path, "fields: the template has no " + it.key() + " component");
      if (!it.value().is_object()) return fail(path, it.key() + ": expected an object of fields");
      // Holds a pointer into the description, not a copy, so the JSON must stay alive and
      // unchanged until BuildAll has set the fields.
      pending.push_back(PendingFields{target, &it.value(), path});
    }
  }

  if (d.contains("components")) {
    if (d.contains("template")) return fail(path, "a template instance cannot add components");
    const Json& comps = d["components"];
    if (!comps.is_array()) return fail(path, "components: expected a list");
    for (const Json& cd : comps) {
      if (!cd.is_object() || !cd.contains("type") || !cd["type"].is_string())
        return fail(path, "components: each entry needs a \"type\" name");
      std::string typeName = cd["type"].get<std::string>();
      const TypeInfo* type = TypeRegistry::Find(typeName);
      if (!type || !type->IsComponent()) return fail(path, "unknown component type \"" + typeName + "\"");
      if (!type->CanCreate()) return fail(path, "component type \"" + typeName + "\" cannot be created");
      for (auto it = cd.begin(); it != cd.end(); ++it)
        if (it.key() != "type" && it.key() != "enabled" && it.key() != "fields")
          return fail(path, typeName + ": unknown key \"" + it.key() + "\"");
      // Runs only once the type and keys of the entry have passed. If a later check fails, the
      // component goes away with its object in Discard.
      Component& c = world.NewComponent(*o, *type);
      if (cd.contains("enabled")) {
        if (!cd["enabled"].is_boolean()) return fail(path, typeName + ".enabled: expected a boolean");
        c.enabled = cd["enabled"].get<bool>();
      }
      if (cd.contains("fields")) {
        if (!cd["fields"].is_object()) return fail(path, typeName + ".fields: expected an object");
        pending.push_back(PendingFields{&c, &cd["fields"], path});
      }
    }
  }
  if (d.contains("children")) {
    if (!d["children"].is_array()) return fail(path, "children: expected a list");
    for (const Json& child : d["children"])
      if (!BuildObject(child, o, path, prototype, depth + 1, error)) return nullptr;
  }
  return o;
}

// Sets fields in the order they were queued: a parent's before its children's, one root after
// another. Overrides on a template instance land on top of the values the prototype already had,
// since Prototype finishes a template before it is copied.
bool ContentBuilder::BuildAll(const Json& descriptions, bool prototype, std::string& error) {
  for (const Json& d : descriptions) {
    SceneObject* root = BuildObject(d, nullptr, "", prototype, 1, error);
    if (!root) return false;
    roots.push_back(root);
  }
  for (const PendingFields& p : pending) {
    for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
      std::string e = p.component->Type().SetField(*p.component, it.key(), it.value(), this);
      if (!e.empty()) {
        error = file + ": " + p.path + ": " + p.component->TypeName() + "." + it.key() + ": " + e;
        return false;
      }
    }
  }
  return true;
}

bool ContentBuilder::Build(const Json& descriptions, bool prototype, uint32_t sceneHandle, std::string& error) {
  if (!descriptions.is_array()) {
    error = file + ": \"objects\" must be a list";
    return false;
  }
  // Descriptions added at run time have not been through the file reader's check.
  if (JsonDepth(descriptions) > kMaxJsonDepth) {
    error = file + ": nests more than " + std::to_string(kMaxJsonDepth) + " levels of lists and objects";
    return false;
  }
  // Stays false when BuildAll throws, so an exception takes the same path through Discard as a
  // reported error.
  bool ok = false;
  try {
    ok = BuildAll(descriptions, prototype, error);
  } catch (const std::exception& e) {
    // A fault below the loader's own checks (a JSON library error, no memory): same contract.
    error = file + ": " + e.what();
  }
  if (!ok) {
    Discard();
    return false;
  }
  // Everything is in place: make the trees real.
  for (SceneObject* root : roots)
    root->VisitDepthFirst(true, [&](SceneObject& x) {
      // Replaces the flag that kept new objects inert during the build. A prototype keeps it set,
      // gets scene handle 0 and has none of its components listed, so a tree joins the scene only
      // after every field has been set.
      x.prototype = prototype;
      x.sceneHandle = prototype ? 0 : sceneHandle;
      if (!prototype)
        for (auto& c : x.components) world.ListComponent(*c);
      return true;
    });
  return true;
}

// Undoes a build from `created`. Each id leads to the root of its tree and the whole tree is torn
// down at once, so later ids of the same tree may no longer resolve and are skipped. Ids are
// stored instead of pointers for this reason. Prototypes built along the way are not in the list
// and stay with the ContentDatabase.
void ContentBuilder::Discard() {
  // Nothing built here has run a callback: remove objects silently, deepest first.
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    auto* o = dynamic_cast<SceneObject*>(world.Resolve(*it));
    if (!o) continue;
    SceneObject& root = o->Root();
    world.MarkTree(root);
    world.TearDown(root);
  }
  created.clear();
  roots.clear();
  pending.clear();
  byLocalId.clear();
}

}  // namespace vk
