/*
 * Forwards each static call to the InputSystem of the current world, which is looked up again on
 * every call, so nothing is cached when worlds change. Queries fall back to a neutral value and
 * setters do nothing when there is no world or no input system.
 */
#include "platform/input/Input.h"

#include "platform/core/World.h"
#include "platform/input/InputSystem.h"

namespace vk {

InputSystem* Input::System() {
  World* w = World::Current();
  return w ? w->GetSystem<InputSystem>() : nullptr;
}

// Defines one forwarding query. params and args bring their own parentheses, so "s->name args"
// becomes s->GetAxis (n), and a parameter list stays a single macro argument whatever it holds.
#define VK_INPUT_FORWARD(ret, name, params, args, fallback) \
  ret Input::name params {                                  \
    InputSystem* s = System();                              \
    return s ? s->name args : fallback;                     \
  }

// The fallback has to convert to the return type, as both share one conditional expression.
VK_INPUT_FORWARD(float, GetAxis, (std::string_view n), (n), 0.0f)
VK_INPUT_FORWARD(float, GetAxisRaw, (std::string_view n), (n), 0.0f)
VK_INPUT_FORWARD(bool, GetButton, (std::string_view n), (n), false)
VK_INPUT_FORWARD(bool, GetButtonDown, (std::string_view n), (n), false)
VK_INPUT_FORWARD(bool, GetButtonUp, (std::string_view n), (n), false)
VK_INPUT_FORWARD(bool, GetKey, (KeyCode k), (k), false)
VK_INPUT_FORWARD(bool, GetKeyDown, (KeyCode k), (k), false)
VK_INPUT_FORWARD(bool, GetKeyUp, (KeyCode k), (k), false)
VK_INPUT_FORWARD(bool, GetKey, (std::string_view n), (n), false)
VK_INPUT_FORWARD(bool, GetKeyDown, (std::string_view n), (n), false)
VK_INPUT_FORWARD(bool, GetKeyUp, (std::string_view n), (n), false)
VK_INPUT_FORWARD(bool, GetMouseButton, (int b), (b), false)
VK_INPUT_FORWARD(bool, GetMouseButtonDown, (int b), (b), false)
VK_INPUT_FORWARD(bool, GetMouseButtonUp, (int b), (b), false)
VK_INPUT_FORWARD(Vector2, MousePosition, (), (), Vector2{})
VK_INPUT_FORWARD(Vector2, MouseDelta, (), (), Vector2{})
VK_INPUT_FORWARD(int, TouchCount, (), (), 0)
VK_INPUT_FORWARD(bool, CursorLocked, (), (), false)
#undef VK_INPUT_FORWARD

std::vector<Touch> Input::Touches() {
  InputSystem* s = System();
  return s ? s->Touches() : std::vector<Touch>{};
}

void Input::SetCursorLocked(bool locked) {
  // Without an input system the request is dropped, not remembered for a system created later.
  if (InputSystem* s = System()) s->SetCursorLocked(locked);
}

void Input::SetCursorVisible(bool visible) {
  if (InputSystem* s = System()) s->SetCursorVisible(visible);
}

}  // namespace vk
