// The real program playing a timeline of a buffer effect, the SVG drawing effect with the show's
// emblem and the vector display: the emblem's outline glows on screen.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdint>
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

constexpr int32_t kShotFrame = 12;
int32_t frames = 0;
bool taken = false;
int width = 0, height = 0;
std::vector<uint8_t> picture;

void ShootOnce() {
  if (taken || ++frames < kShotFrame) return;
  Framebuffer* fb = MainRenderBuffer.framebuffer.get();
  if (!fb) return;
  width = fb->width;
  height = fb->height;
  picture.assign(static_cast<size_t>(width) * height * 4, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fb->GetFramebufferObject());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
  taken = true;
}

const uint8_t* Pixel(int x, int y) { return &picture[(static_cast<size_t>(y) * width + x) * 4]; }

}  // namespace

TEST(SvgEmblemRun, EmblemOutlineGlowsOnScreen) {
  PrepareInProcessStartUp();
  platform::SetCommandLineText("tests -win -640x480");
  static AppDescriptor descriptor;
  FillDemoDescriptor(descriptor);
  descriptor.archivePath = BinaryDir() + "/Lumicraft-Nocturn.sts";
  descriptor.sequencePath = "seq/SvgEmblem.seq";
  descriptor.frameHook = ShootOnce;
  platform::SetKeyStateOverride([](int key) { return taken && key == GLFW_KEY_ESCAPE; });

  Application& app = Application::Get();
  app.Init(descriptor);
  app.Run(descriptor);
  platform::SetKeyStateOverride(nullptr);

  ASSERT_TRUE(taken);
  // The lines are drawn in cyan (0.2, 0.8, 1): lit pixels are blue-green, not red, and there are
  // many of them; the emblem is centred, so the middle holds light while the far corners stay dark.
  int64_t lit = 0, cyan = 0;
  double centreLight = 0.0, cornerLight = 0.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = Pixel(x, y);
      const int light = p[0] + p[1] + p[2];
      if (light > 60) {
        ++lit;
        if (p[2] > p[0] && p[1] > p[0]) ++cyan;
      }
      const bool centre = std::abs(x - width / 2) < width / 4 && std::abs(y - height / 2) < height / 4;
      const bool corner = (x < width / 16 || x >= width - width / 16) && (y < height / 16 || y >= height - height / 16);
      if (centre) centreLight += light;
      if (corner) cornerLight += light;
    }
  }
  EXPECT_GT(lit, 2000);
  EXPECT_GT(cyan, lit * 9 / 10);
  EXPECT_GT(centreLight, 0.0);
  EXPECT_LT(cornerLight, centreLight * 0.01);

  RenderBuffer::Current = nullptr;
  MainRenderBuffer.Destroy();
  glfwDestroyWindow(MainWindow);
  glfwTerminate();
}
