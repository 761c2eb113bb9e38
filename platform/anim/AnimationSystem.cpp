/*
 * Keeps the list of enabled animators and a cache of controllers by id, refused ones included.
 * Each frame Animate evaluates a copy of the list, and an animator that needs its controller asks
 * GetController, which goes through Load on the first request for an id. AddController writes into
 * the same cache, while ValidateAll calls Load directly and leaves the cache alone.
 */
#include "platform/anim/AnimationSystem.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "platform/anim/Animator.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {

namespace {

// Ids are relative names below animation/: letters, digits, '_', '-', '.', and '/' between parts.
bool ValidId(const std::string& id) {
  // The id becomes part of a file path, so a leading slash or ".." is refused to keep it below
  // animation/. This also refuses a harmless name such as "a..b".
  if (id.empty() || id.size() > 200 || id.front() == '/' || id.back() == '/') return false;
  for (char ch : id)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '/' || ch == '.')) return false;
  return id.find("..") == std::string::npos && id.find("//") == std::string::npos;
}

}  // namespace

AnimationSystem& AnimationSystem::Of(World& w) {
  if (auto* s = w.GetSystem<AnimationSystem>()) return *s;
  return w.AddSystem<AnimationSystem>(w);
}

void AnimationSystem::Animate(World& w) {
  const float dt = w.Time().deltaTime;
  // Real frame time, bounded like game time so a stall does not fling a page's animation.
  const float real = std::min(w.Time().unscaledDeltaTime, w.Time().maximumDeltaTime);
  // An event may enable or disable animators: walk a snapshot.
  std::vector<Ref<Animator>> now = animators;
  // An animator enabled by an event during this walk is first evaluated next frame. One disabled
  // meanwhile is still in the copy, but its Evaluate returns at once.
  for (const Ref<Animator>& r : now)
    if (Animator* a = r.Get()) a->Evaluate(a->unscaledTime ? real : dt);
  std::erase_if(animators, [](const Ref<Animator>& r) { return !r.Get(); });
}

AnimationSystem::Entry AnimationSystem::Load(const std::string& id) {
  Entry e;
  if (!ValidId(id)) {
    e.error = fmt::format("animation controller \"{}\": not a valid id", id);
    return e;
  }
  std::string root = world->Content().Root();
  // Root "content" and id "player/run" give "content/animation/player/run.json".
  std::string path = (root.empty() ? std::string("animation/") : root + "/animation/") + id + ".json";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    e.error = fmt::format("animation controller \"{}\": no file {}", id, path);
    return e;
  }
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& ex) {
    e.error = fmt::format("{}: syntax error: {}", path, ex.what());
    return e;
  }
  e.controller = AnimatorController::Parse(json, id, path, &e.error);
  return e;
}

AnimatorControllerPtr AnimationSystem::GetController(const std::string& id, std::string* error) {
  auto it = controllers.find(id);
  if (it == controllers.end()) {
    Entry e = Load(id);
    if (!e.controller) Log::Error("{}", e.error);  // reported once; later requests reuse the verdict
    // A failed load is stored too, so a file repaired on disk is not read again; AddController can
    // still replace the entry.
    it = controllers.emplace(id, std::move(e)).first;
  }
  if (!it->second.controller && error) *error = it->second.error;
  return it->second.controller;
}

bool AnimationSystem::AddController(const std::string& id, const nlohmann::json& json, std::string* error) {
  std::string e;
  if (!ValidId(id)) e = fmt::format("animation controller \"{}\": not a valid id", id);
  AnimatorControllerPtr c = e.empty() ? AnimatorController::Parse(json, id, "<runtime " + id + ">", &e) : nullptr;
  if (!c) {
    if (error) *error = e;
    return false;
  }
  // Animators already bound hold their own pointer to the old controller and play it until Rebind
  // or a change of id.
  controllers[id] = Entry{std::move(c), {}};
  return true;
}

std::vector<std::string> AnimationSystem::ValidateAll() {
  std::vector<std::string> errors;
  std::filesystem::path dir = std::filesystem::path(world->Content().Root()) / "animation";
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return errors;
  std::vector<std::string> ids;
  for (auto& f : std::filesystem::recursive_directory_iterator(dir, ec)) {
    if (!f.is_regular_file() || f.path().extension() != ".json") continue;
    // Turns the path back into an id, "player/run.json" into "player/run", so Load also reports
    // files whose names are not valid ids.
    std::string rel = std::filesystem::relative(f.path(), dir, ec).replace_extension().generic_string();
    ids.push_back(rel);
  }
  // Directory order is unspecified; sorting keeps the report stable.
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) {
    Entry e = Load(id);
    if (!e.controller) errors.push_back(e.error);
  }
  return errors;
}

void AnimationSystem::Register(Animator& a) {
  Ref<Animator> r(&a);
  for (const Ref<Animator>& x : animators)
    if (x.Id() == r.Id()) return;
  animators.push_back(r);
}

void AnimationSystem::Unregister(Animator& a) {
  ObjectId id = a.Id();
  std::erase_if(animators, [&](const Ref<Animator>& r) { return r.Id() == id; });
}

}  // namespace vk
