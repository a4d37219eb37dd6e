#include <gtest/gtest.h>

#include "engine/core/Input.h"
#include "engine/core/Log.h"

using namespace engine;

TEST(Input, ScriptBecomesFrameState) {
  std::string error;
  auto script = InputScript::Parse(
      R"({"events": [{"frame": 2, "type": "press", "x": 10, "y": 20},
                     {"frame": 3, "type": "move", "x": 15, "y": 25},
                     {"frame": 5, "type": "release", "x": 16, "y": 26},
                     {"frame": 7, "type": "press", "x": 1, "y": 1},
                     {"frame": 7, "type": "release", "x": 1, "y": 1}]})",
      "s.json", error);
  ASSERT_TRUE(script) << error;
  Input in;
  in.SetScript(*script);
  std::string trace;
  for (unsigned long long f = 1; f <= 8; ++f) {
    in.BeginFrame(f);
    trace += std::to_string(f) + ":" + (in.GetMouseButtonDown() ? "D" : "") + (in.GetMouseButton() ? "H" : "") +
             (in.GetMouseButtonUp() ? "U" : "") + " ";
    if (f == 3) {
      EXPECT_EQ(in.MousePosition(), glm::vec2(15, 25));
    }
  }
  // Down and up show in the frame of their event alone, while held runs from the press up to the
  // frame before the release. A press and release both in frame 7 therefore give DU without H.
  EXPECT_EQ(trace, "1: 2:DH 3:H 4:H 5:U 6: 7:DU 8: ");
}

TEST(Input, BadScriptsNameThePlace) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A script may be a bare array or an object with an events key, and the reported path follows
  // that shape: /0/type against /events/0/frame.
  for (Case c : {Case{"[{\"frame\": 1, \"type\": \"tap\", \"x\": 0, \"y\": 0}]", "s.json:/0/type: unknown event type \"tap\""},
                 Case{"{\"events\": [{\"frame\": -1}]}", "s.json:/events/0/frame"},
                 Case{"[{\"frame\": 3, \"type\": \"press\", \"x\": 0, \"y\": 0}, {\"frame\": 2, \"type\": \"press\", \"x\": 0, \"y\": 0}]",
                      "s.json:/1/frame: events must be in frame order"},
                 Case{"[{\"frame\": 1, \"type\": \"press\", \"x\": \"left\", \"y\": 0}]", "s.json:/0/x"},
                 Case{"{oops", "not valid JSON"}}) {
    std::string error;
    EXPECT_FALSE(InputScript::Parse(c.text, "s.json", error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// The queue is a fixed ring: a frame's events keep their order, moves in a row leave only the last
// position, and an overfull frame drops what does not fit without losing what came before.
TEST(Input, QueuedEventsKeepOrderInAFixedRing) {
  Input in;
  // Many frames of press, moves and release, each more events than the ring holds before moves
  // are folded together.
  for (int f = 1; f <= 40; ++f) {
    const float x = static_cast<float>(f);
    in.QueuePress({x, 0});
    for (int m = 0; m < 300; ++m) in.QueueMove({x, static_cast<float>(m)});
    in.QueueRelease({x, 99});
    in.Queue({InputEvent::Type::KeyDown, {}, 100 + f});
    in.BeginFrame(static_cast<unsigned long long>(f));
    ASSERT_TRUE(in.GetMouseButtonDown()) << f;
    ASSERT_TRUE(in.GetMouseButtonUp()) << f;
    ASSERT_FALSE(in.GetMouseButton()) << f;
    ASSERT_EQ(in.MousePosition(), glm::vec2(x, 99)) << f;
    ASSERT_TRUE(in.GetKeyDown(100 + f)) << f;
    in.Queue({InputEvent::Type::KeyUp, {}, 100 + f});
  }
  // A move between a press and a release is kept: the release lands where the finger let go.
  in.QueuePress({1, 1});
  in.QueueMove({5, 5});
  in.BeginFrame(100);
  EXPECT_EQ(in.MousePosition(), glm::vec2(5, 5));
  EXPECT_TRUE(in.GetMouseButton());

  // More presses and releases than the ring holds: the first ones count, the rest are dropped.
  Log::SetStderrEnabled(false);
  for (size_t i = 0; i < Input::kQueueCapacity + 10; ++i) in.Queue({i % 2 ? InputEvent::Type::KeyUp : InputEvent::Type::KeyDown, {}, 7});
  EXPECT_EQ(in.DroppedEvents(), 10u);
  in.BeginFrame(101);
  EXPECT_TRUE(in.GetKeyDown(7));
  EXPECT_TRUE(in.GetKeyUp(7));
  EXPECT_FALSE(in.GetKey(7));  // the last kept event was a key up
  in.QueueMove({8, 8});
  in.BeginFrame(102);
  EXPECT_EQ(in.MousePosition(), glm::vec2(8, 8));
  Log::SetStderrEnabled(true);
}

// Keys are followed in a small set in place: down, held and up per key, focus loss lets every
// held key go, and keys beyond the set's room go unseen rather than half seen.
TEST(Input, KeysHeldAtOnce) {
  Input in;
  for (int k = 0; k < static_cast<int>(Input::kMaxKeys) + 3; ++k) in.Queue({InputEvent::Type::KeyDown, {}, 1000 + k});
  in.BeginFrame(1);
  for (int k = 0; k < static_cast<int>(Input::kMaxKeys); ++k) {
    EXPECT_TRUE(in.GetKeyDown(1000 + k)) << k;
    EXPECT_TRUE(in.GetKey(1000 + k)) << k;
  }
  EXPECT_FALSE(in.GetKey(1000 + static_cast<int>(Input::kMaxKeys)));
  EXPECT_FALSE(in.GetKeyDown(1000 + static_cast<int>(Input::kMaxKeys)));
  in.Queue({InputEvent::Type::KeyUp, {}, 1003});
  in.Queue({InputEvent::Type::KeyUp, {}, 1000 + static_cast<int>(Input::kMaxKeys) + 1});  // never seen down
  in.BeginFrame(2);
  EXPECT_TRUE(in.GetKeyUp(1003));
  EXPECT_FALSE(in.GetKey(1003));
  EXPECT_FALSE(in.GetKeyDown(1004));
  EXPECT_TRUE(in.GetKey(1004));
  EXPECT_FALSE(in.GetKeyUp(1000 + static_cast<int>(Input::kMaxKeys) + 1));
  // Room again: a key pressed now is seen.
  in.Queue({InputEvent::Type::KeyDown, {}, 2000});
  in.BeginFrame(3);
  EXPECT_TRUE(in.GetKeyDown(2000));
  in.QueueFocus(false);
  in.BeginFrame(4);
  EXPECT_TRUE(in.GetKeyUp(2000));
  EXPECT_TRUE(in.GetKeyUp(1004));
  EXPECT_FALSE(in.GetKey(1004));
  EXPECT_TRUE(in.FocusLostThisFrame());
}

TEST(Log, EscapeKeepsOutsideTextOnOneLine) {
  struct Case {
    // A std::string and not a char pointer, because one case contains a NUL byte and passes its
    // length of 16 explicitly.
    std::string text;
    // Counted in bytes of the input, but the cut moves on to the end of a character: with 3, the
    // two-byte é after "ab" is kept whole, so four bytes stay.
    size_t max;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text, \"quoted\" and \\ kept", std::string::npos, "plain text, \"quoted\" and \\ kept"},
      {"a\nb\r\tc", std::string::npos, "a\\nb\\r\\tc"},
      {std::string("nul\0esc\x1b[31mdel\x7f", 16), std::string::npos, "nul\\x00esc\\x1b[31mdel\\x7f"},
      {"next line\xc2\x85here", std::string::npos, "next line\\u0085here"},
      {"caf\xc3\xa9 stays", std::string::npos, "caf\xc3\xa9 stays"},
      {"abcdef", 3, "abc..."},
      {"ab\xc3\xa9xyz", 3, "ab\xc3\xa9..."},  // never cut inside a character
  };
  for (const Case& c : cases) {
    const std::string once = Log::Escape(c.text, c.max);
    EXPECT_EQ(once, c.shown);
    // This holds because backslashes pass through unescaped; doubling them would change the text
    // again on each pass.
    EXPECT_EQ(Log::Escape(once), once) << "escaping twice changes nothing";
  }
}
