/*
 * Numbers contexts from 1, leaving 0 for none, so a GPU object can be matched to the context that
 * made it.
 */
#include "engine/render/GlContext.h"

#include "engine/render/Gl.h"

namespace engine::render {

namespace {
thread_local unsigned gCurrent = 0;
unsigned gNext = 1;
}  // namespace

unsigned GlContext::Current() { return gCurrent; }

unsigned GlContext::BeginContext() {
  gCurrent = gNext++;
  return gCurrent;
}

void GlContext::EndContext() { gCurrent = 0; }

void GlContext::ReleaseMesh(Mesh::Gpu& gpu) {
  if (gpu.context != 0 && gpu.context == gCurrent) {
    if (gpu.vao) glDeleteVertexArrays(1, &gpu.vao);
    if (gpu.vbo) glDeleteBuffers(1, &gpu.vbo);
    if (gpu.ibo) glDeleteBuffers(1, &gpu.ibo);
  }
  // Handles are cleared even when nothing was deleted, which makes a second release harmless.
  gpu = {};
}

void GlContext::ReleaseTexture(unsigned& id, unsigned context) {
  if (id && context != 0 && context == gCurrent) glDeleteTextures(1, &id);
  id = 0;
}

}  // namespace engine::render
