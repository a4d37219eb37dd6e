#pragma once
// Draws the loaded scenes into the current OpenGL context: every active camera by depth (sky
// or clear colour, shadow pass of the main light, opaque renderers, then transparent ones far
// to near), then the overlay passes (the user interface, the frame-rate readout) as Dear ImGui
// draw lists with a small GL backend of its own.
//
// Made by the window once its context exists; installed as the engine's render system.

#include <glm/glm.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ImDrawList;
struct ImFont;

namespace engine {
class Engine;
}

namespace engine::render {

class Camera;
class Texture;
struct DrawItem;

// What an overlay pass draws with. Coordinates are ImGui's: pixels from the top-left corner.
struct OverlayContext {
  ImDrawList* drawList = nullptr;
  glm::vec2 screenSize{0.0f};
  // The baked font closest above `pixelSize` (bold or regular DejaVu Sans).
  ImFont* (*fontFor)(float pixelSize, bool bold) = nullptr;
  // The draw-list texture id of a texture (uploads it on first use).
  void* (*textureId)(const Texture& texture) = nullptr;
};

class SceneRenderer {
 public:
  SceneRenderer();  // needs a current GL 3.3 context
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // The renderer of the current context, or nullptr.
  static SceneRenderer* Current();

  // Adds the "render.scene" system to the engine's render phase.
  void Install(Engine& engine);
  // Draws one frame into the default framebuffer at the engine's screen size.
  void Render();

  // Overlay passes are run-wide and may be added before any renderer exists (headless runs
  // simply never call them). Passes run by ascending order; a name is added once.
  using OverlayPass = std::function<void(OverlayContext&)>;
  static void AddOverlayPass(const std::string& name, int order, OverlayPass pass);
  static void RemoveOverlayPass(const std::string& name);

  bool showFrameRate = false;

  // Baked fonts (shared with text measuring); valid while a renderer exists.
  static ImFont* FontFor(float pixelSize, bool bold);

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace engine::render
