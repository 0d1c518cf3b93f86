// SVG drawings as the source of the effects that read another item's shape graph or a drawing file:
// a travelling wave bends an SVG item's polyline, an emitter sheds particles along it, and a morph
// goes from an SVG file's outline to a text's. Drawn through a timeline into a 64 × 64 main buffer
// (the default camera: about 0.6 pixel per unit at z = 0, origin in the middle) and read back.
#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "VectorTimelineFixture.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "display/ParticleSystem.h"
#include "effects/fxMorph.h"
#include "effects/fxParticleEmitter.h"
#include "effects/fxSVG.h"
#include "effects/fxVectorDeformWave.h"
#include "support/ArchiveFixture.h"

namespace {

constexpr int kSize = 64;

std::string Item(int start, int end, const std::string& cls, const std::string& properties) {
  return R"({"Items": [{"FrameStart": )" + std::to_string(start) + R"(, "FrameEnd": )" + std::to_string(end) +
         R"(, "FX": {"Class": ")" + cls + R"(", "Properties": {)" + properties + "}}}]}";
}

// The display effect: no trails, so each picture is the frame's own drawing.
const std::string kDisplay = Item(0, 59, "fxVectorDisplay", R"("Name": "Glow", "Decay Steps": 1)");

// A horizontal polyline of five points, 40 wide, in a 100 × 100 drawing: the automatic transform
// centres it, so it runs from (-20, 0) to (20, 0). Every point drawn (no simplification).
const std::string kDrawing =
    R"("Name": "Drawing", "SVG": "svg/bar.svg", "Thickness": 4, "LOD Enabled": false,
       "Color.r": 1, "Color.g": 1, "Color.b": 1, "Color.a": 1)";

class SvgSourcesTest : public VectorTimelineTest<kSize> {
 protected:
  static void SetUpTestSuite() {
    VectorTimelineTest<kSize>::SetUpTestSuite();
    scratch = std::make_unique<ScratchDir>();
    scratch->Write("pack/DataFarvoyage/svg/bar.svg",
                   "<svg width=\"100\" height=\"100\"><path d=\"M30 50 L40 50 L50 50 L60 50 L70 50\"/></svg>");
    // Off-centre: 40 wide at y = 30, so only its centring puts it on the origin.
    scratch->Write("pack/DataFarvoyage/svg/side.svg",
                   "<svg width=\"100\" height=\"100\"><path d=\"M20 30 L60 30\"/></svg>");
    ASSERT_TRUE(
        PackEncryptedArchive(scratch->path() + "/pack", scratch->path() + "/sources.sts", kDataArchivePassword));
  }
  static void TearDownTestSuite() {
    VectorTimelineTest<kSize>::TearDownTestSuite();
    scratch.reset();
  }
  void SetUp() override {
    VectorTimelineTest<kSize>::SetUp();
    scope.Enter("DataFarvoyage", scratch->path() + "/sources.sts");
  }
  void TearDown() override {
    VectorTimelineTest<kSize>::TearDown();
    scope.Leave();
  }

  // Brightest channel of the main buffer at (x, y), origin bottom left.
  static int Light(int x, int y) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, MainRenderBuffer.framebuffer->GetFramebufferObject());
    const std::vector<uint8_t> p = ReadPixels(x, y, 1, 1);
    return std::max({p[0], p[1], p[2]});
  }
  // Brightest pixel of the 3 × 3 block around (x, y): a line may fall on either of two rows.
  static int Near(int x, int y) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, MainRenderBuffer.framebuffer->GetFramebufferObject());
    const std::vector<uint8_t> p = ReadPixels(x - 1, y - 1, 3, 3);
    int best = 0;
    for (size_t i = 0; i < p.size(); i += 4) best = std::max({best, int{p[i]}, int{p[i + 1]}, int{p[i + 2]}});
    return best;
  }

  static std::unique_ptr<ScratchDir> scratch;
  DataArchiveScope scope;
};
std::unique_ptr<ScratchDir> SvgSourcesTest::scratch;

}  // namespace

TEST_F(SvgSourcesTest, WaveBendsTheDrawingAlongItsPoints) {
  // Zone 30 around the origin, displacement 20 × (1 - s) upwards, no ripple (min = max).
  Load(Item(0, 59, "fxSVG", kDrawing) + "," +
       Item(0, 59, "fxVectorDeformWave",
            R"("Name": "Wave", "Source": "Drawing", "ZoneSize.x": 30, "ZoneSize.y": 30, "ZoneSize.z": 30,
               "WaveDir.y": 0, "WaveMinMax.x": 20, "WaveMinMax.y": 20)") +
       "," + kDisplay);
  auto* svg = Fx<fxSVG>("Drawing");
  auto* wave = Fx<fxVectorDeformWave>("Wave");
  ASSERT_NE(svg, nullptr);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->sourceNode, svg->nodes[0].get());
  Frame();  // the display enters: what was drawn before it in this frame is dropped
  Frame();
  // No direction: the bar lies flat on the middle row (columns 20 to 43).
  EXPECT_GT(Near(32, 32), 60);
  EXPECT_GT(Near(22, 32), 60);
  EXPECT_LT(Near(32, 44), 30);

  wave->WaveDir = glm::vec3(0.0f, 1.0f, 0.0f);
  Frame();
  // Its middle point rises by 20 units (12 pixels), its points at ±10 by 20 × (1 - 1/9), its ends
  // (s = 4/9) by 11: an arch through the drawing's own points.
  EXPECT_GT(Near(32, 44), 60);
  EXPECT_GT(Near(26, 43), 60);
  EXPECT_GT(Near(21, 39), 60);
  EXPECT_LT(Near(32, 32), 30);  // the middle left the flat line
  EXPECT_LT(Near(32, 20), 30);  // and went up, not down
  EXPECT_LT(Near(21, 32), 30);  // so did the ends
  EXPECT_LT(Near(58, 32), 30);  // nothing outside the bar
}

TEST_F(SvgSourcesTest, EmitterShedsParticlesAlongTheDrawing) {
  // The drawing itself shows nothing (DisplayId names no drawing); still dots stay where they start.
  Load(Item(0, 59, "fxSVG", kDrawing + R"(, "DisplayId": 42)") + "," +
       Item(0, 59, "fxParticleEmitter",
            R"("Name": "Sparks", "Source": "Drawing", "InitialCount": 1000, "Particle Max": 1000, "Radius": 0,
               "Speed.x": 0, "Speed.y": 0, "Accel Gravity.x": 0, "Accel Gravity.y": 0, "Segment Length": 0,
               "LifeTime.x": 5, "LifeTime.y": 5, "ColorStart.r": 1, "ColorStart.g": 1, "ColorStart.b": 1,
               "ColorEnd.r": 1, "ColorEnd.g": 1, "ColorEnd.b": 1)") +
       "," + kDisplay);
  Frame();
  Frame();
  auto* sparks = Fx<fxParticleEmitter>("Sparks");
  ASSERT_NE(sparks, nullptr);
  EXPECT_EQ(sparks->system.emissionPath, Fx<fxSVG>("Drawing")->nodes[0].get());
  ASSERT_EQ(sparks->system.particles.size(), 1000u);
  float lo = 1e9f, hi = -1e9f;
  for (const Particle& p : sparks->system.particles) {
    EXPECT_NEAR(p.position.y, 0.0f, 1e-3f);
    lo = std::min(lo, p.position.x);
    hi = std::max(hi, p.position.x);
  }
  // Spread over the whole bar and no further.
  EXPECT_GE(lo, -20.0f - 1e-3f);
  EXPECT_LE(hi, 20.0f + 1e-3f);
  EXPECT_LT(lo, -15.0f);
  EXPECT_GT(hi, 15.0f);
  EXPECT_GT(Near(32, 32), 30);
  EXPECT_GT(Near(23, 32), 30);
  EXPECT_LT(Near(32, 52), 10);  // off the bar, beyond the glow of the dots
  EXPECT_LT(Near(58, 32), 10);
}

TEST_F(SvgSourcesTest, MorphGoesFromAnSvgFileToAText) {
  // Source: the file's 40-unit line, centred, size 5 (0.5 units per pixel of the drawing) and
  // moved up by 10: (-10, 10) to (10, 10). Destination: a Simplex "I" (one vertical stroke at x = 0
  // from y = -31.5 to 31.5) that draws nothing itself. No fades: the amount is UserMorph.
  const size_t logStart = CopyLogText(GetLog()).size();
  Load(Item(0, 59, "fxText",
            R"("Name": "Letter", "Render Simplex": true, "Text": "I", "Size": 100, "EndChar": 0,
               "Transform.Pos.x": -12, "Transform.Pos.y": -31.5)") +
       "," +
       Item(0, 59, "fxMorph",
            R"("Name": "Morph", "Source/SVG": "svg/side.svg", "Source/Size": 5, "Source/Pos.y": 10,
               "Destination/FX": "Letter", "Style/Thickness": 4, "UserMorph": 0)") +
       "," + Item(0, 59, "fxMorph", R"("Name": "Lost", "Source/SVG": "svg/none.svg", "Destination/FX": "Letter")") +
       "," + kDisplay);
  auto* morph = Fx<fxMorph>("Morph");
  ASSERT_NE(morph, nullptr);
  // One edge each side: the file's line and the letter's stroke.
  ASSERT_EQ(morph->pairs.size(), 1u);
  EXPECT_EQ(morph->sourceOffset, glm::vec2(0.0f, 10.0f));
  EXPECT_EQ(morph->sourceScale, glm::vec2(0.5f, -0.5f));
  // A side that neither an effect nor its file gives: nothing to morph, and the log says so.
  EXPECT_TRUE(Fx<fxMorph>("Lost")->pairs.empty());
  const std::string log = CopyLogText(GetLog()).substr(logStart);
  EXPECT_NE(log.find("Could not open SVG image."), std::string::npos);
  EXPECT_NE(log.find("svg/none.svg"), std::string::npos);

  Frame();
  Frame();
  // At 0 the file's line: a horizontal bar at y = 10 (row 38, columns 26 to 38), none of the
  // letter's vertical (rows 13 to 50).
  EXPECT_GT(Near(27, 38), 60);
  EXPECT_GT(Near(37, 38), 60);
  EXPECT_LT(Near(32, 18), 30);
  EXPECT_LT(Near(32, 48), 30);

  // At 1 the letter: the vertical stroke over the whole height, the bar gone.
  morph->UserMorph = 1.0f;
  Frame();
  EXPECT_GT(Near(32, 18), 60);
  EXPECT_GT(Near(32, 48), 60);
  EXPECT_LT(Near(27, 38), 30);
  EXPECT_LT(Near(37, 38), 30);
}
