// The real program's start-up and frame loop playing a timeline of a buffer with a fluid layer fed
// by the wandering splat, the buffer shown full screen, a moving camera and ambient particles: the
// screen shows coloured smoke and the smoke moves between two pictures.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "application/Application.h"
#include "gpu/RenderBuffer.h"
#include "platform/KeyState.h"
#include "platform/Platform.h"
#include "production/DemoHooks.h"
#include "support/TestPaths.h"

namespace {

constexpr int32_t kFirstShot = 25;
constexpr int32_t kSecondShot = 50;
struct Shot {
  bool taken = false;
  std::vector<uint8_t> pixels;
  double light = 0.0;
};
Shot first, second;
int32_t framesShown = 0;  // of this run: the process's frame counter goes on from earlier runs
void TakeShot(Shot& shot) {
  Framebuffer* fb = MainRenderBuffer.framebuffer.get();
  if (!fb) return;
  shot.pixels.assign(static_cast<size_t>(fb->width) * fb->height * 4, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fb->GetFramebufferObject());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, fb->width, fb->height, GL_RGBA, GL_UNSIGNED_BYTE, shot.pixels.data());
  for (size_t i = 0; i < shot.pixels.size(); i += 4)
    shot.light += shot.pixels[i] + shot.pixels[i + 1] + shot.pixels[i + 2];
  shot.light /= static_cast<double>(fb->width) * fb->height;
  shot.taken = true;
}

void ShootAtTheRightFrames() {
  ++framesShown;
  if (!first.taken && framesShown >= kFirstShot) TakeShot(first);
  if (!second.taken && framesShown >= kSecondShot) TakeShot(second);
}

}  // namespace

TEST(FluidSmokeRun, SplatsMakeMovingSmoke) {
  PrepareInProcessStartUp();
  first = second = Shot();
  framesShown = 0;
  platform::SetCommandLineText("tests -win -320x180");
  static AppDescriptor descriptor;
  FillDemoDescriptor(descriptor);
  descriptor.archivePath = BinaryDir() + "/Lumicraft-Nocturn.sts";
  descriptor.sequencePath = "seq/FluidSmoke.seq";
  descriptor.frameHook = ShootAtTheRightFrames;
  platform::SetKeyStateOverride([](int key) { return second.taken && key == GLFW_KEY_ESCAPE; });

  Application& app = Application::Get();
  app.Init(descriptor);
  app.Run(descriptor);
  platform::SetKeyStateOverride(nullptr);

  ASSERT_TRUE(first.taken);
  ASSERT_TRUE(second.taken);
  ASSERT_EQ(first.pixels.size(), second.pixels.size());
  // Smoke on screen, brighter than the dust alone would make it.
  EXPECT_GT(first.light, 8.0);
  EXPECT_GT(second.light, 8.0);
  // The smoke moved: many pixels changed clearly between the pictures.
  size_t changed = 0;
  for (size_t i = 0; i < first.pixels.size(); i += 4) {
    if (std::abs(int(first.pixels[i]) - int(second.pixels[i])) > 24) ++changed;
  }
  EXPECT_GT(changed, first.pixels.size() / 4 / 50);

  RenderBuffer::Current = nullptr;
  MainRenderBuffer.Destroy();
  glfwDestroyWindow(MainWindow);
  glfwTerminate();
}
