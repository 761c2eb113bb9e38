/*
 * Indexes scenes and templates by name, from a content folder or from JSON and live objects added
 * at run time. SetRoot records only paths; a file is read when ReadScene or Prototype needs it,
 * and its text passes through ParseJsonText, which limits the depth before recursive code handles
 * the document. Prototype gives the description to a ContentBuilder, which calls back into
 * Prototype for templates placed inside it. The finished prototype or the build error stays in the
 * template's entry and answers later calls.
 */
#include "platform/core/ContentDatabase.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/ContentBuilder.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace fs = std::filesystem;

namespace vk {

namespace {
// Content names are file stems below the content folder: letters, digits, '_', '-', '.', and '/'
// between parts; never absolute, never "..". Anything else is refused before touching the disk.
bool IsSafeContentName(std::string_view name) {
  // Checks the name part by part between slashes: "characters/player" passes, while "a/../b" fails
  // at its second part and "a//b" at the empty one. Spaces are accepted as well.
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char ch : part)
      if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '.' || ch == ' '))
        return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}
}  // namespace

// A missing folder returns before anything is changed, so the previous index stays usable.
// Otherwise scene files and file templates are indexed anew, while entries registered at run time
// are kept through the clearing step.
bool ContentDatabase::SetRoot(const std::string& dir, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    if (error) *error = "content folder \"" + dir + "\" does not exist";
    return false;
  }
  root = dir;
  sceneFiles.clear();
  for (auto it = templates.begin(); it != templates.end();)
    it = it->second.hasJson ? std::next(it) : templates.erase(it);
  fs::path scenesDir = fs::path(dir) / "scenes";
  if (fs::is_directory(scenesDir, ec))
    for (auto& e : fs::directory_iterator(scenesDir, ec))
      if (e.is_regular_file() && e.path().extension() == ".json")
        sceneFiles[e.path().stem().string()] = e.path().string();
  fs::path templatesDir = fs::path(dir) / "templates";
  if (fs::is_directory(templatesDir, ec))
    for (auto& e : fs::recursive_directory_iterator(templatesDir, ec))
      if (e.is_regular_file() && e.path().extension() == ".json") {
        // The id is the path below the templates folder without its extension:
        // templates/characters/player.json becomes "characters/player". generic_string gives
        // forward slashes on every platform.
        fs::path rel = fs::relative(e.path(), templatesDir, ec);
        std::string id = (rel.parent_path() / rel.stem()).generic_string();
        if (!IsSafeContentName(id)) continue;
        TemplateEntry entry;
        entry.file = e.path().string();
        templates[id] = std::move(entry);
      }
  return true;
}

std::vector<std::string> ContentDatabase::SceneNames() const {
  std::vector<std::string> names;
  for (auto& [n, f] : sceneFiles) names.push_back(n);
  // A runtime scene may share its name with a file; it is then listed once. The sort is needed
  // because two sorted sequences are joined end to end.
  for (auto& [n, j] : runtimeScenes)
    if (!sceneFiles.count(n)) names.push_back(n);
  std::sort(names.begin(), names.end());
  return names;
}

bool ContentDatabase::HasScene(std::string_view name) const {
  return sceneFiles.find(name) != sceneFiles.end() || runtimeScenes.find(name) != runtimeScenes.end();
}

std::vector<std::string> ContentDatabase::TemplateIds() const {
  std::vector<std::string> ids;
  for (auto& [id, e] : templates) ids.push_back(id);
  return ids;
}

bool ContentDatabase::HasTemplate(std::string_view id) const { return templates.find(id) != templates.end(); }

void ContentDatabase::AddSceneJson(const std::string& name, Json scene) { runtimeScenes[name] = std::move(scene); }

void ContentDatabase::AddTemplateJson(const std::string& id, Json description) {
  TemplateEntry& e = templates[id];
  // The old prototype has to be destroyed before the entry is reset, as the reset drops the
  // reference to it. The reset also clears a stored build error, so a template that failed can be
  // replaced and tried again.
  if (SceneObject* old = e.prototype.Get()) world.Destroy(*old);
  e = TemplateEntry{};
  e.file = "<template " + id + ">";
  e.json = std::move(description);
  e.hasJson = true;
}

void ContentDatabase::AddTemplateFromObject(const std::string& id, SceneObject& original) {
  TemplateEntry& e = templates[id];
  if (SceneObject* old = e.prototype.Get()) world.Destroy(*old);
  e = TemplateEntry{};
  e.file = "<template " + id + ">";
  e.hasJson = true;  // runtime entry: survives SetRoot
  // The entry's json stays null: Prototype returns this stored copy before it looks at any
  // description.
  e.prototype = &world.CloneTree(original, true);
}

bool ContentDatabase::ReadJsonFile(const std::string& path, Json& out, std::string* error) const {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseJsonText(ss.str(), path, out, error);
}

bool ContentDatabase::ParseJsonText(const std::string& text, const std::string& file, Json& out, std::string* error) {
  auto fail = [&](const std::string& what) {
    // Leaves a null document on failure, so a caller never sees one that was refused for its
    // depth.
    out = Json();
    if (error) *error = file + ": " + what;
    return false;
  };
  try {
    out = Json::parse(text);
  } catch (const Json::parse_error& e) {
    return fail(std::string("syntax error: ") + e.what());
  } catch (const Json::exception& e) {
    // A number beyond a double (1e400) and the like.
    return fail(std::string("bad value: ") + e.what());
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // Parsing and destroying a document do not recurse; everything after does. Deep documents are
  // refused here, before any of it.
  if (ContentBuilder::JsonDepth(out) > ContentBuilder::kMaxJsonDepth)
    return fail("nests more than " + std::to_string(ContentBuilder::kMaxJsonDepth) + " levels of lists and objects");
  return true;
}

// Tries the built prototype first, then the stored error, and only then reads and builds. A
// template that failed to build is therefore not built again until its entry is replaced. The
// reference to the entry stays valid through nested calls, because they only look entries up and
// map nodes do not move.
SceneObject* ContentDatabase::Prototype(std::string_view id, std::string* error) {
  auto it = templates.find(id);
  if (it == templates.end()) {
    if (error) *error = "no template named \"" + std::string(id) + "\"";
    return nullptr;
  }
  TemplateEntry& e = it->second;
  if (SceneObject* p = e.prototype.Get()) return p;
  if (!e.error.empty()) {
    if (error) *error = e.error;
    return nullptr;
  }
  Json doc;
  if (e.hasJson) {
    doc = e.json;
  } else if (!ReadJsonFile(e.file, doc, error)) {
    e.error = error ? *error : "unreadable";
    return nullptr;
  }
  // A template file is {"root": <object>}; a runtime description may be the object itself.
  const Json* rootDesc = &doc;
  if (doc.is_object() && doc.contains("root")) rootDesc = &doc["root"];
  ContentBuilder builder(world, e.file);
  std::string err;
  // Guard against a template that contains itself.
  static thread_local int nesting = 0;
  // The prototype is stored only after its build ends, so a template containing itself would
  // recurse without this limit. The outermost build sees 0 and the 17th level below it is refused.
  if (nesting > 16) {
    if (error) *error = e.file + ": templates nest more than 16 deep (a template containing itself?)";
    return nullptr;
  }
  ++nesting;
  // Build expects a list, so the single description is wrapped in one. The temporary list lives
  // until the call returns, which covers the time the builder reads its pointers into it. Build
  // reports standard exceptions as false, so `nesting` is counted back down after them too.
  bool ok = builder.Build(Json::array({*rootDesc}), true, 0, err);
  --nesting;
  if (!ok) {
    e.error = err;
    if (error) *error = err;
    return nullptr;
  }
  // One description went in, so a successful build has exactly one root.
  e.prototype = builder.Roots().front();
  return e.prototype.Get();
}

// A runtime scene takes precedence over a file of the same name and is copied out, so the caller
// may change the result freely.
bool ContentDatabase::ReadScene(std::string_view name, Json& out, std::string& file, std::string* error) {
  if (auto r = runtimeScenes.find(name); r != runtimeScenes.end()) {
    out = r->second;
    file = "<scene " + std::string(name) + ">";
    return true;
  }
  auto it = sceneFiles.find(name);
  if (it == sceneFiles.end()) {
    if (error) *error = "no scene named \"" + std::string(name) + "\"";
    return false;
  }
  file = it->second;
  return ReadJsonFile(it->second, out, error);
}

// Collects errors instead of stopping, at most one for each template and scene. A bad template is
// reported itself and again by each scene whose build reaches it. Templates that build stay in
// their entries as prototypes.
std::vector<std::string> ContentDatabase::ValidateAll() {
  std::vector<std::string> errors;
  for (const std::string& id : TemplateIds()) {
    std::string err;
    if (!Prototype(id, &err)) errors.push_back(err);
  }
  for (const std::string& name : SceneNames()) {
    Json doc;
    std::string file, err;
    if (!ReadScene(name, doc, file, &err)) {
      errors.push_back(err);
      continue;
    }
    if (!doc.is_object() || !doc.contains("objects")) {
      errors.push_back(file + ": a scene file needs an \"objects\" list");
      continue;
    }
    ContentBuilder builder(world, file);
    // Built as a prototype with scene handle 0, so the trial trees join no scene and their
    // components are not listed; they are destroyed right after.
    if (!builder.Build(doc["objects"], true, 0, err)) {
      errors.push_back(err);
      continue;
    }
    for (SceneObject* r : builder.Roots()) world.Destroy(*r);
  }
  return errors;
}

}  // namespace vk
