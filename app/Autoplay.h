#pragma once
// The demo player behind --autoplay: in every level it plays the level's solution script through
// the pointer, then taps the finish screen's next button, until each level of the build list has
// been played once. It keeps screenshots of each level and its finish screen in DATA/screenshots
// when frames are drawn, unless it is given no data folder.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/SolutionPlayer.h"

namespace engine {
class Engine;
}

namespace app {

class Autoplay {
 public:
  explicit Autoplay(std::string dataDir) : _dataDir(std::move(dataDir)) {}
  void Tick(engine::Engine& e, float dt);
  void AfterFrame(engine::Engine& e);
  bool Finished() const { return _finished; }
  void PrintReport() const;

 private:
  struct LevelResult {
    int buildIndex;
    std::string name;
    bool played = false;
    bool tutorialShown = false;
    std::string note;
  };
  void StartLevel(engine::Engine& e, int buildIndex);

  std::string _dataDir;
  int _scene = -1;
  std::unique_ptr<session::SolutionPlayer> _player;
  float _afterSolution = 0.0f;
  bool _shotPlay = false, _shotLevel = false, _shotFinish = false;
  bool _finished = false;
  int _finishFrames = 0;  // frames the finish screen has been showing
  int _levelsSeen = 0;
  std::optional<glm::vec2> _buttonDown;  // a finish-screen button pressed last frame, released now
  std::vector<LevelResult> _results;
};

}  // namespace app
