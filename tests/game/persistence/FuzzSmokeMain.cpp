// Stand-in driver for the save file fuzz entry where libFuzzer is not available: feeds it
// seeded random buffers and mutations of a real save file, enough for a quick smoke run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "game/persistence/SaveFileLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3000;
  game::persistence::DataSource seed;
  seed.CountInts = 1, seed.Ints = {-1}, seed.IntIds = {5};
  seed.CountDouble = 1, seed.Doubles = {0.25}, seed.DoubleIds = {2};
  seed.CountString = 2, seed.Strings = {"seed", std::string(200, 's')}, seed.StringIds = {1, 9};
  const std::vector<std::uint8_t> file = game::persistence::SaveFileLayout::Write(seed);

  std::mt19937 random(7);
  for (int i = 0; i < runs; ++i) {
    std::vector<std::uint8_t> bytes;
    if (i % 2 == 0) {
      bytes.resize(random() % 512);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 8 == 0 ? random() : random() % 4);
    } else {
      bytes = file;
      bytes.resize(random() % (file.size() + 1));
      const int flips = 1 + static_cast<int>(random() % 4);
      for (int f = 0; f < flips && !bytes.empty(); ++f) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("save file reader: %d inputs read safely\n", runs);
  return 0;
}
