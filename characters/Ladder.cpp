#include "characters/Ladder.h"

#include <any>

#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"

namespace vk {

namespace {

// The climbing speed the controller asks for (the Z of its input direction), if it is one.
bool ReadForwardInput(const Component& c, const TypeInfo& type, float& out) {
  const FieldInfo* field = type.FindField("inputDirection");
  if (!field || field->typeName != FieldTraits<Vector3>::Name()) return false;
  Json value;
  if (!type.GetField(c, "inputDirection", value) || !value.is_array() || value.size() != 3 || !value[2].is_number())
    return false;
  out = value[2].get<float>();
  return true;
}

}  // namespace

void Ladder::OnTriggerStay(Collider& other) {
  for (const auto& c : other.Owner().Components()) {
    if (!c->IsActiveAndEnabled()) continue;
    const TypeInfo& type = c->Type();
    const MethodInfo* climb = type.FindMethod("Climb");
    if (!climb || !climb->takesArgument) continue;
    float speed = 0.0f;
    if (!ReadForwardInput(*c, type, speed)) continue;
    climb->invoke(*c, std::any(speed));
    return;
  }
}

}  // namespace vk
