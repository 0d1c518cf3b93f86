// A real run of a timeline whose picture goes through the five post effects in a chain: the show's
// start-up and frame loop in-process, with our own timeline, read back from "Default" after a frame.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "application/Application.h"
#include "core/LogConsole.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "platform/KeyState.h"
#include "platform/Platform.h"
#include "production/DemoHooks.h"
#include "support/TestPaths.h"

namespace {
int frames = 0;
std::vector<uint8_t> picture;
int pictureWidth = 0, pictureHeight = 0;

// After the swap of frame 20, "Default" still holds that frame's picture.
void KeepFrameTwenty() {
  if (++frames != 20) return;
  Framebuffer* framebuffer = MainRenderBuffer.framebuffer.get();
  ASSERT_NE(framebuffer, nullptr);
  pictureWidth = framebuffer->width;
  pictureHeight = framebuffer->height;
  picture.assign(static_cast<size_t>(pictureWidth) * pictureHeight * 4, 0);
  glBindTexture(GL_TEXTURE_2D, framebuffer->GetColorTexture(0));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}
}  // namespace

TEST(PostChainRun, FivePostEffectsChainOverThePictureInARealRun) {
  PrepareInProcessStartUp();
  platform::SetCommandLineText("tests -win -640x480");
  static AppDescriptor descriptor;
  FillDemoDescriptor(descriptor);
  descriptor.archivePath = BinaryDir() + "/Lumicraft-Nocturn.sts";
  descriptor.sequencePath = "seq/PostChain.seq";
  descriptor.frameHook = KeepFrameTwenty;
  BaseSeed = DemoSeed = kDemoBaseSeed;
  platform::SetKeyStateOverride([](int key) { return frames >= 21 && key == GLFW_KEY_ESCAPE; });
  const size_t logStart = CopyLogText(GetLog()).size();

  Application& app = Application::Get();
  app.Init(descriptor);
  app.Run(descriptor);
  platform::SetKeyStateOverride(nullptr);
  const std::string log = CopyLogText(GetLog()).substr(logStart);

  EXPECT_EQ(frames, 21);
  ASSERT_EQ(picture.size(), static_cast<size_t>(pictureWidth) * pictureHeight * 4);
  ASSERT_GT(pictureWidth, 0);
  for (const char* line : {"[Shader] compile shPostColorBasic_frag_glsl", "[shColorGradingLUTGen] recalculating LUT",
                           "[Shader] compile shPostDistortion_frag_glsl", "[Shader] compile shPostVHS_frag_glsl",
                           "[Shader] compile shLensflare_frag_glsl", "[fxPostColorGradingAA] unload LUT"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  EXPECT_EQ(log.find("[Fx]"), std::string::npos) << log;

  // The cleared black picture became colour: the basic pass's add and vignette, the grading's table
  // strip along the bottom, the ripple, the tape's noise and the flare give many distinct colours.
  std::set<uint32_t> colours;
  double sum = 0.0;
  for (size_t i = 0; i < picture.size(); i += 4) {
    colours.insert(picture[i] | (picture[i + 1] << 8) | (picture[i + 2] << 16));
    sum += picture[i] + picture[i + 1] + picture[i + 2];
  }
  EXPECT_GT(colours.size(), 1000u);
  EXPECT_GT(sum / (picture.size() / 4 * 3 * 255.0), 0.1);

  RenderBuffer::Current = nullptr;
  MainRenderBuffer.Destroy();
  glfwDestroyWindow(MainWindow);
  glfwTerminate();
}
