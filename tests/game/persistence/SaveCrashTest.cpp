// A child process saves in a loop and is killed at random moments, many times over. Whatever
// file each kill leaves behind must read back as one state the store really passed through,
// never a torn mixture or a truncated file, and no kill may lose what an earlier one kept.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "game/persistence/SavableAPI.h"
#include "game/persistence/SaveFileLayout.h"
#include "game/persistence/SystemReadFileInterface.h"
#include "tests/game/persistence/SaveTestSupport.h"

namespace game::persistence {
namespace {

constexpr int kInts = 20;

// The text of generation g: its length varies so the file crosses the buffer's growth steps.
std::string TextOf(std::int64_t g) { return std::string(static_cast<std::size_t>(g * 37 % 900), static_cast<char>('a' + g % 26)); }

[[noreturn]] void SaveForever(const std::string& path) {
  try {
    auto disk = std::make_shared<SystemReadFileInterface>();
    SavableAPI store(SavableContext{path}, disk);
    // A second writer on the same store makes writes dense; the store's own worker runs too.
    SavableThread writer(SavableContext{path}, disk, store);
    for (std::int64_t g = store.GetLong(0, 0) + 1;; ++g) {
      store.SaveLong(0, g);
      for (int i = 1; i <= kInts; ++i) store.SaveInt(static_cast<std::uint16_t>(i), static_cast<std::int32_t>(g));
      store.SaveString(1, TextOf(g));
      store.SaveLong(1, g);
      writer.WriteFile();
    }
  } catch (...) {
    ::_exit(3);
  }
}

// The generation of a state the store passed through: the entries, in the order the loop
// changes them, hold g up to some point and g - 1 after it (entries the first generation has
// not made yet count as generation 0). Returns -1 for anything else.
std::int64_t GenerationOf(const DataSource& r) {
  if (r == DataSource{}) return 0;
  if (r.CountLong < 1 || r.CountInts > kInts || r.CountString > 1) return -1;
  const std::int64_t g = r.Longs[0];
  const std::int64_t missing = g == 1 ? 0 : -1;
  std::vector<std::int64_t> order{g};
  for (int i = 0; i < kInts; ++i) {
    if (i >= r.CountInts) {
      order.push_back(missing);
    } else if (r.IntIds[static_cast<std::size_t>(i)] != i + 1) {
      return -1;
    } else {
      order.push_back(r.Ints[static_cast<std::size_t>(i)]);
    }
  }
  if (r.CountString == 0) {
    order.push_back(missing);
  } else if (r.Strings[0] == TextOf(g)) {
    order.push_back(g);
  } else if (r.Strings[0] == TextOf(g - 1)) {
    order.push_back(g - 1);
  } else {
    return -1;
  }
  order.push_back(r.CountLong >= 2 ? r.Longs[1] : missing);
  bool older = false;
  for (std::int64_t v : order) {
    if (v == g - 1) {
      older = true;
    } else if (v != g || older) {
      return -1;
    }
  }
  return g;
}

TEST(SaveCrash, KilledWritersLeaveCompleteEarlierStates) {
  testing::ScratchFolder folder;
  const std::string path = folder.File("save.bin");
  SystemReadFileInterface disk;
  std::mt19937 random(2024);
  std::int64_t lastGeneration = 0;
  for (int round = 0; round < 60; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) SaveForever(path);
    // Let the writer get past the last round's state first (a loaded machine may give it little
    // time), then kill it at a random moment of its following writes.
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < patience) {
      DataSource seen;
      SaveFileLayout::Read(disk.ReadBytes(path), seen);
      if (GenerationOf(seen) > lastGeneration) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself in round " << round << " (status " << status << ")";

    DataSource r;
    SaveFileLayout::Read(disk.ReadBytes(path), r);
    const std::int64_t g = GenerationOf(r);
    ASSERT_GE(g, 0) << "torn save file after round " << round;
    ASSERT_GE(g, lastGeneration) << "a kill lost saved progress in round " << round;
    lastGeneration = g;
  }
  // The loop really wrote in every round: otherwise the test proved nothing.
  EXPECT_GE(lastGeneration, 60);
}

}  // namespace
}  // namespace game::persistence
