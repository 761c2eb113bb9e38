/*
 * Runs a world of objects and components: it hands out slot-based ids, drives the create, enable,
 * start, update and destroy callbacks, and advances time, scene loads and delayed calls in Frame.
 * Destruction has two steps: an object is marked pending, and its teardown follows when the
 * destroy queue is processed. passDepth and inFrame tell whether a callback or frame is running,
 * in which case Destroy and LoadScene leave their work for later. Teardown nulls entries in the
 * object and component lists instead of erasing them, and CompactLists squeezes the gaps out once
 * no pass is walking them.
 */
#include "platform/core/World.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/core/StructureStamp.h"
#include "platform/core/TypeBuilder.h"
#include "platform/log/Log.h"

namespace vk {

// ---------------------------------------------------------------------------------------------
// World table: ids resolve through it, so a Ref outliving its world reads null.
namespace {
struct WorldTable {
  std::vector<World*> worlds{nullptr};  // [0] unused: world id 0 means "none"
  std::vector<uint32_t> order;          // creation order of live worlds
};
WorldTable& Worlds() {
  static WorldTable t;
  return t;
}
World* runningWorld = nullptr;
}  // namespace

Object* ResolveObject(const ObjectId& id) {
  auto& table = Worlds().worlds;
  // World id 0, an id past the table and the null entry of a destroyed world all read as null.
  if (id.world == 0 || id.world >= table.size() || !table[id.world]) return nullptr;
  return table[id.world]->Resolve(id);
}

World* World::Current() {
  // Inside Frame the running world wins; outside it, the newest world still alive is used.
  if (runningWorld) return runningWorld;
  auto& t = Worlds();
  return t.order.empty() ? nullptr : t.worlds[t.order.back()];
}

World::World() {
  auto& t = Worlds();
  t.worlds.push_back(this);
  worldId = static_cast<uint32_t>(t.worlds.size() - 1);  // world ids are never reused
  t.order.push_back(worldId);
  // Because this entry takes index 0, Register never hands that index out and Resolve can treat it
  // as no object.
  slots.push_back(Slot{});  // slot 0 unused
  content = std::make_unique<ContentDatabase>(*this);
  auto persistent = std::make_unique<Scene>();
  persistent->name = "KeptAcrossLoads";
  persistent->handle = 1;
  persistent->loaded = true;
  persistent->persistent = true;
  persistent->world = this;
  // Must be the first scene pushed: other methods use scenes[0] as the home for kept objects and
  // as the fallback when no scene is active.
  scenes.push_back(std::move(persistent));
  ownClock = std::make_unique<RealClock>();
  clock = ownClock.get();
  startRealTime = lastRealTime = clock->NowSeconds();
}

World::~World() {
  tearingDownScenes = true;
  // Systems shut down first, while the objects they may refer to still exist.
  ForEachSystem([&](WorldSystem& s) { s.Shutdown(*this); });
  routines.StopEverything();
  // Tear down every object (roots first, each with its subtree) without ordering guarantees
  // beyond "children before the object itself".
  for (SceneObject* o : objects)
    if (o && !o->Parent()) MarkTree(*o);
  for (SceneObject* o : objects)
    if (o && !o->Parent()) TearDown(*o);
  systems.clear();
  content.reset();
  owned.clear();
  auto& t = Worlds();
  // The entry is nulled, not erased, since worlds are found by position and later ids would
  // otherwise shift.
  t.worlds[worldId] = nullptr;
  std::erase(t.order, worldId);
  if (runningWorld == this) runningWorld = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Slots

void World::Register(Object& o) {
  uint32_t index;
  if (!freeSlots.empty()) {
    // A reused slot keeps the generation that Unregister raised. If the old id was index 5,
    // generation 2, the new one is index 5, generation 3, so Resolve returns null for the old id.
    index = freeSlots.back();
    freeSlots.pop_back();
  } else {
    index = static_cast<uint32_t>(slots.size());
    slots.push_back(Slot{});
  }
  slots[index].object = &o;
  o.world = this;
  o.id = ObjectId{worldId, index, slots[index].generation};
}

void World::Unregister(Object& o) {
  Slot& s = slots[o.id.index];
  s.object = nullptr;
  ++s.generation;  // every outstanding reference now reads null
  freeSlots.push_back(o.id.index);
}

Object* World::Resolve(const ObjectId& id) const {
  if (id.world != worldId || id.index == 0 || id.index >= slots.size()) return nullptr;
  const Slot& s = slots[id.index];
  return s.generation == id.generation ? s.object : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Creation

SceneObject* World::NewObject(std::string name) {
  auto obj = std::unique_ptr<SceneObject>(new SceneObject());
  SceneObject* o = obj.get();
  o->name = std::move(name);
  o->creationOrder = ++creationCounter;
  Register(*o);
  // Ownership is keyed by slot index, which is how TearDown later finds and frees the object.
  owned[o->Id().index] = std::move(obj);
  o->listIndex = objects.size();
  objects.push_back(o);
  return o;
}

Component& World::NewComponent(SceneObject& o, const TypeInfo& type) {
  std::unique_ptr<Component> c = type.Create();
  // The result is used without a null check, so the caller must pass a type that can be created,
  // as AddComponentTo makes sure of.
  Component* raw = c.get();
  raw->owner = &o;
  raw->type = &type;
  raw->creationOrder = ++creationCounter;
  Register(*raw);
  o.components.push_back(std::move(c));
  StructureStamp::Bump();
  // Components of prototypes stay out of the lists, so passes and type searches do not meet them.
  if (!o.prototype) ListComponent(*raw);
  return *raw;
}

SceneObject& World::CreateObject(std::string name, SceneObject* parent) {
  SceneObject* o = NewObject(std::move(name));
  if (parent) {
    o->transform.parent = &parent->transform;
    parent->transform.children.push_back(&o->transform);
    StructureStamp::Bump();
    o->sceneHandle = parent->sceneHandle;
    // A child of a prototype is a prototype too, which keeps SyncTree from running callbacks on
    // its components.
    o->prototype = parent->prototype;
  } else {
    AttachToScene(*o, ActiveScene() ? ActiveScene()->handle : scenes[0]->handle);
  }
  SyncTree(*o);
  return *o;
}

Component* World::AddComponentTo(SceneObject& o, const TypeInfo& type) {
  if (!type.CanCreate() || !type.IsComponent()) {
    Log::Error("Component type {} cannot be created", type.Name());
    return nullptr;
  }
  Component& c = NewComponent(o, type);
  // While passDepth is raised, a Destroy call made from OnCreate or OnEnable only queues, so the
  // component is not freed under its own callback.
  ++passDepth;
  SyncComponent(c);
  --passDepth;
  if (passDepth == 0 && !inFrame) ProcessDestroys();
  return &c;
}

void World::AttachToScene(SceneObject& o, uint32_t sceneHandle) {
  o.VisitDepthFirst(true, [&](SceneObject& x) {
    x.sceneHandle = sceneHandle;
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void World::RefreshActive(SceneObject& o, bool parentActive) {
  // An object is active only if each ancestor is. With the parent inactive, a child whose
  // activeSelf is true still gets false here, but keeps activeSelf and so comes back together with
  // the parent.
  bool now = !o.prototype && !o.IsPendingDestroy() && parentActive && o.activeSelf;
  o.activeInHierarchy = now;
  for (Transform* child : o.transform.children) RefreshActive(child->Owner(), now);
}

void World::SyncComponent(Component& c) {
  SceneObject& o = *c.owner;
  if (o.prototype) return;
  bool objectActive = o.activeInHierarchy && !c.IsPendingDestroy();
  if (objectActive && !c.created) {
    // Set before the call, so a nested sync triggered by OnCreate cannot run it a second time.
    c.created = true;
    c.OnCreate();
  }
  // The state is read again instead of reusing objectActive alone, because OnCreate may have
  // disabled the component, deactivated its object or destroyed either.
  bool shouldLive = objectActive && c.enabled && c.created && o.activeInHierarchy && !c.IsPendingDestroy();
  if (shouldLive && !c.live) {
    c.live = true;
    c.OnEnable();
    // The startQueued flag keeps a component that is disabled and enabled again before the flush
    // from being listed twice.
    if (!c.started && !c.startQueued) {
      c.startQueued = true;
      pendingStarts.push_back(&c);
    }
  } else if (!shouldLive && c.live) {
    // live is cleared and the routines are stopped before OnDisable, so the callback already sees
    // a component that is off.
    c.live = false;
    routines.StopAll(RoutineOwnerKey(c.Id()));
    c.OnDisable();
  }
}

void World::SyncTree(SceneObject& root) {
  ++passDepth;
  // A root counts as having an active parent, so only its own state decides.
  bool parentActive = root.Parent() ? root.Parent()->activeInHierarchy : true;
  RefreshActive(root, parentActive);
  // Components may add or remove objects while their callbacks run: walk a snapshot.
  std::vector<ObjectId> ids;
  root.VisitDepthFirst(true, [&](SceneObject& o) {
    for (auto& c : o.components) ids.push_back(c->Id());
    return true;
  });
  // Ids are kept instead of pointers: a component torn down by an earlier callback resolves to
  // null and is skipped.
  for (const ObjectId& id : ids)
    if (auto* c = dynamic_cast<Component*>(Resolve(id))) SyncComponent(*c);
  --passDepth;
  if (passDepth == 0 && !inFrame) ProcessDestroys();
}

void World::OnObjectActiveChanged(SceneObject& o) {
  // Scene membership is settled before the callbacks run. A child takes over its parent's scene,
  // and a root with handle 0, meaning no scene yet, goes to the active one.
  if (SceneObject* p = o.Parent()) {
    if (o.sceneHandle != p->sceneHandle) AttachToScene(o, p->sceneHandle);
  } else if (o.sceneHandle == 0 && !o.prototype) {
    AttachToScene(o, ActiveScene() ? ActiveScene()->handle : scenes[0]->handle);
  }
  SyncTree(o);
}

void World::OnComponentEnabledChanged(Component& c) { SyncComponent(c); }

void World::FlushStarts() {
  if (pendingStarts.empty()) return;
  ++passDepth;
  flushingStarts = true;
  // Starting may create more components; they start in the same flush.
  for (size_t i = 0; i < pendingStarts.size(); ++i) {
    // Read by index on each round, since OnStart may append to pendingStarts and move its storage.
    Component* c = pendingStarts[i];
    if (!c) continue;
    // Cleared before the checks below, so a component skipped as disabled can be queued again by
    // SyncComponent when it is next enabled.
    c->startQueued = false;
    if (c->started || c->IsPendingDestroy()) continue;
    if (!c->live) continue;  // disabled again before it started: starts when next enabled
    c->started = true;
    c->OnStart();
  }
  // Components that were disabled before starting go back to waiting.
  std::vector<Component*> keep;
  for (Component* c : pendingStarts)
    if (c && !c->started && c->startQueued) keep.push_back(c);
  pendingStarts = std::move(keep);
  flushingStarts = false;
  --passDepth;
}

template <typename F>
void World::RunPass(UpdatePass pass, F&& call) {
  // Starts are flushed before each pass, so a component gets OnStart before its first call from
  // any pass.
  FlushStarts();
  ++passDepth;
  const std::vector<Component*>& list = passLists[pass];
  // The count stays valid during the walk: the list may grow or have entries nulled, but
  // ProcessDestroys does not compact it while passDepth is raised.
  size_t count = list.size();  // components created during the pass wait for the next one
  for (size_t i = 0; i < count; ++i) {
    Component* c = list[i];
    // Null marks a destroyed component. One enabled during this pass has not started yet and waits
    // for a later flush.
    if (!c || !c->live || !c->started || c->IsPendingDestroy()) continue;
    call(*c);
  }
  --passDepth;
  ProcessDestroys();
}

// ---------------------------------------------------------------------------------------------
// Destruction

void World::MarkTree(SceneObject& o) {
  StructureStamp::Bump();
  // The whole subtree is marked at once, so passes skip its components even while the teardown
  // still waits in the queue.
  o.pendingDestroy = true;
  for (auto& c : o.components) c->pendingDestroy = true;
  for (Transform* child : o.transform.children) MarkTree(child->Owner());
}

void World::Destroy(SceneObject& object, float delay) {
  if (object.IsPendingDestroy()) return;
  // A zero, negative, infinite or NaN delay destroys without waiting. Otherwise the due time is
  // game time, so the time scale affects it: a delay of 3 set at time 10 falls due at 13 and is
  // handled at the end of the first frame that gets there.
  if (delay > 0 && std::isfinite(delay)) {
    delayedDestroys.push_back(DelayedDestroy{object.Id(), time.time + delay});
    return;
  }
  MarkTree(object);
  destroyQueue.push_back(object.Id());
  if (passDepth == 0 && !inFrame) ProcessDestroys();
}

void World::Destroy(Component& component, float delay) {
  if (component.IsPendingDestroy()) return;
  if (delay > 0 && std::isfinite(delay)) {
    // Only the id is stored and the component is not marked, so it keeps working normally until
    // the delay is over.
    delayedDestroys.push_back(DelayedDestroy{component.Id(), time.time + delay});
    return;
  }
  component.pendingDestroy = true;
  StructureStamp::Bump();
  destroyQueue.push_back(component.Id());
  if (passDepth == 0 && !inFrame) ProcessDestroys();
}

void World::ProcessDestroys() {
  // OnDisable/OnDestroy may destroy more; loop until the queue is empty.
  while (!destroyQueue.empty()) {
    std::vector<ObjectId> queue;
    // Swapping leaves an empty queue for callbacks to add to, so the vector being walked here does
    // not change.
    queue.swap(destroyQueue);
    for (const ObjectId& id : queue) {
      Object* o = Resolve(id);
      // An entry may be gone already, for example a component whose object was torn down earlier
      // in the same queue.
      if (!o) continue;
      if (auto* so = dynamic_cast<SceneObject*>(o)) {
        TearDown(*so);
      } else if (auto* c = dynamic_cast<Component*>(o)) {
        TearDownComponent(*c);
      }
    }
  }
  // Compacting renumbers the lists, which would make an outer pass skip or repeat entries.
  if (passDepth == 0) CompactLists();
}

void World::TearDownComponent(Component& c) {
  SceneObject& o = *c.owner;
  c.pendingDestroy = true;
  StructureStamp::Bump();
  if (c.live) {
    // Cleared first, so a component already disabled by TearDown does not get OnDisable again
    // here.
    c.live = false;
    c.OnDisable();
  }
  routines.StopAll(RoutineOwnerKey(c.Id()));
  CancelInvokes(c, nullptr);
  // OnDestroy pairs with OnCreate: a component whose object was never active gets neither.
  if (c.created) c.OnDestroy();
  // The index is trusted only if the entry really is this component. Prototype components were
  // never listed, and without the comparison another component's entry could be nulled.
  if (c.listIndex < components.size() && components[c.listIndex] == &c) {
    components[c.listIndex] = nullptr;
    ++nullComponents;
    // The removal passes the same pair of creation numbers that ListComponent gave to Add.
    typeIndex.Remove(c, o.creationOrder, c.creationOrder);
  }
  for (int p = 0; p < kPassCount; ++p)
    if (c.passIndex[p] < passLists[p].size() && passLists[p][c.passIndex[p]] == &c) {
      passLists[p][c.passIndex[p]] = nullptr;
      ++passNulls[p];
    }
  if (c.startQueued) {
    // Inside a flush the list is being walked by index: blank the entry instead of erasing it.
    if (flushingStarts) {
      std::replace(pendingStarts.begin(), pendingStarts.end(), &c, static_cast<Component*>(nullptr));
    } else {
      std::erase(pendingStarts, &c);
    }
  }
  // The id is retired before the component is freed, so no reference can resolve to freed memory.
  Unregister(c);
  auto it = std::find_if(o.components.begin(), o.components.end(), [&](auto& p) { return p.get() == &c; });
  // This frees the component; c must not be used after it.
  if (it != o.components.end()) o.components.erase(it);
  StructureStamp::Bump();
}

void World::TearDown(SceneObject& o) {
  // Marked again because children or components may have been added since Destroy queued the
  // object.
  MarkTree(o);
  // Disable every live component of the subtree first, then destroy depth-first (children first).
  std::vector<Component*> all;
  o.VisitDepthFirst(true, [&](SceneObject& x) {
    for (auto& c : x.components) all.push_back(c.get());
    return true;
  });
  for (Component* c : all)
    if (c->live) {
      c->live = false;
      c->OnDisable();
    }
  // Children first.
  while (!o.transform.children.empty()) TearDown(o.transform.children.back()->Owner());
  while (!o.components.empty()) TearDownComponent(*o.components.back());
  // Leaving the parent's list is what lets the loop over children in the parent's own TearDown
  // come to an end.
  if (Transform* p = o.transform.parent) std::erase(p->children, &o.transform);
  o.transform.parent = nullptr;
  StructureStamp::Bump();
  // A queued transform would otherwise stay in watchedMoves as a pointer to freed memory.
  if (o.transform.moveQueued) std::erase(watchedMoves, &o.transform);
  if (o.listIndex < objects.size() && objects[o.listIndex] == &o) {
    objects[o.listIndex] = nullptr;
    ++nullObjects;
  }
  uint32_t slot = o.Id().index;
  // Unregister reads the object's id, so it has to come before the erase that frees the object.
  Unregister(o);
  owned.erase(slot);  // frees the object
}

void World::KeepAcrossSceneLoads(SceneObject& object) {
  // Works on the whole tree, however deep the given object sits: the root is flagged and all of it
  // moves to the permanent scene.
  SceneObject& root = object.Root();
  if (root.prototype) return;
  root.keepAcrossLoads = true;
  AttachToScene(root, scenes[0]->handle);
}

// ---------------------------------------------------------------------------------------------
// Finds

std::vector<Component*> World::FindAllOfType(const TypeInfo& type, bool includeInactive) const {
  std::vector<Component*> out;
  typeIndex.Visit(type, [&](Component& c) {
    if (!c.IsPendingDestroy() && Findable(c.Owner(), includeInactive)) out.push_back(&c);
    return true;
  });
  return out;
}

SceneObject* World::FindByName(std::string_view name) const {
  // NewObject appends and compaction keeps the order, so among several matches the earliest
  // created one is returned.
  for (SceneObject* o : objects)
    if (o && Findable(*o, false) && o->name == name) return o;
  return nullptr;
}

SceneObject* World::FindWithTag(std::string_view tag) const {
  for (SceneObject* o : objects)
    if (o && Findable(*o, false) && o->tag == tag) return o;
  return nullptr;
}

std::vector<SceneObject*> World::FindAllWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  for (SceneObject* o : objects)
    if (o && Findable(*o, false) && o->tag == tag) out.push_back(o);
  return out;
}

SceneObject* World::FindByPath(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return nullptr;
  size_t slash = path.find('/');
  // For "/Ship/Deck/Door" the leading slash is already gone, rootName is "Ship" and rest is
  // "Deck/Door". Without a slash the whole path is the root name and rest is empty.
  std::string_view rootName = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (SceneObject* o : objects) {
    if (!o || o->Parent() || !Findable(*o, true) || o->name != rootName) continue;
    if (rest.empty()) return o;
    // When this root lacks the rest of the path, the search goes on to other roots of the same
    // name.
    if (Transform* t = o->transform.Find(rest)) return &t->Owner();
  }
  return nullptr;
}

std::vector<SceneObject*> World::AllObjects(bool includeInactive) const {
  std::vector<SceneObject*> out;
  for (SceneObject* o : objects)
    if (o && Findable(*o, includeInactive)) out.push_back(o);
  return out;
}

std::vector<SceneObject*> Scene::RootObjects() const {
  std::vector<SceneObject*> out;
  if (!world) return out;
  for (SceneObject* o : world->AllObjects(true))
    if (!o->Parent() && o->sceneHandle == handle) out.push_back(o);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Scenes

Scene* World::ActiveScene() const {
  for (auto& s : scenes)
    if (s->handle == activeScene && s->loaded) return s.get();
  return nullptr;
}

std::string World::ActiveSceneName() const {
  Scene* s = ActiveScene();
  return s ? s->name : std::string();
}

std::vector<Scene*> World::LoadedScenes() const {
  std::vector<Scene*> out;
  for (auto& s : scenes)
    if (s->loaded && !s->persistent) out.push_back(s.get());
  return out;
}

int World::AddSceneLoadedListener(SceneLoadedListener listener) {
  int token = nextListenerToken++;
  sceneLoadedListeners.emplace_back(token, std::move(listener));
  return token;
}

void World::RemoveSceneLoadedListener(int token) {
  std::erase_if(sceneLoadedListeners, [token](auto& p) { return p.first == token; });
}

bool World::LoadScene(std::string_view name, std::string* error) {
  if (inFrame || passDepth > 0) {
    // Called from a callback: the old scene cannot be torn down under its caller. The load happens at
    // the start of the next frame, before anything else runs.
    if (!content->HasScene(name)) {
      std::string e = "no scene named \"" + std::string(name) + "\"";
      Log::Error("Cannot load scene: {}", e);
      if (error) *error = e;
      return false;
    }
    auto op = std::make_shared<SceneLoadOperation>();
    op->sceneName = std::string(name);
    // Starting at stage 2 skips the preparing stages, so the next AdvanceAsyncLoads goes straight
    // to replacing the scenes. A failure at that point is reported in the operation, not through
    // the error argument.
    op->stage = 2;
    op->progress = 0.5f;
    asyncLoads.push_back(op);
    return true;
  }
  return ReplaceScenes(name, error);
}

std::shared_ptr<SceneLoadOperation> World::LoadSceneAsync(std::string_view name) {
  auto op = std::make_shared<SceneLoadOperation>();
  op->sceneName = std::string(name);
  // An unknown name still returns an operation, already done and failed, so callers can poll it
  // like any other.
  if (!content->HasScene(name)) {
    op->failed = true;
    op->done = true;
    op->progress = 1;
    op->error = "no scene named \"" + std::string(name) + "\"";
    Log::Error("Cannot load scene: {}", op->error);
    return op;
  }
  asyncLoads.push_back(op);
  return op;
}

void World::AdvanceAsyncLoads() {
  // Stage 0 -> 1: the request is seen (progress 0.1). Stage 1 -> 2: the file is read and checked
  // (0.5). Stage 2: the scene replaces the old ones and the operation completes.
  for (size_t i = 0; i < asyncLoads.size();) {
    // Holding a shared pointer keeps the operation alive after it is erased from the list below.
    auto op = asyncLoads[i];
    if (op->stage == 0) {
      op->stage = 1;
      op->progress = 0.1f;
      ++i;
    } else if (op->stage == 1) {
      Json json;
      std::string file, error;
      // This read is only a check: the parsed json is dropped, and ReplaceScenes is later given
      // just the name.
      if (!content->ReadScene(op->sceneName, json, file, &error)) {
        op->failed = true;
        op->error = error;
        op->done = true;
        op->progress = 1;
        asyncLoads.erase(asyncLoads.begin() + static_cast<long>(i));
        // The index stays put after an erase, because the next operation has moved into this
        // position.
        continue;
      }
      op->stage = 2;
      op->progress = 0.5f;
      ++i;
    } else {
      // Taken off the list before the scenes are replaced, so loads requested meanwhile can be
      // appended without disturbing the walk.
      asyncLoads.erase(asyncLoads.begin() + static_cast<long>(i));
      std::string error;
      bool ok = ReplaceScenes(op->sceneName, &error);
      op->failed = !ok;
      op->error = error;
      op->progress = 1;
      op->done = true;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Time and frame

void World::SetTimeScale(float scale) {
  // Zero is allowed: game time then stands still while real time and the unscaled delta go on.
  if (!std::isfinite(scale) || scale < 0) {
    Log::Error("Time scale {} refused: it must be a finite number >= 0", scale);
    return;
  }
  time.timeScale = scale;
}

void World::SetFixedDeltaTime(float dt) {
  // Zero must be refused, because the fixed step loop in Frame subtracts this value and would
  // never finish.
  if (!std::isfinite(dt) || dt <= 0) {
    Log::Error("Fixed step {} refused: it must be a finite number > 0", dt);
    return;
  }
  time.fixedDeltaTime = dt;
}

void World::SetClock(const Clock* c) {
  // Null returns to the world's own clock. A clock passed in is not owned and must outlive its use
  // here.
  clock = c ? c : ownClock.get();
  startRealTime = lastRealTime = clock->NowSeconds() - time.realtimeSinceStartup;
}

void World::Frame() {
  // Remembered so that a frame run from inside another world's frame gives Current back to the
  // outer world.
  World* previous = runningWorld;
  runningWorld = this;
  inFrame = true;
  // Timers set or cleared during the frame take effect with the next one.
  FrameTimers* timers = frameTimers;
  if (timers) timers->BeginFrame();

  // Time.
  double now = clock->NowSeconds();
  // A clock that runs backwards counts as no time passed.
  double realDelta = std::max(0.0, now - lastRealTime);
  lastRealTime = now;
  time.realtimeSinceStartup = now - startRealTime;
  double gameDelta = fixedFrameTime > 0 ? fixedFrameTime : realDelta;
  time.unscaledDeltaTime = static_cast<float>(fixedFrameTime > 0 ? fixedFrameTime : realDelta);
  // The cap applies before the scale: a frame of 0.5 s with a maximum of 0.25 and a scale of 2
  // gives 0.5 s of game time. The unscaled delta above is not capped.
  gameDelta = std::min<double>(gameDelta, time.maximumDeltaTime) * time.timeScale;
  ++time.frameCount;
  routines.BeginFrame(time.frameCount, time.time, time.realtimeSinceStartup);

  // 1. Messages and callbacks from outside; scene loads in flight.
  {
    FramePhaseScope phase(timers, FramePhase::Dispatch);
    ForEachSystemTimed(timers, [&](WorldSystem& s) { s.DispatchMessages(*this); });
    AdvanceAsyncLoads();
    ProcessDestroys();
  }

  // 2. Fixed steps.
  std::optional<FramePhaseScope> fixedPhase;
  if (timers) fixedPhase.emplace(timers, FramePhase::FixedSteps);
  fixedAccumulator += gameDelta;
  const double step = time.fixedDeltaTime;
  // Runs as many steps as fit and carries the rest over: 0.6 s with a step of 0.25 gives two steps
  // and leaves 0.1 for the next frame. The small tolerance still counts a step when rounding
  // leaves the sum just short of it.
  while (fixedAccumulator + 1e-9 >= step) {
    fixedAccumulator -= step;
    time.inFixedStep = true;
    time.deltaTime = time.fixedDeltaTime;
    time.fixedTime += step;
    ++time.fixedStepCount;
    RunPass(kPassPhysicsStep, [](Component& c) { c.PhysicsStep(); });
    // Systems simulate after every component's PhysicsStep, so they work with what the components
    // set in this step, and fixed-step routines resume only after that.
    ForEachSystemTimed(timers, [&](WorldSystem& s) { s.SimulateFixedStep(*this, time.fixedDeltaTime); });
    ProcessDestroys();
    routines.FixedStepDone();
    routines.Resume(RoutinePhase::FixedStep);
    ProcessDestroys();
    time.inFixedStep = false;
  }
  fixedPhase.reset();

  // Game time of this frame.
  time.deltaTime = static_cast<float>(gameDelta);
  time.time += gameDelta;
  time.timeSinceSceneLoad += gameDelta;

  // 3. Input.
  {
    FramePhaseScope phase(timers, FramePhase::Input);
    ForEachSystemTimed(timers, [&](WorldSystem& s) { s.SampleInput(*this); });
  }

  // 4. Frame updates, delayed calls, routines.
  {
    FramePhaseScope phase(timers, FramePhase::Update);
    RunPass(kPassFrameUpdate, [](Component& c) { c.FrameUpdate(); });
    // The call at the top of the frame passed the game time from before it advanced; routines
    // resumed below need the new one.
    routines.BeginFrame(time.frameCount, time.time, time.realtimeSinceStartup);
    RunInvokes();
    routines.Resume(RoutinePhase::Frame);
    ProcessDestroys();
  }

  // 5. Animation.
  {
    FramePhaseScope phase(timers, FramePhase::Animate);
    ForEachSystemTimed(timers, [&](WorldSystem& s) { s.Animate(*this); });
  }

  // 6. Late updates.
  {
    FramePhaseScope phase(timers, FramePhase::LateUpdate);
    RunPass(kPassLateUpdate, [](Component& c) { c.LateUpdate(); });
  }

  // 7. Rendering, then the immediate-mode interface.
  {
    FramePhaseScope phase(timers, FramePhase::Render);
    ForEachSystemTimed(timers, [&](WorldSystem& s) { s.Render(*this); });
    RunPass(kPassDrawGui, [](Component& c) { c.DrawGui(); });
    ForEachSystemTimed(timers, [&](WorldSystem& s) { s.AfterGui(*this); });
  }

  // 8. End of frame.
  std::optional<FramePhaseScope> endPhase;
  if (timers) endPhase.emplace(timers, FramePhase::EndOfFrame);
  routines.Resume(RoutinePhase::EndOfFrame);
  for (size_t i = 0; i < delayedDestroys.size();) {
    if (delayedDestroys[i].due <= time.time + 1e-5) {
      ObjectId id = delayedDestroys[i].target;
      delayedDestroys.erase(delayedDestroys.begin() + static_cast<long>(i));
      // If the target is already gone this is null, both casts give null and the entry is simply
      // dropped.
      Object* o = Resolve(id);
      if (auto* so = dynamic_cast<SceneObject*>(o)) {
        MarkTree(*so);
        destroyQueue.push_back(id);
      } else if (auto* c = dynamic_cast<Component*>(o)) {
        c->pendingDestroy = true;
        StructureStamp::Bump();
        destroyQueue.push_back(id);
      }
    } else {
      ++i;
    }
  }
  ProcessDestroys();
  ForEachSystemTimed(timers, [&](WorldSystem& s) { s.EndFrame(*this); });
  // Needed again because EndFrame of a system may have destroyed something.
  ProcessDestroys();
  CompactLists();
  endPhase.reset();
  if (timers) timers->EndFrame();

  inFrame = false;
  runningWorld = previous;
}

std::vector<Transform*> World::TakeWatchedMoves() {
  std::vector<Transform*> out;
  out.swap(watchedMoves);
  // With the flag cleared a transform can be queued again, but TearDown also stops looking for it
  // here, so the returned pointers must be used before any object is destroyed.
  for (Transform* t : out) t->moveQueued = false;
  return out;
}

void World::ListComponent(Component& c) {
  c.listIndex = components.size();
  components.push_back(&c);
  const uint8_t passes = c.type->Passes();
  for (int p = 0; p < kPassCount; ++p)
    if (passes & (1u << p)) {
      c.passIndex[p] = passLists[p].size();
      passLists[p].push_back(&c);
    }
  typeIndex.Add(c, c.owner->creationOrder, c.creationOrder);
}

void World::CompactLists() {
  // Destroyed entries are nulled in place; squeeze them out once they are a quarter of the list.
  if (nullComponents > 16 && nullComponents * 4 > components.size()) {
    // With 20 nulls, a list of 70 is squeezed because 80 is more than 70, while a list of 100 is
    // left alone.
    std::erase(components, nullptr);
    // Positions have shifted, so each listIndex is renumbered; otherwise TearDownComponent would
    // not recognise the entry and would leave a dangling pointer in the list.
    for (size_t i = 0; i < components.size(); ++i) components[i]->listIndex = i;
    nullComponents = 0;
  }
  for (int p = 0; p < kPassCount; ++p) {
    std::vector<Component*>& list = passLists[p];
    if (passNulls[p] > 16 && passNulls[p] * 4 > list.size()) {
      std::erase(list, nullptr);
      for (size_t i = 0; i < list.size(); ++i) list[i]->passIndex[p] = i;
      passNulls[p] = 0;
    }
  }
  typeIndex.Compact();
  if (nullObjects > 16 && nullObjects * 4 > objects.size()) {
    std::erase(objects, nullptr);
    for (size_t i = 0; i < objects.size(); ++i) objects[i]->listIndex = i;
    nullObjects = 0;
  }
}

void World::SetApplicationPaused(bool paused) {
  for (Component* c : std::vector<Component*>(components))
    if (c && c->live) c->OnApplicationPause(paused);
  ForEachSystem([&](WorldSystem& s) { s.ApplicationPaused(*this, paused); });
}

void World::SetApplicationFocus(bool focused) {
  for (Component* c : std::vector<Component*>(components))
    if (c && c->live) c->OnApplicationFocus(focused);
}

// Only sets a flag; the quit callbacks run from NotifyQuit.
void World::Quit() { quitRequested = true; }

void World::NotifyQuit() {
  for (Component* c : std::vector<Component*>(components))
    if (c && c->live) c->OnApplicationQuit();
  ForEachSystem([&](WorldSystem& s) { s.ApplicationQuit(*this); });
}

// ---------------------------------------------------------------------------------------------
// Delayed and repeating calls

void World::ScheduleInvoke(Component& c, const std::string& method, float delay, float rate) {
  // The name is checked when scheduling, so a wrong one is reported here and not silently skipped
  // when due.
  if (!c.Type().FindMethod(method)) {
    Log::Error("{} has no method \"{}\" to call", c.TypeName(), method);
    return;
  }
  if (!std::isfinite(delay)) delay = 0;
  // A rate of 0 means the call runs once, and unusable rates are turned into that.
  if (!std::isfinite(rate) || rate < 0) rate = 0;
  invokes.push_back(InvokeEntry{c.Id(), method, time.time + std::max(0.0f, delay), rate, false});
}

void World::CancelInvokes(Component& c, const std::string* method) {
  // Entries are only flagged, because RunInvokes may be walking the list by index; it erases them
  // when it is done. A null method cancels every call of the component.
  for (auto& e : invokes)
    if (e.component == c.Id() && (!method || e.method == *method)) e.cancelled = true;
}

bool World::HasInvoke(const Component& c, const std::string& method) const {
  for (auto& e : invokes)
    if (!e.cancelled && e.component == c.Id() && e.method == method) return true;
  return false;
}

void World::RunInvokes() {
  // Entries added while calls run wait for the next frame.
  size_t count = invokes.size();
  for (size_t i = 0; i < count; ++i) {
    // Entries are reached by index, since a call may schedule more and move the vector's storage.
    if (invokes[i].cancelled || invokes[i].due > time.time + 1e-5) continue;
    auto* c = dynamic_cast<Component*>(Resolve(invokes[i].component));
    if (!c) {
      invokes[i].cancelled = true;
      continue;
    }
    std::string method = invokes[i].method;
    if (invokes[i].rate > 0) {
      // Catch up at most once per frame: a repeating call never runs twice in one frame.
      invokes[i].due += invokes[i].rate;
      // With a rate of 1, an entry due at 10 and seen at 10.25 is next due at 11 and keeps its
      // rhythm. Seen at 13.5, 11 is already past, so it is next due at 14.5.
      if (invokes[i].due <= time.time) invokes[i].due = time.time + invokes[i].rate;
    } else {
      // Marked before the call, so HasInvoke no longer counts it while the method runs. If the
      // object is inactive, the single call is dropped, not postponed.
      invokes[i].cancelled = true;
    }
    // Calls reach components on active objects (a disabled component still gets them).
    if (!c->Owner().ActiveInHierarchy() || c->IsPendingDestroy()) continue;
    if (const MethodInfo* m = c->Type().FindMethod(method)) m->invoke(*c, std::any{});
  }
  std::erase_if(invokes, [](const InvokeEntry& e) { return e.cancelled; });
}

}  // namespace vk
