#pragma once
// Where authored files live, and the cache of loaded JSON assets (immutable, shared).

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
  static const std::filesystem::path& Root();
  // A path relative to the root (absolute paths are kept).
  static std::filesystem::path Resolve(const std::string& path);
  static bool ReadText(const std::filesystem::path& file, std::string& out);

  static std::shared_ptr<const void> Cached(const std::string& key, std::type_index type);
  static void Store(const std::string& key, std::type_index type, std::shared_ptr<const void> asset);
  static void ClearCache();
};

}  // namespace engine::data
