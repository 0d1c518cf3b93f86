// The seed-name timeline of the show's data, loaded from the archive the build packs with the
// production's own setup: the files its load reads are exactly those the packing script lists for
// it, an image item shows the names' buffer on the main render buffer, and the seed keys' step
// changes the names there.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "EffectDrawFixture.h"
#include "core/DataArchive.h"
#include "display/DisplayBase.h"
#include "effects/FxClassRegistry.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "model/Variable.h"
#include "production/DemoHooks.h"
#include "production/SetupDemo.h"
#include "production/fxBufferSeedNames.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace {

std::vector<std::string> loadReads;
void RecordRead(int32_t bytes) {
  if (bytes > 0) loadReads.push_back(LastResolvedDataPath());
}

class SeedNamesTimeline : public EffectDrawTest {
 protected:
  static constexpr int kW = 128;
  static constexpr int kH = 72;

  void SetUp() override {
    EffectDrawTest::SetUp();
    InstallDisplayFactory();
    FramesPerSecond = 60.0f;
    DemoSeed = BaseSeed = kDemoBaseSeed;
    LoopMode = false;
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    fxBufferSeedNames::ReleaseSyllables();
    archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
    MainRenderBuffer.Create("Default", kW, kH, kRenderBufferHasFramebuffer, kFbColor);
    RenderBuffer::Bind(nullptr);
    SetupDemo(FxClassRegistry::Get());
  }
  void TearDown() override {
    SetDataReadObserver(nullptr);
    root.Clear();
    RenderBuffer::Current = nullptr;
    MainRenderBuffer.Destroy();
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    fxBufferSeedNames::ReleaseSyllables();
    archiveScope.Leave();
    DemoSeed = BaseSeed = 0;
    EffectDrawTest::TearDown();
  }
  // One frame of the timeline; the main buffer's pixels.
  std::vector<uint8_t> Frame() {
    RenderBuffer::Bind(nullptr);
    MainRenderBuffer.framebuffer->Clear();
    root.Update(1.0f / 60.0f);
    RenderBuffer::Bind(nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, MainRenderBuffer.framebuffer->GetFramebufferObject(0));
    return ReadPixels(0, 0, kW, kH);
  }
  // Pixels of the names' warm colour (red well above blue), unlike the bluish background and grey bands.
  static int NamePixels(const std::vector<uint8_t>& p) {
    int n = 0;
    for (size_t i = 0; i < p.size(); i += 4) n += (p[i] > 120 && p[i] > p[i + 2] + 40) ? 1 : 0;
    return n;
  }

  DataArchiveScope archiveScope;
  Sequence root{1};
};

TEST_F(SeedNamesTimeline, LoadReadsWhatTheListSaysAndTheImageShowsTheNames) {
  loadReads.clear();
  SetDataReadObserver(RecordRead);
  ASSERT_TRUE(root.LoadSequence("seq/SeedNames.seq", true, true));
  SetDataReadObserver(nullptr);

  // What the packing script lists for this timeline ("name;bytes;" a line), made by the build.
  std::ifstream listFile(BinaryDir() + "/tests/production/names-stage/DataFarvoyage/csv/names.csv");
  std::vector<std::string> expected;
  for (std::string line; std::getline(listFile, line);)
    if (!line.empty()) expected.push_back("DataFarvoyage/" + line.substr(0, line.find(';')));
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> read = loadReads;
  std::sort(read.begin(), read.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(read, expected);
  // The syllables once, the font the item names (the default serif face is not shipped).
  EXPECT_EQ(std::count(read.begin(), read.end(), "DataFarvoyage/font/common-syllables.txt"), 1);
  EXPECT_EQ(std::count(read.begin(), read.end(), "DataFarvoyage/Font/Retronoid.ttf"), 1);

  root.Start();
  const std::vector<uint8_t> first = Frame();
  EXPECT_GT(NamePixels(first), 40);
  EXPECT_EQ(Frame(), first) << "an unchanged seed shows the same names";
  SeedManager::NextSeed();
  const std::vector<uint8_t> stepped = Frame();
  EXPECT_GT(NamePixels(stepped), 40);
  EXPECT_NE(stepped, first);
  SeedManager::PreviousSeed();
  EXPECT_EQ(Frame(), first);
}

}  // namespace
