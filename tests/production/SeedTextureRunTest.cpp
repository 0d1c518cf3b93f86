// A seed texture in a played timeline: the seed-texture check timeline of the show's data, read
// from the archive the build packs, draws a shader-generated seed texture through an fxShader item;
// the production's seed keys step the seed and the picture on screen changes with it, and stepping
// back brings the first picture back.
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
    SeedManager::DeleteAllForTests();
    archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
    MainRenderBuffer.Create("Default", 64, 64, kRenderBufferHasFramebuffer, kFbColor);
  }
  void TearDown() override {
    platform::SetKeyStateOverride(nullptr);
    root.Clear();
    RenderBuffer::Current = nullptr;
    MainRenderBuffer.Destroy();
    SeedManager::DeleteAllForTests();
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

TEST_F(SeedTextureRun, SeedKeysChangeTheSampledSeedTexture) {
  // The production's setup makes no seed of this kind yet: the run makes the one it shows, with a
  // configuration entry of the seed file's form whose two passes come from the archive.
  SeedTexShader* nebula = CreateSeedTexShader("Tex_Nebula");
  Json::Value entries;
  ASSERT_TRUE(JsonParse(R"([{"Name": "Tex_Nebula", "Default": 0, "sizeX": 128, "sizeY": 128, "TexFilter": 1,
      "TexWrapU": 2, "TexWrapV": 2, "SetupUV.x": 1, "SetupUV.y": 1, "SetupUV.z": 1, "SetupUV.w": 1,
      "SetupMat.x": 1, "SetupMat.y": 1, "SetupMat.z": 1, "SetupMat.w": 1,
      "Shaders": [{"_Name": "shader/post/SeedNebula.fs", "_Enabled": true},
                  {"_Name": "shader/post/SeedSoften.fs", "_Enabled": true}]}])",
                        entries));
  SeedManager::LoadEntries(entries);
  for (SeedItem* seed : SeedManager::List()) seed->Apply();
  ASSERT_EQ(nebula->chain.passes.size(), 2u);
  for (const auto& pass : nebula->chain.passes) ASSERT_TRUE(pass->errorText.empty()) << pass->errorText;

  ASSERT_TRUE(root.LoadSequence("seq/SeedTextureCheck.seq", true, true));
  root.Start();
  const std::vector<uint8_t> first = Frame(GLFW_KEY_UNKNOWN);
  EXPECT_EQ(Frame(GLFW_KEY_UNKNOWN), first) << "nothing is rendered again between generations";
  // Something was drawn: the picture is not one flat colour.
  bool varied = false;
  for (size_t i = 4; i < first.size() && !varied; i += 4) varied = first[i] != first[0] || first[i + 1] != first[1];
  EXPECT_TRUE(varied);

  const int32_t number = nebula->seedNumber;
  Frame(GLFW_KEY_PAGE_DOWN);  // drawn with the old seed; the key steps it after the frame
  EXPECT_EQ(nebula->seedNumber, number + 1);
  const std::vector<uint8_t> stepped = Frame(GLFW_KEY_UNKNOWN);
  EXPECT_NE(stepped, first);
  Frame(GLFW_KEY_PAGE_UP);
  EXPECT_EQ(nebula->seedNumber, number);
  EXPECT_EQ(Frame(GLFW_KEY_UNKNOWN), first) << "the same number gives the same picture";
}

}  // namespace
