// random_player: plays seeded random sessions of the whole game through the real pointer path
// and checks, after every step, that the flow stays right (see tools/RandomPlay.h for what is
// played and what is checked). Each session plays in a child process of its own, so a crash is
// caught and named with its seed and step; each is played twice from the same seed, and the two
// must pass through the same world states.
//
//   random_player [--sessions N] [--seed S] [--steps N] [--jobs J] [--verbose]
//                 [--build-list assets/build.json] [--work DIR]
//
// Seeds S .. S+N-1 are played, up to J at once (default: the run's JOBS, else the cores, never more
// than the cores). A failure prints its seed, step and check; `--seed S --sessions 1 --verbose` replays it
// step by step. Exits non-zero when any session broke a check.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/platform/EventRecorder.h"
#include "tools/LevelSession.h"
#include "tools/RandomPlay.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  uint64_t seed = 0;
  int steps = 0;
  long long frames = 0;
  int levels = 0, wins = 0, tears = 0, launches = 0;
  int faultStep = -1;  // -1: none
  std::string invariant, detail;
};

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Plays the seed twice (the second time on a fresh folder) and compares the state hashes step
// by step.
Outcome PlaySeed(const std::string& buildList, const fs::path& work, uint64_t seed, int steps, bool verbose,
                 const std::function<void(int)>& onStep) {
  Outcome o;
  o.seed = seed;
  tools::RandomPlayOptions options;
  options.buildList = buildList;
  options.seed = seed;
  options.steps = steps;
  options.verbose = verbose;
  options.dataDir = (work / ("seed-" + std::to_string(seed) + "-a")).string();
  fs::remove_all(options.dataDir);
  const tools::RandomPlayResult first = tools::PlayRandomSession(options, onStep);
  o.steps = first.steps;
  o.frames = first.frames;
  o.levels = first.levelsLoaded;
  o.wins = first.wins;
  o.tears = first.tears;
  o.launches = first.launches;
  if (first.fault) {
    o.faultStep = first.fault->step;
    o.invariant = first.fault->invariant;
    o.detail = first.fault->detail;
  } else {
    options.verbose = false;
    options.dataDir = (work / ("seed-" + std::to_string(seed) + "-b")).string();
    fs::remove_all(options.dataDir);
    const tools::RandomPlayResult again = tools::PlayRandomSession(options);
    const size_t n = std::min(first.hashes.size(), again.hashes.size());
    for (size_t i = 0; i < n && o.faultStep < 0; ++i)
      if (first.hashes[i] != again.hashes[i]) {
        char buffer[120];
        std::snprintf(buffer, sizeof buffer, "state hash %016" PRIx64 " the first time, %016" PRIx64 " the second",
                      first.hashes[i], again.hashes[i]);
        o.faultStep = static_cast<int>(i) + 1;
        o.invariant = "same seed, same game";
        o.detail = buffer;
      }
    if (o.faultStep < 0 && (again.fault || first.hashes.size() != again.hashes.size())) {
      o.faultStep = again.fault ? again.fault->step : static_cast<int>(n) + 1;
      o.invariant = "same seed, same game";
      o.detail = again.fault ? "the second play broke \"" + again.fault->invariant + "\": " + again.fault->detail
                             : "the second play took another number of steps";
    }
  }
  fs::remove_all(work / ("seed-" + std::to_string(seed) + "-a"));
  fs::remove_all(work / ("seed-" + std::to_string(seed) + "-b"));
  return o;
}

nlohmann::json ToJson(const Outcome& o) {
  return {{"seed", o.seed},     {"steps", o.steps},   {"frames", o.frames},       {"levels", o.levels},
          {"wins", o.wins},     {"tears", o.tears},   {"launches", o.launches},   {"faultStep", o.faultStep},
          {"invariant", o.invariant}, {"detail", o.detail}};
}

Outcome FromJson(const nlohmann::json& j) {
  Outcome o;
  o.seed = j.value("seed", 0ull);
  o.steps = j.value("steps", 0);
  o.frames = j.value("frames", 0LL);
  o.levels = j.value("levels", 0);
  o.wins = j.value("wins", 0);
  o.tears = j.value("tears", 0);
  o.launches = j.value("launches", 0);
  o.faultStep = j.value("faultStep", -1);
  o.invariant = j.value("invariant", "");
  o.detail = j.value("detail", "");
  return o;
}

struct Child {
  pid_t pid = -1;
  int fd = -1;
  uint64_t seed = 0;
  std::string text;  // what came through the pipe: "step N" lines, then "result {...}"
};

// What a child that ended left behind: its result line, or a crash at the last step it began.
Outcome Finish(const Child& c, int status) {
  const auto at = c.text.rfind("result ");
  if (at != std::string::npos) {
    auto j = nlohmann::json::parse(c.text.substr(at + 7), nullptr, false);
    if (j.is_object()) return FromJson(j);
  }
  Outcome o;
  o.seed = c.seed;
  const auto step = c.text.rfind("step ");
  o.faultStep = step == std::string::npos ? 0 : std::atoi(c.text.c_str() + step + 5);
  o.invariant = "no crash";
  o.detail = WIFSIGNALED(status) ? "the session's process died of signal " + std::to_string(WTERMSIG(status))
                                 : "the session's process ended with status " + std::to_string(WEXITSTATUS(status)) +
                                       " and no result";
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"random_player: seeded random sessions of the whole game, checked after every step"};
  std::string buildList = std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json";
  std::string work = (fs::temp_directory_path() / ("ropepose-random-player-" + std::to_string(getpid()))).string();
  int sessions = 200, steps = 40, jobs = 0;
  uint64_t seed = 1;
  bool verbose = false;
  cli.add_option("--sessions", sessions, "sessions to play")->check(CLI::Range(1, 10000000));
  cli.add_option("--seed", seed, "the first session's seed");
  cli.add_option("--steps", steps, "player actions per session")->check(CLI::Range(1, 100000));
  cli.add_option("--jobs", jobs, "sessions at once (default: $JOBS, else the cores; never more than the cores)")
      ->check(CLI::Range(1, 1024));
  cli.add_flag("--verbose", verbose, "print every step (best with --sessions 1)");
  cli.add_option("--build-list", buildList, "the build list");
  cli.add_option("--work", work, "folder for the sessions' data (removed as they end)");
  CLI11_PARSE(cli, argc, argv);
  if (jobs <= 0) jobs = tools::DefaultJobs();
  engine::Log::SetStderrEnabled(verbose);
  fs::create_directories(work);

  const auto began = std::chrono::steady_clock::now();
  std::vector<Outcome> outcomes(static_cast<size_t>(sessions));
  std::vector<Child> running;
  int next = 0, done = 0;
  while (done < sessions) {
    while (static_cast<int>(running.size()) < jobs && next < sessions) {
      const uint64_t s = seed + static_cast<uint64_t>(next++);
      int fds[2];
      if (pipe(fds) != 0) {
        std::perror("random_player: pipe");
        return 2;
      }
      std::fflush(stdout);
      const pid_t pid = fork();
      if (pid < 0) {
        std::perror("random_player: fork");
        return 2;
      }
      if (pid == 0) {
        close(fds[0]);
        for (const Child& other : running) close(other.fd);
        const int out = fds[1];
        const Outcome o = PlaySeed(buildList, work, s, steps, verbose,
                                   [out](int step) { WriteAll(out, "step " + std::to_string(step) + "\n"); });
        WriteAll(out, "result " + ToJson(o).dump() + "\n");
        close(out);
        engine::platform::EventRecorder::Flush();  // _exit runs no exit handlers
        std::fflush(stdout);
        _exit(0);
      }
      close(fds[1]);
      running.push_back({pid, fds[0], s, {}});
    }
    std::vector<pollfd> polled;
    for (const Child& c : running) polled.push_back({c.fd, POLLIN, 0});
    if (poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("random_player: poll");
      return 2;
    }
    char buffer[4096];
    for (size_t k = polled.size(); k-- > 0;) {
      if ((polled[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      Child& c = running[k];
      const ssize_t n = read(c.fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        c.text.append(buffer, static_cast<size_t>(n));
        // Only the last step line matters until the result comes.
        if (c.text.size() > 65536 && c.text.find("result ") == std::string::npos) c.text.erase(0, c.text.size() - 64);
        continue;
      }
      close(c.fd);
      int status = 0;
      while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
      }
      Outcome o = Finish(c, status);
      outcomes[static_cast<size_t>(o.seed - seed)] = o;
      if (o.faultStep >= 0)
        std::printf("FAIL seed %" PRIu64 " step %d: %s: %s\n", o.seed, o.faultStep, o.invariant.c_str(), o.detail.c_str());
      std::fflush(stdout);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
      ++done;
    }
  }
  std::error_code ignored;
  fs::remove(work, ignored);

  long long stepsPlayed = 0, frames = 0;
  int levels = 0, wins = 0, tears = 0, launches = 0, failed = 0;
  std::map<std::string, std::vector<uint64_t>> byInvariant;
  for (const Outcome& o : outcomes) {
    stepsPlayed += o.steps;
    frames += o.frames;
    levels += o.levels;
    wins += o.wins;
    tears += o.tears;
    launches += o.launches;
    if (o.faultStep >= 0) {
      ++failed;
      byInvariant[o.invariant].push_back(o.seed);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("random_player: %d sessions (seeds %" PRIu64 "..%" PRIu64 "), %lld steps, %lld frames, %d levels loaded, "
              "%d wins, %d tears, %d launches, each played twice; %.1f s with %d jobs\n",
              sessions, seed, seed + static_cast<uint64_t>(sessions) - 1, stepsPlayed, frames, levels, wins, tears,
              launches, seconds, jobs);
  for (const auto& [invariant, seeds] : byInvariant) {
    std::printf("  %s: %zu sessions, seeds", invariant.c_str(), seeds.size());
    for (size_t i = 0; i < seeds.size() && i < 12; ++i) std::printf(" %" PRIu64, seeds[i]);
    std::printf("%s\n", seeds.size() > 12 ? " ..." : "");
  }
  if (failed > 0) {
    std::printf("random_player: %d of %d sessions broke a check; replay one with --seed S --sessions 1 --verbose\n", failed,
                sessions);
    return 1;
  }
  std::printf("random_player: every check held\n");
  return 0;
}
