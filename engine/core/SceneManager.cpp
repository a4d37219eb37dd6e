/*
 * Reads a JSON build list of scene files into checked absolute paths and keeps the manager's scene
 * state. Loading reads the file under a size limit and hands the text to the parser, which returns
 * false with a message naming the file and the JSON place at the first problem. Scene load
 * requests and scenes made in code go through separate methods that do not consult the list.
 */
#include "engine/core/SceneManager.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"

namespace engine {

bool SceneManager::LoadBuildList(const std::string& path, std::string& error) {
  std::string text, reason;
  if (!ReadFileLimited(path, FileLimits::kBuildList, text, reason)) {
    error = Log::Escape(path, 500) + ":/: " + reason;
    return false;
  }
  return ParseBuildList(text, path, error);
}

bool SceneManager::ParseBuildList(const std::string& text, const std::string& path, std::string& error) {
  const std::string file = Log::Escape(path, 500);
  std::string reason, where;
  nlohmann::json doc;
  if (!ParseJsonLimited(text, doc, reason, kMaxJsonDepth, &where)) {
    error = file + ":" + where + ": " + reason;
    return false;
  }
  if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
    error = file + ":/scenes: expected a list of scene files";
    return false;
  }
  for (auto& [key, value] : doc.items())
    if (key != "scenes") {
      error = file + ":/" + Log::Escape(key, 80) + ": unknown key (a build list has only \"scenes\")";
      return false;
    }
  // Entries are relative to the list's folder and stay inside it; they are kept absolute, so the
  // list reads the same whichever folder the program runs in.
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent, so "." stands in and the list's folder becomes the
  // current directory.
  std::filesystem::path folder = std::filesystem::absolute(parent.empty() ? "." : parent, ec).lexically_normal();
  std::filesystem::path realFolder = std::filesystem::weakly_canonical(folder, ec);
  if (ec) realFolder = folder;
  std::vector<std::string> list;
  for (size_t i = 0; i < doc["scenes"].size(); ++i) {
    const auto& entry = doc["scenes"][i];
    const std::string where = file + ":/scenes/" + std::to_string(i);
    if (!entry.is_string() || entry.get_ref<const std::string&>().empty()) {
      error = where + ": expected a scene file path";
      return false;
    }
    std::filesystem::path p = entry.get<std::string>();
    // Joining with operator/ would let a rooted right-hand side replace the folder, so such
    // entries are refused before the join.
    if (p.is_absolute() || p.has_root_directory()) {
      error = where + ": a scene path is relative to the build list's folder, not absolute";
      return false;
    }
    for (const auto& part : p)
      if (part == "..") {
        error = where + ": a scene path cannot step out of the build list's folder with \"..\"";
        return false;
      }
    // Links are resolved on both sides because the ".." test sees only the text of the entry.
    std::filesystem::path real = std::filesystem::weakly_canonical(folder / p, ec);
    if (ec) real = (folder / p).lexically_normal();
    auto r = real.begin();
    bool inside = true;
    // Compared part by part: /game/lists2/a is not inside /game/lists, though the strings share a
    // prefix. An empty part comes from a trailing slash and matches.
    for (auto f = realFolder.begin(); f != realFolder.end() && inside; ++f, ++r)
      inside = f->empty() || (r != real.end() && *r == *f);
    if (!inside) {
      error = where + ": the scene path leads out of the build list's folder (through a symbolic link)";
      return false;
    }
    list.push_back((folder / p).lexically_normal().string());
  }
  if (list.empty()) {
    error = file + ":/scenes: the build list is empty";
    return false;
  }
  // Replaced only after every entry has passed, so a failed parse leaves the previous list in
  // place.
  _buildList = std::move(list);
  return true;
}

// Only records the request; a later call overwrites an earlier one.
void SceneManager::LoadScene(int buildIndex) { _pending = buildIndex; }

// The scene is live at once and has build index -1. It becomes active only when no other scene is.
Scene& SceneManager::CreateScene(const std::string& name) {
  auto scene = std::make_unique<Scene>(name, -1);
  scene->_live = true;
  Scene& ref = *scene;
  _scenes.push_back(std::move(scene));
  if (!_active) _active = &ref;
  return ref;
}

}  // namespace engine
