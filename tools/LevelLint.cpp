// level_lint: checks how every level of the build list sits on the screen, at rest, at each of
// the portrait screens the game is made for (9:16, 9:19.5, 9:21, 3:4). For each level and size
// it loads the level headless, lets its framing place the camera, projects every winch, rope
// head, attach point and character into the screen, and fails the level when one of them lies
// under a screen element kept clear (menu, retry, level title, money, target picture) or off the
// screen; it also fails a rope head that is buried in the ground or sits inside another solid,
// and two winch boxes that go into each other, and a rope head out of every limb's reach: no point
// its rope can be paid out to (the rope's longest, its most particles times its segment length)
// in the head's drag plane and under the screen lies within the attach distance (x-y, as the
// release measures it) of any limb. It fails, too, an attach point, a character's head, a rope
// head or a winch's button that another solid hides from the camera (the line of sight from the
// camera to it passes through that solid), a level whose tallest character spans less than a
// set share of the screen's height from head to foot (22 % on a landscape screen, 12 % on a
// portrait one), and two screen elements kept clear that lie over each other. The sizes are
// five portrait ones (9:16, 9:19.5, 9:21, 3:4) and four landscape ones (16:9, 19.5:9, 4:3).
// Every problem is one line naming the level, the size, the object and the screen element or
// solid. Exits non-zero when any level fails; `--relax sight` or `--relax size` prints those
// problems as notes without failing on them. Every size is checked at each interface size the
// text size setting offers (100 % and 150 % by default): the larger interface must keep clear too.
//
//   level_lint [--build-list assets/build.json] [--level K] [--size WxH]... [--text-size PERCENT]...
//              [--relax CHECK]... [--shares]

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Camera.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeAttachment.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/character/AttachPoint.h"
#include "game/character/IKHandler.h"
#include "game/gameplay/Configs.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHead.h"
#include "game/level/KeepClear.h"
#include "tools/LevelSession.h"

namespace fs = std::filesystem;
using engine::physics::Bounds;

namespace {

constexpr float kCuffDepth = 0.45f;  // the cuff below a rope head's centre
constexpr float kLimbRadius = 0.12f; // drawn around a bone or an attach point

struct Thing {
  std::string what;  // "winch \"A Winch\"", ...
  Bounds box;        // world
};

Bounds Around(glm::vec3 c, glm::vec3 half) { return {c - half, c + half}; }

engine::ui::Rect Project(const engine::render::Camera& camera, const Bounds& b, bool& behind) {
  engine::ui::Rect r{glm::vec2(1e9f), glm::vec2(-1e9f)};
  behind = false;
  for (int i = 0; i < 8; ++i) {
    glm::vec3 p((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z);
    glm::vec3 s = camera.WorldToScreenPoint(p);
    if (s.z <= camera.nearClipPlane) behind = true;
    r.min = glm::min(r.min, glm::vec2(s));
    r.max = glm::max(r.max, glm::vec2(s));
  }
  return r;
}

// The smallest share of the screen's height the tallest character must span, head to foot.
constexpr float kLandscapeShare = 0.22f;
constexpr float kPortraitShare = 0.12f;

// Where the segment from `from` to `to` first enters the box, as a fraction of the way, or a
// value above 1 when it misses (slab test).
float SegmentEnters(const glm::vec3& from, const glm::vec3& to, const Bounds& box) {
  const glm::vec3 d = to - from;
  float t0 = 0.0f, t1 = 1.0f;
  for (int a = 0; a < 3; ++a) {
    if (std::abs(d[a]) < 1e-7f) {
      if (from[a] < box.min[a] || from[a] > box.max[a]) return 2.0f;
      continue;
    }
    float ta = (box.min[a] - from[a]) / d[a], tb = (box.max[a] - from[a]) / d[a];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return 2.0f;
  }
  return t0;
}

bool Overlap(const engine::ui::Rect& a, const engine::ui::Rect& b) {
  return a.min.x < b.max.x && a.max.x > b.min.x && a.min.y < b.max.y && a.max.y > b.min.y;
}

bool BelongsTo(engine::SceneObject* o, engine::SceneObject* root) {
  for (; o; o = o->Parent())
    if (o == root) return true;
  return false;
}

// Whether the head, dragged on the screen and paid out on its rope, can be let go within the
// attach distance of the point: the disc of that distance around the point, on the head's drag
// plane, is sampled for a place within the rope's reach of its anchor and under the screen.
bool Reaches(const engine::render::Camera& camera, const glm::vec2& screen, const glm::vec3& anchor, float reach,
             float headZ, const glm::vec3& point, float attachDistance) {
  constexpr int kSteps = 12;
  for (int i = -kSteps; i <= kSteps; ++i)
    for (int j = -kSteps; j <= kSteps; ++j) {
      const glm::vec2 d = glm::vec2(i, j) * (attachDistance / kSteps);
      if (glm::length(d) > attachDistance) continue;
      const glm::vec3 p(point.x + d.x, point.y + d.y, headZ);
      if (glm::distance(p, anchor) > reach) continue;
      const glm::vec3 s = camera.WorldToScreenPoint(p);
      if (s.z > camera.nearClipPlane && s.x >= 0 && s.y >= 0 && s.x <= screen.x && s.y <= screen.y) return true;
    }
  return false;
}

// What the player must see and touch, each with the object it belongs to (solids of that object
// do not count as hiding it): attach points, characters' heads, rope heads, winch buttons.
struct Sight {
  std::string what;
  glm::vec3 point;
  engine::SceneObject* owner;
};

std::vector<std::string> Hidden(engine::Scene& scene, const engine::render::Camera& camera,
                                const std::vector<engine::physics::Collider*>& solids) {
  std::vector<Sight> sights;
  for (auto* character : scene.FindAll<game::character::IKHandler>(true)) {
    engine::SceneObject& root = character->GetSceneObject();
    for (auto* point : character->AttachPoints())
      sights.push_back({"attach point \"" + root.Name() + "/" + point->GetSceneObject().Parent()->Name() + "\"", point->Position(), &root});
    root.ForEachInHierarchy([&](engine::SceneObject& o) {
      if (o.Name() == "Head" && !o.GetComponent<game::gameplay::RopeHead>())
        sights.push_back({"head of \"" + root.Name() + "\"", o.GetTransform().Position(), &root});
    });
  }
  for (auto* head : scene.FindAll<game::gameplay::RopeHead>(true)) {
    engine::SceneObject& o = head->GetSceneObject();
    sights.push_back({"rope head \"" + (o.Parent() ? o.Parent()->Name() + "/" : "") + o.Name() + "\"", o.GetTransform().Position(), &o});
  }
  for (auto* winch : scene.FindAll<game::gameplay::KatushkaHandler>(true))
    if (auto* box = winch->GetComponent<engine::physics::BoxCollider>()) {
      const Bounds b = box->GetBounds();
      // The top of the box, where its button is pressed.
      sights.push_back({"winch \"" + winch->GetSceneObject().Name() + "\"", glm::vec3(b.Center().x, b.max.y + 0.05f, b.Center().z),
                        &winch->GetSceneObject()});
    }
  std::vector<std::string> problems;
  const glm::vec3 eye = camera.GetTransform().Position();
  for (const Sight& s : sights)
    for (auto* solid : solids) {
      engine::SceneObject& so = solid->GetSceneObject();
      if (BelongsTo(&so, s.owner) || so.GetComponent<game::gameplay::RopeHead>() || !so.ActiveInHierarchy()) continue;
      // Up to a little short of the point: what touches it does not hide it.
      const glm::vec3 end = s.point + (eye - s.point) * (0.08f / std::max(0.08f, glm::distance(eye, s.point)));
      const Bounds b = solid->GetBounds();
      if (SegmentEnters(eye, end, b) <= 1.0f) {
        char at[96];
        std::snprintf(at, sizeof at, " (at %.2f, %.2f, %.2f%s)", s.point.x, s.point.y, s.point.z, b.Contains(s.point) ? ", inside it" : "");
        problems.push_back(s.what + " is hidden behind \"" + so.Path() + "\"" + at);
        break;
      }
    }
  return problems;
}

// The tallest character's span on the screen, head to lowest foot, as a share of the screen's
// height; negative when the level has no character.
float TallestShare(engine::Scene& scene, const engine::render::Camera& camera, std::string& who) {
  const glm::vec2 screen(engine::Engine::Get().ScreenSize());
  float tallest = -1.0f;
  for (auto* character : scene.FindAll<game::character::IKHandler>(true)) {
    engine::SceneObject* head = nullptr;
    std::vector<engine::SceneObject*> feet;
    character->GetSceneObject().ForEachInHierarchy([&](engine::SceneObject& o) {
      if (o.Name() == "Head" && !head) head = &o;
      if (o.Name() == "LeftFoot" || o.Name() == "RightFoot") feet.push_back(&o);
    });
    if (!head || feet.empty()) continue;
    const glm::vec2 h(camera.WorldToScreenPoint(head->GetTransform().Position()));
    float span = 0.0f;
    for (auto* f : feet) span = std::max(span, glm::distance(h, glm::vec2(camera.WorldToScreenPoint(f->GetTransform().Position()))));
    if (span > tallest) {
      tallest = span;
      who = character->GetSceneObject().Name();
    }
  }
  return tallest < 0.0f ? -1.0f : tallest / screen.y;
}

// The tallest character against the share it must reach; empty when it reaches it.
std::string TooSmall(engine::Scene& scene, const engine::render::Camera& camera) {
  const glm::vec2 screen(engine::Engine::Get().ScreenSize());
  std::string who;
  const float share = TallestShare(scene, camera, who);
  const float need = screen.x > screen.y ? kLandscapeShare : kPortraitShare;
  if (share < 0.0f || share >= need) return {};
  char line[160];
  std::snprintf(line, sizeof line, "the tallest character \"%s\" spans %.1f %% of the screen's height, under %.0f %%", who.c_str(),
                share * 100.0f, need * 100.0f);
  return line;
}

// The checks a run may report without failing a level on them (--relax).
struct Relaxed {
  bool sight = false, size = false;
};

// The problems of the loaded level at the engine's screen size; relaxed checks go to `notes`.
std::vector<std::string> Lint(engine::Scene& scene, const Relaxed& relaxed, std::vector<std::string>& notes) {
  std::vector<std::string> problems;
  engine::render::Camera* camera = engine::render::Camera::Main();
  if (!camera) return {"no main camera"};
  std::vector<Thing> things;
  std::vector<std::pair<std::string, Bounds>> winchBoxes;
  for (auto* winch : scene.FindAll<game::gameplay::KatushkaHandler>(true)) {
    const std::string name = winch->GetSceneObject().Name();
    if (auto* box = winch->GetComponent<engine::physics::BoxCollider>()) {
      Bounds b = box->GetBounds();
      winchBoxes.push_back({name, b});
      b.max.y += 0.1f;  // the button on top
      things.push_back({"winch \"" + name + "\"", b});
    }
  }
  for (size_t i = 0; i < winchBoxes.size(); ++i)
    for (size_t j = i + 1; j < winchBoxes.size(); ++j)
      if (winchBoxes[i].second.Intersects(winchBoxes[j].second))
        problems.push_back("winch \"" + winchBoxes[i].first + "\" and winch \"" + winchBoxes[j].first + "\" go into each other");
  std::vector<engine::physics::Collider*> solids;
  for (auto* c : scene.FindAll<engine::physics::Collider>(true))
    if (!c->IsTrigger()) solids.push_back(c);
  for (auto* head : scene.FindAll<game::gameplay::RopeHead>(true)) {
    engine::SceneObject& o = head->GetSceneObject();
    const std::string name = (o.Parent() ? o.Parent()->Name() + "/" : "") + o.Name();
    const glm::vec3 c = o.GetTransform().Position();
    float r = 0.25f;
    if (auto* s = o.GetComponent<engine::physics::SphereCollider>()) r = s->GetBounds().Extents().x;
    const Bounds ball = Around(c, glm::vec3(r));
    const Bounds withCuff{c - glm::vec3(r, kCuffDepth, r), c + glm::vec3(r)};
    things.push_back({"rope head \"" + name + "\"", withCuff});
    for (auto* solid : solids) {
      engine::SceneObject& so = solid->GetSceneObject();
      if (BelongsTo(&so, &o)) continue;
      const Bounds b = solid->GetBounds();
      const bool ground = so.Name() == "Ground";
      if (ground && (withCuff.min.y < b.max.y && withCuff.Intersects(b)))
        problems.push_back("rope head \"" + name + "\" is buried in the ground (its cuff reaches y=" +
                           std::to_string(withCuff.min.y) + ", the ground's top is y=" + std::to_string(b.max.y) + ")");
      else if (!ground && ball.Intersects(b))
        problems.push_back("rope head \"" + name + "\" sits inside \"" + so.Path() + "\"");
    }
  }
  // Every head reaches some limb.
  std::vector<glm::vec3> limbs;
  for (auto* character : scene.FindAll<game::character::IKHandler>(true))
    for (auto* point : character->AttachPoints()) limbs.push_back(point->Position());
  const glm::vec2 screenSize(engine::Engine::Get().ScreenSize());
  for (auto* head : scene.FindAll<game::gameplay::RopeHead>(true)) {
    engine::SceneObject& o = head->GetSceneObject();
    const std::string name = (o.Parent() ? o.Parent()->Name() + "/" : "") + o.Name();
    engine::rope::Rope* rope = o.Parent() ? o.Parent()->GetComponentInChildren<engine::rope::Rope>(true) : nullptr;
    if (!rope) {
      problems.push_back("rope head \"" + name + "\" has no rope beside it");
      continue;
    }
    // The rope's fixed end: the attachment at the end the head does not hold.
    glm::vec3 anchor = o.GetTransform().Position();
    for (auto* a : rope->GetSceneObject().GetComponents<engine::rope::RopeAttachment>())
      if (&a->TargetTransform() != &o.GetTransform()) anchor = a->TargetTransform().Position();
    const engine::Transform* parent = rope->GetTransform().Parent();
    const float scale = parent ? parent->LossyScale().x : 1.0f;
    const auto& settings = rope->Solver().Settings();
    const float reach = static_cast<float>(settings.MaxParticles) * settings.Resolution * scale;
    const float attach = game::gameplay::GeneralOf(*head).MinAttachDistance;
    bool any = false;
    for (const glm::vec3& limb : limbs)
      if (Reaches(*camera, screenSize, anchor, reach, o.GetTransform().Position().z, limb, attach)) any = true;
    if (!any)
      problems.push_back("rope head \"" + name + "\" is out of every limb's reach (rope at most " + std::to_string(reach) +
                         " from its anchor, attach distance " + std::to_string(attach) + ")");
  }
  for (auto* character : scene.FindAll<game::character::IKHandler>(true)) {
    const std::string name = character->GetSceneObject().Name();
    Bounds body{glm::vec3(1e9f), glm::vec3(-1e9f)};
    character->GetSceneObject().ForEachInHierarchy([&](engine::SceneObject& b) {
      body.Encapsulate(b.GetTransform().Position() - glm::vec3(kLimbRadius));
      body.Encapsulate(b.GetTransform().Position() + glm::vec3(kLimbRadius));
    });
    things.push_back({"character \"" + name + "\"", body});
    for (auto* point : character->AttachPoints())
      things.push_back({"attach point \"" + name + "/" + point->GetSceneObject().Parent()->Name() + "\"",
                        Around(point->Position(), glm::vec3(kLimbRadius))});
  }
  for (const std::string& p : Hidden(scene, *camera, solids)) (relaxed.sight ? notes : problems).push_back(p);
  if (std::string small = TooSmall(scene, *camera); !small.empty()) (relaxed.size ? notes : problems).push_back(small);
  for (auto* canvas : scene.FindAll<engine::ui::Canvas>(true))
    if (canvas->IsRootCanvas()) canvas->UpdateLayout();
  std::vector<std::pair<std::string, engine::ui::Rect>> elements;
  std::vector<engine::SceneObject*> elementObjects;
  for (auto* keep : scene.FindAll<game::level::KeepClear>(true))
    if (auto* rect = keep->GetComponent<engine::ui::RectTransform>()) {
      elements.push_back({keep->GetSceneObject().Path(), rect->WorldRect()});
      elementObjects.push_back(&keep->GetSceneObject());
    }
  for (size_t i = 0; i < elements.size(); ++i)
    for (size_t j = i + 1; j < elements.size(); ++j)
      if (!BelongsTo(elementObjects[i], elementObjects[j]) && !BelongsTo(elementObjects[j], elementObjects[i]) &&
          Overlap(elements[i].second, elements[j].second))
        problems.push_back("screen element \"" + elements[i].first + "\" lies over screen element \"" + elements[j].first + "\"");
  const glm::vec2 screen(engine::Engine::Get().ScreenSize());
  const engine::ui::Rect whole{glm::vec2(0.0f), screen};
  for (const Thing& t : things) {
    bool behind = false;
    const engine::ui::Rect r = Project(*camera, t.box, behind);
    if (behind || r.min.x < whole.min.x || r.min.y < whole.min.y || r.max.x > whole.max.x || r.max.y > whole.max.y)
      problems.push_back(t.what + " leaves the screen");
    for (const auto& [element, rect] : elements)
      if (Overlap(r, rect)) problems.push_back(t.what + " lies under screen element \"" + element + "\"");
  }
  return problems;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"level_lint: every level's winches, heads and characters clear of the screen's elements"};
  std::string buildList = std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json";
  int only = -1;
  std::vector<std::string> sizes;
  cli.add_option("--build-list", buildList, "Build list");
  cli.add_option("--level", only, "Check only this build index");
  bool shares = false;
  std::vector<std::string> relax;
  cli.add_option("--relax", relax, "Report these checks without failing a level on them: sight, size")
      ->check(CLI::IsMember({"sight", "size"}));
  cli.add_option("--size", sizes,
                 "Screen sizes WxH (default: 540x960 1080x1920 1080x2340 1080x2520 1536x2048 960x540 1920x1080 2340x1080 "
                 "2048x1536)");
  cli.add_flag("--shares", shares, "Also print the tallest character's share of the screen height per level and size");
  std::vector<int> textSizes;
  cli.add_option("--text-size", textSizes, "Interface sizes in percent to check each screen size at (default: 100 150)")
      ->check(CLI::Range(50, 300));
  CLI11_PARSE(cli, argc, argv);
  if (textSizes.empty()) textSizes = {100, 150};
  Relaxed relaxed;
  for (const std::string& r : relax) (r == "sight" ? relaxed.sight : relaxed.size) = true;
  int noted = 0;
  if (sizes.empty())
    sizes = {"540x960", "1080x1920", "1080x2340", "1080x2520", "1536x2048", "960x540", "1920x1080", "2340x1080", "2048x1536"};

  engine::Log::SetStderrEnabled(false);
  std::string error;
  engine::SceneManager list;
  if (!list.LoadBuildList(buildList, error)) {
    std::fprintf(stderr, "level_lint: %s\n", error.c_str());
    return 2;
  }
  const int count = list.SceneCountInBuildSettings();
  const fs::path work = fs::temp_directory_path() / ("ropepose-level-lint-" + std::to_string(getpid()));
  int failed = 0;
  for (int level = 1; level < count; ++level) {
    if (only >= 0 && level != only) continue;
    const std::string file = fs::path(list.BuildList()[level]).stem().string();
    std::vector<std::string> lines;
    for (const std::string& screenSize : sizes)
    for (const int textSize : textSizes) {
      const std::string size = screenSize + (textSize == 100 ? "" : " (text " + std::to_string(textSize) + " %)");
      int w = 0, h = 0;
      if (std::sscanf(screenSize.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
        std::fprintf(stderr, "level_lint: --size %s: expected WxH\n", screenSize.c_str());
        return 2;
      }
      tools::SessionOptions options;
      options.buildList = buildList;
      options.level = level;
      options.dataDir = (work / (file + "-" + screenSize + "-" + std::to_string(textSize))).string();
      options.width = w;
      options.height = h;
      tools::LevelSession session(options);
      if (!session.Load(error)) {
        lines.push_back(size + ": " + error);
        continue;
      }
      session.Engine().Frame(1.0f / 60.0f);
      if (textSize != 100) {
        // After the first frame, which applies the stored setting; the framing fits again on the next.
        engine::ui::Canvas::SetInterfaceScale(static_cast<float>(textSize) / 100.0f);
        session.Engine().Frame(1.0f / 60.0f);
      }
      engine::Scene* scene = session.Engine().Scenes().GetActiveScene();
      if (!scene) {
        lines.push_back(size + ": the level did not load");
        continue;
      }
      std::vector<std::string> notes;
      for (const std::string& p : Lint(*scene, relaxed, notes)) lines.push_back(size + ": " + p);
      for (const std::string& n : notes) std::printf("level %d (%s) at %s: note: %s\n", level, file.c_str(), size.c_str(), n.c_str());
      noted += static_cast<int>(notes.size());
      if (shares)
        if (auto* camera = engine::render::Camera::Main()) {
          std::string who;
          std::printf("level %d (%s) at %s: tallest character %.1f %% of the height\n", level, file.c_str(), size.c_str(),
                      100.0f * TallestShare(*scene, *camera, who));
        }
    }
    if (lines.empty()) {
      std::printf("level %d (%s): clear at %zu sizes\n", level, file.c_str(), sizes.size() * textSizes.size());
    } else {
      ++failed;
      for (const std::string& l : lines) std::printf("level %d (%s) at %s\n", level, file.c_str(), l.c_str());
    }
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  if (noted) std::printf("%d problems of relaxed checks noted\n", noted);
  std::printf("%d of %d levels failed\n", failed, only >= 0 ? 1 : count - 1);
  return failed ? 1 : 0;
}
