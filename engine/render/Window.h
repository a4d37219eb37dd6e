#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context and a scene renderer
// installed on the engine. It feeds the engine's input (mouse and the first finger of a touch
// screen as the primary pointer, y flipped so the origin is the bottom left; keys as SDL key
// codes; closing the window asks the engine to quit; losing focus, hiding or minimising the window
// reaches the input as a focus loss, which lets go of the pointer, and coming back as a focus
// gain — a window opened hidden, for pictures, ignores both), presents frames and holds the frame rate
// to the game's target. F1 toggles the frame-rate readout (bottom left), F12 saves a screenshot
// into the user data folder. The frame buffer is 4x multisampled where the context offers it.
//
// With SDL_VIDEODRIVER=offscreen the window has no display but a working GL context, so
// frames and screenshots are drawn exactly as on screen.
//
// A frame in the loop:
//   float dt = window.BeginFrame();   // events -> input, real frame time (at most 1/3 s)
//   engine.Frame(dt);                 // ends with the render system drawing the frame
//   window.EndFrame();                // pending screenshots, present, frame-rate hold

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace engine::render {

class SceneRenderer;

struct WindowConfig {
  glm::ivec2 size{540, 960};  // portrait by default
  bool fullscreen = false;
  bool hidden = false;        // no visible window (tests, tools)
  std::string title = "ropepose";
};

class Window {
 public:
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window for `engine` (sets its screen size, installs the scene renderer).
  // Returns false with `error` saying why when there is no display or no GL 3.3 context.
  bool Open(Engine& engine, const WindowConfig& config, std::string& error);
  void Close();
  bool IsOpen() const { return _window != nullptr; }

  float BeginFrame();
  void EndFrame();

  // Saves a screenshot of the frame about to be presented, at the next EndFrame.
  void RequestScreenshot(const std::string& path);
  // The file F12 writes: "<data folder>/screenshot-<frame>.png".
  std::string NextScreenshotPath() const;

  // A lost GL context (a browser may take it back at any time) drops the renderer; restoring
  // builds it again in the new context. Frames keep running in between, undrawn.
  void LoseGraphics();
  void RestoreGraphics();

  SceneRenderer* Renderer() const { return _renderer.get(); }
  glm::ivec2 DrawableSize() const;
  // The SDL video driver in use ("x11", "wayland", "offscreen", ...).
  std::string VideoDriver() const;

  bool showFrameRate = false;
  // Samples per pixel of the frame buffer (0: no multisampling).
  int Samples() const { return _samples; }

 private:
  void HandleEvent(const void* sdlEvent);
  glm::vec2 ToScreen(float windowX, float windowY) const;
  void UpdateScreenSize();
  bool IsTouchCopy(uint32_t timestamp) const;
  void SetFront(bool visible, bool focused);

  Engine* _engine = nullptr;
  void* _window = nullptr;   // SDL_Window*
  void* _context = nullptr;  // SDL_GLContext
  std::unique_ptr<SceneRenderer> _renderer;
  std::vector<std::string> _pendingShots;
  int64_t _activeFinger = -1;
  bool _fingerDown = false;
  bool _sawFinger = false;
  uint32_t _lastFingerTime = 0;
  uint64_t _lastCounter = 0;
  uint64_t _frameStart = 0;
  int _swapInterval = -2;
  int _samples = 0;
  bool _visible = true, _focused = true;
};

}  // namespace engine::render
