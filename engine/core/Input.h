#pragma once
// Pointer and key state of the current frame. Events are queued by a source (the window, a
// scripted replay, a test) and become this frame's state at the frame's first step.
// Pointer positions are screen pixels with the origin at the bottom left.

#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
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
  // Events wait in a ring of fixed size, so queuing asks nothing of the heap. A move right after
  // a move replaces it (only the last position counts); when the ring is full an event is dropped,
  // and the first drop is logged.
  static constexpr std::size_t kQueueCapacity = 256;
  // Keys held at once that are followed (more are ignored until some are let go).
  static constexpr std::size_t kMaxKeys = 16;

  void Queue(const InputEvent& e);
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

  bool GetKeyDown(int key) const { return _keysDown.Has(key); }
  bool GetKey(int key) const { return _keysHeld.Has(key); }
  bool GetKeyUp(int key) const { return _keysUp.Has(key); }
  // Events dropped because the queue was full, over the whole run.
  unsigned long long DroppedEvents() const { return _dropped; }

  // The running engine's input.
  static Input& Get();

 private:
  // A small set of key codes in place.
  struct KeySet {
    std::array<int, kMaxKeys> keys{};
    std::size_t count = 0;
    bool Has(int key) const;
    bool Insert(int key);  // false when full
    bool Erase(int key);
    void Clear() { count = 0; }
  };

  void Apply(const InputEvent& e);

  std::array<InputEvent, kQueueCapacity> _queue{};
  std::size_t _queueHead = 0, _queueSize = 0;
  unsigned long long _dropped = 0;
  InputScript _script;
  size_t _scriptNext = 0;
  bool _down = false, _held = false, _up = false;
  bool _focused = true, _focusLost = false;
  glm::vec2 _position{0.0f};
  KeySet _keysDown, _keysHeld, _keysUp;
};

}  // namespace engine
