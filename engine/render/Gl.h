#pragma once
// The one OpenGL header of the renderer. The desktop build draws on OpenGL 3.3 core loaded
// through libepoxy; the browser build draws on OpenGL ES 3.0 (WebGL 2) through emscripten's
// GLES3 headers. Everything that differs between the two is chosen here.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#define ROPEPOSE_GLES 1
#else
#include <epoxy/gl.h>
#endif

namespace engine::render::gl {

#ifdef ROPEPOSE_GLES
// GLSL ES 3.00 has no default precision for floats and shadow samplers in fragment shaders.
inline constexpr const char* kShaderPrelude =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n";
inline constexpr const char* kContextName = "OpenGL ES 3.0 (WebGL 2)";
#else
inline constexpr const char* kShaderPrelude = "#version 330 core\n";
inline constexpr const char* kContextName = "OpenGL 3.3 core";
#endif

// Indexed draw starting at a base vertex. OpenGL ES 3.0 has no base-vertex draws; the interface
// never asks for one there (its backend does not announce vertex offsets).
inline void DrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex) {
#ifdef ROPEPOSE_GLES
  (void)baseVertex;
  glDrawElements(mode, count, type, indices);
#else
  glDrawElementsBaseVertex(mode, count, type, indices, baseVertex);
#endif
}

}  // namespace engine::render::gl
