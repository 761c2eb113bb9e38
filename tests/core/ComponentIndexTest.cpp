// The per-type component index behind finds and the systems' walks: its answers must be exactly
// those of a walk over every object, through any mix of creation, activation, disabling,
// destruction, copies and templates.
#include <gtest/gtest.h>

#include <random>

#include "TestComponents.h"

namespace vk::test {
namespace {

class Plain : public Component {
  VK_COMPONENT(Plain, Component)
};

class LateOnly : public Component {
  VK_COMPONENT(LateOnly, Component)
 public:
  int late = 0;
  void LateUpdate() override { ++late; }
};

// An override the registration cannot see (not accessible) still counts.
class HiddenUpdate : public Component {
  VK_COMPONENT(HiddenUpdate, Component)
 public:
  int updates = 0;

 private:
  void FrameUpdate() override { ++updates; }
};

// Inherits its base's override without declaring one.
class SubLate : public LateOnly {
  VK_COMPONENT(SubLate, LateOnly)
};

// What a find returns, computed the slow way: every findable object in creation order, its
// components in order, tested with dynamic_cast.
template <typename T>
std::vector<T*> Walk(World& world, bool includeInactive) {
  std::vector<T*> out;
  for (SceneObject* o : world.AllObjects(includeInactive))
    for (auto& c : o->Components())
      if (!c->IsPendingDestroy())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <typename T>
void ExpectSameAsWalk(World& world, const std::string& where) {
  for (bool inactive : {false, true}) {
    std::vector<T*> want = Walk<T>(world, inactive);
    EXPECT_EQ(world.FindAll<T>(inactive), want) << where << " inactive=" << inactive;
    EXPECT_EQ(world.FindFirst<T>(inactive), want.empty() ? nullptr : want.front()) << where;
    std::vector<Component*> asBase(want.begin(), want.end());
    EXPECT_EQ(world.FindAllOfType(TypeInfo::Of<T>(), inactive), asBase) << where;
    std::vector<T*> visited;
    world.ForEachComponent<T>([&](T& t) { visited.push_back(&t); }, inactive);
    EXPECT_EQ(visited, want) << where;
  }
}

TEST(ComponentIndex, FindsMatchAWalkOverTheWorldThroughRandomChanges) {
  World world;
  std::mt19937 rng(20261225);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  std::vector<Ref<SceneObject>> made;
  auto live = [&] {
    std::vector<SceneObject*> out;
    for (auto& r : made)
      if (SceneObject* o = r.Get(); o && !o->IsPendingDestroy()) out.push_back(o);
    return out;
  };
  auto addSome = [&](SceneObject& o) {
    switch (rng() % 4) {
      case 0: o.AddComponent<Recorder>().label = "q"; break;
      case 1: o.AddComponent<SubRecorder>().label = "q"; break;
      case 2: o.AddComponent<Plain>(); break;
      default: break;
    }
  };
  Journal().clear();
  for (int step = 0; step < 1500; ++step) {
    std::vector<SceneObject*> objs = live();
    int op = static_cast<int>(rng() % 10);
    if (objs.empty()) op = 0;
    switch (op) {
      case 0:
      case 1: {  // a new object, at the root or under a live one
        SceneObject* parent = (!objs.empty() && rng() % 2) ? objs[pick(objs.size())] : nullptr;
        SceneObject& o = world.CreateObject("o" + std::to_string(step), parent);
        addSome(o);
        addSome(o);
        made.emplace_back(&o);
        break;
      }
      case 2:  // a component added to an older object: lands between existing entries
        addSome(*objs[pick(objs.size())]);
        break;
      case 3: {
        SceneObject* o = objs[pick(objs.size())];
        o->SetActive(!o->ActiveSelf());
        break;
      }
      case 4: {
        SceneObject* o = objs[pick(objs.size())];
        if (!o->Components().empty()) {
          Component& c = *o->Components()[pick(o->Components().size())];
          c.SetEnabled(!c.Enabled());
        }
        break;
      }
      case 5:
        world.Destroy(*objs[pick(objs.size())]);
        break;
      case 6: {
        SceneObject* o = objs[pick(objs.size())];
        if (!o->Components().empty()) world.Destroy(*o->Components()[pick(o->Components().size())]);
        break;
      }
      case 7: {  // a copy of a live tree
        SceneObject& copy = world.Instantiate(*objs[pick(objs.size())]);
        made.emplace_back(&copy);
        break;
      }
      case 8: {  // a template made from a live tree is never found; an instance of it is
        world.Content().AddTemplateFromObject("t", *objs[pick(objs.size())]);
        if (SceneObject* inst = world.Instantiate(TemplateRef{"t"})) made.emplace_back(inst);
        break;
      }
      default:  // a frame: destructions marked from inside it fall due at its end
        world.Frame();
        Journal().clear();
        break;
    }
    std::string where = "step " + std::to_string(step) + " op " + std::to_string(op);
    ExpectSameAsWalk<Recorder>(world, where);
    ExpectSameAsWalk<SubRecorder>(world, where);
    ExpectSameAsWalk<Plain>(world, where);
    if (HasFailure()) return;
  }
  // The index lists exactly the live components of each type, whatever their state.
  EXPECT_EQ(world.ComponentCount(TypeInfo::Of<Recorder>()), Walk<Recorder>(world, true).size());
  EXPECT_EQ(world.ComponentCount(TypeInfo::Of<Plain>()), Walk<Plain>(world, true).size());
}

TEST(ComponentIndex, EachPassListsOnlyClassesWithThatHook) {
  struct Case {
    const TypeInfo& type;
    uint8_t passes;
  };
  const Case cases[] = {
      {TypeInfo::Of<Plain>(), 0},
      {TypeInfo::Of<LateOnly>(), 1 << kPassLateUpdate},
      {TypeInfo::Of<SubLate>(), 1 << kPassLateUpdate},
      {TypeInfo::Of<HiddenUpdate>(), 1 << kPassFrameUpdate},
      {TypeInfo::Of<Recorder>(), (1 << kPassPhysicsStep) | (1 << kPassFrameUpdate) | (1 << kPassLateUpdate)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.type.Passes(), c.passes) << c.type.Name();
  // And the hooks that are there still run, once per frame, on live components only.
  World world;
  SceneObject& o = world.CreateObject("o");
  auto& late = o.AddComponent<SubLate>();
  auto& hidden = o.AddComponent<HiddenUpdate>();
  o.AddComponent<Plain>();
  world.Frames(3);
  late.SetEnabled(false);
  world.Frames(2);
  EXPECT_EQ(late.late, 3);
  EXPECT_EQ(hidden.updates, 5);
}

TEST(ComponentIndex, AVisitSeesNoComponentTwiceAndNoneAfterItsDestruction) {
  World world;
  SceneObject& first = world.CreateObject("first");
  first.AddComponent<Recorder>().label = "a";
  SceneObject& second = world.CreateObject("second");
  second.AddComponent<Recorder>().label = "b";
  SceneObject& third = world.CreateObject("third");
  Recorder& c = third.AddComponent<Recorder>();
  c.label = "c";

  // Adding to the oldest object inserts at the front and shifts every entry after it.
  std::vector<std::string> seen;
  world.ForEachComponent<Recorder>([&](Recorder& r) {
    seen.push_back(r.label);
    if (r.label == "a") first.AddComponent<Recorder>().label = "a2";
    if (r.label == "b") world.Destroy(c);
  });
  // "a2" may or may not be reached (it was added during the walk); every other one once, and "c"
  // not at all.
  std::erase(seen, "a2");
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  // The next find sees the added one in its place and not the destroyed one.
  std::vector<std::string> now;
  for (Recorder* r : world.FindAll<Recorder>()) now.push_back(r->label);
  EXPECT_EQ(now, (std::vector<std::string>{"a", "a2", "b"}));
}

TEST(ComponentIndex, EmptiesAndCompactsAfterMassDestruction) {
  World world;
  std::vector<SceneObject*> objs;
  for (int i = 0; i < 400; ++i) {
    objs.push_back(&world.CreateObject("o"));
    objs.back()->AddComponent<SubRecorder>();
  }
  for (int i = 0; i < 400; i += 2) world.Destroy(*objs[i]);
  world.Frame();
  EXPECT_EQ(world.ComponentCount(TypeInfo::Of<Recorder>()), 200u);
  EXPECT_EQ(world.FindAll<SubRecorder>().size(), 200u);
  EXPECT_EQ(world.FindFirst<SubRecorder>(), objs[1]->GetComponent<SubRecorder>());
  for (int i = 1; i < 400; i += 2) world.Destroy(*objs[i]);
  world.Frame();
  EXPECT_EQ(world.ComponentCount(TypeInfo::Of<SubRecorder>()), 0u);
  EXPECT_EQ(world.FindFirst<Recorder>(true), nullptr);
}

}  // namespace
}  // namespace vk::test
