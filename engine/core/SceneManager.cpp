#include "engine/core/SceneManager.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"

namespace engine {

bool SceneManager::LoadBuildList(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be opened";
    return false;
  }
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(in);
  } catch (const nlohmann::json::parse_error& e) {
    error = path + ": not valid JSON: " + e.what();
    return false;
  }
  if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
    error = path + ":/scenes: expected a list of scene files";
    return false;
  }
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::vector<std::string> list;
  for (size_t i = 0; i < doc["scenes"].size(); ++i) {
    const auto& entry = doc["scenes"][i];
    if (!entry.is_string()) {
      error = path + ":/scenes/" + std::to_string(i) + ": expected a scene file path";
      return false;
    }
    std::filesystem::path p = entry.get<std::string>();
    if (p.is_relative()) p = folder / p;
    list.push_back(p.lexically_normal().string());
  }
  if (list.empty()) {
    error = path + ":/scenes: the build list is empty";
    return false;
  }
  _buildList = std::move(list);
  return true;
}

void SceneManager::LoadScene(int buildIndex) { _pending = buildIndex; }

Scene& SceneManager::CreateScene(const std::string& name) {
  auto scene = std::make_unique<Scene>(name, -1);
  scene->_live = true;
  Scene& ref = *scene;
  _scenes.push_back(std::move(scene));
  if (!_active) _active = &ref;
  return ref;
}

}  // namespace engine
