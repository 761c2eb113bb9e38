// Object model costs: copying a 50-object template, one frame over 10,000 updating components.
// Each is measured beside the same work done by hand (plain C++ objects) so the overhead reads as a ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/core/FrameTimers.h"
#include "platform/core/TypeBuilder.h"
#include "platform/core/World.h"
#include "platform/time/Clock.h"

namespace {
using namespace vk;

class Spinner : public Behaviour {
  VK_COMPONENT(Spinner, Behaviour)
 public:
  float speed = 90;
  float angle = 0;
  Ref<SceneObject> target;
  static void Reflect(TypeBuilder<Spinner>& t) {
    t.Field("speed", &Spinner::speed).Field("angle", &Spinner::angle).Field("target", &Spinner::target);
  }
  void FrameUpdate() override { angle += speed * 0.016f; }
};

Json FiftyObjectTemplate() {
  // A root with 7 limbs of 7 objects each: 50 objects, each with one component referring to the root.
  Json root = Json::parse(R"({"name":"Root","id":"root","components":[{"type":"Spinner"}],"children":[]})");
  for (int limb = 0; limb < 7; ++limb) {
    Json* parent = &root;
    for (int depth = 0; depth < 7; ++depth) {
      Json child = {{"name", "Part" + std::to_string(limb) + "_" + std::to_string(depth)},
                    {"components", Json::array({Json{{"type", "Spinner"}, {"fields", {{"target", {{"ref", "root"}}}}}}})},
                    {"children", Json::array()}};
      (*parent)["children"].push_back(child);
      parent = &(*parent)["children"].back();
    }
  }
  return root;
}

void BM_TemplateCopy50(benchmark::State& state) {
  TypeRegistry::Add<Spinner>();
  World world;
  world.Content().AddTemplateJson("fifty", FiftyObjectTemplate());
  for (auto _ : state) {
    SceneObject* o = world.Instantiate("fifty", Vector3::Zero(), Quaternion::Identity());
    benchmark::DoNotOptimize(o);
    world.Destroy(*o);
  }
  state.counters["objects"] = 50;
}
BENCHMARK(BM_TemplateCopy50);

// The same tree built by hand: 50 heap nodes with a parent pointer and one component each.
struct PlainNode {
  std::string name;
  PlainNode* parent = nullptr;
  std::vector<std::unique_ptr<PlainNode>> children;
  float speed = 90, angle = 0;
  PlainNode* target = nullptr;
};
std::unique_ptr<PlainNode> CopyPlain(const PlainNode& n, PlainNode* parent, PlainNode* root) {
  auto c = std::make_unique<PlainNode>();
  c->name = n.name;
  c->parent = parent;
  c->speed = n.speed;
  c->target = root ? root : c.get();
  for (auto& ch : n.children) c->children.push_back(CopyPlain(*ch, c.get(), root ? root : c.get()));
  return c;
}
void BM_TemplateCopy50_Plain(benchmark::State& state) {
  PlainNode proto;
  for (int limb = 0; limb < 7; ++limb) {
    PlainNode* p = &proto;
    for (int d = 0; d < 7; ++d) {
      p->children.push_back(std::make_unique<PlainNode>());
      p->children.back()->name = "Part";
      p = p->children.back().get();
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(CopyPlain(proto, nullptr, nullptr));
}
BENCHMARK(BM_TemplateCopy50_Plain);

void BM_Frame10kComponents(benchmark::State& state) {
  TypeRegistry::Add<Spinner>();
  ManualClock clock;
  World world;
  world.SetClock(&clock);
  world.SetFixedFrameTime(1.0f / 60);
  for (int i = 0; i < 10000; ++i) world.CreateObject("S").AddComponent<Spinner>();
  world.Frame();
  for (auto _ : state) world.Frame();
  state.counters["components"] = 10000;
}
BENCHMARK(BM_Frame10kComponents);

struct PlainUpdater {
  virtual ~PlainUpdater() = default;
  virtual void Update() = 0;
};
struct PlainSpinner final : PlainUpdater {
  float speed = 90, angle = 0;
  void Update() override { angle += speed * 0.016f; }
};
void BM_Frame10kComponents_Plain(benchmark::State& state) {
  std::vector<std::unique_ptr<PlainUpdater>> all;
  for (int i = 0; i < 10000; ++i) all.push_back(std::make_unique<PlainSpinner>());
  for (auto _ : state) {
    // Four passes, as the world makes (fixed step, update, late update, interface).
    for (int pass = 0; pass < 4; ++pass)
      for (auto& u : all) u->Update();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Frame10kComponents_Plain);

// Frame timers: the same small world (six engine-like systems, 100 components) with timers off
// (the default: a null check per phase and system call) and on (two clock reads per phase and
// system call). The difference is what measuring costs; off must read as the bare frame.
class IdleSystem final : public WorldSystem {
 public:
  void DispatchMessages(World&) override { benchmark::ClobberMemory(); }
  void SimulateFixedStep(World&, float) override { benchmark::ClobberMemory(); }
  void Render(World&) override { benchmark::ClobberMemory(); }
};
void FrameWithSystems(benchmark::State& state, bool timed) {
  TypeRegistry::Add<Spinner>();
  ManualClock clock;
  World world;
  world.SetClock(&clock);
  world.SetFixedFrameTime(1.0f / 60);
  for (int i = 0; i < 6; ++i) world.AddSystem<IdleSystem>();
  for (int i = 0; i < 100; ++i) world.CreateObject("S").AddComponent<Spinner>();
  FrameTimers timers;
  if (timed) world.SetFrameTimers(&timers);
  world.Frame();
  for (auto _ : state) world.Frame();
  world.SetFrameTimers(nullptr);
}
void BM_FrameSixSystems_TimersOff(benchmark::State& state) { FrameWithSystems(state, false); }
void BM_FrameSixSystems_TimersOn(benchmark::State& state) { FrameWithSystems(state, true); }
BENCHMARK(BM_FrameSixSystems_TimersOff);
BENCHMARK(BM_FrameSixSystems_TimersOn);

}  // namespace
