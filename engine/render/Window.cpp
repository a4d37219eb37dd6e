/*
 * Owns the SDL window, its GL context and the scene renderer, and ties them to the engine's loop.
 * Each frame BeginFrame delivers the waiting events to the engine's input and returns the time
 * step, the scene is drawn, and EndFrame writes requested screenshots, presents the picture and
 * keeps the pace. Mouse and finger positions both reach the input in drawable pixels measured from
 * the bottom left. LoseGraphics and RestoreGraphics replace the renderer while the window and the
 * engine carry on.
 */
#include "engine/render/Window.h"

#include <SDL2/SDL.h>
#include "engine/render/Gl.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/GlContext.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Screenshot.h"

// HandleEvent passes SDL key codes to the input as plain integers with no translation table, so a
// differing value has to stop the build.
static_assert(engine::Key::Escape == SDLK_ESCAPE && engine::Key::AndroidBack == SDLK_AC_BACK,
              "the game's key codes are SDL's");

namespace engine::render {

Window::Window() = default;

Window::~Window() { Close(); }

// The members are set only after every check has passed. A failed call undoes its own SDL steps,
// sets the error and leaves the window closed; a window already open is closed first.
bool Window::Open(Engine& engine, const WindowConfig& config, std::string& error) {
  Close();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("no display for the game window: ") + SDL_GetError();
    return false;
  }
#ifdef ROPEPOSE_GLES
  // SDL reads these attributes when it creates the window and context, so they must be set before
  // either exists.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  // Touch screens: fingers come as finger events only; the mouse stays the mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (config.hidden) flags |= SDL_WINDOW_HIDDEN;
  // Each side is raised to at least 16 on its own: 0 x 600 opens as 16 x 600.
  glm::ivec2 size = glm::max(config.size, glm::ivec2(16));
  // Smooth edges: ask for a 4x multisampled frame buffer, and do without where there is none.
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 4);
  SDL_Window* w = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y, flags);
  SDL_GLContext ctx = w ? SDL_GL_CreateContext(w) : nullptr;
  if (!w || !ctx) {
    // The pixel format is fixed when a window is created, so the one made for multisampling cannot
    // be reused for the plain attempt.
    if (w) SDL_DestroyWindow(w);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    w = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y, flags);
    ctx = w ? SDL_GL_CreateContext(w) : nullptr;
  }
  if (!w) {
    error = std::string("cannot open the game window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  if (!ctx) {
    // The SDL error text is copied before the cleanup calls, which could replace it.
    error = std::string("no ") + gl::kContextName + " context: " + SDL_GetError();
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  SDL_GL_MakeCurrent(w, ctx);
#ifndef ROPEPOSE_GLES
  // epoxy gives the version as major times 10 plus minor, so 3.3 is 33. It asks the current
  // context, which is why this follows SDL_GL_MakeCurrent.
  if (epoxy_gl_version() < 33) {
    error = "the OpenGL context is older than 3.3";
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
#endif
  _engine = &engine;
  _window = w;
  _context = ctx;
  _visible = !config.hidden;
  _focused = true;
  int sampleBuffers = 0;
  SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &sampleBuffers);
  SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &_samples);
  // The driver may grant something other than the four samples asked for, so the real count is
  // read back, and it counts as 0 without a sample buffer.
  if (!sampleBuffers) _samples = 0;
#ifndef ROPEPOSE_GLES  // OpenGL ES multisamples whenever the framebuffer has samples
  if (_samples > 0) glEnable(GL_MULTISAMPLE);
#endif
  GlContext::BeginContext();
  UpdateScreenSize();
  _renderer = std::make_unique<SceneRenderer>();
  _renderer->Install(engine);
  // The clock starts after the slow setup, so opening the window is not counted in the first time
  // step.
  _lastCounter = SDL_GetPerformanceCounter();
  _frameStart = _lastCounter;
  Log::Info("window " + std::to_string(DrawableSize().x) + "x" + std::to_string(DrawableSize().y) + " (" + VideoDriver() +
            ", " + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ", " +
            (_samples > 0 ? std::to_string(_samples) + "x multisampling" : std::string("no multisampling")) + ")");
  return true;
}

void Window::Close() {
  if (!_window) return;
  // Teardown runs opposite to Open: the engine lets go of the render system before the renderer
  // goes, and the GL context outlives both so GL objects can still be deleted.
  if (_engine) _engine->RemoveSystem("render.scene");
  _renderer.reset();
  GlContext::EndContext();
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
  SDL_DestroyWindow(static_cast<SDL_Window*>(_window));
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  _window = _context = nullptr;
  _engine = nullptr;
}

glm::ivec2 Window::DrawableSize() const {
  int w = 0, h = 0;
  if (_window) SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(_window), &w, &h);
  return {w, h};
}

std::string Window::VideoDriver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

void Window::UpdateScreenSize() {
  // The engine gets at least 1 x 1, even when the drawable has no area.
  if (_engine) _engine->SetScreenSize(glm::max(DrawableSize(), glm::ivec2(1)));
}

// Window units can be coarser than pixels on dense displays, and SDL counts y from the top. With
// an 800 x 600 window and a 1600 x 1200 drawable, (100, 50) becomes (200, 1100).
glm::vec2 Window::ToScreen(float windowX, float windowY) const {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(static_cast<SDL_Window*>(_window), &ww, &wh);
  glm::vec2 drawable(DrawableSize());
  glm::vec2 scale = drawable / glm::vec2(std::max(ww, 1), std::max(wh, 1));
  return {windowX * scale.x, (static_cast<float>(wh) - windowY) * scale.y};
}

// The unsigned difference stays right when the millisecond counter wraps. With the last finger
// event at 5000, a mouse event at 5300 is a copy and one at 6000 is a real mouse.
bool Window::IsTouchCopy(uint32_t timestamp) const {
#ifdef __EMSCRIPTEN__
  // A browser follows a touch with mouse events of its own, on no touch id; the finger is the
  // pointer, so mouse events right after a finger are that finger's copies.
  return _sawFinger && timestamp - _lastFingerTime < 1000;
#else
  (void)timestamp;
  return false;
#endif
}

// Input hears only when "visible and focused" as a whole changes. Losing focus and then being
// minimised queues one loss; being restored changes nothing until focus returns too, which queues
// one gain.
void Window::SetFront(bool visible, bool focused) {
  const bool wasFront = _visible && _focused;
  _visible = visible;
  _focused = focused;
  const bool front = _visible && _focused;
  if (front == wasFront) return;
  // The finger is let go with the window, so the next touch starts a new press.
  _fingerDown = false;
  _engine->GetInput().QueueFocus(front);
}

// Needs an open window, since the engine is used without a check.
void Window::HandleEvent(const void* sdlEvent) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  Input& input = _engine->GetInput();
  switch (e.type) {
    case SDL_QUIT: _engine->RequestQuit(); break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED: UpdateScreenSize(); break;
        case SDL_WINDOWEVENT_CLOSE: _engine->RequestQuit(); break;
        // A window that loses focus, is hidden or minimised lets go of everything; it is back
        // once it is shown and focused again.
        case SDL_WINDOWEVENT_FOCUS_LOST: SetFront(_visible, false); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: SetFront(_visible, true); break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED: SetFront(false, _focused); break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: SetFront(true, _focused); break;
        default: break;
      }
      break;
    case SDL_APP_WILLENTERBACKGROUND: SetFront(false, _focused); break;
    case SDL_APP_DIDENTERFOREGROUND: SetFront(true, _focused); break;
    case SDL_MOUSEBUTTONDOWN:
      if (IsTouchCopy(e.button.timestamp)) break;
      // SDL's own mouse events made from touches carry this id; skipping them keeps one tap from
      // pressing twice.
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        input.QueuePress(ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      if (IsTouchCopy(e.button.timestamp)) break;
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        input.QueueRelease(ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEMOTION:
      if (IsTouchCopy(e.motion.timestamp)) break;
      if (e.motion.which != SDL_TOUCH_MOUSEID)
        input.QueueMove(ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // The first finger down is the primary pointer until it lifts; other fingers are ignored.
      _lastFingerTime = e.tfinger.timestamp;
      _sawFinger = true;
      // Finger positions run from 0 to 1 with y from the top: (0.25, 0.25) on a 1600 x 1200
      // drawable becomes (400, 900).
      glm::vec2 p(e.tfinger.x * static_cast<float>(DrawableSize().x), (1.0f - e.tfinger.y) * static_cast<float>(DrawableSize().y));
      if (e.type == SDL_FINGERDOWN && !_fingerDown) {
        _fingerDown = true;
        _activeFinger = static_cast<int64_t>(e.tfinger.fingerId);
        // If a second finger lands and the first lifts, the second stays ignored until it lifts
        // and touches again, because only a finger-down event can claim the pointer.
        input.QueuePress(p);
      } else if (_fingerDown && static_cast<int64_t>(e.tfinger.fingerId) == _activeFinger) {
        if (e.type == SDL_FINGERMOTION) {
          input.QueueMove(p);
        } else if (e.type == SDL_FINGERUP) {
          input.QueueRelease(p);
          _fingerDown = false;
        }
      }
      break;
    }
    case SDL_KEYDOWN:
      // Repeats from a held key are dropped, so holding F1 toggles once and the game sees a single
      // KeyDown. F1 and F12 still reach the input as well.
      if (e.key.repeat) break;
      if (e.key.keysym.sym == SDLK_F1) showFrameRate = !showFrameRate;
      if (e.key.keysym.sym == SDLK_F12) RequestScreenshot(NextScreenshotPath());
      input.Queue({InputEvent::Type::KeyDown, {}, static_cast<int>(e.key.keysym.sym)});
      break;
    case SDL_KEYUP: input.Queue({InputEvent::Type::KeyUp, {}, static_cast<int>(e.key.keysym.sym)}); break;
    default: break;
  }
}

float Window::BeginFrame() {
  if (!_window) return 0.0f;
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(&e);
  // Copied every frame because RestoreGraphics may have made a new renderer that does not know the
  // setting.
  if (_renderer) _renderer->showFrameRate = showFrameRate;
  uint64_t now = SDL_GetPerformanceCounter();
  double dt = static_cast<double>(now - _lastCounter) / static_cast<double>(SDL_GetPerformanceFrequency());
  _lastCounter = now;
  // EndFrame measures its wait from here, so event handling before this point is not part of the
  // paced time.
  _frameStart = now;
  // A stall never becomes one huge step.
  return static_cast<float>(std::clamp(dt, 0.0, 1.0 / 3.0));
}

void Window::EndFrame() {
  if (!_window) return;
  // Must come before the swap, after which the back buffer's content is undefined.
  for (auto& path : _pendingShots) SaveScreenshot(path);
  _pendingShots.clear();
#ifdef __EMSCRIPTEN__
  // The browser presents the canvas when the animation frame returns and paces the frames.
  return;
#endif
  int target = _engine->GetTime().targetFrameRate;
  // With a target frame rate the loop below does the pacing and vertical sync is off; otherwise
  // the swap waits for the display.
  int interval = target > 0 ? 0 : 1;
  if (interval != _swapInterval) {
    SDL_GL_SetSwapInterval(interval);
    _swapInterval = interval;
  }
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(_window));
  if (target > 0) {
    double frame = 1.0 / target;
    double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    // At a target of 60 a frame lasts 16.67 ms. If 6 ms are spent, 10.67 remain and the sleep is
    // cut to 9 whole ms; the 1.67 left is under the 2 ms limit, so the loop spins it out. The
    // margin absorbs a sleep that runs a little long.
    for (;;) {
      double spent = static_cast<double>(SDL_GetPerformanceCounter() - _frameStart) / freq;
      double left = frame - spent;
      if (left <= 0.0) break;
      // Sleep most of the wait, spin the last millisecond for an even pace.
      if (left > 0.002) SDL_Delay(static_cast<Uint32>((left - 0.001) * 1000.0));
    }
  }
}

// An empty renderer marks the lost state, so a second call does nothing. Window, context handle
// and engine are kept for RestoreGraphics. EndContext comes before the renderer is dropped here,
// the reverse of Close, where the context is still alive.
void Window::LoseGraphics() {
  if (!_renderer) return;
  // The GL objects died with the context: forget them without deleting.
  GlContext::EndContext();
  if (_engine) _engine->RemoveSystem("render.scene");
  _renderer.reset();
  Log::Warning("Graphics context lost; the game goes on and draws again when it is restored");
}

void Window::RestoreGraphics() {
  if (!_window || _renderer) return;
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(_window), static_cast<SDL_GLContext>(_context));
  GlContext::BeginContext();  // meshes and textures upload again into the new context
  _renderer = std::make_unique<SceneRenderer>();
  _renderer->Install(*_engine);
  Log::Info("Graphics context restored");
}

// Only queues the path; the picture is taken in the next EndFrame, once the frame has been drawn.
void Window::RequestScreenshot(const std::string& path) { _pendingShots.push_back(path); }

// Uses the engine's data folder, or the working directory when there is none; frame 120 gives
// screenshot-120.png.
std::string Window::NextScreenshotPath() const {
  std::filesystem::path dir = _engine && !_engine->DataDir().empty() ? std::filesystem::path(_engine->DataDir()) : std::filesystem::current_path();
  unsigned long long frame = _engine ? _engine->GetTime().frameCount : 0;
  return (dir / ("screenshot-" + std::to_string(frame) + ".png")).string();
}

}  // namespace engine::render
