// What one settings write costs the game thread while another program fills the same disk:
// engine::Settings::SetInt (the value copied into the file of recent changes and handed to the
// writer thread, which commits, checkpoints and syncs wins), beside a bare SQLite write that
// syncs the disk on every commit (rollback journal, synchronous=FULL). Both write into a folder
// under the system's temporary directory while a second process writes 64 MiB runs into the
// same folder, syncing each; each run reports the mean per write and, as counters, the median,
// the 99th percentile and the worst write in microseconds. The game's run is 10,000 writes, a
// win (one batch of three, then a sync request) every eighth; the bare run takes 200, as each
// of its writes waits for the disk.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Settings.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder(const char* name) {
  fs::path p = fs::temp_directory_path() / ("ropepose-bench-" + std::string(name) + "-" + std::to_string(getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// A second process that keeps the disk busy: 64 MiB written and synced, again and again.
class DiskFiller {
 public:
  explicit DiskFiller(const fs::path& dir) {
    _pid = fork();
    if (_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the benchmark
      std::string file = (dir / "filler").string();
      std::vector<char> block(1 << 20, 'x');
      for (;;) {
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) _exit(1);
        for (int i = 0; i < 64; ++i) std::fwrite(block.data(), 1, block.size(), f);
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
      }
    }
    usleep(200000);  // under way before the first write is timed
  }
  ~DiskFiller() {
    if (_pid > 0) {
      kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
    }
  }

 private:
  pid_t _pid = -1;
};

struct Percentiles {
  std::vector<double> us;
  void Add(std::chrono::steady_clock::duration d) { us.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  void Report(benchmark::State& state) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[static_cast<size_t>(static_cast<double>(us.size() - 1) * 0.99)];
    state.counters["max_us"] = us.back();
  }
};

void BM_SettingsSetIntWhileDiskFills(benchmark::State& state) {
  fs::path dir = Folder("settings");
  Percentiles p;
  {
    DiskFiller filler(dir);
    engine::Settings settings;
    settings.Open((dir / "settings.db").string());
    settings.SetInt("PlayerMoney", 0);
    settings.WaitUntilWritten();
    int value = 0;
    for (auto _ : state) {
      ++value;
      auto start = std::chrono::steady_clock::now();
      if (value % 8 == 0) {
        // A win: reward, count and level in one batch, then the sync the success screen waits for.
        {
          engine::Settings::Batch batch(settings);
          settings.SetInt("PlayerMoney", value);
          settings.SetInt("TotalFinishedScenes", value);
          settings.SetInt("CurrentScene", value);
        }
        benchmark::DoNotOptimize(settings.RequestDurable());
      } else {
        settings.SetInt("Haptic", value);
      }
      p.Add(std::chrono::steady_clock::now() - start);
    }
    // The writer catches up after the timed writes; only the game thread's time is measured.
    if (!settings.WaitUntilWritten(std::chrono::seconds(60))) state.SkipWithError("the writer did not catch up");
  }
  p.Report(state);
  fs::remove_all(dir);
}
BENCHMARK(BM_SettingsSetIntWhileDiskFills)->Unit(benchmark::kMicrosecond)->Iterations(10000);

void BM_SqliteWriteFullSyncWhileDiskFills(benchmark::State& state) {
  fs::path dir = Folder("bare");
  Percentiles p;
  {
    DiskFiller filler(dir);
    sqlite3* db = nullptr;
    sqlite3_open((dir / "settings.db").string().c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                 "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO settings (key, value) VALUES ('PlayerMoney', ?1) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                       -1, &st, nullptr);
    int value = 0;
    for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      sqlite3_bind_int(st, 1, ++value);
      if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
      sqlite3_reset(st);
      p.Add(std::chrono::steady_clock::now() - start);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  p.Report(state);
  fs::remove_all(dir);
}
BENCHMARK(BM_SqliteWriteFullSyncWhileDiskFills)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
