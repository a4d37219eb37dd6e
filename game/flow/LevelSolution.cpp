/*
 * Reads a level's solution file into moves and a total time. ForScene derives the path from the
 * scene's, loads the text and hands it to Parse, which checks the document's shape and runs
 * ParseSteps over "steps" and, if present, "lose". Failures travel up as text, each layer putting
 * its own context in front, and end as nullopt, so a caller does not get a half-read solution.
 */
#include "game/flow/LevelSolution.h"

#include <cmath>

#include "engine/core/JsonFile.h"
#include "engine/data/Assets.h"

namespace game::flow {
namespace {

using nlohmann::json;

// A missing key is fine and leaves out as it was, which is why callers start it at 0. A value that
// is present must be a finite number from 0 to 600.
bool Seconds(const json& step, const char* key, double& out, std::string& why) {
  if (!step.contains(key)) return true;
  const json& v = step[key];
  // The type test comes first because get<double> throws on a value that is not a number, such as
  // a string.
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0.0 || v.get<double>() > 600.0) {
    why = std::string("\"") + key + "\" must be a number of seconds from 0 to 600, found " + engine::ShowJson(v);
    return false;
  }
  out = v.get<double>();
  return true;
}

// Unlike Seconds, the key is required here, and an empty string is refused too.
bool Path(const json& step, const char* key, std::string& out, std::string& why) {
  if (!step.contains(key) || !step[key].is_string() || step[key].get<std::string>().empty()) {
    why = std::string("\"") + key + "\" must name an object's path";
    return false;
  }
  out = step[key].get<std::string>();
  return true;
}

}  // namespace

int LevelSolution::Ropes() const {
  int ropes = 0;
  // Holds work a winch and attach nothing, so they are not counted.
  for (const auto& m : moves) ropes += m.kind == SolutionMove::Kind::Drag ? 1 : 0;
  return ropes;
}

std::string LevelSolution::PathFor(const std::string& scenePath) {
  std::string base = scenePath;
  // A path without the .json ending is kept whole and just gets the new suffix.
  if (base.ends_with(".json")) base.resize(base.size() - 5);
  return base + ".solution.json";
}

namespace {

// One list of steps ("steps" or "lose") into its moves and the seconds it takes.
bool ParseSteps(const json& steps, const std::string& where, std::vector<SolutionMove>& moves, double& total,
                std::string& error) {
  std::string why;
  for (size_t i = 0; i < steps.size(); ++i) {
    const json& step = steps[i];
    // Returns false so that a caller can report and leave in one statement. The error carries the
    // step's index from 0, as in "/steps/2: " and the reason.
    auto fail = [&](const std::string& reason) {
      error = where + "/" + std::to_string(i) + ": " + reason;
      return false;
    };
    if (!step.is_object()) return fail("expected a step object, found " + engine::ShowJson(step));
    double seconds = 0.0, settle = 0.0;
    // The first key found decides the kind, in the order drag, hold, wait, tap; a step with both
    // "drag" and "wait" is a drag and its "wait" is ignored.
    if (step.contains("drag")) {
      SolutionMove move;
      if (!Path(step, "drag", move.object, why) || !Path(step, "onto", move.onto, why) ||
          !Seconds(step, "seconds", seconds, why) || !Seconds(step, "settle", settle, why))
        return fail(why);
      // The settle time goes into the total but not into the move: a drag of 0.8 with a settle of
      // 0.5 stores 0.8 and adds 1.3.
      move.seconds = seconds;
      moves.push_back(std::move(move));
    } else if (step.contains("hold")) {
      SolutionMove move;
      move.kind = SolutionMove::Kind::Hold;
      if (!Path(step, "hold", move.object, why) || !Seconds(step, "seconds", seconds, why)) return fail(why);
      move.seconds = seconds;
      moves.push_back(std::move(move));
    } else if (step.contains("wait")) {
      // Waits add time but no move; a tap passes the next test, adds 0 seconds and has its value
      // left unread.
      if (!Seconds(step, "wait", seconds, why)) return fail(why);
    } else if (!step.contains("tap")) {
      return fail("a step is a \"tap\", \"wait\", \"drag\" or \"hold\"");
    }
    // A tap, a wait of 0.3, a drag of 0.8 settling for 0.5 and a hold of 2.5 sum to 4.1 seconds.
    total += seconds + settle;
  }
  return true;
}

}  // namespace

std::optional<LevelSolution> LevelSolution::Parse(const std::string& text, const std::string& shownName, std::string& error) {
  json doc;
  std::string why;
  if (!engine::ParseJsonLimited(text, doc, why)) {
    error = shownName + " is " + why;
    return std::nullopt;
  }
  if (!doc.is_object() || !doc.contains("steps") || !doc["steps"].is_array()) {
    error = shownName + ": expected an object with a list of \"steps\"";
    return std::nullopt;
  }
  if (doc.contains("lose") && !doc["lose"].is_array()) {
    error = shownName + ": /lose: expected a list of steps";
    return std::nullopt;
  }
  LevelSolution solution;
  // The losing script's time is summed only because ParseSteps asks for it, then dropped;
  // solution.seconds, which the par is made from, covers "steps" alone.
  double loseSeconds = 0.0;
  if (!ParseSteps(doc["steps"], "/steps", solution.moves, solution.seconds, why) ||
      (doc.contains("lose") && !ParseSteps(doc["lose"], "/lose", solution.loseMoves, loseSeconds, why))) {
    error = shownName + ": " + why;
    return std::nullopt;
  }
  return solution;
}

std::optional<LevelSolution> LevelSolution::ForScene(const std::string& scenePath, std::string& error) {
  const std::string path = PathFor(scenePath);
  // Scene paths from the build list are absolute and already checked; a relative one is an
  // asset path.
  std::filesystem::path file = path;
  std::string text;
  // An absolute path skips Resolve and is read as it is; a relative one must resolve into file
  // before the read. Either failure leaves its reason in error, which is then prefixed with the
  // path.
  if ((!file.is_absolute() && !engine::data::Assets::Resolve(path, file, error)) ||
      !engine::data::Assets::ReadText(file, engine::FileLimits::kAsset, text, error)) {
    error = "the solution \"" + path + "\" " + error;
    return std::nullopt;
  }
  return Parse(text, "the solution \"" + path + "\"", error);
}

}  // namespace game::flow
