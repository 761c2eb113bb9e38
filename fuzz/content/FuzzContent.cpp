// Fuzz target for the content loader: any bytes as a scene file and as a template, loaded into a
// world (knowing every engine and game class) that already holds a good scene. Whatever the input,
// nothing may crash or leak, a failed load must leave the good scene in place, and a scene that
// loads must survive a few frames and a template copy.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/RegisterAllTypes.h"
#include "platform/core/ContentDatabase.h"
#include "platform/core/TypeBuilder.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace {
using namespace vk;

struct FuzzRecord {
  VK_RECORD(FuzzRecord)
  std::string name;
  float value = 0;
  std::vector<int> list;
  static void Reflect(TypeBuilder<FuzzRecord>& t) {
    t.Field("name", &FuzzRecord::name).Field("value", &FuzzRecord::value).Field("list", &FuzzRecord::list);
  }
};

// One field of every kind the loader knows.
class FuzzThing : public Behaviour {
  VK_COMPONENT(FuzzThing, Behaviour)
 public:
  bool flag = false;
  int count = 0;
  uint8_t small = 0;
  float speed = 0;
  double precise = 0;
  std::string label;
  Vector2 v2;
  Vector3 v3;
  Vector4 v4;
  Quaternion q;
  Color colour;
  Curve curve;
  Ref<SceneObject> target;
  Ref<FuzzThing> peer;
  TemplateRef spawn;
  std::vector<FuzzRecord> records;
  std::vector<Ref<SceneObject>> targets;
  static void Reflect(TypeBuilder<FuzzThing>& t) {
    t.Field("flag", &FuzzThing::flag)
        .Field("count", &FuzzThing::count)
        .Field("small", &FuzzThing::small)
        .Field("speed", &FuzzThing::speed)
        .Field("precise", &FuzzThing::precise)
        .Field("label", &FuzzThing::label)
        .Field("v2", &FuzzThing::v2)
        .Field("v3", &FuzzThing::v3)
        .Field("v4", &FuzzThing::v4)
        .Field("q", &FuzzThing::q)
        .Field("colour", &FuzzThing::colour)
        .Field("curve", &FuzzThing::curve)
        .Field("target", &FuzzThing::target)
        .Field("peer", &FuzzThing::peer)
        .Field("spawn", &FuzzThing::spawn)
        .Field("records", &FuzzThing::records)
        .Field("targets", &FuzzThing::targets);
  }
  void FrameUpdate() override {
    // Touch what was loaded the way game code would.
    if (SceneObject* o = target.Get()) o->GetTransform().Position();
    if (FuzzThing* p = peer.Get()) p->count += 1;
    speed += curve.Evaluate(speed);
  }
};

struct Setup {
  Setup() {
    Log::SetStderr(false);
    // Every engine and game class, so that fuzzed files can name any of them.
    RegisterAllTypes();
    TypeRegistry::Add<FuzzThing>();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  std::string text(reinterpret_cast<const char*>(data), size);
  World world;
  world.SetFixedFrameTime(0.02f);
  world.Content().AddSceneJson("good", Json::parse(R"({"objects":[{"name":"Keep","components":[{"type":"FuzzThing"}]}]})"));
  if (!world.LoadScene("good")) std::abort();
  // The reader the loader uses for files: syntax, numbers beyond a double and depth are its errors.
  Json doc;
  std::string parseError;
  if (!ContentDatabase::ParseJsonText(text, "fuzz.json", doc, &parseError)) {
    if (parseError.rfind("fuzz.json: ", 0) != 0) std::abort();
    return 0;
  }
  world.Content().AddTemplateJson("fuzz", doc);
  world.Content().AddSceneJson("fuzz", doc);
  std::string error;
  if (!world.LoadScene("fuzz", &error)) {
    if (error.empty() || world.ActiveSceneName() != "good" || !world.FindByPath("/Keep")) std::abort();
  } else {
    world.Frames(3);
  }
  if (SceneObject* copy = world.Instantiate("fuzz", Vector3{}, Quaternion::Identity())) {
    world.Frames(2);
    world.Destroy(*copy);
  }
  world.Frames(1);
  return 0;
}
