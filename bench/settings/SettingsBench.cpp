// What one settings write costs the game thread: engine::Settings::SetInt (WAL journal,
// synchronous=NORMAL, prepared statements, durable against a killed process on return) beside
// a bare SQLite write that syncs the disk on every commit (rollback journal, synchronous=FULL).
// Both write into a folder under the system's temporary directory; each run reports its mean
// per write and, as counters, the 99th percentile and the worst write in microseconds.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

struct Percentiles {
  std::vector<double> us;
  void Add(std::chrono::steady_clock::duration d) { us.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  void Report(benchmark::State& state) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["p99_us"] = us[static_cast<size_t>(static_cast<double>(us.size() - 1) * 0.99)];
    state.counters["max_us"] = us.back();
  }
};

void BM_SettingsSetInt(benchmark::State& state) {
  fs::path dir = Folder("settings");
  Percentiles p;
  {
    engine::Settings settings;
    settings.Open((dir / "settings.db").string());
    settings.SetInt("PlayerMoney", 0);
    int value = 0;
    for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      settings.SetInt("PlayerMoney", ++value);
      p.Add(std::chrono::steady_clock::now() - start);
      // A level lasts a few writes; between levels the engine folds the journal into the file.
      if (value % 8 == 0) {
        state.PauseTiming();
        settings.BetweenScenes();
        state.ResumeTiming();
      }
    }
  }
  p.Report(state);
  fs::remove_all(dir);
}
BENCHMARK(BM_SettingsSetInt)->Unit(benchmark::kMicrosecond);

void BM_SqliteWriteFullSync(benchmark::State& state) {
  fs::path dir = Folder("bare");
  Percentiles p;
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
  p.Report(state);
  fs::remove_all(dir);
}
BENCHMARK(BM_SqliteWriteFullSync)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
