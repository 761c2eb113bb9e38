#pragma once
// The World owns every scene object and component of one running game, the loaded scenes, the
// frame time, routines and delayed calls, and the engine systems plugged into its frame.
//
// One frame (World::Frame):
//   1. systems dispatch network messages and service callbacks; asynchronous scene loads advance
//   2. zero or more fixed steps: PhysicsStep of every component, then each system's
//      SimulateFixedStep (simulation, trigger and collision callbacks), then routines waiting
//      for the fixed step
//   3. systems sample input
//   4. FrameUpdate of every component, then delayed calls and routines that resume this frame
//   5. systems animate
//   6. LateUpdate of every component
//   7. systems render, then DrawGui of every component, then systems' AfterGui (overlays, present)
//   8. end-of-frame routines; delayed destructions fall due; systems' EndFrame
// Before each pass, components created since the last pass get OnStart (in creation order).
// Components are visited in creation order; components created during a pass wait for the next
// pass. Destroy marks an object; it is torn down after the current pass (OnDisable, OnDestroy,
// then its references read null), so a component may destroy itself in its own update.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/ComponentIndex.h"
#include "platform/core/ContentDatabase.h"
#include "platform/core/FrameTime.h"
#include "platform/core/FrameTimers.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/TemplateRef.h"
#include "platform/core/WorldSystem.h"
#include "platform/routine/RoutineScheduler.h"
#include "platform/time/Clock.h"

namespace vk {

// A component class declared with VK_COMPONENT (its own, not one inherited from a base).
template <typename T>
concept IndexedComponent = std::is_base_of_v<Component, T> && requires { typename T::SelfType; } &&
                           std::is_same_v<typename T::SelfType, T>;

// Key under which a component's routines are kept in the scheduler.
inline uint64_t RoutineOwnerKey(const ObjectId& id) {
  return (static_cast<uint64_t>(id.generation) << 32) | id.index;
}

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world whose frame is running, else the most recently created live world (or null).
  static World* Current();
  uint32_t WorldId() const { return worldId; }

  // ---- objects ----
  // A new empty object, active, in the active scene (or under parent).
  SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
  // Copies of a template, or of any live object, with every component field; references inside the
  // copied tree point at the copy. Pose is world space; the copy's root keeps the template's name.
  // Returns null (and logs why) when the template is unknown or its file is bad.
  SceneObject* Instantiate(const TemplateRef& tmpl, const Vector3& position, const Quaternion& rotation,
                           SceneObject* parent = nullptr);
  SceneObject* Instantiate(std::string_view templateId, const Vector3& position, const Quaternion& rotation,
                           SceneObject* parent = nullptr);
  SceneObject* Instantiate(const TemplateRef& tmpl);  // at the template's own pose
  SceneObject& Instantiate(SceneObject& original, const Vector3& position, const Quaternion& rotation,
                           SceneObject* parent = nullptr);
  SceneObject& Instantiate(SceneObject& original);

  // Destroys the object with its children (or one component) after `delay` game seconds; with no
  // delay, after the current pass. Destroying twice is harmless.
  void Destroy(SceneObject& object, float delay = 0);
  void Destroy(Component& component, float delay = 0);
  // Tears down everything marked for destruction now. Never call it from inside a component callback.
  void ProcessDestroys();

  // Moves a root object (or the root of the given object) to the persistent scene.
  void KeepAcrossSceneLoads(SceneObject& object);

  // ---- finds over loaded scenes, in creation order; inactive objects only when asked ----
  // Types declared with VK_COMPONENT are found through the per-type index (no walk over the world);
  // other types fall back to a walk with dynamic_cast.
  template <typename T>
  T* FindFirst(bool includeInactive = false) const {
    if constexpr (IndexedComponent<T>) {
      if (walkFinds) return WalkFirst<T>(includeInactive);
      T* found = nullptr;
      typeIndex.Visit(TypeInfo::Of<T>(), [&](Component& c) {
        if (c.IsPendingDestroy() || !Findable(c.Owner(), includeInactive)) return true;
        found = static_cast<T*>(&c);
        return false;
      });
      return found;
    } else {
      return WalkFirst<T>(includeInactive);
    }
  }
  template <typename T>
  std::vector<T*> FindAll(bool includeInactive = false) const {
    std::vector<T*> out;
    if constexpr (IndexedComponent<T>) {
      if (walkFinds) return WalkAll<T>(includeInactive);
      ForEachComponent<T>([&](T& t) { out.push_back(&t); }, includeInactive);
    } else {
      out = WalkAll<T>(includeInactive);
    }
    return out;
  }
  // Benchmarks only: off, finds and the systems' walks go over every object with dynamic_cast as
  // they did before the index, for the before figure in the same run. Process-wide.
  static void SetIndexedFinds(bool on) { walkFinds = !on; }
  // Calls f(T&) for what FindAll<T> would return, without building the list. Components created
  // during the walk may or may not be visited; none is visited twice. Costs nothing when the world
  // holds no component of the type.
  template <typename T, typename F>
    requires IndexedComponent<T>
  void ForEachComponent(F&& f, bool includeInactive = false) const {
    if (walkFinds) {
      for (T* t : WalkAll<T>(includeInactive)) f(*t);
      return;
    }
    typeIndex.Visit(TypeInfo::Of<T>(), [&](Component& c) {
      if (!c.IsPendingDestroy() && Findable(c.Owner(), includeInactive)) f(static_cast<T&>(c));
      return true;
    });
  }
  // Components of the type in the loaded scenes and the kept-across-loads scene, whatever their
  // state (templates and destroyed components excluded).
  size_t ComponentCount(const TypeInfo& type) const { return typeIndex.Count(type); }
  std::vector<Component*> FindAllOfType(const TypeInfo& type, bool includeInactive = false) const;
  // First active object with this name.
  SceneObject* FindByName(std::string_view name) const;
  // "/Root/Child/Leaf" in the loaded scenes (active or not); null when nothing matches.
  SceneObject* FindByPath(std::string_view path) const;
  SceneObject* FindWithTag(std::string_view tag) const;
  std::vector<SceneObject*> FindAllWithTag(std::string_view tag) const;
  // Every object of the loaded scenes in creation order (templates excluded).
  std::vector<SceneObject*> AllObjects(bool includeInactive = true) const;

  // ---- scenes ----
  // Replaces every loaded scene (except objects kept across loads) by the named scene. The new
  // scene is parsed and checked first: a bad file leaves the current scenes untouched and returns false.
  bool LoadScene(std::string_view name, std::string* error = nullptr);
  // Loads over the next frames; the previous scenes go when it completes.
  std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string_view name);
  // Asynchronous loads still in flight (a loading screen shows their progress).
  const std::vector<std::shared_ptr<SceneLoadOperation>>& PendingSceneLoads() const { return asyncLoads; }
  Scene* ActiveScene() const;
  std::string ActiveSceneName() const;
  std::vector<Scene*> LoadedScenes() const;  // persistent scene excluded
  Scene& PersistentScene() { return *scenes[0]; }
  using SceneLoadedListener = std::function<void(Scene&)>;
  int AddSceneLoadedListener(SceneLoadedListener listener);
  void RemoveSceneLoadedListener(int token);

  ContentDatabase& Content() { return *content; }

  // ---- time ----
  const FrameTime& Time() const { return time; }
  FrameTime& MutableTime() { return time; }
  void SetTimeScale(float scale);
  void SetFixedDeltaTime(float dt);
  // Real time source (default: the steady clock). The world does not own it.
  void SetClock(const Clock* clock);
  // With dt > 0 every frame advances game time by exactly dt (fast simulation, tests); 0 = real.
  void SetFixedFrameTime(float dt) { fixedFrameTime = dt; }

  // ---- frame ----
  void Frame();
  // Measures every phase and system of each frame into `timers` (not owned; null = off, the
  // default, which costs one null check per phase and system call).
  void SetFrameTimers(FrameTimers* timers) { frameTimers = timers; }
  FrameTimers* GetFrameTimers() const { return frameTimers; }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }
  void SetApplicationPaused(bool paused);
  void SetApplicationFocus(bool focused);
  // Requests the application to quit: the loop ends after the current frame, and OnApplicationQuit
  // runs on every component first.
  void Quit();
  bool QuitRequested() const { return quitRequested; }
  // True while objects are being torn down with their scene (a scene load replacing the old
  // scenes) or with the whole world: OnDestroy hooks then must not create new objects.
  bool TearingDownScenes() const { return tearingDownScenes; }
  // Runs OnApplicationQuit on every live component (called once by the application's loop).
  void NotifyQuit();

  // ---- systems ----
  template <typename T, typename... Args>
  T& AddSystem(Args&&... args) {
    auto s = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *s;
    systems.push_back(std::move(s));
    return ref;
  }
  template <typename T>
  T* GetSystem() const {
    for (auto& s : systems)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // ---- named calls ----
  // Delayed / repeating calls are kept here; Component::Invoke is the interface.
  void ScheduleInvoke(Component& c, const std::string& method, float delay, float rate);
  void CancelInvokes(Component& c, const std::string* method);
  bool HasInvoke(const Component& c, const std::string& method) const;
  RoutineScheduler& Routines() { return routines; }

  // Resolves an id of this world; null when stale.
  Object* Resolve(const ObjectId& id) const;

  // Transforms queued since the last call by a change on or above a watched transform (see
  // Transform::Watch), each once, in the order queued; the queue is emptied.
  std::vector<Transform*> TakeWatchedMoves();

  // Internal to the core: component bookkeeping.
  void OnComponentEnabledChanged(Component& c);
  void OnObjectActiveChanged(SceneObject& o);
  Component* AddComponentTo(SceneObject& o, const TypeInfo& type);

 private:
  friend class Transform;
  friend class ContentDatabase;
  friend class ContentBuilder;
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
  };
  struct InvokeEntry {
    ObjectId component;
    std::string method;
    double due = 0;
    float rate = 0;  // 0 = once
    bool cancelled = false;
  };
  struct DelayedDestroy {
    ObjectId target;
    double due = 0;
  };

  void Register(Object& o);
  void Unregister(Object& o);
  SceneObject* NewObject(std::string name);
  Component& NewComponent(SceneObject& o, const TypeInfo& type);
  void AttachToScene(SceneObject& o, uint32_t sceneHandle);
  void RefreshActive(SceneObject& o, bool parentActive);
  // Runs OnCreate / OnEnable / OnDisable to match the current active and enabled state.
  void SyncComponent(Component& c);
  void SyncTree(SceneObject& root);
  void FlushStarts();
  template <typename F>
  void RunPass(UpdatePass pass, F&& call);
  void TearDown(SceneObject& o);
  void TearDownComponent(Component& c);
  void MarkTree(SceneObject& o);
  template <typename T>
  T* WalkFirst(bool includeInactive) const {
    for (SceneObject* o : objects)
      if (o && Findable(*o, includeInactive))
        for (auto& c : o->components)
          if (!c->IsPendingDestroy())
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> WalkAll(bool includeInactive) const {
    std::vector<T*> out;
    for (SceneObject* o : objects)
      if (o && Findable(*o, includeInactive))
        for (auto& c : o->components)
          if (!c->IsPendingDestroy())
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  inline static bool walkFinds = false;
  bool Findable(const SceneObject& o, bool includeInactive) const {
    return !o.prototype && !o.IsPendingDestroy() && o.sceneHandle != 0 && (includeInactive || o.activeInHierarchy);
  }
  SceneObject& CloneTree(SceneObject& original, bool asPrototype);
  void PlaceInstance(SceneObject& root, const Vector3& position, const Quaternion& rotation, SceneObject* parent);
  void RunInvokes();
  void AdvanceAsyncLoads();
  bool ReplaceScenes(std::string_view name, std::string* error);
  void CompactLists();
  // Calls f on every system by index: a system added during the walk (a manager created from a
  // system callback) is reached too, and nothing is invalidated.
  template <typename F>
  void ForEachSystem(F&& f) {
    for (size_t i = 0; i < systems.size(); ++i) f(*systems[i]);
  }
  // The same inside the frame: with timers, each call is timed to its system.
  template <typename F>
  void ForEachSystemTimed(FrameTimers* timers, F&& f) {
    for (size_t i = 0; i < systems.size(); ++i) {
      WorldSystem& s = *systems[i];
      if (!timers) {
        f(s);
        continue;
      }
      double start = timers->Now();
      f(s);
      timers->AddSystem(s, timers->Now() - start);
    }
  }
  // Adds a component to the update list (creation order) and remembers where.
  void ListComponent(Component& c);

  uint32_t worldId = 0;
  std::vector<Slot> slots;
  std::vector<uint32_t> freeSlots;
  std::vector<SceneObject*> objects;        // creation order; null where destroyed
  std::vector<Component*> components;       // creation order; null where destroyed
  // Per pass, the components whose class has that hook (creation order; null where destroyed):
  // a component with nothing to do in a pass costs that pass nothing.
  std::vector<Component*> passLists[kPassCount];
  size_t passNulls[kPassCount] = {};
  std::vector<Component*> pendingStarts;
  ComponentIndex typeIndex;                 // listed components by type, in find order
  std::unordered_map<uint32_t, std::unique_ptr<SceneObject>> owned;  // storage, by slot index
  std::vector<std::unique_ptr<Scene>> scenes;       // [0] = persistent
  uint32_t activeScene = 0;
  std::vector<std::pair<int, SceneLoadedListener>> sceneLoadedListeners;
  int nextListenerToken = 1;
  std::vector<std::shared_ptr<SceneLoadOperation>> asyncLoads;
  std::unique_ptr<ContentDatabase> content;
  std::vector<std::unique_ptr<WorldSystem>> systems;
  RoutineScheduler routines;
  std::vector<InvokeEntry> invokes;
  std::vector<DelayedDestroy> delayedDestroys;
  std::vector<ObjectId> destroyQueue;
  std::vector<Transform*> watchedMoves;  // Transform::QueueWatchedMove
  FrameTime time;
  const Clock* clock = nullptr;
  std::unique_ptr<Clock> ownClock;
  double lastRealTime = 0;
  double startRealTime = 0;
  double fixedAccumulator = 0;
  float fixedFrameTime = 0;
  FrameTimers* frameTimers = nullptr;
  uint64_t creationCounter = 0;
  bool quitRequested = false;
  bool tearingDownScenes = false;
  bool inFrame = false;
  int passDepth = 0;
  bool flushingStarts = false;
  size_t nullComponents = 0;  // destroyed entries still in `components`
  size_t nullObjects = 0;
};

}  // namespace vk
