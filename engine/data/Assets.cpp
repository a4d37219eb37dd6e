#include "engine/data/Assets.h"

#include <fstream>
#include <map>
#include <sstream>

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
}  // namespace

void Assets::SetRoot(const std::filesystem::path& root) {
  std::lock_guard lock(S().mutex);
  S().root = root;
  S().cache.clear();
}

const std::filesystem::path& Assets::Root() { return S().root; }

std::filesystem::path Assets::Resolve(const std::string& path) {
  std::filesystem::path p(path);
  if (p.is_absolute()) return p;
  return (Root() / p).lexically_normal();
}

bool Assets::ReadText(const std::filesystem::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

std::shared_ptr<const void> Assets::Cached(const std::string& key, std::type_index type) {
  std::lock_guard lock(S().mutex);
  auto it = S().cache.find({key, type});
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
