// A timeline drawn through the frame bracket into a small main buffer, for the effects that fill
// the vector display: the effect registry, display factory and built-in shaders are set up per
// test, and frames play at exactly 60 per second.
#pragma once

#include <epoxy/gl.h>

#include <string>

#include "display/DisplayBase.h"
#include "effects/FxClassRegistry.h"
#include "effects/TextureNameLookups.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "shaders/BuiltinShaders.h"
#include "support/GlTestWindow.h"

template <int Size>
class VectorTimelineTest : public GlTest {
 protected:
  // Everything drawn is finished and released before the window goes; GLFW stays initialised (as in
  // the gpu tests): terminating it unloads the driver, whose last blocks would then look like leaks.
  static void TearDownTestSuite() {
    if (window) {
      glFinish();
      if (releaseContextObjects) releaseContextObjects();
      ReleaseGpuObjects();
      glfwDestroyWindow(window);
    }
    window = nullptr;
    SetGlContextAlive(false);
  }

  void SetUp() override {
    GlTest::SetUp();
    SetGlContextAlive(true);
    InstallDisplayFactory();
    InstallTextureNameLookups();
    InitBuiltinShaders();
    FxClassRegistry::Get();
    VectorHistoryIndex = 0;
    MainRenderBuffer.Create("Default", Size, Size, kRenderBufferHasFramebuffer, kFbColor | kFbDepth);
    RenderBuffer::Current = nullptr;
    RenderBuffer::Bind(&MainRenderBuffer);
  }

  void TearDown() override {
    sequence.Clear();
    RenderBuffer::Current = nullptr;
    MainRenderBuffer.Destroy();
    ReleaseBuiltinShaders();
    VectorHistoryIndex = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The factory is process-wide: the suites after these expect render buffers without layers.
    SetDisplayFactory(nullptr);
  }

  void Load(const std::string& tracks) {
    Json::Value root;
    ASSERT_TRUE(JsonParse(R"({"FramerateBPM": 120, "FramerateSubdiv": 30, "Tracks": [)" + tracks + "]}", root));
    sequence.LoadJson(root, true, true);
    sequence.Start();
    // Frames then land mid-frame on the timeline: the first update plays frame 1.
    sequence.time = 0.5f / 60.0f;
  }

  // One frame of the frame loop at 60 frames per second.
  void Frame() {
    const float step = 1.0f / 60.0f;
    BeginFrame(total, step, false);
    sequence.Update(step);
    EndFrame(0);
    total += step;
  }

  template <typename T>
  T* Fx(const std::string& name) {
    return dynamic_cast<T*>(sequence.FindFx(name));
  }

  Sequence sequence{1};
  double total = 0.0;
};
