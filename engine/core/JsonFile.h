#pragma once
// Reading JSON files that come from outside the program: scene files, object templates, the
// build list, input scripts, tuning and pose assets, platform.json. Every such file is read with
// a size limit (a regular file only, so a device or a pipe never streams forever or blocks), and
// parsed with a nesting limit (deep nesting would overflow the stack in the code that walks the
// tree); every parser failure, including numbers too large for a double, comes back as a message.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// How large each kind of outside file may be. The shipped files are a few tens of kilobytes.
struct FileLimits {
  static constexpr size_t kScene = 4u << 20;
  static constexpr size_t kTemplate = 4u << 20;
  static constexpr size_t kAsset = 1u << 20;  // tuning and pose assets
  static constexpr size_t kPicture = 16u << 20;
  static constexpr size_t kBuildList = 256u << 10;
  static constexpr size_t kInputScript = 16u << 20;
  static constexpr size_t kConfig = 64u << 10;  // platform.json
};

// Deepest nesting of lists and objects a file may have; the shipped files stay under 20.
inline constexpr int kMaxJsonDepth = 128;

// Reads the whole of a regular file of at most `maxBytes`. On failure `error` is the reason
// ("cannot be read (...)", "is not a regular file", "is N bytes, over the limit of M bytes").
bool ReadFileLimited(const std::filesystem::path& file, size_t maxBytes, std::string& out, std::string& error);

// Parses JSON text nested at most `maxDepth` deep, with no key given twice in one object (the
// later one would silently win: a level's "objects" written twice would load the second list
// only). On failure `error` is the reason, starting "not valid JSON: ". A failure at a known place
// (a repeated key) sets `*where` to its JSON pointer; without `where` the pointer ends the reason,
// as "(at /objects)". Otherwise `*where` is "/".
bool ParseJsonLimited(std::string_view text, nlohmann::json& out, std::string& error, int maxDepth = kMaxJsonDepth,
                      std::string* where = nullptr);

// A JSON value as a message shows it, without walking into it: a number as written, a string
// quoted, escaped and cut short, anything else by its kind ("a list", "an object").
std::string ShowJson(const nlohmann::json& value);

}  // namespace engine
