// A real run of the vector text timeline: a text writes itself on, a travelling wave bends it and
// it sheds particles, then it morphs into a second text. Pictures are read back from "Default" at
// four timeline moments (the frame loop's own capped steps are summed here the same way).
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "application/Application.h"
#include "core/LogConsole.h"
#include "gpu/RenderBuffer.h"
#include "platform/KeyState.h"
#include "platform/Platform.h"
#include "production/DemoHooks.h"
#include "support/TestPaths.h"

namespace {

struct Shot {
  float at = 0.0f;  // timeline seconds
  bool taken = false;
  int width = 0, height = 0;
  int litColumns = 0;     // columns with a bright pixel
  double lowerLight = 0;  // light well below the text
  double light = 0;       // all light
};
// Nothing yet; fully written, waving and shedding; half-way through the morph; the second text.
Shot shots[4] = {{0.0f}, {3.0f}, {5.0f}, {7.0f}};
double previousWall = -1.0;
float timeline = 0.0f;

void Measure(Shot& shot) {
  Framebuffer* fb = MainRenderBuffer.framebuffer.get();
  if (!fb) return;
  shot.width = fb->width;
  shot.height = fb->height;
  std::vector<uint8_t> pixels(static_cast<size_t>(shot.width) * shot.height * 4);
  glBindTexture(GL_TEXTURE_2D, fb->GetColorTexture(0));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  std::vector<uint8_t> lit(shot.width, 0);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * shot.width + x) * 4];
      const int v = std::max({p[0], p[1], p[2]});
      shot.light += v;
      if (y < shot.height * 3 / 10) shot.lowerLight += v;  // rows start at the bottom
      if (v > 100) lit[x] = 1;
    }
  }
  for (uint8_t l : lit) shot.litColumns += l;
  shot.taken = true;
  // For looking at the run: NOCTURN_SHOT_DIR=/some/folder writes each picture as a PPM.
  if (const char* dir = std::getenv("NOCTURN_SHOT_DIR")) {
    const std::string path = std::string(dir) + "/textmorph-" + std::to_string(static_cast<int>(shot.at)) + ".ppm";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fprintf(f, "P6\n%d %d\n255\n", shot.width, shot.height);
      for (int y = shot.height - 1; y >= 0; --y) {
        for (int x = 0; x < shot.width; ++x)
          std::fwrite(&pixels[(static_cast<size_t>(y) * shot.width + x) * 4], 1, 3, f);
      }
      std::fclose(f);
    }
  }
}

void FollowTheTimeline() {
  const double now = glfwGetTime();
  if (previousWall >= 0.0) timeline += std::min(static_cast<float>(now - previousWall), 0.1f);
  previousWall = now;
  for (Shot& shot : shots) {
    if (!shot.taken && timeline >= shot.at) {
      Measure(shot);
      break;
    }
  }
}

}  // namespace

TEST(TextMorphRun, TextWritesOnWavesShedsParticlesAndMorphs) {
  PrepareInProcessStartUp();
  platform::SetCommandLineText("tests -win -640x480");
  static AppDescriptor descriptor;
  FillDemoDescriptor(descriptor);
  descriptor.archivePath = BinaryDir() + "/Lumicraft-Nocturn.sts";
  descriptor.sequencePath = "seq/TextMorph.seq";
  descriptor.frameHook = FollowTheTimeline;
  platform::SetKeyStateOverride([](int key) { return shots[3].taken && key == GLFW_KEY_ESCAPE; });
  const size_t logStart = CopyLogText(GetLog()).size();

  Application& app = Application::Get();
  app.Init(descriptor);
  app.Run(descriptor);
  platform::SetKeyStateOverride(nullptr);
  const std::string log = CopyLogText(GetLog()).substr(logStart);

  for (const Shot& s : shots) ASSERT_TRUE(s.taken) << s.at;
  EXPECT_EQ(log.find("[Fx]"), std::string::npos) << log;
  EXPECT_EQ(log.find("not found"), std::string::npos) << log;
  EXPECT_EQ(log.find("[fxMorph]"), std::string::npos) << log;
  const Shot &start = shots[0], &written = shots[1], &morph = shots[2], &second = shots[3];
  // The text types itself in: at the start at most its first letter, later the whole width.
  EXPECT_LT(start.litColumns, written.width / 10);
  EXPECT_GT(written.litColumns, written.width / 3);
  // Particles fall below the text, where nothing was drawn at the start.
  EXPECT_EQ(start.lowerLight, 0.0);
  EXPECT_GT(written.lowerLight, 0.0);
  // Half-way through the morph the shape between the two words spans most of a word's width (a
  // little less than a whole word, so the word's own third of the picture would be a coin toss on
  // the exact frame the shot lands on).
  EXPECT_GT(morph.litColumns, written.litColumns * 3 / 4);
  EXPECT_GT(second.litColumns, second.width / 3);

  RenderBuffer::Current = nullptr;
  MainRenderBuffer.Destroy();
  glfwDestroyWindow(MainWindow);
  glfwTerminate();
}
