#pragma once
// The build list and the loaded scenes. LoadScene takes effect at the end of the current frame.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Scene.h"

namespace engine {

class SceneManager {
 public:
  // Builds a scene's objects from its file into `scene` (not yet live: no creation hooks run).
  // Returns false with `error` naming the file, the place and the reason when the file is bad.
  using Loader = std::function<bool(Scene& scene, const std::string& path, std::string& error)>;

  void SetLoader(Loader loader) { _loader = std::move(loader); }
  // Reads a build list: {"scenes": ["scenes/boot.json", ...]}, paths relative to the list's folder.
  // Scene paths stay inside the list's folder and are kept absolute.
  bool LoadBuildList(const std::string& path, std::string& error);
  // Same from the list's text; `path` places the list (its folder) and names it in messages.
  bool ParseBuildList(const std::string& text, const std::string& path, std::string& error);
  void SetBuildList(std::vector<std::string> scenePaths) { _buildList = std::move(scenePaths); }
  const std::vector<std::string>& BuildList() const { return _buildList; }
  int SceneCountInBuildSettings() const { return static_cast<int>(_buildList.size()); }

  // Requests loading the scene of this build index; the last request of a frame wins.
  void LoadScene(int buildIndex);
  bool HasPendingLoad() const { return _pending.has_value(); }

  Scene* GetActiveScene() const { return _active; }
  void SetActiveScene(Scene* scene) { _active = scene; }
  const std::vector<std::unique_ptr<Scene>>& LoadedScenes() const { return _scenes; }
  // An empty live scene added beside the loaded ones (tests, tools); it becomes active if none is.
  Scene& CreateScene(const std::string& name);

  static SceneManager& Get();

 private:
  friend class Engine;
  std::vector<std::string> _buildList;
  std::vector<std::unique_ptr<Scene>> _scenes;
  Scene* _active = nullptr;
  std::optional<int> _pending;
  Loader _loader;
};

}  // namespace engine
