/*
 * Builds the four GL programs the renderer draws with: lit meshes, fogged lines, the sky gradient
 * and the interface. The GLSL sits here as string pieces. Each Build function hands its pieces to
 * Link, which compiles both stages through Compile behind a common preamble, fixes the attribute
 * locations and links. The Build function then looks up the uniform locations and stores them
 * beside the program id. A failure at any stage comes back as id 0 and false, with the driver's
 * log in the error string when one was passed.
 */
#include "platform/render/GlShaders.h"

#include <vector>

namespace vk::gl {

namespace {

// Has to be the first source piece, because GLSL accepts #version only ahead of all other code.
// The ES branch also sets a float precision, since ES fragment shaders have no default one.
const char* Preamble(bool gles) {
  return gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
}

// Linear fog factor shared by meshes and lines: 1 = no fog, 0 = all fog.
const char* kFogFunction = R"(
uniform int uFogOn;
uniform vec4 uFogColor;
uniform vec2 uFogRange;
uniform vec3 uCameraPos;
vec3 ApplyFog(vec3 colour, vec3 worldPos) {
  if (uFogOn == 0) return colour;
  float d = distance(worldPos, uCameraPos);
  float f = clamp((uFogRange.y - d) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
  return mix(uFogColor.rgb, colour, f);
}
)";

// The model matrix arrives as four vec4 columns because an attribute location holds at most a
// vec4. Normals go through the inverse transpose so they stay perpendicular under uneven scale:
// with x scaled by 2, (1,1,0) becomes (0.5,1,0). The result is not unit length; the fragment stage
// normalises it.
const char* kMeshVertex = R"(
in vec3 aPosition;
in vec3 aNormal;
in vec4 aColor;
in vec2 aUv;
in vec4 aModel0;
in vec4 aModel1;
in vec4 aModel2;
in vec4 aModel3;
in vec4 aTint;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = transpose(inverse(mat3(model))) * aNormal;
  vColor = aColor * aTint;
  vUv = aUv;
  gl_Position = uViewProj * world;
}
)";

// uLightDir is the direction the light travels, hence the minus sign, and it must be unit length
// because it is not normalised here. With ambient 0.2, light 1 and a cosine of 0.5, the base
// colour is scaled by 0.7. Fog changes only the rgb, so alpha passes through.
const char* kMeshFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform int uUnlit;
out vec4 fragColor;
void main() {
  vec4 base = texture(uTexture, vUv) * vColor;
  vec3 colour = base.rgb;
  if (uUnlit == 0) {
    float ndl = max(dot(normalize(vNormal), -uLightDir), 0.0);
    colour = base.rgb * (uAmbient + uLightColor * ndl);
  }
  fragColor = vec4(ApplyFog(colour, vWorld), base.a);
}
)";

// Positions must already be in world space: there is no model matrix, and the fog distance is
// measured from them directly.
const char* kLineVertex = R"(
in vec3 aPosition;
in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec4 vColor;
void main() {
  vWorld = aPosition;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* kLineFragment = R"(
in vec3 vWorld;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(ApplyFog(vColor.rgb, vWorld), vColor.a); }
)";

// A full-screen triangle; the view direction of each pixel picks the gradient colour.
const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Unprojects the pixel on the far plane and uses the point itself as a direction, without
// subtracting a camera position, so uInvViewProj must come from a view without translation.
// Exponents below 1 make the colour leave the horizon quickly: at dir.y = 0.1 the mix is already
// about 25% zenith.
const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec4 uZenith;
uniform vec4 uHorizon;
uniform vec4 uGround;
out vec4 fragColor;
void main() {
  vec4 p = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(p.xyz / p.w);
  vec3 c;
  if (dir.y >= 0.0) c = mix(uHorizon.rgb, uZenith.rgb, pow(dir.y, 0.6));
  else c = mix(uHorizon.rgb, uGround.rgb, pow(-dir.y, 0.4));
  fragColor = vec4(c, 1.0);
}
)";

// Writes `out` only on success, and the caller then owns the shader; on failure the shader is
// deleted here.
bool Compile(const Functions& gl, GLenum type, bool gles, std::initializer_list<const char*> parts, GLuint& out,
             std::string* error) {
  std::vector<const GLchar*> src{Preamble(gles)};
  for (const char* p : parts) src.push_back(p);
  GLuint s = gl.CreateShader(type);
  gl.ShaderSource(s, static_cast<GLsizei>(src.size()), src.data(), nullptr);
  gl.CompileShader(s);
  GLint ok = 0;
  gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    gl.DeleteShader(s);
    return false;
  }
  out = s;
  return true;
}

// Returns a program the caller owns, or 0 after releasing whatever was created.
GLuint Link(const Functions& gl, bool gles, std::initializer_list<const char*> vs, std::initializer_list<const char*> fs,
            std::initializer_list<std::pair<GLuint, const char*>> attributes, std::string* error) {
  GLuint v = 0, f = 0;
  if (!Compile(gl, GL_VERTEX_SHADER, gles, vs, v, error)) return 0;
  if (!Compile(gl, GL_FRAGMENT_SHADER, gles, fs, f, error)) {
    gl.DeleteShader(v);
    return 0;
  }
  GLuint p = gl.CreateProgram();
  gl.AttachShader(p, v);
  gl.AttachShader(p, f);
  // Bindings take effect only at the next link, so this must come before LinkProgram.
  for (auto& [loc, name] : attributes) gl.BindAttribLocation(p, loc, name);
  gl.LinkProgram(p);
  // Attached shaders are only marked for deletion, so the program keeps them until it is deleted
  // itself.
  gl.DeleteShader(v);
  gl.DeleteShader(f);
  GLint ok = 0;
  gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    gl.GetProgramInfoLog(p, sizeof log, nullptr, log);
    if (error) *error = std::string("link: ") + log;
    gl.DeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace

bool BuildMeshProgram(const Functions& gl, bool gles, MeshProgram& out, std::string* error) {
  out.id = Link(gl, gles, {kMeshVertex}, {kFogFunction, kMeshFragment},
                {{kPosition, "aPosition"}, {kNormal, "aNormal"}, {kColor, "aColor"}, {kUv, "aUv"},
                 {kModel0, "aModel0"}, {kModel0 + 1, "aModel1"}, {kModel0 + 2, "aModel2"},
                 {kModel0 + 3, "aModel3"}, {kTint, "aTint"}},
                error);
  if (!out.id) return false;
  // A uniform the linker dropped as unused gives -1, which glUniform calls silently ignore.
  out.viewProj = gl.GetUniformLocation(out.id, "uViewProj");
  out.lightDir = gl.GetUniformLocation(out.id, "uLightDir");
  out.lightColor = gl.GetUniformLocation(out.id, "uLightColor");
  out.ambient = gl.GetUniformLocation(out.id, "uAmbient");
  out.unlit = gl.GetUniformLocation(out.id, "uUnlit");
  out.fogOn = gl.GetUniformLocation(out.id, "uFogOn");
  out.fogColor = gl.GetUniformLocation(out.id, "uFogColor");
  out.fogRange = gl.GetUniformLocation(out.id, "uFogRange");
  out.cameraPos = gl.GetUniformLocation(out.id, "uCameraPos");
  out.texture = gl.GetUniformLocation(out.id, "uTexture");
  return true;
}

// Colour is at location 1 here, where meshes have their normal, so a vertex array set up for one
// program does not fit the other.
bool BuildLineProgram(const Functions& gl, bool gles, LineProgram& out, std::string* error) {
  out.id = Link(gl, gles, {kLineVertex}, {kFogFunction, kLineFragment}, {{0, "aPosition"}, {1, "aColor"}}, error);
  if (!out.id) return false;
  out.viewProj = gl.GetUniformLocation(out.id, "uViewProj");
  out.fogOn = gl.GetUniformLocation(out.id, "uFogOn");
  out.fogColor = gl.GetUniformLocation(out.id, "uFogColor");
  out.fogRange = gl.GetUniformLocation(out.id, "uFogRange");
  out.cameraPos = gl.GetUniformLocation(out.id, "uCameraPos");
  return true;
}

// Binds no attributes: the corners come from gl_VertexID, and vertices 0, 1 and 2 give (-1,-1),
// (3,-1) and (-1,3), which cover the screen.
bool BuildSkyProgram(const Functions& gl, bool gles, SkyProgram& out, std::string* error) {
  out.id = Link(gl, gles, {kSkyVertex}, {kSkyFragment}, {}, error);
  if (!out.id) return false;
  out.invViewProj = gl.GetUniformLocation(out.id, "uInvViewProj");
  out.zenith = gl.GetUniformLocation(out.id, "uZenith");
  out.horizon = gl.GetUniformLocation(out.id, "uHorizon");
  out.ground = gl.GetUniformLocation(out.id, "uGround");
  return true;
}

namespace {
const char* kUiVertex = R"(
in vec2 aPosition;
in vec2 aUv;
in vec4 aColor;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uProjection * vec4(aPosition, 0.0, 1.0);
}
)";

const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  fragColor = vColor * texture(uTexture, vUv);
}
)";
}  // namespace

bool BuildUiProgram(const Functions& gl, bool gles, UiProgram& out, std::string* error) {
  out.id = Link(gl, gles, {kUiVertex}, {kUiFragment}, {{0, "aPosition"}, {1, "aUv"}, {2, "aColor"}}, error);
  if (!out.id) return false;
  out.projection = gl.GetUniformLocation(out.id, "uProjection");
  out.texture = gl.GetUniformLocation(out.id, "uTexture");
  return true;
}

}  // namespace vk::gl
