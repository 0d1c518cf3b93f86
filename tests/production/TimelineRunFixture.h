// A timeline of the packed show data, loaded and played as the player does into a main render
// buffer of its own size; the production's setup (its classes, variables and seeds) is made first
// when the test asks for it.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EffectDrawFixture.h"
#include "core/DataArchive.h"
#include "display/DisplayBase.h"
#include "effects/FxClassRegistry.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "model/Variable.h"
#include "production/DemoHooks.h"
#include "production/PartCatalogue.h"
#include "production/SetupDemo.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

class TimelineRunTest : public EffectDrawTest {
 protected:
  TimelineRunTest(int width, int height, bool productionSetup)
      : width(width), height(height), productionSetup(productionSetup) {}

  void SetUp() override {
    EffectDrawTest::SetUp();
    InstallDisplayFactory();
    FramesPerSecond = 60.0f;
    DemoSeed = BaseSeed = kDemoBaseSeed;
    LoopMode = false;
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
    MainRenderBuffer.Create("Default", width, height, kRenderBufferHasFramebuffer, kFbColor);
    RenderBuffer::Bind(nullptr);
    if (productionSetup) SetupDemo(FxClassRegistry::Get());
  }
  void TearDown() override {
    SetDataReadObserver(nullptr);
    root.Clear();
    RenderBuffer::Current = nullptr;
    MainRenderBuffer.Destroy();
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    archiveScope.Leave();
    DemoSeed = BaseSeed = 0;
    EffectDrawTest::TearDown();
  }
  // The production's setup again, for another demo seed (as "-seed" sets it before the seeds are
  // generated), with nothing loaded.
  void SetupForSeed(int32_t seed) {
    root.Clear();
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    DemoSeed = seed;
    SetupDemo(FxClassRegistry::Get());
  }
  // One frame of the timeline `seconds` on, from a cleared main buffer whose viewport the frame
  // takes, as the player's frame start sets them; its pixels, bottom row first.
  std::vector<uint8_t> Frame(float seconds) {
    RenderBuffer::Bind(nullptr);
    glViewport(0, 0, width, height);
    MainRenderBuffer.framebuffer->Clear();
    root.Update(seconds);
    RenderBuffer::Bind(nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, MainRenderBuffer.framebuffer->GetFramebufferObject(0));
    std::vector<uint8_t> pixels = ReadPixels(0, 0, width, height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
  }

  // A look at a frame by hand: a PPM (top row first) named prefix + suffix + ".ppm" when the
  // environment variable `variable` gives the prefix.
  void Shot(const char* variable, const std::vector<uint8_t>& picture, const std::string& suffix) const {
    const char* prefix = std::getenv(variable);
    if (!prefix || picture.size() < static_cast<size_t>(width) * height * 4) return;
    if (FILE* f = std::fopen((std::string(prefix) + suffix + ".ppm").c_str(), "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", width, height);
      for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) std::fwrite(&picture[(static_cast<size_t>(y) * width + x) * 4], 1, 3, f);
      std::fclose(f);
    }
  }

  const int width;
  const int height;
  const bool productionSetup;
  DataArchiveScope archiveScope;
  Sequence root{1};
};

// A run of a timeline with vector objects and cameras: the first object's start fills the
// process-wide part catalogue, and the timeline's camera writes the main buffer's view, which
// outlives the buffer's framebuffer; both are put back afterwards, and frames are counted as the
// player counts them.
class ObjectTimelineRunTest : public TimelineRunTest {
 protected:
  ObjectTimelineRunTest(int width, int height) : TimelineRunTest(width, height, true) {}
  void SetUp() override {
    ReleasePartCatalogue();
    savedFrameCounter = FrameCounter;
    SaveCamera(saved, MainRenderBuffer);
    TimelineRunTest::SetUp();
  }
  void TearDown() override {
    TimelineRunTest::TearDown();
    ReleasePartCatalogue();
    SaveCamera(MainRenderBuffer, saved);
    FrameCounter = savedFrameCounter;
  }
  struct CameraState {
    glm::mat4 projection, view, viewProjection, inverseProjection, inverseView, inverseViewProjection;
    float orbitDistance, orbitPolar, orbitAzimuth, orbitPanX, orbitPanY, fieldOfView, nearPlane, farPlane;
    glm::vec3 eyePosition, angles;
    bool orbitMode;
  };
  template <class To, class From>
  static void SaveCamera(To& to, const From& from) {
    to.projection = from.projection;
    to.view = from.view;
    to.viewProjection = from.viewProjection;
    to.inverseProjection = from.inverseProjection;
    to.inverseView = from.inverseView;
    to.inverseViewProjection = from.inverseViewProjection;
    to.orbitDistance = from.orbitDistance;
    to.orbitPolar = from.orbitPolar;
    to.orbitAzimuth = from.orbitAzimuth;
    to.orbitPanX = from.orbitPanX;
    to.orbitPanY = from.orbitPanY;
    to.fieldOfView = from.fieldOfView;
    to.nearPlane = from.nearPlane;
    to.farPlane = from.farPlane;
    to.eyePosition = from.eyePosition;
    to.angles = from.angles;
    to.orbitMode = from.orbitMode;
  }
  CameraState saved{};
  int32_t savedFrameCounter = 0;

  // The player counts frames; the objects' vertex caches are renewed once per counted frame.
  std::vector<uint8_t> Frame(float seconds) {
    ++FrameCounter;
    return TimelineRunTest::Frame(seconds);
  }
  static int LitPixels(const std::vector<uint8_t>& p) {
    int n = 0;
    for (size_t i = 0; i < p.size(); i += 4) n += (p[i] + p[i + 1] + p[i + 2] > 90) ? 1 : 0;
    return n;
  }
};
