// Seed textures in a played timeline: the seed-texture check timeline of the show's data, read
// from the archive the build packs, draws the production's flag cloth, land map and land sky cube
// (made by its setup from the shipped seed configuration) side by side through one fxShader item;
// the production's seed keys step the seeds and each of the three pictures changes with them, and
// stepping back brings the first picture back.
#include <epoxy/gl.h>
// After epoxy: GLFW then takes its GL declarations.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <vector>

#include "effects/FxClassRegistry.h"
#include "effects/SeedTexShader.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "platform/KeyState.h"
#include "production/DemoHooks.h"
#include "production/SetupDemo.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"
#include "support/TestPaths.h"

namespace {

class SeedTextureRun : public GlTest {
 protected:
  // One context for the process, as the shader-file effect tests keep it: the stage caches hold GL
  // objects from one suite to the next.
  static void TearDownTestSuite() {}
  void SetUp() override {
    GlTest::SetUp();
    FxClassRegistry::Get();
    FramesPerSecond = 60.0f;
    DemoSeed = BaseSeed = kDemoBaseSeed;
    LoopMode = false;
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
    MainRenderBuffer.Create("Default", 64, 64, kRenderBufferHasFramebuffer, kFbColor);
  }
  void TearDown() override {
    platform::SetKeyStateOverride(nullptr);
    root.Clear();
    RenderBuffer::Current = nullptr;
    MainRenderBuffer.Destroy();
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    archiveScope.Leave();
    DemoSeed = BaseSeed = 0;
  }
  // One frame of the timeline, then the production's key polling; the main buffer's pixels.
  std::vector<uint8_t> Frame(int heldKey) {
    platform::SetKeyStateOverride([heldKey](int key) { return key == heldKey; });
    RenderBuffer::Bind(nullptr);
    root.Update(1.0f / 60.0f);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, MainRenderBuffer.framebuffer->GetFramebufferObject(0));
    std::vector<uint8_t> pixels = ReadPixels(0, 0, 64, 64);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    PollSeedKeys();
    return pixels;
  }

  DataArchiveScope archiveScope;
  Sequence root{1};
};

// The columns of one third of the 64-pixel-wide picture (0 flag, 1 land map, 2 sky cross).
std::vector<uint8_t> Third(const std::vector<uint8_t>& pixels, int third) {
  std::vector<uint8_t> part;
  for (int y = 0; y < 64; ++y) {
    const auto row = pixels.begin() + y * 64 * 4;
    part.insert(part.end(), row + third * 21 * 4, row + (third * 21 + 20) * 4);
  }
  return part;
}

bool Varied(const std::vector<uint8_t>& pixels) {
  for (size_t i = 4; i < pixels.size(); i += 4) {
    if (pixels[i] != pixels[0] || pixels[i + 1] != pixels[1] || pixels[i + 2] != pixels[2]) return true;
  }
  return false;
}

TEST_F(SeedTextureRun, SeedKeysChangeTheSampledSeedTextures) {
  SetupDemo(FxClassRegistry::Get());
  ASSERT_TRUE(root.LoadSequence("seq/SeedTextureCheck.seq", true, true));
  root.Start();
  const std::vector<uint8_t> first = Frame(GLFW_KEY_UNKNOWN);
  EXPECT_EQ(Frame(GLFW_KEY_UNKNOWN), first) << "nothing is rendered again between generations";
  for (int third = 0; third < 3; ++third) EXPECT_TRUE(Varied(Third(first, third))) << "third " << third;

  SeedItem* flag = FindSeed("Flag_Tex", nullptr);
  ASSERT_NE(flag, nullptr);
  const int32_t number = flag->seedNumber;
  Frame(GLFW_KEY_PAGE_DOWN);  // drawn with the old seeds; the key steps them after the frame
  EXPECT_EQ(flag->seedNumber, number + 1);
  const std::vector<uint8_t> stepped = Frame(GLFW_KEY_UNKNOWN);
  for (int third = 0; third < 3; ++third) EXPECT_NE(Third(stepped, third), Third(first, third)) << "third " << third;
  Frame(GLFW_KEY_PAGE_UP);
  EXPECT_EQ(flag->seedNumber, number);
  EXPECT_EQ(Frame(GLFW_KEY_UNKNOWN), first) << "the same numbers give the same picture";
}

}  // namespace
