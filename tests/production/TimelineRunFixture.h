// A timeline of the packed show data, loaded and played as the player does into a main render
// buffer of its own size; the production's setup (its classes, variables and seeds) is made first
// when the test asks for it.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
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

  const int width;
  const int height;
  const bool productionSetup;
  DataArchiveScope archiveScope;
  Sequence root{1};
};
