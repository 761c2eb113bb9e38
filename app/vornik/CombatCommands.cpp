/*
 * Adds the "shoot" command, which checks its JSON fields, finds the character by network id and
 * calls its DoDamageByItemIndex. The handler stays in the console after this function returns: it
 * holds its own copy of `fail` but only a reference to the world, so the world must outlive the
 * console's use of it.
 */
#include "app/vornik/CombatCommands.h"

#include <cmath>

#include "app/vornik/AutomationConsole.h"
#include "characters/CharacterSystem.h"
#include "platform/core/FieldTraits.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/net/NetworkSystem.h"

namespace vk {

void AddCombatCommands(AutomationConsole& console, World& world) {
  using Json = nlohmann::json;
  auto fail = [](const std::string& e) { return Json{{"ok", false}, {"error", e}}; };
  console.AddCommand("shoot", [&world, fail](const Json& c) {
    if (!c.contains("net") || !c["net"].is_number_unsigned()) return fail("\"net\" must be a network id");
    SceneObject* o = NetworkSystem::Of(world).FindObject(c["net"].get<uint32_t>());
    CharacterSystem* character = o ? o->GetComponent<CharacterSystem>() : nullptr;
    if (!character) return fail("no character has that network id");
    Vector3 origin, direction;
    // Reads both required vectors with the same checks; each pair ties a JSON key to the variable
    // it fills.
    for (auto [key, out] : {std::pair{"origin", &origin}, std::pair{"direction", &direction}}) {
      if (!c.contains(key)) return fail(std::string("\"") + key + "\" is missing");
      std::string e = FieldTraits<Vector3>::FromJson(*out, c[key], nullptr);
      if (!e.empty()) return fail(std::string(key) + ": " + e);
    }
    if (!c.contains("item") || !c["item"].is_number_integer()) return fail("\"item\" must be an item index");
    if (c.contains("seed") && !c["seed"].is_number_integer()) return fail("\"seed\" must be 0..255");
    const int64_t seed = c.value("seed", int64_t{0});
    // The range is checked on the wide integer, before the cast to uint8_t, which would turn 256
    // into 0.
    if (seed < 0 || seed > 255) return fail("\"seed\" must be 0..255");
    character->DoDamageByItemIndex(origin, direction, c["item"].get<int>(), static_cast<uint8_t>(seed));
    return Json{{"ok", true}};
  });
}

}  // namespace vk
