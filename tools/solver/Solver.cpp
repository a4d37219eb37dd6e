#include "tools/solver/Solver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "game/character/AttachPoint.h"
#include "game/character/IKHandler.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHead.h"
#include "game/level/LevelHelper.h"
#include "session/SolutionPlayer.h"
#include "session/SolutionScript.h"
#include "tools/LevelSession.h"

namespace solver {

using json = nlohmann::json;
using session::SolutionStep;

namespace {

using Clock = std::chrono::steady_clock;

// A hold's press reaches the winch within this many frames, or the winch does not pull.
constexpr int kPressFrames = 3;
// A limb that moves farther than this while another rope is held alone is moved by that rope:
// the order of the two ropes may matter.
constexpr float kMoves = 0.01f;
// Tear orders are sequences of at most this many ropes.
constexpr size_t kTearRopes = 3;

// ---- children ---------------------------------------------------------------------------------

// The run's job server: a pipe holding a byte for every child allowed at once beyond the first,
// shared by every process of a solve. A process always runs one child of its own without a byte
// (it only waits meanwhile), so the run never stalls; each further child takes a byte, and its
// parent gives it back when it ends. A process on a byte gives it back while its children play
// and takes one again before it plays on, so no byte sits with a process that only waits. (The
// children run without a byte add at most one playing process per level of nesting: a stage
// waits for its slowest try, and they keep the cores busy meanwhile.) Which child runs when
// changes no result: results are kept in task order.
int g_tokensRead = -1, g_tokensWrite = -1;
// This process runs on a byte of the job server (its parent gives the byte back when it ends).
bool g_holdingToken = false;

void OpenJobServer(int jobs) {
  int fds[2];
  if (pipe(fds) != 0) return;
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  g_tokensRead = fds[0];
  g_tokensWrite = fds[1];
  const std::string tokens(static_cast<size_t>(std::clamp(jobs - 1, 0, 4096)), '+');
  if (!tokens.empty() && write(g_tokensWrite, tokens.data(), tokens.size()) < 0) tokens.size();
}
void CloseJobServer() {
  if (g_tokensRead >= 0) close(g_tokensRead);
  if (g_tokensWrite >= 0) close(g_tokensWrite);
  g_tokensRead = g_tokensWrite = -1;
}
bool TakeToken() {
  char c;
  return g_tokensRead >= 0 && read(g_tokensRead, &c, 1) == 1;
}
void GiveToken() {
  const char c = '+';
  if (g_tokensWrite >= 0 && write(g_tokensWrite, &c, 1) < 0) return;
}
// Waits for a byte: a process that gave its own back while its children ran takes one again
// before it plays on. (Bytes are held only by processes that play, so one always comes back.)
void TakeTokenWaiting() {
  while (!TakeToken()) {
    if (g_tokensRead < 0) return;
    pollfd p{g_tokensRead, POLLIN, 0};
    poll(&p, 1, 500);
  }
}

// Runs each task in a forked child (one at once, more while the job server has bytes) and returns
// what each wrote, in task order. A child that ends without a result, or outlives the timeout, is
// played once more; the second failure (or no child at all) comes back as an empty text.
std::vector<std::string> RunChildren(const std::vector<std::function<std::string()>>& tasks, double timeout) {
  struct Running {
    size_t task;
    pid_t pid;
    int fd;
    std::string text;
    Clock::time_point start;
    int attempt;
    bool token;
  };
  std::vector<std::string> out(tasks.size());
  std::vector<std::pair<size_t, int>> queue;  // task, attempt
  for (size_t i = 0; i < tasks.size(); ++i) queue.push_back({i, 0});
  std::reverse(queue.begin(), queue.end());
  std::vector<Running> running;
  // While its children play, this process only waits: its byte goes to them.
  const bool held = g_holdingToken && !tasks.empty();
  if (held) {
    g_holdingToken = false;
    GiveToken();
  }
  auto launch = [&](size_t task, int attempt, bool token) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    if (pid == 0) {
      // A child ends with its parent: a stopped solve leaves nothing running.
      tools::EndWithParent(parent);
      close(fds[0]);
      for (auto& r : running) close(r.fd);
      g_holdingToken = token;
      std::string text = tasks[task]();
      size_t done = 0;
      while (done < text.size()) {
        ssize_t n = write(fds[1], text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(fds[1]);
      std::fflush(nullptr);
      _exit(0);
    }
    close(fds[1]);
    running.push_back({task, pid, fds[0], {}, Clock::now(), attempt, token});
    return true;
  };
  while (!queue.empty() || !running.empty()) {
    while (!queue.empty()) {
      const bool token = !running.empty();
      if (token && !TakeToken()) break;
      auto [task, attempt] = queue.back();
      queue.pop_back();
      if (!launch(task, attempt, token)) {
        if (token) GiveToken();
        // No child now: try again once a running one has ended; with none running, it fails
        // (playing it here would spend the saved state).
        if (running.empty()) {
          out[task].clear();
        } else {
          queue.push_back({task, attempt});
          break;
        }
      }
    }
    if (running.empty()) continue;
    std::vector<pollfd> polls;
    for (auto& r : running) polls.push_back({r.fd, POLLIN, 0});
    // Waiting for a byte of the job server too, while tasks are queued.
    if (!queue.empty() && g_tokensRead >= 0) polls.push_back({g_tokensRead, POLLIN, 0});
    poll(polls.data(), polls.size(), 500);
    for (size_t i = running.size(); i-- > 0;) {
      Running& r = running[i];
      bool ended = false;
      if (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[65536];
        ssize_t n = read(r.fd, buffer, sizeof buffer);
        if (n > 0) r.text.append(buffer, static_cast<size_t>(n));
        else ended = true;
      }
      const bool late = std::chrono::duration<double>(Clock::now() - r.start).count() > timeout;
      if (!ended && !late) continue;
      if (late && !ended) kill(r.pid, SIGKILL);
      close(r.fd);
      int status = 0;
      waitpid(r.pid, &status, 0);
      const bool ok = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !r.text.empty();
      if (ok) out[r.task] = std::move(r.text);
      else if (r.attempt == 0) queue.push_back({r.task, 1});
      if (r.token) GiveToken();
      running.erase(running.begin() + static_cast<long>(i));
    }
  }
  if (held) {
    TakeTokenWaiting();
    g_holdingToken = true;
  }
  return out;
}

// Set, in memory every process of a solve shares, once a tear is found while tears are looked for
// only until the first.
volatile int* g_tearFound = nullptr;

bool TearLookedFor(const SolverOptions& o, const LevelReport& R) {
  if (o.countTears) return true;
  return R.trap && !(g_tearFound && *g_tearFound);
}

// ---- playing ---------------------------------------------------------------------------------

struct Level {
  tools::LevelSession* session = nullptr;
  tools::SessionResult result;
  std::vector<game::gameplay::KatushkaHandler*> winches;
  std::vector<game::character::AttachPoint*> limbs;
  game::level::LevelHelper* helper = nullptr;
  float dt = 1.0f / 60.0f;
  long long sessions = 0;  // candidate sessions ended in this process (children add theirs)
  long long childFrames = 0;  // frames played by this process's children
};

SolutionStep Drag(const Winch& w, const Limb& l) {
  SolutionStep s;
  s.kind = SolutionStep::Kind::Drag;
  s.object = w.head;
  s.onto = l.path;
  s.seconds = 0.8f;
  s.settle = 0.5f;
  return s;
}
SolutionStep HoldStep(const Winch& w, float seconds) {
  SolutionStep s;
  s.kind = SolutionStep::Kind::Hold;
  s.object = w.path;
  s.seconds = seconds;
  return s;
}
SolutionStep Wait(float seconds) {
  SolutionStep s;
  s.kind = SolutionStep::Kind::Wait;
  s.seconds = seconds;
  return s;
}
SolutionStep Tap() {
  SolutionStep s;
  s.kind = SolutionStep::Kind::Tap;
  s.viewport = {0.5f, 0.4f};
  return s;
}

bool Finished(const Level& L) { return L.result.won || L.result.lost; }

// Plays the steps frame by frame; `stop` is asked after every frame.
void Play(Level& L, const std::vector<SolutionStep>& steps, const std::function<bool()>& stop = {}) {
  session::SolutionPlayer player(steps);
  while (!player.Done()) {
    player.Tick(L.session->Engine(), L.dt);
    L.session->Frames(L.result, 1);
    if (stop && stop()) return;
  }
}
void PlayFor(Level& L, float seconds, const std::function<bool()>& stop = {}) { Play(L, {Wait(seconds)}, stop); }

game::level::LevelHelper::PoseGap Gap(const Level& L) {
  return L.helper ? L.helper->MeasurePose() : game::level::LevelHelper::PoseGap{};
}
bool Matched(const game::level::LevelHelper::PoseGap& g) { return g.points > 0 && g.matched == g.points; }

// Drags a head onto a limb and tells whether it was cuffed there.
bool DragOnto(Level& L, const LevelReport& R, int w, int l) {
  Play(L, {Drag(R.winches[w], R.limbs[l]), Wait(0.8f)});
  auto* head = L.winches[w]->GetRopeHead();
  return head && head->AttachedPoint.Get() == L.limbs[l];
}

// A child's figures: frames it played itself plus its own children's, and its sessions.
json Counted(const Level& L, long long framesAtFork, json j) {
  j["frames"] = L.result.frames - framesAtFork + L.childFrames;
  j["sessions"] = L.sessions;
  return j;
}
void Absorb(Level& L, const json& j) {
  if (!j.is_object()) return;
  L.childFrames += j.value("frames", 0LL);
  L.sessions += j.value("sessions", 0LL);
}
// Runs a child per body from this state, each with fresh counters; their counts join this
// process's. The results come in the bodies' order (null for a child without a result).
std::vector<json> ForkAll(Level& L, double timeout, const std::vector<std::function<json(Level&)>>& bodies) {
  std::vector<std::function<std::string()>> tasks;
  for (const auto& body : bodies)
    tasks.push_back([&L, &body]() {
      const long long at = L.result.frames;
      L.sessions = 0;
      L.childFrames = 0;
      json j = body(L);
      return Counted(L, at, j).dump();
    });
  std::vector<json> out;
  for (const std::string& text : RunChildren(tasks, timeout)) {
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) j = json();
    Absorb(L, j);
    out.push_back(j);
  }
  return out;
}

// ---- the search at one assignment -------------------------------------------------------------

// A must-lose idea by index: its heads as (winch, limb), its order as winches.
struct Idea {
  std::vector<std::pair<int, int>> heads;
  std::vector<int> order;
};

struct Context {
  const SolverOptions* options;
  LevelReport* report;
  std::vector<float> durations;
  std::vector<Idea> ideas;
};

// The assignment cuffs every head of the idea and every winch of its order.
bool Covers(const Idea& idea, const std::vector<int>& a) {
  for (auto [w, l] : idea.heads)
    if (a[w] != l) return false;
  for (int w : idea.order)
    if (a[w] < 0) return false;
  return true;
}
// The play (the assignment, its holds in order) is the idea: it covers it, and the idea's winches
// get their first holds in the idea's order.
bool Plays(const Idea& idea, const std::vector<int>& a, const std::vector<Hold>& plan) {
  if (!Covers(idea, a)) return false;
  int last = -1;
  for (int w : idea.order) {
    const auto it = std::find_if(plan.begin(), plan.end(), [w](const Hold& h) { return h.winch == w; });
    const int at = static_cast<int>(it - plan.begin());
    if (it == plan.end() || at < last) return false;
    last = at;
  }
  return true;
}
// May winch w be held now, with `held` held already, under the order (none: any)?
bool Allowed(const std::vector<int>* order, const std::set<int>& held, int w) {
  if (!order) return true;
  for (int v : *order) {
    if (v == w) return true;
    if (!held.count(v)) return false;
  }
  return true;
}

// Holds each winch alone for the cap from here, each in its own child: does a limb tear? The
// result is null when a child gave none.
json AnyTear(Level& L, const Context& C, const std::vector<int>& used) {
  std::vector<std::function<json(Level&)>> bodies;
  for (int w : used)
    bodies.push_back([&C, w](Level& me) {
      auto* k = me.winches[w];
      bool started = false;
      int frame = 0;
      Play(me, {HoldStep(C.report->winches[w], C.options->holdCap)}, [&]() {
        if (Finished(me)) return true;
        // Once the pull stops (the rope at its strain limit alone), holding on changes nothing; a
        // winch whose rope is past its limit already does not start pulling at all.
        if (k->IsPulling()) started = true;
        return (started && !k->IsPulling()) || (!started && ++frame > kPressFrames);
      });
      ++me.sessions;
      // A level is lost only by a tear.
      return json{{"torn", me.result.lost}};
    });
  bool torn = false;
  for (const json& j : ForkAll(L, C.options->childTimeout, bodies)) {
    if (!j.is_object()) return json();
    torn = torn || j.value("torn", false);
  }
  if (torn && g_tearFound) *g_tearFound = 1;
  return torn;
}

struct StageTry {
  int winch;
  float seconds;
  bool torn = false, won = false, matched = false;
  float gap = 0.0f;
};

// Where a hold presses: the winch's object (the first of that path in the loaded scenes) through
// the main camera, as the script player aims its press.
bool HoldPoint(Level& L, const std::string& path, glm::vec2& at) {
  engine::Engine& e = L.session->Engine();
  engine::render::Camera* cam = engine::render::Camera::Main();
  if (!cam) return false;
  for (auto& scene : e.Scenes().LoadedScenes())
    if (engine::SceneObject* o = scene->Find(path)) {
      const glm::vec3 s = cam->WorldToScreenPoint(o->GetTransform().Position());
      at = {s.x, s.y};
      return true;
    }
  return false;
}

// Every duration of a stage's winch from one press: the winch is held for the longest duration,
// and on the frame where a shorter hold would let go, a child forks, lets go there and plays the
// 0.5 s wait; the longest is played on here. A hold of d seconds is the longest hold up to its
// last frame, so each child's play is frame for frame the one a hold of d from the stage's state
// plays, at about half the game time of playing each from the state. A tear while held ends
// every longer hold at that frame. Per duration (in `durations` order) torn, won, matched, gap;
// null when a child gave no result.
json SharedHolds(Level& me, const Context& C, int w, const std::vector<float>& durations) {
  auto measure = [&me]() {
    const auto g = Gap(me);
    return json{{"torn", me.result.lost}, {"won", me.result.won}, {"matched", Matched(g) && !me.result.lost},
                {"gap", g.absolute}};
  };
  std::vector<size_t> byLength(durations.size());
  for (size_t i = 0; i < byLength.size(); ++i) byLength[i] = i;
  std::stable_sort(byLength.begin(), byLength.end(), [&](size_t a, size_t b) { return durations[a] < durations[b]; });
  std::vector<json> out(durations.size());
  if (durations.empty()) return json::array();
  const Winch& winch = C.report->winches[w];
  const float longest = durations[byLength.back()];
  glm::vec2 from{0.0f};
  const bool aimed = HoldPoint(me, winch.path, from);
  session::SolutionPlayer player({HoldStep(winch, longest), Wait(0.5f)});
  // The press frame.
  player.Tick(me.session->Engine(), me.dt);
  me.session->Frames(me.result, 1);
  float elapsed = 0.0f;  // summed as the script player sums a hold's seconds
  size_t next = 0;
  bool failed = false;
  while (!player.Done()) {
    // Ended while held: a tear ends every longer hold here alike; a win stays a win however long
    // the hold goes on (a finished level is not lost after), so the longer holds count as wins
    // unplayed (their pose then weighs nothing: a win is kept before any pose).
    if (me.result.lost || (me.result.won && player.StepIndex() == 0)) break;
    if (player.StepIndex() == 0) {
      const float after = elapsed + me.dt;
      // The holds that let go on this frame, the longest excepted (played on here).
      while (aimed && next + 1 < byLength.size() && after >= durations[byLength[next]]) {
        const size_t i = byLength[next++];
        const auto results = ForkAll(me, C.options->childTimeout, {[&from](Level& child) {
                                       engine::Input& in = child.session->Engine().GetInput();
                                       in.QueueMove(from);
                                       in.QueueRelease(from);
                                       child.session->Frames(child.result, 1);
                                       if (!child.result.lost) PlayFor(child, 0.5f, [&]() { return child.result.lost; });
                                       ++child.sessions;
                                       const auto g = Gap(child);
                                       return json{{"torn", child.result.lost}, {"won", child.result.won},
                                                   {"matched", Matched(g) && !child.result.lost}, {"gap", g.absolute}};
                                     }});
        if (!results[0].is_object()) failed = true;
        out[i] = results[0];
      }
      elapsed = after;
    }
    player.Tick(me.session->Engine(), me.dt);
    me.session->Frames(me.result, 1);
  }
  if (failed) return json();
  // The holds not let go yet: a tear or a win ended them all at this frame, or the longest played out.
  for (; next < byLength.size(); ++next) {
    out[byLength[next]] = measure();
    ++me.sessions;
  }
  return out;
}

// A stage: each of the winches held for each duration (then the 0.5 s wait), the durations of a
// winch from one press (SharedHolds), each winch in its own child from this state. False when a
// child gave no result.
bool TryHolds(Level& L, const Context& C, const std::vector<int>& winches, std::vector<StageTry>& tries) {
  tries.clear();
  std::vector<std::function<json(Level&)>> bodies;
  for (int w : winches) {
    for (float d : C.durations) tries.push_back({w, d});
    bodies.push_back([&C, w](Level& me) { return json{{"tries", SharedHolds(me, C, w, C.durations)}}; });
  }
  const auto results = ForkAll(L, C.options->childTimeout, bodies);
  size_t at = 0;
  for (const json& r : results) {
    if (!r.is_object() || !r.contains("tries") || !r["tries"].is_array() || r["tries"].size() != C.durations.size())
      return false;
    for (const json& j : r["tries"]) {
      if (!j.is_object()) return false;
      StageTry& t = tries[at++];
      t.torn = j.value("torn", true);
      t.won = j.value("won", false);
      t.matched = j.value("matched", false);
      t.gap = j.value("gap", 1e9f);
    }
  }
  return at == tries.size();
}

// The kept try of a stage: a match first (the shortest), then the closest pose; none when every
// try tears.
const StageTry* BestTry(const std::vector<StageTry>& tries) {
  const StageTry* best = nullptr;
  for (const StageTry& t : tries) {
    if (t.torn) continue;
    if (!best) {
      best = &t;
      continue;
    }
    const bool tw = t.won || t.matched, bw = best->won || best->matched;
    if (tw != bw) {
      if (tw) best = &t;
      continue;
    }
    if (tw ? t.seconds < best->seconds : t.gap < best->gap - 1e-4f) best = &t;
  }
  return best;
}

// The greedy hold plan from this state; true with the plan when the pose was matched (or won).
// With an order, a winch of it is held first only after the winches before it in the order.
bool SearchPlan(Level& L, const Context& C, const std::vector<int>& used, std::vector<Hold>& plan,
                const std::vector<int>* order = nullptr) {
  float current = Gap(L).absolute;
  const SolverOptions& o = *C.options;
  std::set<int> held;
  for (int stage = 0; stage < o.maxStages; ++stage) {
    std::vector<StageTry> tries;
    std::vector<int> now;
    for (int w : used)
      if (Allowed(order, held, w)) now.push_back(w);
    // A child without a result: the leaf is reported failed.
    if (!TryHolds(L, C, now, tries)) return false;
    const StageTry* best = BestTry(tries);
    if (!best) return false;
    if (!(best->won || best->matched) && best->gap >= current - 0.05f) return false;
    plan.push_back({best->winch, best->seconds});
    held.insert(best->winch);
    if (best->won || best->matched) return true;
    Play(L, {HoldStep(C.report->winches[best->winch], best->seconds), Wait(0.5f)});
    if (L.result.lost) return false;
    if (L.result.won) return true;
    current = Gap(L).absolute;
  }
  return false;
}

json Leaf(Level& L, const Context& C, const std::vector<int>& a) {
  json leaf{{"a", a}};
  std::vector<int> used;
  for (int w = 0; w < static_cast<int>(a.size()); ++w)
    if (a[w] >= 0) used.push_back(w);
  const auto gap = Gap(L);
  leaf["cuffedMatch"] = Matched(gap) || L.result.won;
  bool torn = false;
  if (used.size() >= 2 && TearLookedFor(*C.options, *C.report)) {
    const json t = AnyTear(L, C, used);
    if (t.is_null()) leaf["failed"] = true;
    torn = t.is_boolean() && t.get<bool>();
  }
  leaf["torn"] = torn;
  bool useful = !used.empty();
  for (int w : used)
    for (const PairProbe& p : C.report->pairs)
      if (p.winch == w && p.limb == a[w] && !p.useful) useful = false;
  leaf["searched"] = useful;
  // An assignment holding a must-lose idea's heads is searched whatever its pulls do.
  bool forced = false;
  for (const Idea& idea : C.ideas) forced = forced || (!idea.heads.empty() && Covers(idea, a));
  leaf["forced"] = forced;
  auto planJson = [](const std::vector<Hold>& plan) {
    json p = json::array();
    for (const Hold& h : plan) p.push_back({h.winch, h.seconds});
    return p;
  };
  if (useful || forced) {
    // Each must-lose order over these heads: a plan searched with its winches first held in
    // that order, each in a child of this state.
    std::vector<std::function<json(Level&)>> bodies;
    for (const Idea& idea : C.ideas) {
      if (idea.order.size() < 2 || !Covers(idea, a)) continue;
      const std::vector<int>* order = &idea.order;
      bodies.push_back([&C, &used, order, &planJson](Level& me) {
        std::vector<Hold> plan;
        const bool found = SearchPlan(me, C, used, plan, order);
        return json{{"found", found}, {"plan", planJson(plan)}};
      });
    }
    json ordered = json::array();
    for (const json& j : ForkAll(L, C.options->childTimeout * 1000, bodies))
      if (j.is_object() && j.value("found", false)) ordered.push_back(j["plan"]);
    leaf["orderedPlans"] = ordered;
    std::vector<Hold> plan;
    const bool found = SearchPlan(L, C, used, plan);
    std::set<int> held;
    for (const Hold& h : plan) held.insert(h.winch);
    const bool everyHeld = held.size() == used.size();
    leaf["win"] = found && everyHeld;
    // A win leaving a cuffed head unpulled: a play the player can make, judged against the
    // must-lose ideas, counted as the win of a smaller assignment.
    leaf["idleWin"] = found && !everyHeld;
    leaf["plan"] = planJson(plan);
  }
  return leaf;
}

// Depth-first over the assignments of a group from winch `w` on: the drags done so far are the
// state; each next choice plays on in a child.
void Walk(Level& L, const Context& C, const std::vector<std::vector<int>>& group, std::vector<int>& prefix,
          json& leaves) {
  const size_t w = prefix.size();
  const size_t n = C.report->winches.size();
  if (w == n) {
    // `group` holds exactly the assignments with this prefix here.
    leaves.push_back(Leaf(L, C, prefix));
    return;
  }
  std::vector<int> choices;
  for (const auto& a : group)
    if (std::equal(prefix.begin(), prefix.end(), a.begin()) &&
        std::find(choices.begin(), choices.end(), a[w]) == choices.end())
      choices.push_back(a[w]);
  std::vector<std::vector<std::vector<int>>> subs;
  std::vector<std::function<json(Level&)>> bodies;
  for (int choice : choices) {
    subs.emplace_back();
    for (const auto& a : group)
      if (std::equal(prefix.begin(), prefix.end(), a.begin()) && a[w] == choice) subs.back().push_back(a);
  }
  for (size_t i = 0; i < choices.size(); ++i)
    bodies.push_back([&C, &prefix, &subs, w, i, choice = choices[i]](Level& me) {
      const auto& sub = subs[i];
      std::vector<int> p = prefix;
      p.push_back(choice);
      json out = json::array();
      if (choice >= 0 && !DragOnto(me, *C.report, static_cast<int>(w), choice)) {
        for (const auto& a : sub) out.push_back(json{{"a", a}, {"unreachable", true}});
        return json{{"leaves", out}};
      }
      Walk(me, C, sub, p, out);
      return json{{"leaves", out}};
    });
  const auto results = ForkAll(L, C.options->childTimeout * 1000, bodies);
  for (size_t i = 0; i < results.size(); ++i) {
    if (!results[i].is_object() || !results[i].contains("leaves")) {
      for (const auto& a : subs[i]) leaves.push_back(json{{"a", a}, {"failed", true}});
      continue;
    }
    for (auto& leaf : results[i]["leaves"]) leaves.push_back(leaf);
  }
}

// ---- one rope at a time ------------------------------------------------------------------------

// A trie of orders: each node a rope (a pair: winch * limbs + limb) cuffed and held after its
// parent's; `end` where a whole order of a win search ends.
struct TurnNode {
  int pair = -1;
  bool end = false;
  std::vector<TurnNode> next;
};

void Insert(TurnNode& root, const std::vector<int>& order) {
  TurnNode* n = &root;
  for (int p : order) {
    auto it = std::find_if(n->next.begin(), n->next.end(), [p](const TurnNode& c) { return c.pair == p; });
    if (it == n->next.end()) {
      n->next.push_back({p, false, {}});
      it = n->next.end() - 1;
    }
    n = &*it;
  }
  n->end = true;
}

// From this state (the ropes of `order` cuffed and held in turn), each next rope in its own
// child: its head dragged on, then its winch held: for a tear order for the cap, for a win order
// by the greedy stage. Appends an outcome per order that tears ("torn"), wins ("win"), cannot be
// cuffed ("unreachable") or gave no result ("failed"), with the ropes and their holds so far.
void TurnWalk(Level& L, const Context& C, const TurnNode& node, bool win, const std::vector<int>& order,
              const std::vector<float>& holds, json& out) {
  const int nl = static_cast<int>(C.report->limbs.size());
  std::vector<std::function<json(Level&)>> bodies;
  for (const TurnNode& child : node.next)
    bodies.push_back([&C, &child, &order, &holds, win, nl](Level& me) {
      json o = json::array();
      std::vector<int> seq = order;
      seq.push_back(child.pair);
      std::vector<float> h = holds;
      const int w = child.pair / nl, l = child.pair % nl;
      auto outcome = [&](const char* what, float seconds) {
        std::vector<float> hs = h;
        hs.push_back(seconds);
        o.push_back(json{{"seq", seq}, {"holds", hs}, {what, true}});
      };
      if (!DragOnto(me, *C.report, w, l)) {
        outcome("unreachable", 0.0f);
        return json{{"out", o}};
      }
      if (!win) {
        Play(me, {HoldStep(C.report->winches[w], C.options->holdCap), Wait(0.5f)}, [&]() { return Finished(me); });
        ++me.sessions;
        if (me.result.lost) outcome("torn", C.options->holdCap);
        if (Finished(me)) return json{{"out", o}};
        h.push_back(C.options->holdCap);
      } else {
        std::vector<StageTry> tries;
        if (!TryHolds(me, C, {w}, tries)) {
          outcome("failed", 0.0f);
          return json{{"out", o}};
        }
        // The shortest hold that tears: the order is a losing one.
        for (const StageTry& t : tries)
          if (t.torn) {
            outcome("torn", t.seconds);
            break;
          }
        const StageTry* best = BestTry(tries);
        if (!best) return json{{"out", o}};
        const bool match = best->won || best->matched;
        if (child.end && match) outcome("win", best->seconds);
        // A match before the last rope ends the level: nothing after it can be played.
        if (child.next.empty() || match) return json{{"out", o}};
        Play(me, {HoldStep(C.report->winches[w], best->seconds), Wait(0.5f)}, [&]() { return Finished(me); });
        if (Finished(me)) return json{{"out", o}};
        h.push_back(best->seconds);
      }
      TurnWalk(me, C, child, win, seq, h, o);
      return json{{"out", o}};
    });
  const auto results = ForkAll(L, C.options->childTimeout * 1000, bodies);
  for (size_t i = 0; i < results.size(); ++i) {
    if (!results[i].is_object() || !results[i].contains("out")) {
      std::vector<int> seq = order;
      seq.push_back(node.next[i].pair);
      out.push_back(json{{"seq", seq}, {"holds", holds}, {"failed", true}});
      continue;
    }
    for (auto& j : results[i]["out"]) out.push_back(j);
  }
}

std::string Describe(const LevelReport& R, const std::vector<int>& a, const std::vector<Hold>& plan,
                     bool inTurn = false) {
  auto winchName = [&](int w) {
    std::string name = R.winches[w].path.substr(R.winches[w].path.rfind('/') + 1);
    if (name.size() > 6 && name.compare(name.size() - 6, 6, " Winch") == 0) name.resize(name.size() - 6);
    return name;
  };
  if (inTurn) {
    std::string s = "in turn:";
    for (size_t i = 0; i < plan.size(); ++i) {
      const int w = plan[i].winch;
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, " %.1fs", plan[i].seconds);
      s += (i ? ", " : " ") + winchName(w) + "->" + R.limbs[a[w]].character + " " + R.limbs[a[w]].part + buffer;
    }
    return s;
  }
  std::string s;
  for (size_t w = 0; w < a.size(); ++w) {
    if (a[w] < 0) continue;
    if (!s.empty()) s += ", ";
    s += winchName(static_cast<int>(w)) + "->" + R.limbs[a[w]].character + " " + R.limbs[a[w]].part;
  }
  if (!plan.empty()) {
    s += "; hold";
    for (const Hold& h : plan) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, " %s %.1fs", winchName(h.winch).c_str(), h.seconds);
      s += buffer;
    }
  }
  return s.empty() ? "-" : s;
}

float Total(const std::vector<Hold>& plan) {
  float t = 0.0f;
  for (const Hold& h : plan) t += h.seconds;
  return t;
}

int Heads(const std::vector<int>& a) {
  return static_cast<int>(std::count_if(a.begin(), a.end(), [](int l) { return l >= 0; }));
}

}  // namespace

// ---- public -----------------------------------------------------------------------------------

std::vector<std::vector<int>> EnumerateAssignments(const std::vector<std::vector<bool>>& allowed, int limbs) {
  std::vector<std::vector<int>> out;
  std::vector<int> a(allowed.size(), -1);
  std::vector<bool> taken(static_cast<size_t>(std::max(0, limbs)), false);
  std::function<void(size_t)> go = [&](size_t w) {
    if (w == allowed.size()) {
      out.push_back(a);
      return;
    }
    a[w] = -1;
    go(w + 1);
    for (int l = 0; l < limbs; ++l) {
      if (taken[l] || l >= static_cast<int>(allowed[w].size()) || !allowed[w][l]) continue;
      taken[l] = true;
      a[w] = l;
      go(w + 1);
      a[w] = -1;
      taken[l] = false;
    }
  };
  go(0);
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return Heads(x) < Heads(y); });
  return out;
}

std::vector<SolutionStep> ScriptFor(const std::vector<Winch>& winches, const std::vector<Limb>& limbs,
                                    const std::vector<int>& assignment, const std::vector<Hold>& plan,
                                    float lastWait, bool inTurn) {
  std::vector<SolutionStep> steps{Tap(), Wait(0.3f)};
  if (inTurn) {
    std::vector<bool> on(assignment.size(), false);
    for (const Hold& h : plan) {
      if (h.winch < 0 || h.winch >= static_cast<int>(assignment.size()) || assignment[h.winch] < 0) continue;
      if (!on[h.winch]) {
        on[h.winch] = true;
        steps.push_back(Drag(winches[h.winch], limbs[assignment[h.winch]]));
        steps.push_back(Wait(0.8f));
      }
      if (h.seconds <= 0) continue;
      steps.push_back(HoldStep(winches[h.winch], h.seconds));
      steps.push_back(Wait(0.5f));
    }
    if (lastWait > 0) steps.push_back(Wait(lastWait));
    return steps;
  }
  for (size_t w = 0; w < assignment.size(); ++w) {
    if (assignment[w] < 0) continue;
    steps.push_back(Drag(winches[w], limbs[assignment[w]]));
    steps.push_back(Wait(0.8f));
  }
  for (const Hold& h : plan) {
    if (h.seconds <= 0) continue;
    steps.push_back(HoldStep(winches[h.winch], h.seconds));
    steps.push_back(Wait(0.5f));
  }
  if (lastWait > 0) steps.push_back(Wait(lastWait));
  return steps;
}

std::string ScriptToJson(const std::vector<SolutionStep>& steps) {
  json out = json::array();
  auto r = [](float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; };
  for (const SolutionStep& s : steps) {
    switch (s.kind) {
      case SolutionStep::Kind::Tap: out.push_back({{"tap", {r(s.viewport.x), r(s.viewport.y)}}}); break;
      case SolutionStep::Kind::Wait: out.push_back({{"wait", r(s.seconds)}}); break;
      case SolutionStep::Kind::Hold: out.push_back({{"hold", s.object}, {"seconds", r(s.seconds)}}); break;
      case SolutionStep::Kind::Drag:
        out.push_back({{"drag", s.object}, {"onto", s.onto}, {"seconds", r(s.seconds)}, {"settle", r(s.settle)}});
        break;
    }
  }
  return out.dump();
}

std::vector<std::vector<int>> DistinctOrders(const std::vector<std::vector<bool>>& interacts) {
  const int n = static_cast<int>(interacts.size());
  auto linked = [&](int i, int j) {
    return (j < static_cast<int>(interacts[i].size()) && interacts[i][j]) ||
           (i < static_cast<int>(interacts[j].size()) && interacts[j][i]);
  };
  bool any = false;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) any = any || (i != j && linked(i, j));
  if (!any) return {};
  std::set<std::vector<int>> out;
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[i] = i;
  do {
    // The least order keeping every interacting pair as this order has it: at each place the
    // lowest rope whose interacting ropes that this order puts first are placed already.
    std::vector<int> place(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) place[order[i]] = i;
    std::vector<bool> done(static_cast<size_t>(n), false);
    std::vector<int> least;
    while (static_cast<int>(least.size()) < n) {
      int next = -1;
      for (int r = 0; r < n && next < 0; ++r) {
        if (done[r]) continue;
        bool free = true;
        for (int q = 0; q < n && free; ++q) free = done[q] || q == r || !linked(q, r) || place[q] > place[r];
        if (free) next = r;
      }
      // The rope this order puts first among those left is always free.
      if (next < 0) break;
      done[next] = true;
      least.push_back(next);
    }
    out.insert(least);
  } while (std::next_permutation(order.begin(), order.end()));
  return {out.begin(), out.end()};
}

float DifficultyScore(const LevelReport& r) {
  if (!r.solved || r.winning <= 0) return -1.0f;
  const double h = Heads(r.bestAssignment);
  const double search = std::log2((static_cast<double>(std::max(0LL, r.plausibleAssignments)) + 1.0) /
                                  (static_cast<double>(r.plausibleWinning) + 1.0));
  const double cap = std::max(kWindowStep, r.holdCap);
  double precision = 0.0;
  for (const HoldWindow& w : r.windows)
    precision += 0.5 * std::log2(cap / std::max<double>(kWindowStep, w.longest - w.shortest));
  const double score = h + std::max(0.0, search) + precision + r.orderConstraints;
  return static_cast<float>(std::round(score * 100.0) / 100.0);
}

LevelReport SolveLevel(const SolverOptions& o) {
  const auto wallStart = Clock::now();
  LevelReport R;
  R.level = o.level;
  R.holdCap = o.holdCap;
  R.tearsCounted = o.countTears;
  // The tear found by any process of the solve, while tears are looked for until the first.
  void* shared = mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  g_tearFound = shared == MAP_FAILED ? nullptr : static_cast<volatile int*>(shared);
  if (g_tearFound) *g_tearFound = 0;
  struct SharedGuard {
    void* at;
    ~SharedGuard() {
      if (at != MAP_FAILED) munmap(at, sizeof(int));
      g_tearFound = nullptr;
    }
  } sharedGuard{shared};
  tools::SessionOptions so;
  so.buildList = o.buildList;
  so.level = o.level;
  so.dataDir = o.dataDir;
  tools::LevelSession session(so);
  // Every process of this solve shares the job server; it closes when the solve ends.
  OpenJobServer(o.jobs);
  struct JobServerGuard {
    ~JobServerGuard() { CloseJobServer(); }
  } jobServerGuard;
  Level L;
  L.session = &session;
  L.dt = so.dt;
  std::string error;
  if (!session.Load(error)) {
    R.errors.push_back(error);
    return R;
  }
  L.result.loaded = true;

  Context C{&o, &R, {}, {}};
  // Taps first (a short hold moves a limb a little, and tears nothing), then every hold step.
  for (float tap : {0.1f, 0.2f, 0.3f})
    if (tap < o.holdStep - 1e-4f && tap <= o.holdCap + 1e-4f) C.durations.push_back(tap);
  for (int i = 1; o.holdStep > 0 && i * o.holdStep <= o.holdCap + 1e-4f; ++i) C.durations.push_back(i * o.holdStep);

  // The started level: the snapshot every candidate begins from.
  Play(L, {Tap(), Wait(0.3f)});
  engine::Scene* scene = session.Engine().Scenes().GetActiveScene();
  R.name = scene->Name();
  for (auto* k : scene->FindAll<game::gameplay::KatushkaHandler>()) {
    auto* head = k->GetRopeHead();
    if (!head) continue;
    L.winches.push_back(k);
    R.winches.push_back({k->GetSceneObject().Path(), head->GetSceneObject().Path()});
  }
  for (auto* c : scene->FindAll<game::character::IKHandler>())
    for (auto* p : c->AttachPoints()) {
      L.limbs.push_back(p);
      R.limbs.push_back({p->GetSceneObject().Path(), c->GetSceneObject().Name(), game::character::BodyPartName(p->Type)});
    }
  auto helpers = scene->FindAll<game::level::LevelHelper>();
  L.helper = helpers.empty() ? nullptr : helpers.front();
  if (!L.helper) R.errors.push_back("the level has no LevelHelper (no pose check)");
  if (R.winches.empty()) R.errors.push_back("the level has no winch with a rope head");
  if (R.limbs.empty()) R.errors.push_back("the level has no character with attach points");
  if (!R.errors.empty()) return R;
  {
    std::vector<MustLose> ideas;
    engine::SceneManager list;
    if (!list.LoadBuildList(o.buildList, error) || o.level < 0 ||
        o.level >= static_cast<int>(list.BuildList().size()) || !ReadMustLose(list.BuildList()[o.level], ideas, error)) {
      R.errors.push_back(error.empty() ? "no level " + std::to_string(o.level) + " in the build list" : error);
      return R;
    }
    R.trap = IsTrapLevel(list.BuildList()[o.level]);
    auto winchIndex = [&](const std::string& path) {
      for (size_t w = 0; w < R.winches.size(); ++w)
        if (R.winches[w].path == path) return static_cast<int>(w);
      return -1;
    };
    for (size_t i = 0; i < ideas.size(); ++i) {
      const MustLose& m = ideas[i];
      const std::string where = "must-lose idea " + std::to_string(i) + " (\"" + m.why + "\"): ";
      Idea idea;
      for (const auto& [winch, limb] : m.heads) {
        const int w = winchIndex(winch);
        int l = -1;
        for (size_t k = 0; k < R.limbs.size(); ++k)
          if (R.limbs[k].path == limb) l = static_cast<int>(k);
        if (w < 0) R.errors.push_back(where + "no winch \"" + winch + "\" in the level");
        if (l < 0) R.errors.push_back(where + "no limb \"" + limb + "\" in the level");
        idea.heads.push_back({w, l});
      }
      for (const std::string& winch : m.order) {
        idea.order.push_back(winchIndex(winch));
        if (idea.order.back() < 0) R.errors.push_back(where + "no winch \"" + winch + "\" in the level");
      }
      C.ideas.push_back(idea);
      R.mustLose.push_back({m, 0, false, {}});
    }
    if (!R.errors.empty()) return R;
  }
  R.startGap = Gap(L).total;
  const long long rootFrames = L.result.frames;

  // Left alone, is it won?
  auto forkTask = [&](std::function<json(Level&)> body) {
    return [&L, body]() {
      const long long at = L.result.frames;
      L.sessions = 0;
      L.childFrames = 0;
      json j = body(L);
      return Counted(L, at, j).dump();
    };
  };
  const int nw = static_cast<int>(R.winches.size()), nl = static_cast<int>(R.limbs.size());

  // Where the heads and limbs are on screen (in x-y when the level has no camera).
  std::vector<glm::vec2> heads, limbs;
  {
    engine::render::Camera* camera = engine::render::Camera::Main();
    auto onScreen = [&](const glm::vec3& world) {
      const glm::vec3 p = camera ? camera->WorldToScreenPoint(world) : world;
      return glm::vec2(p.x, p.y);
    };
    for (auto* k : L.winches) heads.push_back(onScreen(k->GetRopeHead()->GetSceneObject().GetTransform().Position()));
    for (auto* p : L.limbs) limbs.push_back(onScreen(p->Position()));
  }

  // The naive strategy, each variant played once from the started level.
  if (o.naive || o.naiveOnly) {
    std::vector<std::string> scripts;  // per variant, to play each distinct script once
    std::vector<std::function<std::string()>> naiveTasks;
    std::vector<size_t> taskOf;
    for (const NaiveVariant& v : NaiveVariants()) {
      NaiveTry t;
      t.variant = v;
      t.assignment.assign(static_cast<size_t>(nw), -1);
      std::vector<bool> taken(static_cast<size_t>(nl), false);
      std::vector<Hold> plan;
      for (int i = 0; i < nw; ++i) {
        const int w = v.reverse ? nw - 1 - i : i;
        int nearest = -1;
        for (int l = 0; l < nl; ++l)
          if (!taken[l] && (nearest < 0 || glm::length(limbs[l] - heads[w]) < glm::length(limbs[nearest] - heads[w])))
            nearest = l;
        if (nearest < 0) break;
        taken[nearest] = true;
        t.assignment[w] = nearest;
        plan.push_back({w, v.seconds});
      }
      auto steps = ScriptFor(R.winches, R.limbs, t.assignment, plan, 0.0f, v.inTurn);
      steps.erase(steps.begin(), steps.begin() + 2);  // the tap and its wait are played
      const std::string text = ScriptToJson(steps);
      const size_t same = static_cast<size_t>(std::find(scripts.begin(), scripts.end(), text) - scripts.begin());
      scripts.push_back(text);
      if (same + 1 < scripts.size()) {
        taskOf.push_back(taskOf[same]);
      } else {
        taskOf.push_back(naiveTasks.size());
        t.played = true;
        naiveTasks.push_back(forkTask([steps](Level& me) {
          Play(me, steps, [&]() { return Finished(me); });
          if (!Finished(me)) PlayFor(me, 3.5f, [&]() { return Finished(me); });
          ++me.sessions;
          return json{{"won", me.result.won && !me.result.limbTorn}};
        }));
      }
      R.naive.push_back(t);
    }
    const auto naiveOut = RunChildren(naiveTasks, o.childTimeout);
    std::vector<json> results;
    for (const std::string& text : naiveOut) {
      results.push_back(json::parse(text, nullptr, false));
      Absorb(L, results.back());
    }
    for (size_t i = 0; i < R.naive.size(); ++i) {
      const json& j = results[taskOf[i]];
      if (!j.is_object()) {
        if (R.naive[i].played) R.errors.push_back("the naive play \"" + NaiveName(R.naive[i].variant) + "\" gave no result");
        continue;
      }
      R.naive[i].won = j.value("won", false);
      R.trace.push_back("naive " + NaiveName(R.naive[i].variant) + ": " + Describe(R, R.naive[i].assignment, {}) +
                        (R.naive[i].won ? " [win]" : " [no win]"));
    }
  }

  if (o.naiveOnly) {
    R.sessions = L.sessions;
    R.gameSeconds = static_cast<double>(rootFrames + L.childFrames) * L.dt;
    R.wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart).count();
    return R;
  }

  std::vector<std::function<std::string()>> probes;
  probes.push_back(forkTask([&](Level& me) {
    PlayFor(me, 3.5f, [&]() { return Finished(me); });
    ++me.sessions;
    return json{{"won", me.result.won}};
  }));
  for (int w = 0; w < nw; ++w)
    for (int l = 0; l < nl; ++l)
      probes.push_back(forkTask([&, w, l](Level& me) {
        json j{{"reachable", DragOnto(me, R, w, l)}};
        // How far the pulled limb is from its place in the captured pose, before and at best.
        auto limbGap = [&]() { return me.helper->CaptureDistance(*me.limbs[l]); };
        const float before = limbGap();
        float best = before;
        // How far every limb moves while this head is held alone.
        std::vector<glm::vec3> from;
        for (auto* p : me.limbs) from.push_back(p->Position());
        std::vector<float> moved(me.limbs.size(), 0.0f);
        auto sampleMoves = [&]() {
          for (size_t i = 0; i < me.limbs.size(); ++i)
            moved[i] = std::max(moved[i], glm::length(me.limbs[i]->Position() - from[i]));
        };
        auto* k = me.winches[w];
        bool started = false;
        long long frame = 0;
        const long long every = std::max(1LL, static_cast<long long>(std::lround(o.holdStep / me.dt)));
        if (j["reachable"])
          Play(me, {HoldStep(R.winches[w], o.holdCap)}, [&]() {
            if (++frame % every == 0) best = std::min(best, limbGap());
            sampleMoves();
            if (Finished(me)) return true;
            if (k->IsPulling()) started = true;
            return (started && !k->IsPulling()) || (!started && frame > kPressFrames);
          });
        best = std::min(best, limbGap());
        sampleMoves();
        ++me.sessions;
        j["before"] = before;
        j["best"] = best;
        j["moved"] = moved;
        return j;
      }));
  auto probeOut = RunChildren(probes, o.childTimeout);
  json alone = json::parse(probeOut[0], nullptr, false);
  Absorb(L, alone);
  bool wonAlone = alone.is_object() && alone.value("won", false);
  std::vector<std::vector<bool>> allowed(nw, std::vector<bool>(nl, false));
  for (int w = 0; w < nw; ++w)
    for (int l = 0; l < nl; ++l) {
      json j = json::parse(probeOut[1 + w * nl + l], nullptr, false);
      PairProbe p;
      p.winch = w;
      p.limb = l;
      if (!j.is_object()) {
        R.errors.push_back("the probe of " + R.winches[w].path + " onto " + R.limbs[l].path + " gave no result");
      } else {
        Absorb(L, j);
        p.reachable = j.value("reachable", false);
        p.gapBefore = j.value("before", 0.0f);
        p.gapBest = j.value("best", 0.0f);
        p.useful = p.reachable && p.gapBest < p.gapBefore - 0.05f;
        p.moved.assign(static_cast<size_t>(nl), 0.0f);
        if (j.contains("moved") && j["moved"].is_array() && j["moved"].size() == static_cast<size_t>(nl))
          for (int m = 0; m < nl; ++m) p.moved[m] = j["moved"][m].get<float>();
      }
      allowed[w][l] = p.reachable;
      R.pairs.push_back(p);
      char line[512];
      std::snprintf(line, sizeof line, "pair %s -> %s %s: %s, limb from its place %.3f -> best %.3f%s", R.winches[w].path.c_str(),
                    R.limbs[l].character.c_str(), R.limbs[l].part.c_str(), p.reachable ? "reachable" : "unreachable",
                    p.gapBefore, p.gapBest, p.useful ? " (useful)" : "");
      std::string moves;
      for (int m = 0; m < nl; ++m)
        if (m != l && !p.moved.empty() && p.moved[m] > kMoves) {
          char b[96];
          std::snprintf(b, sizeof b, "%s %s %s %.3f", moves.empty() ? "; moves" : ",", R.limbs[m].character.c_str(),
                        R.limbs[m].part.c_str(), p.moved[m]);
          moves += b;
        }
      R.trace.push_back(line + moves);
    }

  // Plausible pairs: a head onto one of the two limbs nearest it on screen, or onto a limb its pull
  // brings toward the target pose (what the target picture shows a player).
  R.plausible.assign(static_cast<size_t>(nw * nl), false);
  {
    std::vector<std::vector<bool>> plausibleAllowed(nw, std::vector<bool>(nl, false));
    for (int w = 0; w < nw; ++w)
      for (int l = 0; l < nl; ++l) {
        const float d = glm::length(limbs[l] - heads[w]);
        int nearer = 0;
        for (int m = 0; m < nl; ++m) nearer += glm::length(limbs[m] - heads[w]) < d ? 1 : 0;
        const PairProbe& p = R.pairs[w * nl + l];
        R.plausible[w * nl + l] = plausibleAllowed[w][l] = p.reachable && (p.useful || nearer < 2);
      }
    R.plausibleAssignments = static_cast<long long>(EnumerateAssignments(plausibleAllowed, nl).size()) - 1;
  }

  // The assignments, fewest heads first. A cut budget keeps every assignment the win search
  // plays (all its pairs useful), then fills up with the others, fewest heads first, a seeded
  // choice within a head count.
  auto all = EnumerateAssignments(allowed, nl);
  all.erase(std::remove_if(all.begin(), all.end(), [](const auto& a) { return Heads(a) == 0; }), all.end());
  R.assignments = static_cast<long long>(all.size());
  if (R.assignments > o.maxAssignments) {
    R.exhaustive = false;
    auto eligible = [&](const std::vector<int>& a) {
      for (const Idea& idea : C.ideas)
        if (!idea.heads.empty() && Covers(idea, a)) return true;
      for (size_t w = 0; w < a.size(); ++w)
        if (a[w] >= 0 && !R.pairs[w * nl + a[w]].useful) return false;
      return true;
    };
    std::stable_partition(all.begin(), all.end(), eligible);
    const size_t kept = static_cast<size_t>(std::count_if(all.begin(), all.end(), eligible));
    std::mt19937_64 rng(o.seed);
    for (size_t i = kept; i < all.size();) {
      size_t j = i;
      while (j < all.size() && Heads(all[j]) == Heads(all[i])) ++j;
      std::shuffle(all.begin() + static_cast<long>(i), all.begin() + static_cast<long>(j), rng);
      i = j;
    }
    all.resize(std::max(kept, static_cast<size_t>(o.maxAssignments)));
  }
  std::sort(all.begin(), all.end());
  R.assignmentsTried = static_cast<long long>(all.size());
  for (const auto& a : all)
    for (size_t i = 0; i < C.ideas.size(); ++i) R.mustLose[i].assignments += Covers(C.ideas[i], a);

  // Groups by the first two winches' choices: one child each, run in parallel.
  std::map<std::vector<int>, std::vector<std::vector<int>>> groups;
  const size_t split = std::min<size_t>(2, static_cast<size_t>(nw));
  for (const auto& a : all) groups[std::vector<int>(a.begin(), a.begin() + static_cast<long>(split))].push_back(a);
  std::vector<std::function<std::string()>> tasks;
  for (auto& [key, group] : groups) {
    const std::vector<std::vector<int>>* g = &group;
    const std::vector<int> k = key;
    tasks.push_back(forkTask([&, g, k](Level& me) {
      json out = json::array();
      for (size_t w = 0; w < k.size(); ++w)
        if (k[w] >= 0 && !DragOnto(me, R, static_cast<int>(w), k[w])) {
          for (const auto& a : *g) out.push_back(json{{"a", a}, {"unreachable", true}});
          return json{{"leaves", out}};
        }
      std::vector<int> prefix = k;
      Walk(me, C, *g, prefix, out);
      return json{{"leaves", out}};
    }));
  }
  auto groupOut = RunChildren(tasks, o.childTimeout * 1000);
  std::vector<json> leaves;
  for (size_t i = 0; i < groupOut.size(); ++i) {
    json j = json::parse(groupOut[i], nullptr, false);
    if (!j.is_object()) {
      R.errors.push_back("a group of assignments gave no result");
      continue;
    }
    Absorb(L, j);
    for (auto& leaf : j["leaves"]) leaves.push_back(leaf);
  }
  std::sort(leaves.begin(), leaves.end(), [](const json& x, const json& y) {
    return x["a"].get<std::vector<int>>() < y["a"].get<std::vector<int>>();
  });

  // Confirmation through the real pose check, from the started level.
  struct Candidate {
    std::vector<int> a;
    std::vector<Hold> plan;
    bool inTurn = false;
    bool counts = true;  // a win of this assignment (false: a head left idle, judged against the ideas only)
  };
  std::vector<Candidate> wins, cuffedMatches;
  int failed = 0;
  for (const json& leaf : leaves) {
    if (leaf.value("unreachable", false)) continue;
    if (leaf.value("failed", false)) ++failed;
    auto a = leaf["a"].get<std::vector<int>>();
    {
      std::vector<Hold> plan;
      if (leaf.contains("plan"))
        for (auto& h : leaf["plan"]) plan.push_back({h[0].get<int>(), h[1].get<float>()});
      R.trace.push_back("assignment " + Describe(R, a, plan) + (leaf.value("torn", false) ? " [tears]" : "") +
                        (leaf.value("searched", false) ? " [searched]" : "") + (leaf.value("win", false) ? " [win]" : "") +
                        (leaf.value("cuffedMatch", false) ? " [matched before any hold]" : ""));
    }
    if (leaf.value("torn", false)) {
      ++R.losing;
      if (R.tearAssignment.empty()) R.tearAssignment = a;
    }
    if (leaf.value("searched", false)) ++R.searched;
    if (leaf.value("cuffedMatch", false)) cuffedMatches.push_back({a, {}, false});
    auto planOf = [](const json& p) {
      std::vector<Hold> plan;
      for (auto& h : p) plan.push_back({h[0].get<int>(), h[1].get<float>()});
      return plan;
    };
    if (leaf.value("win", false) || leaf.value("idleWin", false))
      wins.push_back({a, planOf(leaf["plan"]), false, leaf.value("win", false)});
    if (leaf.contains("orderedPlans"))
      for (const auto& p : leaf["orderedPlans"]) {
        std::set<int> held;
        for (auto& h : p) held.insert(h[0].get<int>());
        wins.push_back({a, planOf(p), false, static_cast<int>(held.size()) == Heads(a)});
      }
  }
  if (failed > 0)
    R.errors.push_back(std::to_string(failed) + " assignment(s) whose sessions ended without a result");

  // One rope at a time: the orders where a held rope moves a rope's limb before that rope is
  // cuffed, played from the started level (see Solver.h).
  auto moves = [&](int p, int q) {  // holding pair p alone moves the limb of pair q
    return static_cast<int>(R.pairs[p].moved.size()) == nl && R.pairs[p].moved[q % nl] > kMoves;
  };
  auto ropesOf = [&](const std::vector<int>& a) {
    std::vector<int> ropes;
    for (int w = 0; w < nw; ++w)
      if (a[w] >= 0) ropes.push_back(w * nl + a[w]);
    return ropes;
  };
  std::set<std::vector<int>> tearOrders;
  std::vector<std::vector<int>> winOrders;
  std::mt19937_64 orderRng(o.seed);
  for (const json& leaf : leaves) {
    if (leaf.value("unreachable", false) || leaf.value("failed", false)) continue;
    const auto a = leaf["a"].get<std::vector<int>>();
    if (Heads(a) < 2) continue;
    const std::vector<int> ropes = ropesOf(a);
    if (!leaf.value("torn", false) && TearLookedFor(o, R)) {
      const size_t depth = std::min(kTearRopes, ropes.size());
      std::vector<int> seq;
      std::function<void()> grow = [&]() {
        if (seq.size() >= 2) tearOrders.insert(seq);
        if (seq.size() == depth) return;
        for (int q : ropes) {
          if (std::find(seq.begin(), seq.end(), q) != seq.end()) continue;
          bool linked = seq.empty();
          for (int p : seq) linked = linked || moves(p, q) || moves(q, p);
          if (!linked) continue;
          seq.push_back(q);
          grow();
          seq.pop_back();
        }
      };
      grow();
    }
    // The orders of a must-lose idea: every order of these ropes that first holds its winches in
    // the idea's order (a seeded choice past --max-orders).
    if (leaf.value("searched", false) || leaf.value("forced", false))
      for (const Idea& idea : C.ideas) {
        if (idea.order.size() < 2 || !Covers(idea, a)) continue;
        std::vector<int> perm(ropes.size());
        for (size_t i = 0; i < perm.size(); ++i) perm[i] = static_cast<int>(i);
        std::vector<std::vector<int>> orders;
        do {
          std::vector<Hold> plan;
          for (int i : perm) plan.push_back({ropes[i] / nl, 1.0f});
          if (Plays(idea, a, plan)) orders.push_back(perm);
        } while (std::next_permutation(perm.begin(), perm.end()));
        if (static_cast<int>(orders.size()) > o.maxOrders) {
          std::shuffle(orders.begin(), orders.end(), orderRng);
          orders.resize(static_cast<size_t>(std::max(0, o.maxOrders)));
        }
        for (const auto& order : orders) {
          winOrders.emplace_back();
          for (int i : order) winOrders.back().push_back(ropes[i]);
        }
      }
    if ((leaf.value("searched", false) || leaf.value("forced", false)) && !leaf.value("win", false)) {
      std::vector<std::vector<bool>> interacts(ropes.size(), std::vector<bool>(ropes.size(), false));
      for (size_t i = 0; i < ropes.size(); ++i)
        for (size_t j = 0; j < ropes.size(); ++j) interacts[i][j] = i != j && moves(ropes[i], ropes[j]);
      auto orders = DistinctOrders(interacts);
      if (static_cast<int>(orders.size()) > o.maxOrders) {
        std::shuffle(orders.begin(), orders.end(), orderRng);
        orders.resize(static_cast<size_t>(std::max(0, o.maxOrders)));
        std::sort(orders.begin(), orders.end());
      }
      for (const auto& order : orders) {
        winOrders.emplace_back();
        for (int i : order) winOrders.back().push_back(ropes[i]);
      }
    }
  }
  std::sort(winOrders.begin(), winOrders.end());
  winOrders.erase(std::unique(winOrders.begin(), winOrders.end()), winOrders.end());
  TurnNode tearRoot, winRoot;
  for (const auto& seq : tearOrders) Insert(tearRoot, seq);
  for (const auto& seq : winOrders) Insert(winRoot, seq);
  R.ordersTried = static_cast<long long>(tearOrders.size() + winOrders.size());
  std::vector<json> turns;
  {
    std::vector<std::function<std::string()>> t;
    for (const TurnNode* root : {&tearRoot, &winRoot}) {
      if (root->next.empty()) continue;
      const bool win = root == &winRoot;
      t.push_back(forkTask([&C, root, win](Level& me) {
        json out = json::array();
        TurnWalk(me, C, *root, win, {}, {}, out);
        return json{{"out", out}};
      }));
    }
    for (const std::string& text : RunChildren(t, o.childTimeout * 1000)) {
      json j = json::parse(text, nullptr, false);
      if (!j.is_object() || !j.contains("out")) {
        R.errors.push_back("the orders played in turn gave no result");
        continue;
      }
      Absorb(L, j);
      for (auto& turn : j["out"]) turns.push_back(turn);
    }
  }
  std::vector<std::vector<int>> tornInTurn;  // the ropes of each order that tears
  std::vector<Candidate> turnWins;
  int failedTurns = 0;
  for (const json& turn : turns) {
    const auto seq = turn["seq"].get<std::vector<int>>();
    const auto holds = turn["holds"].get<std::vector<float>>();
    std::vector<int> a(static_cast<size_t>(nw), -1);
    std::vector<Hold> plan;
    for (size_t i = 0; i < seq.size(); ++i) {
      a[seq[i] / nl] = seq[i] % nl;
      plan.push_back({seq[i] / nl, i < holds.size() ? holds[i] : 0.0f});
    }
    if (turn.value("failed", false)) ++failedTurns;
    if (turn.value("torn", false)) tornInTurn.push_back(seq);
    if (turn.value("win", false)) turnWins.push_back({a, plan, true});
    R.trace.push_back("order " + Describe(R, a, plan, true) + (turn.value("torn", false) ? " [tears]" : "") +
                      (turn.value("win", false) ? " [win]" : "") + (turn.value("unreachable", false) ? " [not cuffed]" : "") +
                      (turn.value("failed", false) ? " [no result]" : ""));
  }
  if (failedTurns > 0)
    R.errors.push_back(std::to_string(failedTurns) + " order(s) played in turn whose sessions ended without a result");
  // A tried assignment holding every rope of an order that tears can be played in that order
  // first: it is a losing one.
  for (const json& leaf : leaves) {
    if (leaf.value("unreachable", false) || leaf.value("failed", false) || leaf.value("torn", false)) continue;
    const auto a = leaf["a"].get<std::vector<int>>();
    for (const auto& seq : tornInTurn) {
      const bool holds = std::all_of(seq.begin(), seq.end(), [&](int p) { return a[p / nl] == p % nl; });
      if (!holds) continue;
      ++R.losing;
      ++R.losingInTurn;
      if (R.tearAssignment.empty()) {
        R.tearAssignment = a;
        for (int p : seq) R.tearOrder.push_back(p / nl);
      }
      break;
    }
  }
  wins.insert(wins.end(), turnWins.begin(), turnWins.end());

  // Each distinct script is played once in a solve (a candidate met again is answered from the
  // first play), and the scripts that drag the same heads onto the same limbs before their first
  // hold share those drags: one child plays them and forks a child per script where the holds
  // begin. Every play is frame for frame the one the whole script plays from the started level.
  std::map<std::string, std::string> played;  // script (JSON) -> its outcome
  auto confirm = [&](const std::vector<Candidate>& list) {
    std::vector<std::string> keys;
    std::vector<std::vector<SolutionStep>> scripts;
    std::map<std::string, std::vector<size_t>> groups;  // the steps before the first hold -> new scripts
    std::vector<std::string> groupOrder;
    for (const Candidate& c : list) {
      auto steps = ScriptFor(R.winches, R.limbs, c.a, c.plan, 0.0f, c.inTurn);
      steps.erase(steps.begin(), steps.begin() + 2);  // the tap and its wait are played
      const std::string key = ScriptToJson(steps);
      keys.push_back(key);
      if (played.count(key) || std::find(keys.begin(), keys.end() - 1, key) != keys.end() - 1) continue;
      size_t first = 0;
      while (first < steps.size() && steps[first].kind != SolutionStep::Kind::Hold) ++first;
      const std::string prefix = ScriptToJson({steps.begin(), steps.begin() + static_cast<long>(first)});
      if (!groups.count(prefix)) groupOrder.push_back(prefix);
      groups[prefix].push_back(scripts.size());
      scripts.push_back(std::move(steps));
    }
    std::vector<std::string> scriptKeys;
    for (size_t i = 0; i < keys.size(); ++i)
      if (!played.count(keys[i]) && std::find(scriptKeys.begin(), scriptKeys.end(), keys[i]) == scriptKeys.end())
        scriptKeys.push_back(keys[i]);
    // The end of a play: on to the finish (at most 3.5 s more), then its outcome.
    auto outcome = [](Level& me, long long end) {
      if (!Finished(me)) PlayFor(me, 3.5f, [&]() { return Finished(me); });
      const bool won = me.result.won && !me.result.limbTorn;
      return json{{"won", won}, {"after", me.result.finishFrame >= 0 ? me.result.finishFrame - end : 0}};
    };
    std::vector<std::function<std::string()>> t;
    std::vector<std::vector<size_t>> members;
    members.reserve(groupOrder.size());  // the tasks keep pointers to their groups
    for (const std::string& prefix : groupOrder) {
      members.push_back(groups[prefix]);
      const std::vector<size_t>* m = &members.back();
      t.push_back(forkTask([&, m](Level& me) {
        const auto& first = scripts[m->front()];
        size_t at = 0;
        while (at < first.size() && first[at].kind != SolutionStep::Kind::Hold) ++at;
        Play(me, {first.begin(), first.begin() + static_cast<long>(at)}, [&]() { return Finished(me); });
        json results = json::array();
        if (Finished(me)) {
          // Ended in the shared drags: every script of the group ends there alike.
          const long long end = me.result.frames;
          const json j = outcome(me, end);
          for (size_t k = 0; k < m->size(); ++k) {
            results.push_back(j);
            ++me.sessions;
          }
          return json{{"results", results}};
        }
        std::vector<std::function<json(Level&)>> bodies;
        for (size_t index : *m)
          bodies.push_back([&, index, at](Level& child) {
            const auto& steps = scripts[index];
            Play(child, {steps.begin() + static_cast<long>(at), steps.end()}, [&]() { return Finished(child); });
            const json j = outcome(child, child.result.frames);
            ++child.sessions;
            return j;
          });
        for (json& j : ForkAll(me, o.childTimeout, bodies)) {
          if (j.is_object()) {
            j.erase("frames");
            j.erase("sessions");
          }
          results.push_back(j);
        }
        return json{{"results", results}};
      }));
    }
    const auto out = RunChildren(t, o.childTimeout * 1000);
    for (size_t g = 0; g < out.size(); ++g) {
      json j = json::parse(out[g], nullptr, false);
      if (!j.is_object() || !j.contains("results") || j["results"].size() != members[g].size()) continue;
      Absorb(L, j);
      for (size_t k = 0; k < members[g].size(); ++k)
        if (j["results"][k].is_object()) played[scriptKeys[members[g][k]]] = j["results"][k].dump();
    }
    std::vector<std::string> texts;
    for (const std::string& key : keys) texts.push_back(played.count(key) ? played[key] : std::string());
    return texts;
  };
  auto confirmed = confirm(wins);
  float bestWait = 0.0f;
  std::set<std::vector<int>> won, wonAllFirst;
  for (size_t i = 0; i < wins.size(); ++i) {
    json j = json::parse(confirmed[i], nullptr, false);
    Absorb(L, j);
    if (!j.is_object() || !j.value("won", false)) continue;
    const Candidate& c = wins[i];
    for (size_t k = 0; k < C.ideas.size(); ++k)
      if (!R.mustLose[k].beaten && Plays(C.ideas[k], c.a, c.plan)) {
        R.mustLose[k].beaten = true;
        R.mustLose[k].how = Describe(R, c.a, c.plan, c.inTurn);
      }
    if (!c.counts) continue;
    won.insert(c.a);
    if (!c.inTurn) wonAllFirst.insert(c.a);
    const float total = Total(c.plan);
    const bool better = !R.solved || total < R.shortestHold - 1e-4f ||
                        (std::fabs(total - R.shortestHold) < 1e-4f && Heads(c.a) < Heads(R.bestAssignment));
    if (better) {
      R.solved = true;
      R.shortestHold = total;
      R.bestAssignment = c.a;
      R.bestPlan = c.plan;
      R.bestInTurn = c.inTurn;
      // Long enough after the last step for the pose check to come round (the level check plays
      // a further 1.5 s).
      const float after = static_cast<float>(j.value("after", 0LL)) * L.dt;
      bestWait = after > 1.0f ? std::ceil((after - 1.0f) / 0.5f) * 0.5f : 0.0f;
    }
  }
  R.winning = static_cast<int>(won.size());
  for (const auto& a : won) {
    bool plausible = true;
    for (int w = 0; w < nw; ++w) plausible = plausible && (a[w] < 0 || R.plausible[w * nl + a[w]]);
    R.plausibleWinning += plausible ? 1 : 0;
  }
  R.winningInTurn = static_cast<int>(won.size() - wonAllFirst.size());
  auto matchedOut = confirm(cuffedMatches);
  for (size_t i = 0; i < cuffedMatches.size(); ++i) {
    json j = json::parse(matchedOut[i], nullptr, false);
    Absorb(L, j);
    if (j.is_object() && j.value("won", false)) wonAlone = true;
  }
  R.wonBeforePull = wonAlone;
  if (R.solved) {
    // The precision the shortest win needs: each of its holds bisected for the shortest and the
    // longest seconds that still win, the others kept; and its order: each pair of its ropes
    // with their holds swapped.
    struct Edge {
      size_t hold;
      float good, bad;  // wins at `good`, not at `bad`
      bool lower;
    };
    std::vector<Edge> edges;
    std::vector<Candidate> first;
    for (size_t i = 0; i < R.bestPlan.size(); ++i) {
      Candidate c{R.bestAssignment, R.bestPlan, R.bestInTurn};
      c.plan[i].seconds = o.holdCap;
      first.push_back(c);
    }
    std::vector<std::pair<size_t, size_t>> swaps;
    for (size_t i = 0; i < R.bestPlan.size(); ++i)
      for (size_t j = i + 1; j < R.bestPlan.size(); ++j) {
        if (R.bestPlan[i].winch == R.bestPlan[j].winch) continue;
        Candidate c{R.bestAssignment, R.bestPlan, R.bestInTurn};
        std::swap(c.plan[i], c.plan[j]);
        first.push_back(c);
        swaps.push_back({i, j});
      }
    auto wonAt = [&](const std::string& text) {
      json j = json::parse(text, nullptr, false);
      Absorb(L, j);
      return j.is_object() && j.value("won", false);
    };
    const auto firstOut = confirm(first);
    for (size_t i = 0; i < R.bestPlan.size(); ++i) {
      const float at = R.bestPlan[i].seconds;
      edges.push_back({i, at, 0.0f, true});
      if (wonAt(firstOut[i])) edges.push_back({i, o.holdCap, o.holdCap, false});
      else edges.push_back({i, at, o.holdCap, false});
    }
    for (size_t k = 0; k < swaps.size(); ++k) R.orderConstraints += wonAt(firstOut[R.bestPlan.size() + k]) ? 0 : 1;
    for (;;) {
      std::vector<Candidate> round;
      std::vector<size_t> which;
      for (size_t e = 0; e < edges.size(); ++e) {
        if (std::fabs(edges[e].good - edges[e].bad) <= kWindowStep) continue;
        Candidate c{R.bestAssignment, R.bestPlan, R.bestInTurn};
        c.plan[edges[e].hold].seconds = 0.5f * (edges[e].good + edges[e].bad);
        round.push_back(c);
        which.push_back(e);
      }
      if (round.empty()) break;
      const auto out = confirm(round);
      for (size_t k = 0; k < round.size(); ++k) {
        Edge& e = edges[which[k]];
        (wonAt(out[k]) ? e.good : e.bad) = round[k].plan[e.hold].seconds;
      }
    }
    for (size_t i = 0; i < R.bestPlan.size(); ++i) {
      HoldWindow h{R.bestPlan[i].winch, R.bestPlan[i].seconds, R.bestPlan[i].seconds, R.bestPlan[i].seconds};
      for (const Edge& e : edges)
        if (e.hold == i) (e.lower ? h.shortest : h.longest) = e.good;
      R.windows.push_back(h);
    }

    R.solution = ScriptFor(R.winches, R.limbs, R.bestAssignment, R.bestPlan, bestWait, R.bestInTurn);
    R.solutionText = Describe(R, R.bestAssignment, R.bestPlan, R.bestInTurn);
  }
  R.score = DifficultyScore(R);
  R.sessions = L.sessions;
  R.gameSeconds = static_cast<double>(rootFrames + L.childFrames) * L.dt;
  R.wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart).count();
  return R;
}

std::string LevelsPage(const std::vector<LevelReport>& reports, const SolverOptions& b) {
  auto cell = [](std::string t) {
    for (char& c : t)
      if (c == '|' || c == '\n') c = ' ';
    return t;
  };
  auto fixed = [](double v, int digits) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, v);
    return std::string(buffer);
  };
  std::string page;
  page += "# Levels\n\n";
  page += "Every level as the level solver finds it from its scene alone. Made by `make levels-page` (the\n";
  page += "level check's `--solve --markdown-out` at the budget below; `make test` fails when this page\n";
  page += "differs from a fresh run). The score and its parts are explained in the README, under \"The level\n";
  page += "solver\"; the idea is the scene file's `\"idea\"`.\n\n";
  std::string durations;
  page += "Search budget: at most " + std::to_string(b.maxAssignments) + " assignments per level (seed " +
          std::to_string(b.seed) + "), holds of 0.1, 0.2 and 0.3 s and every " + fixed(b.holdStep, 1) + " s up to " +
          fixed(b.holdCap, 1) + " s, at most " + std::to_string(b.maxStages) + " holds in a plan, at most " +
          std::to_string(b.maxOrders) + " orders of an assignment one rope at a time; hold windows bisected to " +
          fixed(kWindowStep, 2) + " s.\n\n";
  page += "Plausible: the assignments a player would try (every head on one of the two limbs nearest it on\n";
  page += "screen, or on a limb its pull brings toward the target). Holds: each hold of the shortest win, and\n";
  page += "the shortest to the longest seconds it may take with the others kept. Order: pairs of its ropes\n";
  page += "that lose with their holds swapped. Tears: on a trap level, whether an assignment tears a limb\n";
  page += "(the count when every tear was counted). Naive: the naive strategy's verdict.\n\n";
  page += "| level | idea | plausible | winning (plausible/all) | holds | order | tears | naive | score |\n";
  page += "|---|---|---|---|---|---|---|---|---|\n";
  for (const LevelReport& r : reports) {
    std::string holds;
    for (const HoldWindow& w : r.windows) {
      std::string name = r.winches[w.winch].path.substr(r.winches[w.winch].path.rfind('/') + 1);
      if (name.size() > 6 && name.compare(name.size() - 6, 6, " Winch") == 0) name.resize(name.size() - 6);
      holds += (holds.empty() ? "" : ", ") + name + " " + fixed(w.seconds, 2) + " (" + fixed(w.shortest, 2) + "–" +
               fixed(w.longest, 2) + ") s";
    }
    page += "| " + std::to_string(r.level) + " | " + cell(r.idea.empty() ? "-" : r.idea) + " | " +
            std::to_string(r.plausibleAssignments) + " | " + std::to_string(r.plausibleWinning) + "/" +
            std::to_string(r.winning) + " | " + (r.solved ? cell(holds) : "-") + " | " +
            (r.solved ? std::to_string(r.orderConstraints) : "-") + " | " +
            (r.tearsCounted ? std::to_string(r.losing) : r.trap ? (r.losing > 0 ? "yes" : "none") : "-") + " | " +
            cell(NaiveVerdict(r)) + " | " + (r.solved ? fixed(r.score, 2) : "-") + " |\n";
  }
  page += "\n![difficulty by level](difficulty.png)\n";
  return page;
}

bool ReadMustLose(const std::string& scenePath, std::vector<MustLose>& out, std::string& error) {
  out.clear();
  const std::string path = session::SolutionScript::PathFor(scenePath);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  std::string text, reason, where;
  json doc;
  if (!engine::ReadFileLimited(path, engine::FileLimits::kInputScript, text, reason)) {
    error = path + ": " + reason;
    return false;
  }
  if (!engine::ParseJsonLimited(text, doc, reason, engine::kMaxJsonDepth, &where)) {
    error = path + ": " + where + ": " + reason;
    return false;
  }
  if (!doc.is_object() || !doc.contains("mustLose")) return true;
  auto bad = [&](const std::string& pointer, const std::string& what) {
    error = path + ": /mustLose" + pointer + ": " + what;
    out.clear();
    return false;
  };
  const json& list = doc["mustLose"];
  if (!list.is_array()) return bad("", "expected a list of ideas");
  for (size_t i = 0; i < list.size(); ++i) {
    const json& e = list[i];
    const std::string at = "/" + std::to_string(i);
    if (!e.is_object()) return bad(at, "expected an object with \"why\" and \"heads\" or \"order\"");
    for (auto& [key, value] : e.items())
      if (key != "why" && key != "heads" && key != "order")
        return bad(at + "/" + engine::Log::Escape(key, 80), "unknown key (expected why, heads or order)");
    MustLose m;
    if (!e.contains("why") || !e["why"].is_string() || e["why"].get<std::string>().empty())
      return bad(at + "/why", "each idea needs a \"why\", one line in plain words");
    m.why = e["why"].get<std::string>();
    if (m.why.find('\n') != std::string::npos) return bad(at + "/why", "one line only");
    if (e.contains("heads")) {
      const json& heads = e["heads"];
      if (!heads.is_array() || heads.empty()) return bad(at + "/heads", "expected a list of [winch, limb] pairs");
      for (size_t k = 0; k < heads.size(); ++k) {
        const json& pair = heads[k];
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
          return bad(at + "/heads/" + std::to_string(k), "expected [winch path, limb AttachPoint path]");
        m.heads.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
        for (size_t q = 0; q + 1 < m.heads.size(); ++q)
          if (m.heads[q].first == m.heads.back().first || m.heads[q].second == m.heads.back().second)
            return bad(at + "/heads/" + std::to_string(k), "a winch or limb given twice");
      }
    }
    if (e.contains("order")) {
      const json& order = e["order"];
      if (!order.is_array() || order.size() < 2) return bad(at + "/order", "expected a list of two winch paths or more");
      for (size_t k = 0; k < order.size(); ++k) {
        if (!order[k].is_string()) return bad(at + "/order/" + std::to_string(k), "expected a winch path");
        const std::string w = order[k].get<std::string>();
        if (std::find(m.order.begin(), m.order.end(), w) != m.order.end())
          return bad(at + "/order/" + std::to_string(k), "a winch given twice");
        m.order.push_back(w);
      }
    }
    if (m.heads.empty() && m.order.empty()) return bad(at, "an idea needs \"heads\" or \"order\"");
    out.push_back(std::move(m));
  }
  return true;
}

bool IsTrapLevel(const std::string& scenePath) {
  std::string error;
  auto script = session::SolutionScript::Load(session::SolutionScript::PathFor(scenePath), error);
  return script && !script->lose.empty();
}

std::vector<NaiveVariant> NaiveVariants() {
  std::vector<NaiveVariant> out;
  for (float seconds : {2.5f, 3.0f, 0.2f})
    for (bool reverse : {false, true})
      for (bool inTurn : {false, true}) out.push_back({seconds, reverse, inTurn});
  return out;
}

std::string NaiveName(const NaiveVariant& v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g s %s", static_cast<double>(v.seconds), v.seconds < 0.5f ? "taps" : "holds");
  return std::string(b) + (v.reverse ? ", reverse" : "") + (v.inTurn ? ", in turn" : "");
}

const NaiveTry* NaiveWin(const LevelReport& r) {
  for (const NaiveTry& t : r.naive)
    if (t.won) return &t;
  return nullptr;
}

std::string NaiveVerdict(const LevelReport& r) {
  if (r.naive.empty()) return "-";
  const NaiveTry* t = NaiveWin(r);
  return t ? "wins: " + NaiveName(t->variant) : "loses";
}

std::vector<std::string> VerdictFailures(const LevelReport& r, bool trap, int naiveLosesFrom) {
  std::vector<std::string> out;
  if (!r.solved) out.push_back("no win found");
  if (trap && r.losing == 0) out.push_back("a trap level without a tearing assignment");
  if (r.wonBeforePull) out.push_back("won before any rope was pulled");
  for (const MustLoseResult& m : r.mustLose)
    if (m.beaten) out.push_back("a must-lose idea wins: " + m.idea.why + " (" + m.how + ")");
  if (naiveLosesFrom > 0 && r.level >= naiveLosesFrom)
    if (const NaiveTry* t = NaiveWin(r)) out.push_back("the naive strategy wins (" + NaiveName(t->variant) + ")");
  for (const auto& e : r.errors) out.push_back(e);
  return out;
}

}  // namespace solver
