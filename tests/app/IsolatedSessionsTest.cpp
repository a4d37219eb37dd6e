// Sessions played side by side in child processes come back in the order they were given, each
// with what its own child printed, whatever finishes first; one job at a time gives the same.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "tools/LevelSession.h"

namespace fs = std::filesystem;

namespace {

struct Delivered {
  size_t index;
  tools::SessionResult result;
  std::string printed;
};

std::vector<Delivered> Play(const std::vector<tools::SessionOptions>& sessions, int jobs) {
  std::vector<Delivered> out;
  tools::RunIsolatedSessions(sessions, jobs, [&](size_t index, const tools::SessionResult& r, const std::string& printed) {
    out.push_back({index, r, printed});
  });
  return out;
}

TEST(IsolatedSessions, ResultsComeInTheirOrderWithTheirOwnOutput) {
  engine::Log::SetStderrEnabled(false);
  const fs::path root = fs::temp_directory_path() / ("ropepose-isolated-" + std::to_string(getpid()));
  fs::remove_all(root);
  auto session = [&](const std::string& name, int level, float settle, int trace) {
    tools::SessionOptions o;
    o.buildList = std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json";
    o.level = level;
    o.dataDir = (root / name).string();
    o.settleSeconds = settle;
    o.traceEvery = trace;
    return o;
  };
  // The first plays longest and prints a trace; the last names a level that is not there.
  const std::vector<tools::SessionOptions> sessions = {session("long", 1, 3.0f, 60), session("short", 1, 0.2f, 0),
                                                       session("missing", 99, 0.2f, 0)};
  for (int jobs : {3, 1}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    const std::vector<Delivered> got = Play(sessions, jobs);
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].index, i);
    EXPECT_TRUE(got[0].result.loaded);
    EXPECT_GT(got[0].result.frames, 170);
    EXPECT_NE(got[0].printed.find("  frame 60:"), std::string::npos) << got[0].printed;
    EXPECT_NE(got[0].printed.find("  frame 120:"), std::string::npos) << got[0].printed;
    EXPECT_TRUE(got[1].result.loaded);
    EXPECT_LT(got[1].result.frames, 15);
    EXPECT_EQ(got[1].printed, "");
    EXPECT_FALSE(got[2].result.loaded);
    ASSERT_FALSE(got[2].result.errors.empty());
    EXPECT_NE(got[2].result.errors[0].find("99"), std::string::npos) << got[2].result.errors[0];
  }
  fs::remove_all(root);
}

}  // namespace
