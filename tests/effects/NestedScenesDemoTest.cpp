// The nested-scenes demo timeline of the show's data, read from the archive the build packs and
// played frame by frame in the hidden GL window until it stops at its end: two scene files played
// nested, one into a buffer of its own (cleared to its back colour, read back) that a later item
// names, a keyed camera in a scene and camera references publishing into the right buffers.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/FxClassRegistry.h"
#include "effects/fxBufferSequence.h"
#include "effects/fxCamera.h"
#include "effects/fxCameraReference.h"
#include "effects/fxDemoGlobalParams.h"
#include "effects/fxReference.h"
#include "effects/fxSequence.h"
#include "gpu/RenderBuffer.h"
#include "model/Sequence.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"
#include "support/TestPaths.h"

namespace {

class NestedScenesDemoTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    FxClassRegistry::Get();
    FramesPerSecond = 60.0f;
    archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
    MainRenderBuffer.Create("Default", 128, 72, kRenderBufferHasFramebuffer, kFbColor | kFbDepth);
  }
  void TearDown() override {
    root.Clear();
    RenderBuffer::Current = nullptr;
    MainRenderBuffer.Destroy();
    // The timeline's cameras published their pose into the main buffer.
    ResetMainBufferCamera();
    archiveScope.Leave();
    FramesPerSecond = 60.0f;
  }

  DataArchiveScope archiveScope;
  Sequence root{1};
};

TEST_F(NestedScenesDemoTest, PlaysToItsEnd) {
  ASSERT_TRUE(root.LoadSequence("seq/NestedScenesDemo.seq", true, true));
  EXPECT_FLOAT_EQ(FramesPerSecond, 60.0f);
  auto* rootCam = dynamic_cast<fxCamera*>(root.FindFx("RootCam"));
  auto* offscreen = dynamic_cast<fxBufferSequence*>(root.FindFx("SceneBuffer"));
  auto* sceneA = dynamic_cast<fxSequence*>(root.FindFx("SceneA"));
  ASSERT_NE(rootCam, nullptr);
  ASSERT_NE(offscreen, nullptr);
  ASSERT_NE(sceneA, nullptr);
  ASSERT_NE(root.FindFx("ShowScene"), nullptr) << "the later item that names the buffer";
  EXPECT_EQ(static_cast<fxBase*>(DemoGlobalParams::Current), root.FindFx("Globals"));
  auto* sceneCam = dynamic_cast<fxCamera*>(sceneA->nested.FindFx("SceneCam"));
  auto* sceneCamAgain = dynamic_cast<fxCameraReference*>(sceneA->nested.FindFx("SceneCamAgain"));
  auto* borrowed = dynamic_cast<fxReference*>(sceneA->nested.FindFx("GlobalsHere"));
  auto* rootCamHere = dynamic_cast<fxCameraReference*>(offscreen->nested.FindFx("RootCamHere"));
  ASSERT_NE(sceneCam, nullptr);
  ASSERT_NE(sceneCamAgain, nullptr);
  ASSERT_NE(borrowed, nullptr);
  ASSERT_NE(rootCamHere, nullptr);
  EXPECT_EQ(sceneCamAgain->Camera, sceneCam);
  EXPECT_EQ(rootCamHere->Camera, rootCam) << "found in the enclosing timeline";
  EXPECT_EQ(borrowed->Clone(), nullptr) << "nested, the referenced effect runs in the main timeline";
  ASSERT_NE(offscreen->buffer.framebuffer, nullptr);
  EXPECT_EQ(offscreen->buffer.height, 36);

  root.Start();
  int frames = 0;
  std::vector<float> sceneEyeX;
  while (root.playing && frames < 100) {
    RenderBuffer::Bind(nullptr);
    root.Update(0.1f);
    ++frames;
    EXPECT_EQ(RenderBuffer::Current, &MainRenderBuffer) << "frame " << frames;
    if (sceneA->nested.playing) {
      // The scene's camera (and its reference) published last into the main buffer; the root camera
      // reached the offscreen buffer through the reference in the other scene.
      EXPECT_EQ(MainRenderBuffer.view, sceneCam->View) << "frame " << frames;
      sceneEyeX.push_back(MainRenderBuffer.inverseView[3].x);
    }
    EXPECT_EQ(offscreen->buffer.view, rootCam->View) << "frame " << frames;
  }
  EXPECT_FALSE(root.playing);
  EXPECT_EQ(frames, 50) << "299 frames at 60 per second, in steps of 0.1 s";
  EXPECT_FALSE(sceneA->nested.playing) << "the shorter scene rests at its end";
  ASSERT_GE(sceneEyeX.size(), 2u);
  EXPECT_LT(sceneEyeX.front(), sceneEyeX.back()) << "the keyed camera travelled";
  EXPECT_NEAR(glm::vec3(rootCam->Transform.matrix[3]).z, -40.0f, 0.5f);

  glBindFramebuffer(GL_READ_FRAMEBUFFER, offscreen->buffer.framebuffer->GetFramebufferObject(0));
  const std::vector<uint8_t> pixels = ReadPixels(0, 0, 8, 8);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_NEAR(pixels[i], 26, 1);
    ASSERT_NEAR(pixels[i + 1], 51, 1);
    ASSERT_NEAR(pixels[i + 2], 102, 1);
  }
}

}  // namespace
