#pragma once
// The renderer's shader programs. Each is written once in the common subset of GLSL 3.30 core and
// GLSL ES 3.00; only the first lines (version and precision) differ between the two contexts.
#include <string>

#include "platform/render/GlFunctions.h"

namespace vk::gl {

// Attribute locations shared by the mesh program and the mesh vertex arrays.
enum Attribute : GLuint {
  kPosition = 0,
  kNormal = 1,
  kColor = 2,
  kUv = 3,
  kModel0 = 4,  // 4..7: model matrix columns (per instance)
  kTint = 8,    // per-instance colour
};

struct MeshProgram {
  GLuint id = 0;
  GLint viewProj = -1, lightDir = -1, lightColor = -1, ambient = -1, unlit = -1, fogOn = -1, fogColor = -1,
        fogRange = -1, cameraPos = -1, texture = -1;
};
struct LineProgram {
  GLuint id = 0;
  GLint viewProj = -1, fogOn = -1, fogColor = -1, fogRange = -1, cameraPos = -1;
};
struct SkyProgram {
  GLuint id = 0;
  GLint invViewProj = -1, zenith = -1, horizon = -1, ground = -1;
};

struct UiProgram {
  GLuint id = 0;
  GLint projection = -1, texture = -1;
};

// Compile and link; false with the driver's log on failure.
bool BuildMeshProgram(const Functions& gl, bool gles, MeshProgram& out, std::string* error);
bool BuildLineProgram(const Functions& gl, bool gles, LineProgram& out, std::string* error);
bool BuildSkyProgram(const Functions& gl, bool gles, SkyProgram& out, std::string* error);
// Interface geometry: position in pixels (top-left origin), uv, normalised byte colour.
bool BuildUiProgram(const Functions& gl, bool gles, UiProgram& out, std::string* error);

}  // namespace vk::gl
