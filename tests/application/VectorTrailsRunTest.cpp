// The real program's start-up and frame loop playing a timeline of a buffer effect, line-drawing
// items and the vector-display effect: the picture on screen shows glowing trails, and a second
// picture taken later shows them decayed.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "application/Application.h"
#include "gpu/RenderBuffer.h"
#include "platform/KeyState.h"
#include "platform/Platform.h"
#include "production/DemoHooks.h"
#include "support/TestPaths.h"
#include "support/VectorLinesFx.h"

namespace {

// Frames drawn since the sweep ended at which the two pictures are taken, and what they show.
constexpr int32_t kFirstShot = 1;
constexpr int32_t kSecondShot = 30;
struct Shot {
  bool taken = false;
  double sweepLight = 0.0;  // red summed outside the dot's box
  double dotLight = 0.0;    // blue summed inside it
  int width = 0;
  int height = 0;
};
Shot first, second;
void (*demoSetup)(FxClassRegistry&) = nullptr;

void TakeShot(Shot& shot) {
  Framebuffer* fb = MainRenderBuffer.framebuffer.get();
  if (!fb) return;
  shot.width = fb->width;
  shot.height = fb->height;
  std::vector<uint8_t> pixels(static_cast<size_t>(shot.width) * shot.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fb->GetFramebufferObject());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, shot.width, shot.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // The dot sits in the bottom-left corner; the sweep covers the middle.
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * shot.width + x) * 4];
      const bool inDotBox = x < shot.width / 2 && y < shot.height / 8;
      if (inDotBox) {
        shot.dotLight += p[2];
      } else {
        shot.sweepLight += p[0];
      }
    }
  }
  shot.taken = true;
}

void ShootAtTheRightFrames() {
  const int32_t dotFrames = VectorLinesFx::Updates(VectorLinesFx::kDot);
  if (!first.taken && dotFrames == kFirstShot) TakeShot(first);
  if (!second.taken && dotFrames == kSecondShot) TakeShot(second);
}

}  // namespace

TEST(VectorTrailsRun, GlowingSweepLeavesATrailThatDecays) {
  PrepareInProcessStartUp();
  platform::SetCommandLineText("tests -win -640x480");
  static AppDescriptor descriptor;
  FillDemoDescriptor(descriptor);
  descriptor.archivePath = BinaryDir() + "/Lumicraft-Nocturn.sts";
  descriptor.sequencePath = "seq/VectorTrails.seq";
  demoSetup = descriptor.setupHook;
  descriptor.setupHook = [](FxClassRegistry& registry) {
    if (demoSetup) demoSetup(registry);
    VectorLinesFx::Register();
  };
  descriptor.frameHook = ShootAtTheRightFrames;
  for (int32_t mode = 0; mode < 4; ++mode) VectorLinesFx::Updates(mode) = 0;
  platform::SetKeyStateOverride([](int key) { return second.taken && key == GLFW_KEY_ESCAPE; });

  Application& app = Application::Get();
  app.Init(descriptor);
  app.Run(descriptor);
  platform::SetKeyStateOverride(nullptr);

  ASSERT_TRUE(first.taken);
  ASSERT_TRUE(second.taken);
  EXPECT_GT(VectorLinesFx::Updates(VectorLinesFx::kSweep), 0);
  EXPECT_GT(VectorLinesFx::Updates(VectorLinesFx::kShow), kSecondShot);
  // Right after the sweep ended its trail still glows; 30 frames later (16 decay steps) it is gone,
  // while the dot drawn every frame still shows (brighter: its own trail adds up in place).
  const double pixels = static_cast<double>(first.width) * first.height;
  EXPECT_GT(first.sweepLight / pixels, 2.0);
  EXPECT_LT(second.sweepLight, first.sweepLight * 0.02);
  EXPECT_GT(first.dotLight, 0.0);
  EXPECT_GE(second.dotLight, first.dotLight);

  RenderBuffer::Current = nullptr;
  MainRenderBuffer.Destroy();
  glfwDestroyWindow(MainWindow);
  glfwTerminate();
}
