/*
 * Looks up each entry of VK_GL_FUNCTIONS by its gl-prefixed name and stores the pointer in the
 * table, stopping at the first null result, so later entries keep their old value.
 */
#include "platform/render/GlFunctions.h"

#include <SDL.h>

namespace vk::gl {

bool Load(Functions& out, std::string* missing) {
#define VK_GL_LOAD(type, name)                                                      \
  out.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));             \
  if (!out.name) {                                                                  \
    if (missing) *missing = "gl" #name;                                             \
    return false;                                                                   \
  }
  VK_GL_FUNCTIONS(VK_GL_LOAD)
#undef VK_GL_LOAD
  return true;
}

}  // namespace vk::gl
