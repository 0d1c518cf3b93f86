// The test scene fills the current render buffer's vector layer: every kind of primitive with its
// switches, and the pillars turning about the vertical axis.
#include <gtest/gtest.h>

#include <memory>

#include "display/VectorDisplay.h"
#include "effects/FxClassRegistry.h"
#include "effects/fxBasicScene.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"

namespace {

// The sizes of the vector display's four primitive lists after one update; lineVertices is the
// lines list count, which the test treats as vertices and so expects at least two per drawn line.
struct Counts {
  int triangles, lineVertices, dots, textured;
};

class BasicSceneTest : public ::testing::Test {
 protected:
  // The effect is built through the registry from a JSON object naming its class; if the registry
  // returns another type, the dynamic_cast yields null and the ASSERT stops the test.
  void SetUp() override {
    Json::Value object;
    ASSERT_TRUE(JsonParse(R"({"Class": "fxBasicScene"})", object));
    fx.reset(dynamic_cast<fxBasicScene*>(FxClassRegistry::Get().CreateFx(object, nullptr)));
    ASSERT_TRUE(fx);
    buffer.name = "Scene";
    buffer.displays[kDisplayVector] = std::make_unique<VectorDisplay>();
    // OnUpdate draws into RenderBuffer::Current, so the fixture's buffer with its vector display
    // must be installed first; TearDown clears the pointer so it never outlives the fixture.
    RenderBuffer::Current = &buffer;
  }
  void TearDown() override { RenderBuffer::Current = nullptr; }

  VectorDisplay& Display() { return *dynamic_cast<VectorDisplay*>(buffer.displays[kDisplayVector].get()); }
  Counts Draw() {
    // Primitives are cleared before each update so the counts belong to one update rather than
    // adding up across calls.
    Display().ClearPrimitives();
    fx->OnUpdate();
    VectorDisplay& d = Display();
    return {d.triangles.count, d.lines.count, d.dots.count, d.texturedTriangles.count};
  }

  RenderBuffer buffer;
  std::unique_ptr<fxBasicScene> fx;
};

TEST_F(BasicSceneTest, SwitchesChooseThePrimitiveKinds) {
  const Counts all = Draw();
  // 4 * 12 + 21 * 3 = 111 triangles.
  EXPECT_EQ(all.triangles, 4 * 12 + 21 * 3) << "pillars and arrow heads";
  EXPECT_EQ(all.dots, 100 + 21 * 2) << "cloud and dot rows";
  EXPECT_EQ(all.textured, 2) << "the ceiling";
  // At least, not equal: each line takes two or more vertices, so 2 * 142 = 284 is only a lower
  // bound.
  EXPECT_GE(all.lineVertices, 2 * (100 + 2 * 21)) << "floor grid and bar rows";
  // Widths come from the parameters; the hidden diagonal is flagged on each triangle's third vertex.
  const VectorTriangle& pillar = Display().triangles.data[0];
  EXPECT_EQ(pillar.v[0].width, fx->ThicknessBlue);
  EXPECT_EQ(pillar.v[2].flags, PTF_TRIANGLE_DISCARDLINE);
  EXPECT_EQ(Display().dots.data[0].width, fx->ThicknessOrange);

  const struct {
    bool dots, lines, triangles, quads;
  } cases[] = {{false, false, false, false},
               {true, false, false, false},
               {false, true, false, false},
               {false, false, true, false},
               {false, false, false, true}};
  for (const auto& c : cases) {
    // The four flags print as 0/1 digits, so a failure reads e.g. "0100" for the lines-only case.
    SCOPED_TRACE(testing::Message() << c.dots << c.lines << c.triangles << c.quads);
    // Comma operators set all four switches in one statement.
    fx->DrawDots = c.dots, fx->DrawLines = c.lines, fx->DrawTriangles = c.triangles, fx->DrawQuadmaps = c.quads;
    const Counts n = Draw();
    EXPECT_EQ(n.dots, c.dots ? all.dots : 0);
    EXPECT_EQ(n.lineVertices, c.lines ? all.lineVertices : 0);
    EXPECT_EQ(n.triangles, c.triangles ? all.triangles : 0);
    EXPECT_EQ(n.textured, c.quads ? 2 : 0);
  }
}

TEST_F(BasicSceneTest, PillarsCircleTheOriginOnceEveryEightSeconds) {
  fx->DrawDots = fx->DrawLines = fx->DrawQuadmaps = false;
  const struct {
    float time;
    glm::vec3 firstCentre;  // the pillar that starts at (-20, 0, 0)
  } cases[] = {{0.0f, {-20, 0, 0}}, {2.0f, {0, 0, -20}}, {4.0f, {20, 0, 0}}, {8.0f, {-20, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    fx->localTime = c.time;
    Draw();
    glm::vec3 sum(0.0f);
    // The first 12 triangles are taken as the first pillar; averaging their 36 vertices gives its
    // centre.
    for (int i = 0; i < 12; ++i)
      for (const VectorVertex& v : Display().triangles.data[i].v) sum += v.position;
    const glm::vec3 centre = sum / 36.0f;
    EXPECT_NEAR(centre.x, c.firstCentre.x, 1e-3f);
    EXPECT_NEAR(centre.y, c.firstCentre.y, 1e-3f);
    EXPECT_NEAR(centre.z, c.firstCentre.z, 1e-3f);
  }
}

}  // namespace
