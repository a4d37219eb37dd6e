/*
 * Turns authored relative paths into files under one process-wide root and keeps loaded assets
 * under a key and type. The root and the cache share one static state and one mutex, which each
 * method that touches them takes itself, so none may call another while holding it. Changing the
 * root also empties the cache.
 */
#include "engine/data/Assets.h"

#include <map>

#include "engine/core/JsonFile.h"

namespace engine::data {
namespace {
struct State {
  std::mutex mutex;
  std::filesystem::path root = std::filesystem::path(ROPEPOSE_SOURCE_DIR) / "assets";
  std::map<std::pair<std::string, std::type_index>, std::shared_ptr<const void>> cache;
};
State& S() {
  static State s;
  return s;
}

// Whether `inner` is `outer` or lies below it (both normal, absolute).
bool Inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  // Whole path components are compared, so "/a/assets2" is not inside "/a/assets".
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}
}  // namespace

void Assets::SetRoot(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(root.empty() ? "." : root, ec);
  std::lock_guard lock(S().mutex);
  S().root = (ec ? root : absolute).lexically_normal();
  S().cache.clear();
}

std::filesystem::path Assets::Root() {
  std::lock_guard lock(S().mutex);
  return S().root;
}

bool Assets::Resolve(const std::string& path, std::filesystem::path& out, std::string& error) {
  std::filesystem::path p(path);
  if (path.empty()) {
    error = "an asset path cannot be empty";
    return false;
  }
  // The root name and root directory are tested separately because on Windows "C:x" and "\x" are
  // not absolute, yet joining them would discard part of the root.
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) {
    error = "an asset path is relative to the assets folder, not absolute";
    return false;
  }
  for (const auto& part : p)
    if (part == "..") {
      error = "an asset path cannot step out of the assets folder with \"..\"";
      return false;
    }
  const std::filesystem::path root = Root();
  std::error_code ec;
  // Symbolic links are followed (as far as the path exists) and the result must stay inside.
  std::filesystem::path realRoot = std::filesystem::weakly_canonical(root, ec);
  if (ec) realRoot = root;
  std::filesystem::path real = std::filesystem::weakly_canonical(root / p, ec);
  if (ec) real = (root / p).lexically_normal();
  // The root's links were followed too: if it links to /data/a, "x.json" becomes /data/a/x.json
  // and still matches.
  if (!Inside(real, realRoot)) {
    error = "the asset path leads out of the assets folder (through a symbolic link)";
    return false;
  }
  // A missing file also gets here, so success does not mean the file exists.
  out = real;
  return true;
}

bool Assets::ReadText(const std::filesystem::path& file, size_t maxBytes, std::string& out, std::string& error) {
  return ReadFileLimited(file, maxBytes, out, error);
}

std::shared_ptr<const void> Assets::Cached(const std::string& key, std::type_index type) {
  std::lock_guard lock(S().mutex);
  auto it = S().cache.find({key, type});
  // The caller shares ownership, so its asset outlives a cleared cache.
  return it == S().cache.end() ? nullptr : it->second;
}

void Assets::Store(const std::string& key, std::type_index type, std::shared_ptr<const void> asset) {
  std::lock_guard lock(S().mutex);
  S().cache[{key, type}] = std::move(asset);
}

void Assets::ClearCache() {
  std::lock_guard lock(S().mutex);
  S().cache.clear();
}

}  // namespace engine::data
