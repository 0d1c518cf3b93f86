// Replays every fuzz target on its seed corpus and on the inputs of past findings, so that what a
// fuzzer once found stays fixed in the normal test suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzTarget.h"

namespace fs = std::filesystem;

std::map<std::string, FuzzTargetFunction>& FuzzTargets() {
  static std::map<std::string, FuzzTargetFunction> targets;
  return targets;
}

namespace {
std::vector<fs::path> InputsOf(const std::string& target) {
  std::vector<fs::path> inputs;
  for (const char* folder : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(NOCTURN_FUZZ_DIR) / folder / target;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  return inputs;
}
}  // namespace

TEST(FuzzReplay, EveryTargetHasSeedsAndRunsThemAll) {
  ASSERT_FALSE(FuzzTargets().empty());
  for (const auto& [name, target] : FuzzTargets()) {
    const std::vector<fs::path> inputs = InputsOf(name);
    EXPECT_FALSE(inputs.empty()) << name << ": no seed corpus";
    for (const fs::path& input : inputs) {
      std::ifstream in(input, std::ios::binary);
      const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      SCOPED_TRACE(input.string());
      // A fault shows as a sanitizer report (sanitizer build) or a crash; the target returns 0.
      EXPECT_EQ(target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
  }
}
