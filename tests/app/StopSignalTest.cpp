// A stop asked from outside (the system's SIGTERM, Ctrl-C's SIGINT, a closed terminal's SIGHUP)
// in the middle of play: the game ends between two frames with its summary line and a log line
// naming the signal, and the progress it had saved is in the store, readable.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/core/Settings.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(StopSignals, EndPlayBetweenFramesWithTheSummaryAndTheSavedProgress) {
  const std::pair<int, const char*> signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (auto [signal, name] : signals) {
    SCOPED_TRACE(name);
    const fs::path data = fs::temp_directory_path() / ("ropepose-stop-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(data);
    fs::create_directories(data);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Output to files; the game plays the solutions level after level until it is stopped.
      const int out = ::open((data / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open((data / "log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execl(ROPEPOSE_BIN, ROPEPOSE_BIN, "--headless", "--autoplay", "--level", "1", "--frames", "100000000",
              "--data-dir", data.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // Stopped once the first level is won and saved.
    const auto start = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    while (Slurp(data / "analytics.jsonl").find("\"status\":\"complete\"") == std::string::npos && since() < 60)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(pid, signal);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0 && since() < 90) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (since() >= 90) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the game did not stop";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    const std::string out = Slurp(data / "out.txt"), log = Slurp(data / "log.txt");
    EXPECT_NE(out.find("frames="), std::string::npos) << out;
    EXPECT_NE(log.find(std::string("stopped by ") + name + " after frame "), std::string::npos) << log;
    engine::Settings settings;
    settings.Open((data / "settings.db").string());
    EXPECT_GE(settings.GetInt("CurrentScene", -1), 2) << "the first level's win is kept";
    EXPECT_GE(settings.GetInt("PlayerMoney", -1), 22);
    settings.Close();
    fs::remove_all(data);
  }
}

}  // namespace
