#pragma once
// Where authored files live, and the cache of loaded JSON assets (immutable, shared).
//
// Paths written in data files (templates, tuning and pose assets, pictures) are relative to the
// assets folder and must stay inside it: no absolute paths, no "..", and a symbolic link that
// leads out of the folder is refused as well.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace engine::data {

class Assets {
 public:
  // The folder that scene files, templates and asset paths are relative to.
  static void SetRoot(const std::filesystem::path& root);
  static std::filesystem::path Root();
  // An authored path as a file inside the root, symbolic links followed. On failure `error` is
  // the reason (absolute path, "..", outside the assets folder).
  static bool Resolve(const std::string& path, std::filesystem::path& out, std::string& error);
  // Reads a file of at most `maxBytes` (see engine/core/JsonFile.h); `error` is the reason.
  static bool ReadText(const std::filesystem::path& file, size_t maxBytes, std::string& out, std::string& error);

  static std::shared_ptr<const void> Cached(const std::string& key, std::type_index type);
  static void Store(const std::string& key, std::type_index type, std::shared_ptr<const void> asset);
  static void ClearCache();
};

}  // namespace engine::data
