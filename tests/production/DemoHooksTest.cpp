// The production's descriptor values, its command-line switches and its seed keys.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>

#include "model/Seed.h"
#include "model/Sequence.h"
#include "model/Variable.h"
#include "platform/KeyState.h"
#include "core/LogConsole.h"
#include "production/DemoHooks.h"
#include "production/SetupDemo.h"

namespace {
// Fresh production globals and a descriptor of our own for every test.
class DemoHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    BaseSeed = DemoSeed = kDemoBaseSeed;
    LoopMode = false;
    RandomSeedTaken = false;
    FillDemoDescriptor(descriptor);
  }
  void TearDown() override {
    DemoDescriptor = nullptr;
    LoopMode = false;
    RandomSeedTaken = false;
  }
  AppDescriptor descriptor;
};
}  // namespace

TEST_F(DemoHooks, DescriptorValues) {
  AppDescriptor d;
  FillDemoDescriptor(d);
  EXPECT_EQ(DemoDescriptor, &d);
  EXPECT_EQ(d.title, "Kalmeria 2023 - Lumicraft - NOCTURN");
  EXPECT_EQ(d.shortName, "NOCTURN");
  EXPECT_EQ(d.dataFolder, "DataFarvoyage");
  EXPECT_EQ(d.archivePath, "./Lumicraft-Nocturn.sts");
  EXPECT_EQ(d.loadingListPath, "csv/demo.csv");
  EXPECT_EQ(d.sequencePath, "seq/_DemoFull_.seq");
  EXPECT_EQ(d.launcherWidth, 500);
  EXPECT_EQ(d.launcherHeight, 400);
  EXPECT_EQ(d.framebufferFlags, 0x400);
  EXPECT_EQ(d.renderBufferFlags, 0x01000000);
  EXPECT_EQ(d.commandLineHook, &ParseDemoCommandLine);
  EXPECT_EQ(d.launcherOptionsHook, &DrawDemoLauncherOptions);
  EXPECT_EQ(d.frameHook, &PollSeedKeys);
  EXPECT_EQ(d.setupHook, SetupDemo);
  EXPECT_EQ(d.loopStartFrame, 0);
  EXPECT_EQ(d.loopEndFrame, -1);
  EXPECT_FALSE(d.loopEnabled);
}

TEST_F(DemoHooks, RandomSeedFormula) {
  // Reversed words worked out by hand from one LCG step; t = 3 gives a negative word.
  EXPECT_EQ(RandomDemoSeed(0), 788988);          // 0x3C6EF35F -> 0x5FF36E3C
  EXPECT_EQ(RandomDemoSeed(2), 601788);          // 0x3CA1BF79 -> 0x79BFA13C
  EXPECT_EQ(RandomDemoSeed(3), -347588);         // 0x3CBB2586 -> 0x8625BB3C, negative
  EXPECT_EQ(RandomDemoSeed(1700000000), 28444);  // 0x5CB8305F -> 0x5F30B85C
}

TEST_F(DemoHooks, CommandLineSwitches) {
  struct Case {
    const char* commandLine;
    int32_t seed;
    bool loop;
  };
  const std::string longTail(10000, 'z');
  const std::string longHex = " -seed " + std::string(5000, '7');
  const Case cases[] = {
      {"/opt/nocturn", 0x2023, false},
      {"/opt/nocturn -seed 1A2B", 0x1A2B, false},
      {"/opt/nocturn -seed 1A2B -loop", 0x1A2B, true},  // reading stops at the dash
      {"/opt/nocturn -seed1a2b", 0x1A2B, false},        // the launcher's own form
      {"/opt/nocturn -seed 0x 2023", 0x2023, false},
      {"/opt/nocturn -seed 123456789", 0x12345678, false},  // 8 digits at most
      {"/opt/nocturn -seed ffffffff", -1, false},
      {"/opt/nocturn -seed FFF0BDC1", -999999, false},  // a negative random seed reads back
      {"/opt/nocturn -seed zz9", 0, false},             // junk gives 0
      {"/opt/nocturn -seed", 0, false},                 // nothing after the switch gives 0
      {"/opt/nocturn -seed -loop", 0, true},
      {"/opt/nocturn -loop -seed 2024", 0x2024, true},
  };
  for (const Case& c : cases) {
    DemoSeed = kDemoBaseSeed;
    LoopMode = false;
    descriptor.loopEnabled = false;
    descriptor.loopEndFrame = -1;
    ParseDemoCommandLine(c.commandLine);
    EXPECT_EQ(DemoSeed, c.seed) << c.commandLine;
    EXPECT_EQ(LoopMode, c.loop) << c.commandLine;
    EXPECT_EQ(descriptor.loopEnabled, c.loop) << c.commandLine;
    EXPECT_EQ(descriptor.loopEndFrame, c.loop ? 15966 : 0) << c.commandLine;
    EXPECT_EQ(descriptor.loopStartFrame, 0) << c.commandLine;
  }
  // Very long seed texts are read like short ones.
  ParseDemoCommandLine("/opt/nocturn -seed " + longTail);
  EXPECT_EQ(DemoSeed, 0);
  ParseDemoCommandLine("/opt/nocturn" + longHex);
  EXPECT_EQ(DemoSeed, 0x77777777);

  // A -seed without a hexadecimal digit is said in the log, once per command line.
  const char* const noDigit = "-seed is followed by no hexadecimal digit; seed 0 is used\n";
  for (const char* line : {"/opt/nocturn -seed zz9", "/opt/nocturn -seed", "/opt/nocturn -seed -loop"}) {
    ClearLog();
    ParseDemoCommandLine(line);
    ParseDemoCommandLine(line);
    const std::string log = CopyLogText(GetLog());
    EXPECT_NE(log.find(noDigit), std::string::npos) << line;
    EXPECT_EQ(log.find(noDigit), log.rfind(noDigit)) << line;
  }
  // More than 8 digits: the seed is cut to the first 8, and the log says so once.
  const struct {
    std::string line;
    const char* said;
  } cut[] = {{"/opt/nocturn -seed 123456789", "-seed has 9 hexadecimal digits, more than 8: it is cut to seed 12345678\n"},
             {"/opt/nocturn -seed 0x1234 5678 9A -loop",
              "-seed has 10 hexadecimal digits, more than 8: it is cut to seed 12345678\n"},
             {"/opt/nocturn" + longHex, "-seed has 5000 hexadecimal digits, more than 8: it is cut to seed 77777777\n"}};
  for (const auto& c : cut) {
    ClearLog();
    ParseDemoCommandLine(c.line);
    ParseDemoCommandLine(c.line);
    const std::string log = CopyLogText(GetLog());
    EXPECT_NE(log.find(c.said), std::string::npos) << c.line << "\n" << log;
    EXPECT_EQ(log.find(c.said), log.rfind(c.said)) << c.line;
  }
  for (const char* line : {"/opt/nocturn -seed 0x 2023", "/opt/nocturn -seed 0", "/opt/nocturn -seed 12345678 -loop"}) {
    ClearLog();
    ParseDemoCommandLine(line);
    EXPECT_EQ(CopyLogText(GetLog()).find("no hexadecimal digit"), std::string::npos) << line;
    EXPECT_EQ(CopyLogText(GetLog()).find("more than 8"), std::string::npos) << line;
  }
}

TEST_F(DemoHooks, LoopIsStickyAcrossCalls) {
  ParseDemoCommandLine("/opt/nocturn -loop");
  ParseDemoCommandLine("/opt/nocturn");
  EXPECT_TRUE(LoopMode);
  EXPECT_TRUE(descriptor.loopEnabled);
  EXPECT_EQ(descriptor.loopEndFrame, 15966);
}

TEST_F(DemoHooks, RandomSeedIsDrawnOnceAndSeedWins) {
  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  ParseDemoCommandLine("/opt/nocturn -random");
  const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
  EXPECT_TRUE(RandomSeedTaken);
  EXPECT_GT(DemoSeed, -1000000);
  EXPECT_LT(DemoSeed, 1000000);
  std::set<int32_t> possible;
  for (uint32_t t = before; t <= after; ++t) possible.insert(RandomDemoSeed(t));
  EXPECT_TRUE(possible.count(DemoSeed)) << DemoSeed;

  // The hook runs again every launcher frame: the seed is not drawn again.
  DemoSeed = 42;
  ParseDemoCommandLine("/opt/nocturn -random");
  EXPECT_EQ(DemoSeed, 42);

  // "-seed" comes after "-random" and wins.
  RandomSeedTaken = false;
  ParseDemoCommandLine("/opt/nocturn -random -seed 10");
  EXPECT_EQ(DemoSeed, 0x10);
  EXPECT_TRUE(RandomSeedTaken);
}

TEST_F(DemoHooks, WithoutADescriptorOnlyTheGlobalsChange) {
  DemoDescriptor = nullptr;
  ParseDemoCommandLine("/opt/nocturn -seed 5 -loop");
  EXPECT_EQ(DemoSeed, 5);
  EXPECT_TRUE(LoopMode);
  EXPECT_FALSE(descriptor.loopEnabled);
}

namespace {
// Two registered seeds whose numbers the keys step.
class SeedKeys : public DemoHooks {
 protected:
  void SetUp() override {
    DemoHooks::SetUp();
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
    first = CreateSeedFloat("KeysA", "x");
    second = CreateSeedInt("KeysB", "x");
  }
  void TearDown() override {
    platform::SetKeyStateOverride(nullptr);
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
    DemoHooks::TearDown();
  }
  void Press(std::set<int> keys) {
    platform::SetKeyStateOverride([keys](int key) { return keys.count(key) > 0; });
  }
  SeedItem* first = nullptr;
  SeedItem* second = nullptr;
};
}  // namespace

TEST_F(SeedKeys, StepEverySeedOncePerFrame) {
  struct Case {
    std::set<int> keys;
    int32_t step;
  };
  const Case cases[] = {
      {{}, 0},
      {{GLFW_KEY_KP_ADD}, 1},
      {{GLFW_KEY_PAGE_DOWN}, 1},
      {{GLFW_KEY_KP_ADD, GLFW_KEY_PAGE_DOWN}, 1},  // one step per frame
      {{GLFW_KEY_KP_SUBTRACT}, -1},
      {{GLFW_KEY_PAGE_UP}, -1},
      {{GLFW_KEY_PAGE_UP, GLFW_KEY_KP_ADD}, 1},                  // next before previous
      {{GLFW_KEY_KP_ENTER, GLFW_KEY_MINUS, GLFW_KEY_EQUAL}, 0},  // main-keyboard keys do nothing
  };
  for (const Case& c : cases) {
    const int32_t a = first->seedNumber, b = second->seedNumber;
    Press(c.keys);
    PollSeedKeys();
    EXPECT_EQ(first->seedNumber, a + c.step) << c.step;
    EXPECT_EQ(second->seedNumber, b + c.step) << c.step;
  }
  EXPECT_EQ(DemoSeed, kDemoBaseSeed);  // the keys step the seeds, not the demo seed
}

TEST_F(SeedKeys, HoldingPageDownForSixtyFramesStepsSixty) {
  const int32_t start = first->seedNumber;
  ParamsChanged = false;
  Press({GLFW_KEY_PAGE_DOWN});
  for (int frame = 0; frame < 60; ++frame) PollSeedKeys();
  EXPECT_EQ(first->seedNumber, start + 60);
  EXPECT_TRUE(ParamsChanged);  // drivers evaluate again in the next frame
}
