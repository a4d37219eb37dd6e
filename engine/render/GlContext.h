#pragma once
// Which OpenGL context is current on this thread (0: none). GPU copies of meshes and textures
// remember the context they were made in and are freed only while it is still current, so a
// mesh that outlives the window is simply dropped with it.

#include "engine/render/Mesh.h"

namespace engine::render {

class GlContext {
 public:
  static unsigned Current();
  // The window calls these around the context's life.
  static unsigned BeginContext();
  static void EndContext();

  static void ReleaseMesh(Mesh::Gpu& gpu);
  static void ReleaseTexture(unsigned& id, unsigned context);
};

}  // namespace engine::render
