#pragma once
// Pointer and key state of the current frame. Events are queued by a source (the window, a
// scripted replay, a test) and become this frame's state at the frame's first step.
// Pointer positions are screen pixels with the origin at the bottom left.

#include <glm/glm.hpp>

#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace engine {

// Key codes the game reads (the window's key codes are SDL's; these match them).
namespace Key {
constexpr int Escape = 27;
constexpr int AndroidBack = 0x4000010E;  // the Android back key (AC Back)
}  // namespace Key

struct InputEvent {
  // FocusLost: the window lost focus, was hidden or minimised (or the app went to the
  // background); FocusGained: it is back in front.
  enum class Type { Press, Move, Release, KeyDown, KeyUp, FocusLost, FocusGained };
  Type type = Type::Move;
  glm::vec2 position{0.0f};  // pointer events
  int key = 0;               // key events (SDL key codes in the window)
};

// A frame-stamped script of pointer events, read from JSON:
//   {"events": [{"frame": 10, "type": "press", "x": 270, "y": 480}, ...]}
// or a bare list of such events. "type" is press, move or release; x and y are screen pixels
// (origin bottom left). Events of one frame apply in file order.
struct InputScript {
  struct Entry {
    unsigned long long frame;
    InputEvent event;
  };
  std::vector<Entry> entries;

  // Parses the script; on failure returns nothing and sets `error` to a message naming the place.
  static std::optional<InputScript> Parse(const std::string& text, const std::string& fileName, std::string& error);
  static std::optional<InputScript> Load(const std::string& path, std::string& error);
};

class Input {
 public:
  void Queue(const InputEvent& e) { _queue.push_back(e); }
  void QueuePress(glm::vec2 p) { Queue({InputEvent::Type::Press, p, 0}); }
  void QueueMove(glm::vec2 p) { Queue({InputEvent::Type::Move, p, 0}); }
  void QueueRelease(glm::vec2 p) { Queue({InputEvent::Type::Release, p, 0}); }
  void QueueFocus(bool focused) { Queue({focused ? InputEvent::Type::FocusGained : InputEvent::Type::FocusLost, {}, 0}); }
  void SetScript(InputScript script);

  // Frame step 1: queued (and scripted) events become this frame's state.
  void BeginFrame(unsigned long long frame);

  // Primary pointer (button 0): pressed this frame, held, released this frame.
  bool GetMouseButtonDown(int button = 0) const { return button == 0 && _down; }
  bool GetMouseButton(int button = 0) const { return button == 0 && _held; }
  bool GetMouseButtonUp(int button = 0) const { return button == 0 && _up; }
  glm::vec2 MousePosition() const { return _position; }

  // Whether the window is in front and focused. Losing focus releases the pointer (a release
  // this frame, reported by FocusLostThisFrame so nothing treats it as a tap) and every held key.
  bool HasFocus() const { return _focused; }
  bool FocusLostThisFrame() const { return _focusLost; }

  bool GetKeyDown(int key) const { return _keysDown.count(key) > 0; }
  bool GetKey(int key) const { return _keysHeld.count(key) > 0; }
  bool GetKeyUp(int key) const { return _keysUp.count(key) > 0; }

  // The running engine's input.
  static Input& Get();

 private:
  void Apply(const InputEvent& e);

  std::deque<InputEvent> _queue;
  InputScript _script;
  size_t _scriptNext = 0;
  bool _down = false, _held = false, _up = false;
  bool _focused = true, _focusLost = false;
  glm::vec2 _position{0.0f};
  std::unordered_set<int> _keysDown, _keysHeld, _keysUp;
};

}  // namespace engine
