/*
 * Reads a solution file into a SolutionScript or gives back one error text. Load fetches the text
 * and passes it to Parse, which checks the top-level keys and has Steps turn each list into
 * SolutionStep values. The helpers throw Bad at the first fault, and Parse turns it into the error
 * text and an empty result, so a script is never returned half read.
 */
#include "session/SolutionScript.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"

namespace session {
namespace {

using json = nlohmann::json;

// Carries a fault up to Parse: where is a slash path such as /steps/2/via/0, and what says what
// was expected there.
struct Bad {
  std::string where, what;
};

// A missing key gives the fallback; a value that is present must be a number, with 0 and 600
// themselves accepted.
float Seconds(const json& s, const char* key, float fallback, const std::string& where) {
  if (!s.contains(key)) return fallback;
  if (!s[key].is_number() || s[key].get<double>() < 0 || s[key].get<double>() > 600)
    throw Bad{where + "/" + key, "expected seconds between 0 and 600"};
  return s[key].get<float>();
}

// The caller must have checked that the key exists, because reading a missing key from a const
// json object is undefined.
std::string Path(const json& s, const char* key, const std::string& where) {
  if (!s[key].is_string() || s[key].get<std::string>().empty()) throw Bad{where + "/" + key, "expected an object path"};
  return s[key].get<std::string>();
}

std::vector<SolutionStep> Steps(const json& list, const std::string& base) {
  if (!list.is_array()) throw Bad{base, "expected a list of steps"};
  std::vector<SolutionStep> out;
  for (size_t i = 0; i < list.size(); ++i) {
    const json& s = list[i];
    std::string where = base + "/" + std::to_string(i);
    if (!s.is_object()) throw Bad{where, "expected a step object"};
    SolutionStep step;
    // The first of tap, drag, hold and wait that is present decides the kind, and keys that kind
    // does not use are ignored: a step with both tap and wait is a tap.
    if (s.contains("tap")) {
      step.kind = SolutionStep::Kind::Tap;
      const json& v = s["tap"];
      if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        throw Bad{where + "/tap", "expected a viewport point [x, y] between 0 and 1"};
      step.viewport = {v[0].get<float>(), v[1].get<float>()};
      // Fractions of the screen, edges included; the player multiplies them by the screen size, so
      // 0.5, 0.5 is the middle at any resolution.
      if (step.viewport.x < 0 || step.viewport.x > 1 || step.viewport.y < 0 || step.viewport.y > 1)
        throw Bad{where + "/tap", "expected a viewport point [x, y] between 0 and 1"};
    } else if (s.contains("drag")) {
      step.kind = SolutionStep::Kind::Drag;
      step.object = Path(s, "drag", where);
      // When both are given, onto wins and to is not even checked.
      if (s.contains("onto")) {
        step.onto = Path(s, "onto", where);
      } else if (s.contains("to")) {
        const json& v = s["to"];
        if (!v.is_array() || v.size() != 3) throw Bad{where + "/to", "expected a world point [x, y, z]"};
        glm::vec3 p;
        for (int k = 0; k < 3; ++k) {
          if (!v[static_cast<size_t>(k)].is_number()) throw Bad{where + "/to", "expected a world point [x, y, z]"};
          p[k] = v[static_cast<size_t>(k)].get<float>();
          // A number such as 1e39 is valid JSON but too large for a float and becomes infinity,
          // which could not be aimed at.
          if (!std::isfinite(p[k])) throw Bad{where + "/to", "expected a world point [x, y, z] of finite numbers"};
        }
        step.to = p;
      } else {
        throw Bad{where, "a drag needs \"onto\" (an object path) or \"to\" (a world point)"};
      }
      if (s.contains("via")) {
        // Hides the outer list inside this block, where the name now means the waypoints.
        const json& list = s["via"];
        const std::string at = where + "/via";
        if (!list.is_array() || list.size() > 16) throw Bad{at, "expected a list of at most 16 world points [x, y, z]"};
        for (size_t k = 0; k < list.size(); ++k) {
          const json& v = list[k];
          const std::string pk = at + "/" + std::to_string(k);
          if (!v.is_array() || v.size() != 3) throw Bad{pk, "expected a world point [x, y, z]"};
          glm::vec3 p;
          for (int c = 0; c < 3; ++c) {
            if (!v[static_cast<size_t>(c)].is_number()) throw Bad{pk, "expected a world point [x, y, z]"};
            p[c] = v[static_cast<size_t>(c)].get<float>();
            if (!std::isfinite(p[c])) throw Bad{pk, "expected a world point [x, y, z] of finite numbers"};
          }
          step.via.push_back(p);
        }
      }
      step.seconds = Seconds(s, "seconds", 0.6f, where);
      step.settle = Seconds(s, "settle", 0.4f, where);
    } else if (s.contains("hold")) {
      step.kind = SolutionStep::Kind::Hold;
      step.object = Path(s, "hold", where);
      step.seconds = Seconds(s, "seconds", 1.0f, where);
    } else if (s.contains("wait")) {
      step.kind = SolutionStep::Kind::Wait;
      // The key holds the duration itself, so the fallback is never used here.
      step.seconds = Seconds(s, "wait", 0.0f, where);
    } else {
      throw Bad{where, "unknown step (expected tap, drag, hold or wait)"};
    }
    out.push_back(step);
  }
  return out;
}

}  // namespace

std::optional<SolutionScript> SolutionScript::Parse(const std::string& text, const std::string& fileName, std::string& error) {
  json doc;
  std::string reason, where;
  if (!engine::ParseJsonLimited(text, doc, reason, engine::kMaxJsonDepth, &where)) {
    error = engine::Log::Escape(fileName, 500) + ": " + where + ": " + reason;
    return std::nullopt;
  }
  try {
    if (!doc.is_object() || !doc.contains("steps")) throw Bad{"/steps", "a solution needs a list of steps"};
    // A misspelt top-level key is an error instead of being dropped silently; the contents of
    // mustLose and comment are not checked here.
    for (auto& [key, value] : doc.items())
      // "mustLose" (the ideas that must not win) is read by the level solver.
      if (key != "steps" && key != "lose" && key != "mustLose" && key != "comment")
        throw Bad{"/" + engine::Log::Escape(key, 80), "unknown key"};
    SolutionScript script;
    script.steps = Steps(doc["steps"], "/steps");
    if (doc.contains("lose")) script.lose = Steps(doc["lose"], "/lose");
    return script;
  } catch (const Bad& b) {
    error = engine::Log::Escape(fileName + ": " + b.where + ": " + b.what, 2000);
    return std::nullopt;
  } catch (const std::exception& e) {
    // Other exceptions, such as those of the JSON library, carry no place in the document, so the
    // root stands in for it.
    error = engine::Log::Escape(fileName + ": /: cannot be read: " + e.what(), 2000);
    return std::nullopt;
  }
}

std::optional<SolutionScript> SolutionScript::Load(const std::string& path, std::string& error) {
  std::string text, reason;
  if (!engine::ReadFileLimited(path, engine::FileLimits::kInputScript, text, reason)) {
    error = engine::Log::Escape(path, 500) + ": /: " + reason;
    return std::nullopt;
  }
  return Parse(text, path, error);
}

// levels/a.json gives levels/a.solution.json; a path without .json is kept whole and gets the
// suffix added.
std::string SolutionScript::PathFor(const std::string& scenePath) {
  auto dot = scenePath.rfind(".json");
  std::string stem = dot == std::string::npos ? scenePath : scenePath.substr(0, dot);
  return stem + ".solution.json";
}

}  // namespace session
