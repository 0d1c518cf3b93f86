// The show's own start-up and frame loop in-process, driven through the key seam.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>

#include "AppTestSupport.h"
#include "application/Application.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "platform/KeyState.h"
#include "platform/Platform.h"
#include "production/DemoHooks.h"
#include "production/PartCatalogue.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace {
int framesSeen = 0;
void CountFrameThenPollSeedKeys() {
  ++framesSeen;
  PollSeedKeys();
}
}  // namespace

// Page Down held for two frames steps every seed twice; Escape at frame 5 ends the run long
// before the timeline's end frame.
TEST(ShowRun, SeedKeysStepTheSeedsAndEscapeEndsTheRunMidTimeline) {
  PrepareInProcessStartUp();
  platform::SetCommandLineText("tests -win -640x480");
  static AppDescriptor descriptor;
  FillDemoDescriptor(descriptor);
  descriptor.archivePath = BinaryDir() + "/Lumicraft-Nocturn.sts";
  descriptor.frameHook = CountFrameThenPollSeedKeys;
  BaseSeed = DemoSeed = kDemoBaseSeed;
  SeedFloat* seed = CreateSeedFloat("KeyTestSeed", "=1");
  ASSERT_NE(seed, nullptr);

  platform::SetKeyStateOverride([](int key) {
    if (framesSeen < 3) return key == GLFW_KEY_PAGE_DOWN;
    return framesSeen >= 5 && key == GLFW_KEY_ESCAPE;
  });
  Application& app = Application::Get();
  app.Init(descriptor);
  // The setup hook read the seed configuration, which applies every seed: seed 0's first draw.
  const int32_t numberAfterSetup = seed->seedNumber;
  ASSERT_FALSE(seed->seeds.empty());
  const float valueAfterSetup = seed->seeds[0].random;
  EXPECT_EQ(numberAfterSetup, 0);
  EXPECT_NEAR(valueAfterSetup, 0.9018016f, 1e-6f);

  EXPECT_TRUE(app.Run(descriptor));
  platform::SetKeyStateOverride(nullptr);

  EXPECT_EQ(framesSeen, 5);  // the show's timeline lasts far more frames than that
  EXPECT_EQ(seed->seedNumber, numberAfterSetup + 2);
  ASSERT_FALSE(seed->seeds.empty());
  EXPECT_NE(seed->seeds[0].random, valueAfterSetup);  // the new number generated new values

  // The journey's first vector object filled the part catalogue; the player frees it in its exit
  // release, which this in-process run does not reach.
  ReleasePartCatalogue();
  RenderBuffer::Current = nullptr;
  MainRenderBuffer.Destroy();
  glfwDestroyWindow(MainWindow);
  glfwTerminate();
}
