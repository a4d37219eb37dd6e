/*
 * Plays JSON event scripts through Input frame by frame, and checks both the parser's error texts
 * and the escaping Log applies to outside text. A script is parsed first, handed to Input with
 * SetScript, and takes effect as BeginFrame is called with rising frame numbers; the button and
 * position getters then answer for that frame. The error and escape tests are tables of cases, so
 * a new case needs one more row.
 */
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
