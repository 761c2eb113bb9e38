/*
 * Keeps one macro list of OpenGL functions and expands it wherever something is needed for each of
 * them. Here the list becomes a table of function pointers, null at first; in Load the same list
 * becomes one lookup per pointer. The table has to be filled while a GL context is current, and
 * after that the renderer calls through its members, as in gl.Clear(...). Because both expansions
 * come from one list, a pointer cannot be declared here without also being looked up, and the
 * functions in the table are exactly those demanded of the driver at start.
 */
#pragma once
// The OpenGL entry points the renderer uses, loaded at run time through SDL_GL_GetProcAddress so the
// same code runs on a desktop GL 3.3 core context and on a GLES 3.0 context. Types and constants come
// from the GLES 3.0 header (prototypes disabled): everything named here exists in both APIs, which
// keeps the renderer inside the GLES 3.0 subset by construction.
#ifndef GL_GLES_PROTOTYPES
#define GL_GLES_PROTOTYPES 0
#endif
#include <GLES3/gl3.h>

#include <string>

namespace vk::gl {

// Each entry gives the pointer type from the GL header and the function's name without its prefix;
// Load adds the prefix, so GetString is looked up as "glGetString". The list puts nothing between
// entries, so X must supply its own semicolons or statements. Every line but the last needs its
// trailing backslash, and a // comment inside the list would swallow the entries after it, because
// lines are joined before comments are removed. A new entry is mandatory at once: if its lookup
// gives null, Load fails and GlRenderBackend::Create returns null.
#define VK_GL_FUNCTIONS(X)                                                                                    \
  X(PFNGLGETSTRINGPROC, GetString)                                                                            \
  X(PFNGLGETERRORPROC, GetError)                                                                              \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                                        \
  X(PFNGLVIEWPORTPROC, Viewport)                                                                              \
  X(PFNGLSCISSORPROC, Scissor)                                                                                \
  X(PFNGLENABLEPROC, Enable)                                                                                  \
  X(PFNGLDISABLEPROC, Disable)                                                                                \
  X(PFNGLCLEARPROC, Clear)                                                                                    \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                                                          \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                                            \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                                                            \
  X(PFNGLCULLFACEPROC, CullFace)                                                                              \
  X(PFNGLFRONTFACEPROC, FrontFace)                                                                            \
  X(PFNGLBLENDFUNCPROC, BlendFunc)                                                                            \
  X(PFNGLCREATESHADERPROC, CreateShader)                                                                      \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                      \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                    \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                        \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                              \
  X(PFNGLDELETESHADERPROC, DeleteShader)                                                                      \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                    \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                                                      \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                                          \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                        \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                      \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                            \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                    \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                          \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                          \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                            \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                                                            \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                                                            \
  X(PFNGLUNIFORM3FPROC, Uniform3f)                                                                            \
  X(PFNGLUNIFORM4FPROC, Uniform4f)                                                                            \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                              \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                                \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                                \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                                          \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                          \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                          \
  X(PFNGLBUFFERDATAPROC, BufferData)                                                                          \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                                    \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                    \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                                \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                        \
  X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)                                                        \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                          \
  X(PFNGLDRAWELEMENTSPROC, DrawElements)                                                                      \
  X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)                                                    \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                                                        \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                                                        \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                          \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                                    \
  X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                                                  \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                                    \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                                  \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                                        \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                                \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                                \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                                \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                                  \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                          \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                                              \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                                              \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                                        \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                                        \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                                \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                                                                          \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                                                          \
  X(PFNGLFINISHPROC, Finish)

// One table per process: every context SDL creates here comes from the same driver.
struct Functions {
// Turns one entry into one member, so X(PFNGLCLEARPROC, Clear) becomes "PFNGLCLEARPROC Clear =
// nullptr;". The null start gives each pointer a defined value that can be tested, as the
// backend's destructor does with DeleteBuffers. Calling through a member that is still null is
// undefined behaviour, so drawing has to wait until Load has returned true. The macro serves this
// one expansion and is undefined right after it, which keeps its name out of the files that
// include this header; VK_GL_FUNCTIONS stays defined because GlFunctions.cpp expands it again.
#define VK_GL_DECLARE(type, name) type name = nullptr;
  // Members are declared in list order, and Load fills them in that order too. When a lookup fails
  // in a fresh table, the members before it hold driver pointers and those from it onwards are
  // null. Callers use the members by name, so reordering the list changes just which missing
  // function is reported first. Removing an entry that is still called somewhere shows up as a
  // compile error at the call. The table holds plain pointers and owns nothing, so destroying it
  // releases no GL objects; that stays the renderer's task.
  VK_GL_FUNCTIONS(VK_GL_DECLARE)
#undef VK_GL_DECLARE
};

// Loads every entry point for the current context. Returns false (with the missing name) when the
// driver lacks one; the renderer then refuses to start.
bool Load(Functions& out, std::string* missing);

}  // namespace vk::gl
