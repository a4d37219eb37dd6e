// Reading outside JSON: the nesting limit at its edge, keys given twice, and log text made safe.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

std::string Nested(int depth, char open, char close) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open == '{' ? std::string("{\"a\":") : std::string(1, open);
  text += "1";
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonFile, NestingIsRefusedOnlyPastTheLimit) {
  for (auto [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
    nlohmann::json doc;
    std::string error;
    EXPECT_TRUE(ParseJsonLimited(Nested(kMaxJsonDepth, open, close), doc, error)) << open << " " << error;
    EXPECT_FALSE(ParseJsonLimited(Nested(kMaxJsonDepth + 1, open, close), doc, error)) << open;
    const std::string at = "(at byte " + std::to_string(open == '[' ? kMaxJsonDepth : 5 * kMaxJsonDepth) + ")";
    EXPECT_NE(error.find("nested more than 128 levels deep " + at), std::string::npos) << error;
  }
  // Brackets inside strings, escaped quotes among them, are text, not nesting.
  nlohmann::json doc;
  std::string error;
  const std::string inString = "[\"\\\"" + std::string(500, '[') + "\", " + Nested(kMaxJsonDepth - 1, '[', ']') + "]";
  EXPECT_TRUE(ParseJsonLimited(inString, doc, error)) << error;
}

TEST(JsonFile, AKeyGivenTwiceIsRefusedWithItsPointer) {
  struct Case {
    const char* text;
    const char* pointer;  // nullptr: accepted
    const char* key;
  };
  const Case cases[] = {
      {R"({"objects": [], "objects": [{"name": "A"}]})", "/objects", "objects"},
      {R"({"events": [{"frame": 1}, {"frame": -1, "type": "press", "frame": 5}]})", "/events/1/frame", "frame"},
      {R"({"a": {"b": [0, 1, {"c": 1, "d": 2, "c": 3}]}})", "/a/b/2/c", "c"},
      {R"({"a/b": {"~": 1, "~": 2}})", "/a~1b/~0", "~"},
      {R"([[{"x": 1}], {"x": 1, "y": [1, 2], "x": 2}])", "/1/x", "x"},
      // The same key in sibling and nested objects is no repeat.
      {R"({"x": {"x": 1}, "y": [{"x": 1}, {"x": 2}]})", nullptr, ""},
      {R"({"X": 1, "x": 2})", nullptr, ""},
  };
  for (const Case& c : cases) {
    nlohmann::json doc;
    std::string error, where;
    const bool ok = ParseJsonLimited(c.text, doc, error, kMaxJsonDepth, &where);
    if (!c.pointer) {
      EXPECT_TRUE(ok) << c.text << ": " << error;
      continue;
    }
    EXPECT_FALSE(ok) << c.text;
    EXPECT_EQ(where, c.pointer) << c.text;
    EXPECT_EQ(error, std::string("not valid JSON: the key \"") + c.key + "\" is given twice in one object") << c.text;
    // A reader that keeps no pointer of its own still gets it in the reason.
    EXPECT_FALSE(ParseJsonLimited(c.text, doc, error));
    EXPECT_NE(error.find(std::string("(at ") + c.pointer + ")"), std::string::npos) << error;
  }
}

TEST(Log, EscapeLeavesOnlyPrintableUtf8) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain text ~ \\ \"", "plain text ~ \\ \""},
      {"line\nfeed\ttab\rret\x1b[31m\x7f", "line\\nfeed\\ttab\\rret\\x1b[31m\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // The 8-bit terminal command byte, alone or after a byte that cannot start a character.
      {"a\x9b" "31mb", "a\\x9b31mb"},
      {"\xc3\x9b", "\xc3\x9b"},       // U+00DB, a letter: kept
      {"\xc2\x9b" "2J", "\\u009b2J"},  // U+009B, the C1 control itself
      {"\xc0\x8a", "\\xc0\\x8a"},      // an overlong newline
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {"\xe2\x80\xa8|\xe2\x80\xae|\xef\xbb\xbf", "\\u2028|\\u202e|\\ufeff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Log::Escape(c.in), c.out) << c.out;
    EXPECT_EQ(Log::Escape(Log::Escape(c.in)), c.out) << "escaping twice is harmless: " << c.out;
  }
  // Cut between characters, never inside one.
  EXPECT_EQ(Log::Escape("ab\xe2\x82\xac" "cd", 3), "ab\xe2\x82\xac...");
  EXPECT_EQ(Log::Escape("abc", 3), "abc");
}

}  // namespace
}  // namespace engine
