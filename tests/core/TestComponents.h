/*
 * Supplies the components and helpers that the core tests share. Recorder writes its callbacks to
 * the journal and runs an optional hook from its update, through which a test can act in the
 * middle of a frame. Reflect exposes fields and methods by name, which lets scene data fill
 * components and messages reach them. RegisterTestTypes has to run before such lookups by type
 * name.
 */
#pragma once
// Small components used by the core tests. Every lifecycle callback appends "<name>.<event>" to a
// shared journal so tests can assert the exact order.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/TypeBuilder.h"
#include "platform/core/World.h"

namespace vk::test {

// The static inside an inline function is one vector for the whole program, so entries outlive a
// test and a fixture that compares the journal must clear it first.
inline std::vector<std::string>& Journal() {
  static std::vector<std::string> j;
  return j;
}

class Recorder : public Behaviour {
  VK_COMPONENT(Recorder, Behaviour)
 public:
  std::string label = "r";
  int hp = 10;
  float speed = 1.5f;
  Ref<SceneObject> target;
  Ref<Recorder> peer;
  std::function<void(Recorder&)> onUpdate;  // test hook, not reflected
  std::vector<std::string> received;

  static void Reflect(TypeBuilder<Recorder>& t) {
    t.Field("label", &Recorder::label)
        .Field("hp", &Recorder::hp)
        .Field("speed", &Recorder::speed)
        .Field("target", &Recorder::target)
        .Field("peer", &Recorder::peer)
        .Method("Ping", &Recorder::Ping)
        .Method("Damage", &Recorder::Damage)
        .Method("Rename", &Recorder::Rename);
  }
  void Ping() { received.push_back("Ping"); Journal().push_back(label + ".Ping"); }
  // Writes to received but not to the journal, so order checks never see it.
  void Damage(int amount) { hp -= amount; received.push_back("Damage" + std::to_string(amount)); }
  // Later journal entries use the new label as their prefix.
  void Rename(const std::string& s) { label = s; }

  void OnCreate() override { Journal().push_back(label + ".create"); }
  void OnEnable() override { Journal().push_back(label + ".enable"); }
  void OnStart() override { Journal().push_back(label + ".start"); }
  void PhysicsStep() override { Journal().push_back(label + ".fixed"); }
  void FrameUpdate() override {
    Journal().push_back(label + ".update");
    // The event is journaled before the hook runs, so whatever the hook causes comes after it. The
    // test for an empty hook is needed because calling an empty std::function throws.
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override { Journal().push_back(label + ".late"); }
  void OnDisable() override { Journal().push_back(label + ".disable"); }
  void OnDestroy() override { Journal().push_back(label + ".destroy"); }
  void OnApplicationPause(bool p) override { Journal().push_back(label + (p ? ".pause" : ".resume")); }
  void OnApplicationQuit() override { Journal().push_back(label + ".quit"); }
};

// A derived type, to check inherited fields and lookups by base type.
class SubRecorder : public Recorder {
  VK_COMPONENT(SubRecorder, Recorder)
 public:
  std::vector<int> values;
  Vector3 offset;
  // Lists only its own fields; those of Recorder come through the base type.
  static void Reflect(TypeBuilder<SubRecorder>& t) {
    t.Field("values", &SubRecorder::values).Field("offset", &SubRecorder::offset);
  }
};

struct Preset {
  VK_RECORD(Preset)
  std::string name;
  float speed = 0;
  static void Reflect(TypeBuilder<Preset>& t) { t.Field("name", &Preset::name).Field("speed", &Preset::speed); }
};

// Reflects fields but no methods, so it also serves as a component that receives no message.
class Holder : public Behaviour {
  VK_COMPONENT(Holder, Behaviour)
 public:
  std::vector<Preset> presets;
  TemplateRef spawn;
  Quaternion facing;
  Color tint;
  Curve curve;
  bool flag = false;
  static void Reflect(TypeBuilder<Holder>& t) {
    t.Field("presets", &Holder::presets)
        .Field("spawn", &Holder::spawn)
        .Field("facing", &Holder::facing)
        .Field("tint", &Holder::tint)
        .Field("curve", &Holder::curve)
        .Field("flag", &Holder::flag);
  }
};

// Fixtures call this before every test, so Add is repeated for types that are already registered.
inline void RegisterTestTypes() {
  TypeRegistry::Add<Recorder>();
  TypeRegistry::Add<SubRecorder>();
  TypeRegistry::Add<Holder>();
}

// Falls back to the current directory when the variable is not set, since a std::string must not
// be built from a null pointer.
inline std::string SourceDir() {
  const char* d = std::getenv("VK_SOURCE_DIR");
  return d ? d : ".";
}

}  // namespace vk::test
