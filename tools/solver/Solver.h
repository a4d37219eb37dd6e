#pragma once
// The level solver: finds a level's solutions from its scene alone, with no script. It reads the
// winches (KatushkaHandler and their RopeHead) and the free limbs (the AttachPoints of every
// IKHandler) from the loaded level, then plays candidates headless through the real pointer
// path (session::SolutionPlayer), in the shape the level scripts have: a start tap, every drag
// (head onto limb, 0.8 s travel, 0.5 s settle, 0.8 s wait), then the holds in order (each
// followed by a 0.5 s wait).
//
// Snapshots are forks: the level is loaded and started once per level; every candidate is a
// child process forked from a saved state (the started level, or the level with an
// assignment's heads already cuffed), whose result comes back through a pipe. Up to `jobs`
// children run at once. Every figure depends only on the level and the options, never on the
// job count or on which child ends first.
//
// The search, per level:
//   0. The naive strategy (NaiveVariants), each distinct script played once from the started level.
//   1. Pair probes: every winch's head dragged alone onto every limb. A pair is reachable when
//      the head ends up cuffed to that limb (the head is released on the limb's point, within
//      MinAttachDistance in x-y; the rope lets out as far as the drag takes it, so reach is
//      proven by the drag itself). Then the winch is held up to the hold cap while the limb's
//      distance to its place in the captured target pose (LevelHelper::CaptureDistance) is
//      sampled every hold step: a pair is useful when the pull brings the limb closer. (The
//      win's own measure is relative to the right-leg point, so a pull of one limb can worsen
//      it until the others follow; the captured places move with each limb alone.)
//   2. Assignments: every way to put heads onto limbs over the reachable pairs (a limb takes at
//      most one head, a winch may stay unused). Past `maxAssignments` the budget keeps every
//      assignment the win search plays, then the others fewest heads first (a seeded choice
//      within a head count), and the level is reported as not searched exhaustively. The drags
//      of shared prefixes are played once: a process per prefix forks a child per next choice.
//      - Tear test (two heads or more: a tear needs a second rope near its limit): each cuffed
//        winch is held alone for the cap; a torn limb makes the assignment a losing one. Without
//        `countTears`, only on a trap level and only until the first tear.
//      - Win search (every pair useful): a greedy hold plan. At each stage every winch of the
//        assignment is tried with every duration (hold step up to the cap, then the 0.5 s
//        wait; the durations are taps of 0.1, 0.2 and 0.3 s, then every hold step: a winch is
//        pressed once and held for the longest, a child forking on the frame where each shorter
//        hold lets go, so each is played as from the stage's state); the one that
//        matches the pose (the win's own measure), or else brings the limbs closest to their
//        captured places (PoseGap::absolute), is kept and played. A stage that does not improve
//        the pose ends the search. A plan counts as the assignment's win only when every cuffed
//        winch is held in it; one that leaves a cuffed head unpulled is still a play a player can
//        make, judged against the must-lose ideas.
//      - Must-lose ideas (the solution file's "mustLose"): every assignment holding an idea's
//        heads is searched whatever its pulls do; an idea's order is searched as a plan whose
//        winches are first held in that order, and one rope at a time in every order keeping it.
//   3. In turn: one rope at a time (cuff r1, hold r1, cuff r2, hold r2, ...). The order of two
//      ropes can matter only when they interact: holding one alone moves the other's limb (the
//      pair probes record how far every limb moves while a head is held alone; past 1 cm it is
//      moved). A rope held first moves where the next head is cuffed, or a rope reeled in first
//      is strained by the next pull. Every such order is played from the started level,
//      prefixes shared (a process per prefix forks a child per next rope):
//      - Tear orders, for the assignments the tear test did not find tearing: every sequence of
//        up to three of its ropes where each next rope interacts with an earlier one, each rope
//        held for the cap once cuffed. A tear makes every tried assignment holding those ropes a
//        losing one (it can be played in that order first).
//      - Win orders, for the assignments the win search played without a win: the orders of all
//        its ropes that differ in which of two interacting ropes goes first (orders that differ
//        only in ropes that do not interact are one), up to `maxOrders` (a seeded choice past
//        that); each rope is held by the greedy stage (every duration, the closest pose, on the
//        last rope the shortest match) once cuffed.
//   4. Confirmation: every candidate win is played from the started level through the real pose
//      check until the finish signal; only confirmed wins count. Each distinct script is played
//      once a solve, and scripts with the same drags share them (forking where the holds begin). A confirmed win that plays a
//      must-lose idea beats it.
//   5. The shortest win's precision and order: each of its holds bisected (to kWindowStep) for the
//      shortest and longest seconds that still win, the others kept; each pair of its ropes
//      played with their holds swapped.
//   Won before any pull: the started level left alone, and every assignment's cuffed state
//   before any hold, are checked for a pose already matched; a confirmed one is a level fault.
//
// Difficulty score (higher is harder), for a solved level, from what the player must do:
//   score = h + log2((P + 1) / (W + 1)) + sum over its holds of 0.5 log2(cap / window) + o
//   h: heads in the shortest win (each a winch and a limb to choose);
//   P: plausible assignments, those a player would try: every head on a reachable limb that is
//      among the two nearest to it on screen, or whose pull alone brings it toward its place in the
//      target pose; W: the winning ones among them;
//   window: of each hold of the shortest win, the longest minus the shortest seconds that still
//      win with the others kept (bisected to three frames; at least that), cap the hold cap;
//   o: order constraints, the pairs of its ropes whose holds swapped lose.
// An unsolved level scores -1.

#include <cstdint>
#include <string>
#include <vector>

#include "session/SolutionScript.h"

namespace solver {

struct SolverOptions {
  std::string buildList;
  int level = 1;            // build index
  std::string dataDir;      // the level's settings and logs
  int jobs = 1;             // children at once
  uint64_t seed = 0;        // orders assignments within a head count when the budget cuts
  float holdStep = 0.5f;    // hold durations: holdStep, 2 holdStep, ... up to holdCap
  float holdCap = 3.0f;
  int maxStages = 6;        // holds in one plan at most
  long long maxAssignments = 20000;
  int maxOrders = 6;        // orders of one assignment searched in turn for a win at most
  double childTimeout = 120.0;  // wall seconds before a child is stopped and played again
  bool naive = true;        // also play the naive strategy (NaiveVariants)
  bool naiveOnly = false;   // play the naive strategy and nothing else
  // Count every losing (tearing) assignment. Off: tears are looked for on trap levels only (a
  // solution file with a "lose" script), until the first is found; `losing` then says only
  // whether there is one, and the search is much shorter.
  bool countTears = true;
};

struct Winch {
  std::string path;  // "Winches/Right Winch"
  std::string head;  // "Winches/Right Winch/Head"
};

struct Limb {
  std::string path;       // "Hero/Hips/.../AttachPoint"
  std::string character;  // "Hero"
  std::string part;       // "LeftArm"
};

struct Hold {
  int winch = 0;
  float seconds = 0.0f;
};

struct PairProbe {
  int winch = 0, limb = 0;
  bool reachable = false;
  bool useful = false;
  float gapBefore = 0.0f;  // pose distance after the drag
  float gapBest = 0.0f;    // least pose distance during the hold
  std::vector<float> moved;  // per limb: the farthest it moved from where it was while held
};

// One way of playing the naive strategy: every head onto the nearest free limb on screen (the
// heads taken in winch order, or in reverse), then every winch held for `seconds` in that order,
// with every head on first or one rope at a time (head on, hold, next head).
struct NaiveVariant {
  float seconds = 2.5f;
  bool reverse = false;
  bool inTurn = false;
};
// 2.5 s holds, 3 s holds and 0.2 s taps, each in winch order and in reverse, each with every head
// first and in turn.
std::vector<NaiveVariant> NaiveVariants();
std::string NaiveName(const NaiveVariant& v);  // "2.5 s holds, reverse, in turn"

struct NaiveTry {
  NaiveVariant variant;
  std::vector<int> assignment;  // per winch: limb index or -1
  bool won = false;
  bool played = false;  // false when the same script as an earlier variant's (its verdict is that one's)
};

// An idea of the level that must not win, from the "mustLose" list of its solution file:
//   {"why": "the trap head cuffed", "heads": [["Winches/Near Winch", "Hero/.../LeftHand/AttachPoint"]]}
//   {"why": "the near winch first", "order": ["Winches/Near Winch", "Winches/Left Winch"]}
// `heads`: every assignment holding all these pairs (other heads free) must have no winning hold
// plan, whether those heads are pulled or only cuffed; `order`: no play whose winches get their
// first hold in this relative order may win. Both in one entry: those heads, in that order.
struct MustLose {
  std::string why;
  std::vector<std::pair<std::string, std::string>> heads;  // winch path, limb AttachPoint path
  std::vector<std::string> order;                          // winch paths
};
// The "mustLose" list of the solution file beside the scene (empty when it has none, or no
// file). False, with the file, the JSON pointer and the reason, when the list is malformed.
bool ReadMustLose(const std::string& scenePath, std::vector<MustLose>& out, std::string& error);

// What the search made of one must-lose idea.
struct MustLoseResult {
  MustLose idea;
  int assignments = 0;  // tried assignments the idea covers
  bool beaten = false;  // a confirmed win plays the idea
  std::string how;      // that win, as the solution text
};

// How much a hold of the shortest win may vary, the other holds kept: the shortest and the longest
// seconds that still win (bisected to kWindowStep), at most the hold cap.
struct HoldWindow {
  int winch = 0;
  float seconds = 0.0f;   // the hold in the shortest win
  float shortest = 0.0f;
  float longest = 0.0f;
};
constexpr float kWindowStep = 0.05f;  // three frames

struct LevelReport {
  int level = 0;
  std::string scene;  // "level03"
  std::string name;   // the scene's name
  std::string idea;   // the scene's "idea", or "-"
  std::vector<Winch> winches;
  std::vector<Limb> limbs;
  std::vector<PairProbe> pairs;
  float startGap = 0.0f;
  long long assignments = 0;     // enumerated over reachable pairs
  long long assignmentsTried = 0;
  bool exhaustive = true;        // false when the budget cut the enumeration
  int searched = 0;              // assignments whose hold plans were searched
  int winning = 0;               // distinct winning assignments (confirmed)
  int losing = 0;                // assignments that tear a limb (all heads on first, or in turn)
  bool trap = false;             // the solution file has a "lose" script
  bool tearsCounted = true;      // `losing` counts every tearing assignment (else: 0, or 1 and more)
  int winningInTurn = 0;         // of `winning`, those won only one rope at a time
  int losingInTurn = 0;          // of `losing`, those that tear only one rope at a time
  long long ordersTried = 0;     // orders played in turn (tear and win orders)
  bool wonBeforePull = false;
  bool solved = false;
  float shortestHold = 0.0f;
  std::vector<int> bestAssignment;  // per winch: limb index or -1
  std::vector<Hold> bestPlan;     // in turn: the ropes in order, one hold each
  bool bestInTurn = false;        // the shortest win plays one rope at a time
  std::vector<session::SolutionStep> solution;
  std::string solutionText;  // "Right->Hero LeftArm 2.5 s"
  std::vector<int> tearAssignment;  // one losing assignment, for the report
  std::vector<int> tearOrder;       // its winches in the order that tears, when it tears in turn
  float score = -1.0f;
  long long sessions = 0;     // candidate sessions played
  double gameSeconds = 0.0;   // game time played over every process
  double wallSeconds = 0.0;
  // The player's task (see DifficultyScore).
  std::vector<bool> plausible;       // per pair (winch * limbs + limb): a head a player would try there
  long long plausibleAssignments = 0;
  int plausibleWinning = 0;          // winning assignments over plausible pairs only
  std::vector<HoldWindow> windows;   // per hold of the shortest win
  int orderConstraints = 0;          // pairs of its ropes whose holds swapped lose
  float holdCap = 3.0f;              // the longest hold the search tried
  std::vector<NaiveTry> naive;  // every naive variant, in NaiveVariants' order
  std::vector<MustLoseResult> mustLose;  // the solution file's ideas that must not win, in its order
  std::vector<std::string> errors;
  std::vector<std::string> trace;  // a line per pair probe and per assignment (for --verbose)
};

LevelReport SolveLevel(const SolverOptions& options);

// A trap level is one whose solution script (beside the scene) has a losing script.
bool IsTrapLevel(const std::string& scenePath);

// The first naive variant that wins the level, or null when none does.
const NaiveTry* NaiveWin(const LevelReport& r);
// The naive verdict for a report line: "wins: 2.5 s holds, reverse", "loses", or "-" when not played.
std::string NaiveVerdict(const LevelReport& r);

// Levels from this build index on must not be won by the naive strategy.
constexpr int kNaiveLosesFrom = 13;

// What fails a level in the solver's report, each as a short reason: no win found, a trap level
// without a tearing assignment, won before any rope is pulled, a must-lose idea that wins (named
// by its `why`), won by the naive strategy (on
// levels from `naiveLosesFrom` on; 0 or less: never), and the search's own errors. Empty when the
// level passes.
std::vector<std::string> VerdictFailures(const LevelReport& r, bool trap, int naiveLosesFrom = kNaiveLosesFrom);

// The script of an assignment and a hold plan, in the level scripts' shape, with a last wait
// (0 for none). In turn, each head is dragged on just before its winch's first hold (drag, wait,
// hold, wait per rope), as the designers' in-turn scripts are written.
std::vector<session::SolutionStep> ScriptFor(const std::vector<Winch>& winches, const std::vector<Limb>& limbs,
                                             const std::vector<int>& assignment, const std::vector<Hold>& plan,
                                             float lastWait, bool inTurn = false);
std::string ScriptToJson(const std::vector<session::SolutionStep>& steps);  // a JSON list

float DifficultyScore(const LevelReport& r);

// The levels page (docs/levels.md): the budget it was made at, a row per level.
std::string LevelsPage(const std::vector<LevelReport>& reports, const SolverOptions& budget);

// Every assignment of heads onto limbs over the allowed pairs (allowed[w][l]): per winch a limb
// index or -1, no limb twice; fewest heads first, then in order of the winches' choices.
std::vector<std::vector<int>> EnumerateAssignments(const std::vector<std::vector<bool>>& allowed, int limbs);

// The orders of ropes 0..n-1 one at a time that differ in which rope of an interacting pair
// (interacts[i][j] or interacts[j][i]) goes first; orders that differ only in ropes that do not
// interact are one, given as its least order. None when no two ropes interact. Sorted.
std::vector<std::vector<int>> DistinctOrders(const std::vector<std::vector<bool>>& interacts);

}  // namespace solver
