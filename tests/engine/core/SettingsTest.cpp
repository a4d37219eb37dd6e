#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/core/Settings.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
fs::path TempDir(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("ropepose-settings-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}
}  // namespace

TEST(Settings, DefaultsAndValues) {
  Settings s;
  s.Open("");
  EXPECT_EQ(s.GetInt("CurrentScene", 1), 1);
  EXPECT_FALSE(s.HasKey("CurrentScene"));
  s.SetInt("CurrentScene", 4);
  s.SetInt("CurrentScene", 5);
  EXPECT_EQ(s.GetInt("CurrentScene", 1), 5);
  s.SetInt("Weird'key\"; DROP", -7);
  EXPECT_EQ(s.GetInt("Weird'key\"; DROP"), -7);
  s.DeleteKey("CurrentScene");
  EXPECT_EQ(s.GetInt("CurrentScene", 1), 1);
}

TEST(Settings, SurviveIntoAnotherProcess) {
  fs::path dir = TempDir("proc");
  std::string file = (dir / "settings.db").string();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Settings s;
    s.Open(file);
    s.SetInt("PlayerMoney", 44);
    s.SetInt("Haptic", 1);
    // No clean close: a crash right after a write must not lose it.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  Settings s;
  s.Open(file);
  EXPECT_EQ(s.GetInt("PlayerMoney"), 44);
  EXPECT_EQ(s.GetInt("Haptic"), 1);
  fs::remove_all(dir);
}

TEST(Settings, CorruptStoreIsMovedAsideNotOverwritten) {
  fs::path dir = TempDir("corrupt");
  fs::path file = dir / "settings.db";
  {
    std::ofstream out(file, std::ios::binary);
    out << "this is not a settings store, but somebody's bytes worth keeping";
  }
  LogCapture capture;
  Settings s;
  s.Open(file.string());
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "could not be read"));
  EXPECT_EQ(s.GetInt("CurrentScene", 1), 1);
  s.SetInt("CurrentScene", 2);
  int aside = 0;
  for (auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().find("settings.db.corrupt-") == 0 &&
        e.path().filename().string().find("-wal") == std::string::npos) {
      std::ifstream in(e.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(text, "this is not a settings store, but somebody's bytes worth keeping");
      ++aside;
    }
  }
  EXPECT_EQ(aside, 1);
  fs::remove_all(dir);
}
