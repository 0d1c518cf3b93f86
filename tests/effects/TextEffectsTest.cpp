// The vector text, morph, wave deformation and particle emitter effects: drawn for real through a
// timeline into a 64 × 64 main buffer and read back, and their geometry checked on the CPU
// (morph pairing and amounts, deformation zone and frame stamp, renamed property keys).
#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <glm/trigonometric.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "display/VectorDisplay.h"
#include "display/VectorShape.h"
#include "effects/FxClassRegistry.h"
#include "effects/fxBasicScene.h"
#include "effects/TextureNameLookups.h"
#include "effects/fxMorph.h"
#include "effects/fxParticleEmitter.h"
#include "effects/fxText.h"
#include "effects/fxVectorDeformWave.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "model/AttribDriver.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "shaders/BuiltinShaders.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"
#include "support/TestPaths.h"
#include "VectorTimelineFixture.h"

namespace {

constexpr int kSize = 64;

std::string Item(int start, int end, const std::string& cls, const std::string& properties) {
  return R"({"Items": [{"FrameStart": )" + std::to_string(start) + R"(, "FrameEnd": )" + std::to_string(end) +
         R"(, "FX": {"Class": ")" + cls + R"(", "Properties": {)" + properties + "}}}]}";
}

// The display effect: no trails, so each picture is the frame's own drawing.
const std::string kDisplay = Item(0, 59, "fxVectorDisplay", R"("Name": "Glow", "Decay Steps": 1)");

class TextEffectsTest : public VectorTimelineTest<kSize> {
 protected:
  // Brightest channel of the main buffer at (x, y), origin bottom left.
  static int Light(int x, int y) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, MainRenderBuffer.framebuffer->GetFramebufferObject());
    const std::vector<uint8_t> p = ReadPixels(x, y, 1, 1);
    return std::max({p[0], p[1], p[2]});
  }
};

// A Simplex "I" (one vertical stroke at glyph x = 4, 21 high), size 100 (scale 3), centred.
const std::string kLetterI =
    R"("Name": "Letter", "Render Simplex": true, "Text": "I", "Size": 100, "Thickness": 4,
       "Color.r": 1, "Color.g": 1, "Color.b": 1, "Color.a": 1, "Transform.Pos.x": -12, "Transform.Pos.y": -31.5)";

}  // namespace

TEST_F(TextEffectsTest, TextDrawsItsGlyphsWhereTheyAre) {
  Load(Item(0, 59, "fxText", kLetterI) + "," + kDisplay);
  Frame();  // the display enters: what was drawn before it in this frame is dropped
  Frame();
  auto* text = Fx<fxText>("Letter");
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->root.children.size(), 1u);
  // The stroke at x = 0 falls on columns 31 and 32; the glow leaves a faint floor elsewhere.
  const auto stroke = [this](int y) { return std::max(Light(31, y), Light(32, y)); };
  EXPECT_GT(stroke(32), 60);
  EXPECT_GT(stroke(20), 60);
  EXPECT_LT(Light(10, 32), 30);  // beside it
  EXPECT_LT(Light(54, 32), 30);
  EXPECT_LT(Light(32, 2), 30);  // below its foot

  // Half written: one half of the stroke shows.
  text->EndChar = 0.5f;
  Frame();
  const bool top = stroke(44) > 60, bottom = stroke(20) > 60;
  EXPECT_NE(top, bottom);
  // An empty range draws nothing.
  text->EndChar = 0.0f;
  Frame();
  EXPECT_LT(stroke(32), 30);
}

TEST_F(TextEffectsTest, UnreadableFontDrawsNothingAndIsReadAgainOnlyWhenItsPathChanges) {
  const size_t logStart = CopyLogText(GetLog()).size();
  Load(Item(0, 59, "fxText", R"("Name": "Missing", "Font": "Font/NoSuchFont.ttf", "Text": "I", "Size": 100)") + "," +
       kDisplay);
  for (int i = 0; i < 4; ++i) Frame();
  auto* text = Fx<fxText>("Missing");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->font, nullptr);
  EXPECT_TRUE(text->root.children.empty());
  const auto failures = [&] {
    const std::string log = CopyLogText(GetLog()).substr(logStart);
    size_t n = 0;
    for (size_t at = log.find("NoSuchFont"); at != std::string::npos; at = log.find("NoSuchFont", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(failures(), 1u);  // start of demo; the frames do not read it again
  // The built-in font needs no file: switching to it draws.
  text->RenderSimplex = true;
  Frame();
  EXPECT_NE(text->font, nullptr);
  EXPECT_EQ(text->root.children.size(), 1u);
}

// The test scene's text in the font the show ships at its fixed path, read from an archive: with
// only the lines switched on, nothing but the text lies above the bars (y > 12) or between them and
// the floor (y < -12) in this view of x and y from -32 to 32. Swung up by 20 degrees at t = 0 it
// lies above; swung down at t = 1 below; with the lines off it is gone.
TEST_F(TextEffectsTest, BasicSceneTextSwingsInTheShippedFont) {
  std::ifstream file(SourceDir() + "/data/DataFarvoyage/Font/Retronoid.ttf", std::ios::binary);
  ASSERT_TRUE(file) << "the show's data ships the scene's font";
  const std::string font((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ScratchDir scratch;
  scratch.Write("pack/DataFarvoyage/Font/Retronoid.ttf", font);
  ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/font.sts", kDataArchivePassword));
  DataArchiveScope scope;
  scope.Enter("DataFarvoyage", scratch.path() + "/font.sts");

  Load(Item(0, 119, "fxBasicScene",
            R"("Name": "Scene", "DrawDots": false, "DrawTriangles": false, "DrawQuadmaps": false,
               "ThicknessWhite": 1.5)") +
       "," + Item(0, 119, "fxVectorDisplay", R"("Name": "Glow", "Decay Steps": 1)"));
  auto* scene = Fx<fxBasicScene>("Scene");
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->Font, nullptr);
  // The frame's camera from z = 55.43 down -z: the plane z = 0 spans -32..32 across the target
  // (60 degrees of field); the far plane at 80 hides the floor grid and the bar rows behind it.
  const glm::vec3 eye = MainRenderBuffer.eyePosition;
  const float far = MainRenderBuffer.farPlane;
  MainRenderBuffer.eyePosition = glm::vec3(0.0f, 0.0f, 32.0f / std::tan(glm::radians(30.0f)));
  MainRenderBuffer.farPlane = 80.0f;
  EXPECT_EQ(scene->Scene.children.size(), 9u) << "one node per letter of \"Lumicraft\"";

  // Lit pixels in rows [y0, y1] and columns [x0, x1] (world units, origin at the centre).
  const auto lit = [](int x0, int x1, int y0, int y1) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, MainRenderBuffer.framebuffer->GetFramebufferObject());
    const std::vector<uint8_t> p = ReadPixels(0, 0, kSize, kSize);
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const size_t i = (static_cast<size_t>(y + kSize / 2) * kSize + static_cast<size_t>(x + kSize / 2)) * 4;
        if (std::max({p[i], p[i + 1], p[i + 2]}) > 60) ++n;
      }
    return n;
  };
  Frame();
  Frame();  // t close to 0: swung up
  const int upAbove = lit(-10, 31, 14, 31), upBelow = lit(-10, 31, -31, -14);
  EXPECT_GT(upAbove, 40);
  EXPECT_EQ(upBelow, 0);
  while (total < 1.0) Frame();  // t close to 1: swung down
  const int downAbove = lit(-10, 31, 14, 31), downBelow = lit(-10, 31, -31, -14);
  EXPECT_EQ(downAbove, 0);
  EXPECT_GT(downBelow, 40);
  scene->DrawLines = false;
  Frame();
  EXPECT_EQ(lit(-31, 31, -31, 31), 0) << "the lines switch hides the text";
  sequence.Clear();
  MainRenderBuffer.eyePosition = eye;
  MainRenderBuffer.farPlane = far;
  scope.Leave();
}

TEST_F(TextEffectsTest, ParticlesAppearAlongTheSourceShape) {
  // The source draws nothing (an empty range); the emitter puts still dots along its stroke.
  Load(Item(0, 59, "fxText", kLetterI + R"(, "EndChar": 0)") + "," +
       Item(0, 59, "fxParticleEmitter",
            R"("Name": "Sparks", "Source": "Letter", "InitialCount": 1000, "Particle Max": 1000, "Radius": 0,
               "Speed.x": 0, "Speed.y": 0, "Accel Gravity.x": 0, "Accel Gravity.y": 0, "Segment Length": 0,
               "LifeTime.x": 5, "LifeTime.y": 5, "ColorStart.r": 1, "ColorStart.g": 1, "ColorStart.b": 1,
               "ColorEnd.r": 1, "ColorEnd.g": 1, "ColorEnd.b": 1)") +
       "," + kDisplay);
  Frame();
  Frame();
  auto* sparks = Fx<fxParticleEmitter>("Sparks");
  ASSERT_NE(sparks, nullptr);
  EXPECT_EQ(sparks->system.emissionPath, &Fx<fxText>("Letter")->root);
  ASSERT_EQ(sparks->system.particles.size(), 1000u);
  for (const Particle& p : sparks->system.particles) EXPECT_NEAR(p.position.x, 0.0f, 1e-3f);
  EXPECT_GT(std::max(Light(31, 32), Light(32, 32)), 30);
  EXPECT_LT(Light(10, 32), 10);

  // Segment Length 0 is the dot mode: the emitter's update puts one dot per particle into the layer
  // and no segment.
  RenderBuffer::Bind(&MainRenderBuffer);
  VectorDisplay* layer = CurrentVectorDisplay();
  ASSERT_NE(layer, nullptr);
  layer->ClearPrimitives();
  sparks->OnUpdate();
  EXPECT_EQ(layer->dots.count, 1000);
  EXPECT_EQ(layer->lines.count, 0);
}

// KeyEmitter keys the emitter where the camera is, however far out: the particles born after the
// keyed restart start there, in the colour given, beyond the sliders' ranges (Pos -50..50, colours
// 0..1).
TEST_F(TextEffectsTest, AnEmitterKeyedFromAFarCameraPlaysThereInItsColour) {
  Load(Item(0, 59, "fxParticleEmitter",
            R"("Name": "Sparks", "Emission": 600, "Radius": 0, "Speed.x": 0, "Speed.y": 0, "Accel Gravity.x": 0,
               "Accel Gravity.y": 0, "LifeTime.x": 5, "LifeTime.y": 5, "ColorStart.r": 2, "ColorStart.g": 2,
               "ColorStart.b": 2, "ColorEnd.r": 2, "ColorEnd.g": 2, "ColorEnd.b": 2)") +
       "," + kDisplay);
  Frame();
  Frame();
  auto* sparks = Fx<fxParticleEmitter>("Sparks");
  ASSERT_NE(sparks, nullptr);
  const glm::vec3 eye = MainRenderBuffer.eyePosition;
  const glm::vec3 camera(200.0f, 30.0f, -40.0f);
  MainRenderBuffer.eyePosition = camera;
  RenderBuffer::Bind(&MainRenderBuffer);
  sparks->KeyEmitter();
  for (int i = 0; i < 3; ++i) Frame();
  MainRenderBuffer.eyePosition = eye;
  EXPECT_EQ(sparks->system.position, camera);
  int there = 0, bright = 0;
  for (const Particle& p : sparks->system.particles) {
    if (glm::length(p.position - camera) < 1e-3f) ++there;
    if (glm::vec3(p.color) == glm::vec3(2.0f)) ++bright;
  }
  EXPECT_GE(there, 20) << "three frames at 600 a second after the keyed restart";
  EXPECT_EQ(bright, static_cast<int>(sparks->system.particles.size()));
}

TEST_F(TextEffectsTest, WaveDisplacesOnlyInsideTheZoneAndOnlyThisFrame) {
  Load(Item(0, 59, "fxText", kLetterI + R"(, "Size": 10, "Transform.Pos.x": 0, "Transform.Pos.y": 0)") + "," +
       Item(0, 59, "fxVectorDeformWave",
            R"("Name": "Wave", "Source": "Letter", "ZonePos.y": 0, "ZoneSize.x": 5, "ZoneSize.y": 3,
               "ZoneSize.z": 5, "WaveDir.x": 1, "WaveMinMax.x": 2, "WaveMinMax.y": 2)"));
  auto* wave = Fx<fxVectorDeformWave>("Wave");
  ASSERT_NE(wave, nullptr);
  ASSERT_NE(wave->sourceNode, nullptr);
  // The letter's stroke runs from (1.2, 6.3) down to (1.2, 0) at size 10.
  struct Case {
    glm::vec3 p;
    glm::vec3 expected;
  };
  wave->direction = glm::vec3(1, 0, 0);
  wave->fade = 1.0f;
  const std::vector<Case> cases = {
      {{0, 0, 0}, {2, 0, 0}},           // centre: (sin(ph) × 0 + 2) × 1
      {{0, 3, 0}, {0, 3, 0}},           // on the border: s = 1
      {{0, 1.5f, 0}, {1.5f, 1.5f, 0}},  // s = 0.25: 2 × 0.75
      {{9, 0, 0}, {9, 0, 0}},           // outside
  };
  for (const auto& c : cases) {
    const glm::vec3 out = wave->Displace(c.p);
    EXPECT_NEAR(out.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(out.y, c.expected.y, 1e-5f);
  }
  Frame();  // text then wave in this frame
  VectorDisplay layer;
  // Counts stamped with an earlier frame are ignored, even where the layer holds vertices.
  VectorShape node;
  node.rangeBefore[1] = 0;
  node.rangeAfter[1] = 4;
  node.rangeFrame = FrameCounter - 1;
  layer.Line(glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
  wave->Deform(layer, node);
  EXPECT_EQ(layer.lines.data[0].position, glm::vec3(0, 0, 0));
  // This frame's counts past the layer's end are clamped.
  node.rangeFrame = FrameCounter;
  node.rangeAfter[1] = 400;
  wave->Deform(layer, node);
  EXPECT_NEAR(layer.lines.data[0].position.x, 2.0f, 1e-5f);
  EXPECT_NEAR(layer.lines.data[2].position.x, 2.0f * (1.0f - 1.0f / 9.0f), 1e-5f);
}

TEST(MorphPairingTest, EqualisesAndPairsEdges) {
  // A 3-edge polyline against a 5-edge one: the source's longest edges are split.
  MorphEdgeSet src, dst;
  auto polyline = [](MorphEdgeSet& s, std::vector<glm::vec2> pts) {
    for (size_t i = 0; i < pts.size(); ++i) {
      s.points.push_back(pts[i]);
      s.flags.push_back(i + 1 == pts.size());
      if (i > 0) s.edges.emplace_back(static_cast<int>(i - 1), static_cast<int>(i));
    }
  };
  polyline(src, {{0, 0}, {4, 0}, {5, 0}, {6, 0}});
  polyline(dst, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}});
  const std::vector<MorphPair> pairs = PairMorphSegments(src, dst);
  ASSERT_EQ(pairs.size(), 5u);
  EXPECT_EQ(src.edges.size(), 5u);
  EXPECT_EQ(src.points[4], glm::vec2(2, 0));  // first split: the 4-long edge
  EXPECT_EQ(src.points[5], glm::vec2(1, 0));  // then the longest of the result (first of two equal)
  EXPECT_EQ(src.points[0], glm::vec2(0, 0));  // moved back from the centroid
  // A reversed destination swaps the paired ends.
  MorphEdgeSet a, b;
  polyline(a, {{0, 0}, {1, 0}});
  polyline(b, {{1, 0}, {0, 0}});
  const std::vector<MorphPair> reversed = PairMorphSegments(a, b);
  ASSERT_EQ(reversed.size(), 1u);
  EXPECT_EQ(b.points[reversed[0].c], glm::vec2(0, 0));
  EXPECT_EQ(b.points[reversed[0].d], glm::vec2(1, 0));
  // The same polyline pairs edge i with edge i.
  MorphEdgeSet p, q;
  polyline(p, {{0, 0}, {1, 0}, {1, 1}, {3, 1}});
  polyline(q, {{0, 0}, {1, 0}, {1, 1}, {3, 1}});
  const std::vector<MorphPair> same = PairMorphSegments(p, q);
  for (size_t i = 0; i < same.size(); ++i) {
    EXPECT_EQ(same[i].a, same[i].c);
    EXPECT_EQ(same[i].b, same[i].d);
  }
}

TEST(MorphPairingTest, DrawsBetweenTheSidesAndSurvivesSizeZero) {
  RenderBuffer buffer;
  auto layer = std::make_unique<VectorDisplay>();
  VectorDisplay* d = layer.get();
  buffer.displays[kDisplayVector] = std::move(layer);
  RenderBuffer::Current = &buffer;
  FxClassRegistry::Get();
  std::unique_ptr<fxBase> fx(fxMorph::Create(fxMorph::GetClassDesc()));
  auto* morph = dynamic_cast<fxMorph*>(fx.get());
  ASSERT_NE(morph, nullptr);
  morph->source.points = {{0, 0}, {2, 0}};
  morph->source.edges = {{0, 1}};
  morph->destination.points = {{0, 10}, {2, 10}};
  morph->destination.edges = {{0, 1}};
  morph->sourceScale = morph->destinationScale = glm::vec2(0.1f, -0.1f);
  morph->pairs = {{0, 0, 1, 1}};
  struct Case {
    float m;
    float y;
  };
  for (const Case c : {Case{0.0f, 0.0f}, Case{0.5f, 5.0f}, Case{1.0f, 10.0f}, Case{3.0f, 10.0f}}) {
    d->ClearPrimitives();
    morph->DrawMorph(c.m);
    ASSERT_EQ(d->lines.count, 4);
    EXPECT_NEAR(d->lines.data[0].position.y, c.y, 1e-5f) << c.m;
    EXPECT_NEAR(d->lines.data[3].position.x, 2.0f, 1e-5f);
  }
  // A side of size 0 collapses to its position instead of 0/0.
  morph->SourceSize = 0.0f;
  morph->sourceScale = glm::vec2(0.0f);
  d->ClearPrimitives();
  morph->DrawMorph(0.0f);
  for (int i = 0; i < d->lines.count; ++i) EXPECT_FALSE(std::isnan(d->lines.data[i].position.x));
  RenderBuffer::Current = nullptr;
}

TEST(ParticleEmitterKeysTest, OldKeysLoadIntoTheNewOnes) {
  FxClassRegistry::Get();
  std::unique_ptr<fxBase> fx(fxParticleEmitter::Create(fxParticleEmitter::GetClassDesc()));
  auto* e = dynamic_cast<fxParticleEmitter*>(fx.get());
  ASSERT_NE(e, nullptr);
  Json::Value block;
  ASSERT_TRUE(JsonParse(
      R"({"Gravity Min": -3, "Gravity Max": -7, "Direction": 45, "DirectionXZ": 10, "LifeTime Min": 0.5,
          "LifeTime Max": 2, "Speed Min": 1, "Speed Max": 2, "Radial Accel Min": 0.1, "Radial Accel Max": 0.2,
          "Tangential Accel Min": 0.3, "Tangential Accel Max": 0.4, "Friction": 0.25,
          "_apAttribDrivers": [{"_attribName": "Gravity Min", "_eType": 1, "_aKeys": [{"f": 0, "v": 1}]}]})",
      block));
  e->LoadProperties(block);
  e->LoadAttribDrivers(block);
  EXPECT_EQ(e->system.gravity, glm::vec2(-3, -7));
  EXPECT_EQ(e->system.rotation, glm::vec2(45, 10));
  EXPECT_EQ(e->system.life, glm::vec2(0.5f, 2));
  EXPECT_EQ(e->system.speed, glm::vec2(1, 2));
  EXPECT_EQ(e->system.radialAccel, glm::vec2(0.1f, 0.2f));
  EXPECT_EQ(e->system.tangentialAccel, glm::vec2(0.3f, 0.4f));
  EXPECT_EQ(e->system.friction, 0.25f);
  ASSERT_EQ(e->drivers.size(), 1u);
  EXPECT_EQ(e->drivers[0]->target->name, "Accel Gravity.x");
}
