// Fixture of the post-processing tests: the hidden GL window, the built-in shaders, the show's
// packed data (for the noise images) and a small float render target made current, with helpers
// to paint a picture into it, read it back and update an effect at a given local time.
#pragma once

#include <epoxy/gl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "effects/fxBase.h"
#include "gpu/RenderBuffer.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"

class PostTest : public GlTest {
 public:
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static constexpr int kSize = 32;

  // Paints the current side of the target's framebuffer (x to the right, y up from the bottom row).
  void Fill(RenderBuffer& buffer, const std::function<glm::vec4(int x, int y)>& pixel);
  void Fill(const std::function<glm::vec4(int x, int y)>& pixel) { Fill(target, pixel); }
  // The bound framebuffer's pixels as floats, bottom row first, width x height.
  static std::vector<glm::vec4> Read(int width = kSize, int height = kSize);
  // One frame of the effect at the given local time, as the timeline runs it.
  static void Update(fxBase& fx, float localTime = 0.0f);
  static std::string LogText();

  // An effect of class Fx made through its registered factory (descriptor filled first).
  template <class Fx>
  static std::unique_ptr<Fx> Make() {
    return std::unique_ptr<Fx>(static_cast<Fx*>(Fx::Create(Fx::InitClassDesc())));
  }

  RenderBuffer target;
  DataArchiveScope archive;
};

// Component-wise closeness of two colours (alpha included).
::testing::AssertionResult Near(const glm::vec4& actual, const glm::vec4& expected, float tolerance);
