/*
 * Plays each level from its solution script and collects pictures and a result. Tick runs before
 * the engine's frame: it notices a scene change and calls StartLevel, feeds the SolutionPlayer
 * until it is done, then presses the finish screen's button. AfterFrame runs after the frame and
 * chooses its pictures from the state Tick left behind.
 */
#include "app/Autoplay.h"

#include <cstdio>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/Screenshot.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"

namespace app {

void Autoplay::StartLevel(engine::Engine& e, int buildIndex) {
  _scene = buildIndex;
  _player.reset();
  _afterSolution = 0.0f;
  _shotPlay = _shotLevel = _shotFinish = false;
  _finishFrames = 0;
  if (buildIndex <= 0) return;  // the boot scene moves on by itself
  ++_levelsSeen;
  const std::string& path = e.Scenes().BuildList()[static_cast<size_t>(buildIndex)];
  LevelResult result{buildIndex, e.Scenes().GetActiveScene()->Name(), false, false, {}};
  std::string error;
  // A script that cannot be loaded leaves _player null: Tick then sends no presses, AfterFrame
  // takes no pictures, and the report prints the error in place of "played".
  auto script = session::SolutionScript::Load(session::SolutionScript::PathFor(path), error);
  if (!script) {
    result.note = error;
    engine::Log::Warning("autoplay: " + error);
  } else {
    _player = std::make_unique<session::SolutionPlayer>(script->steps);
    result.played = true;
  }
  _results.push_back(result);
}


void Autoplay::Tick(engine::Engine& e, float dt) {
  // A press lasts one tick. The release goes out before the scene is looked at, so it is queued
  // even if the press already changed the scene.
  if (_buttonDown) {
    e.GetInput().QueueRelease(*_buttonDown);
    _buttonDown.reset();
    return;
  }
  engine::Scene* scene = e.Scenes().GetActiveScene();
  if (!scene) return;
  // Entry 0 is the boot scene, so a build list of 12 holds 11 levels; after 11 starts the next
  // change to a level ends the demo.
  if (scene->BuildIndex() != _scene) {
    // Every level once; coming back to an already played index means the random phase began.
    if (_levelsSeen >= e.Scenes().SceneCountInBuildSettings() - 1 && scene->BuildIndex() > 0) {
      _finished = true;
      return;
    }
    StartLevel(e, scene->BuildIndex());
  }
  if (!_results.empty()) {
    // The teaching hand of the tutorial, when the level has one and it is showing.
    engine::SceneObject* hand = scene->Find("GameScreens/Tutorial/Hand");
    if (hand && hand->ActiveInHierarchy()) _results.back().tutorialShown = true;
  }
  if (!_player) return;
  if (!_player->Done()) {
    _player->Tick(e, dt);
    return;
  }
  _afterSolution += dt;
  auto shown = [scene](const char* path) {
    engine::SceneObject* o = scene->Find(path);
    return o && o->ActiveInHierarchy();
  };
  if (shown("GameScreens/Success/View") || shown("GameScreens/Fail/View")) ++_finishFrames;
  // The finish screen opens after its delay; then move on (a lost level is replayed once).
  if (_finishFrames > 30 && static_cast<int>(_afterSolution / 0.5f) != static_cast<int>((_afterSolution - dt) / 0.5f)) {
    // Reached at most once per half second: with dt 1/60, going from 1.99 to 2.01 s moves the
    // count from 3 to 4. Fail buttons are tried only after 8 seconds.
    glm::vec2 at;
    if (session::PressButton(e, "Success/", at) || (_afterSolution > 8.0f && session::PressButton(e, "Fail/", at)))
      _buttonDown = at;
  }
}

void Autoplay::AfterFrame(engine::Engine&) {
  if (_scene <= 0 || !_player || _dataDir.empty()) return;
  std::filesystem::path dir = std::filesystem::path(_dataDir) / "screenshots";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  char name[64];
  // In the middle of the last winch hold: ropes taut, limbs on their way.
  if (!_shotPlay && _player->StepCount() >= 2 && _player->StepIndex() == _player->StepCount() - 2 &&
      _player->StepElapsed() > 0.6f) {
    std::snprintf(name, sizeof name, "level%02d-play.png", _scene);
    engine::render::SaveScreenshot((dir / name).string());
    _shotPlay = true;
  }
  if (!_shotLevel && _player->Done()) {
    std::snprintf(name, sizeof name, "level%02d-solved.png", _scene);
    engine::render::SaveScreenshot((dir / name).string());
    _shotLevel = true;
  }
  // This threshold must stay below Tick's 30, so that the picture is taken before the finish
  // button is pressed.
  if (!_shotFinish && _finishFrames > 20) {
    std::snprintf(name, sizeof name, "level%02d-finish.png", _scene);
    engine::render::SaveScreenshot((dir / name).string());
    _shotFinish = true;
  }
}

void Autoplay::PrintReport() const {
  for (const auto& r : _results)
    std::printf("autoplay level %d (%s): %s%s\n", r.buildIndex, r.name.c_str(), r.played ? "played" : r.note.c_str(),
                r.tutorialShown ? ", tutorial shown" : "");
}

}  // namespace app
