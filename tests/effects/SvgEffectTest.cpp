#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/DataArchive.h"
#include "display/VectorDisplay.h"
#include "effects/FxClassRegistry.h"
#include "assets/SvgDrawing.h"
#include "display/VectorShape.h"
#include "effects/fxSVG.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "support/ArchiveFixture.h"

namespace {

// Flattening one cubic: how many points come out and that the last is always the end point.
TEST(SvgFlatten, CubicPiecesTable) {
  struct Case {
    const char* name;
    glm::vec2 p[4];
    float tolerance;
    size_t minPoints, maxPoints;
  };
  const Case cases[] = {
      {"controls on the chord", {{0, 0}, {3, 0}, {6, 0}, {9, 0}}, 1.0f, 1, 1},
      {"straight, tolerance 0", {{0, 0}, {3, 3}, {6, 6}, {9, 9}}, 0.0f, 1, 1},
      {"degenerate point", {{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 0.0f, 1, 1},
      {"gentle curve", {{0, 0}, {0, 1}, {10, 1}, {10, 0}}, 1.0f, 1, 1},
      {"arch", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, 1.0f, 8, 64},
      // Curved with tolerance 0: split to the depth limit, every piece still ends on its point.
      {"arch, tolerance 0", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, 0.0f, 4096, 8192},
  };
  for (const Case& c : cases) {
    std::vector<glm::vec2> out;
    FlattenCubicToRing(c.p[0], c.p[1], c.p[2], c.p[3], c.tolerance, 0, out);
    ASSERT_FALSE(out.empty()) << c.name;
    EXPECT_GE(out.size(), c.minPoints) << c.name;
    EXPECT_LE(out.size(), c.maxPoints) << c.name;
    EXPECT_EQ(out.back(), c.p[3]) << c.name;
  }
  // With a tolerance, every emitted chord stays close to the curve: check the arch's points lie
  // on it within the tolerance (x(t), y(t) of the cubic, nearest sample).
  std::vector<glm::vec2> arch;
  FlattenCubicToRing({0, 0}, {0, 100}, {100, 100}, {100, 0}, 1.0f, 0, arch);
  for (size_t i = 1; i < arch.size(); ++i) {
    const glm::vec2 mid = (arch[i - 1] + arch[i]) * 0.5f;
    float best = 1e9f;
    for (int k = 0; k <= 2000; ++k) {
      const float t = k / 2000.0f, u = 1 - t;
      const glm::vec2 q = u * u * u * glm::vec2(0, 0) + 3 * u * u * t * glm::vec2(0, 100) +
                          3 * u * t * t * glm::vec2(100, 100) + t * t * t * glm::vec2(100, 0);
      best = std::min(best, glm::length(q - mid));
    }
    EXPECT_LT(best, 2.0f) << i;
  }
}

TEST(SvgFlatten, SimplificationKeepsEndsAndCorners) {
  const auto kept = [](const std::vector<glm::vec3>& pts, float epsilon) {
    VectorStroke stroke;
    for (const glm::vec3& p : pts) stroke.AddPoint(p);
    stroke.Simplify(epsilon);
    return stroke.keptIndices;
  };
  const std::vector<glm::vec3> pts = {{0, 0, 0}, {1, 0.01f, 0}, {2, 0, 0}, {2, 5, 0}, {2.01f, 6, 0}, {2, 10, 0}};
  EXPECT_EQ(kept(pts, 0.1f), (std::vector<uint32_t>{0, 2, 5}));
  EXPECT_EQ(kept(pts, 0.0f), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(kept({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}, 0.0f), (std::vector<uint32_t>{0, 3}));  // on the chord
  EXPECT_TRUE(kept({}, 0.1f).empty());
}

// One path as a polyline: start, flattened segments, the start again when closed.
TEST(SvgFlatten, PathPolyline) {
  float line[8] = {0, 0, 3, 0, 6, 0, 9, 0};
  SvgPath path;
  path.pts = line;
  path.npts = 4;
  std::vector<glm::vec2> out;
  FlattenSvgPath(path, 1.0f, out);
  EXPECT_EQ(out, (std::vector<glm::vec2>{{0, 0}, {9, 0}}));
  path.closed = 1;
  out.clear();
  FlattenSvgPath(path, 1.0f, out);
  EXPECT_EQ(out, (std::vector<glm::vec2>{{0, 0}, {9, 0}, {0, 0}}));
  path.npts = 1;  // a lone move
  out.clear();
  FlattenSvgPath(path, 1.0f, out);
  EXPECT_EQ(out, (std::vector<glm::vec2>{{0, 0}, {0, 0}}));
  path.npts = 0;
  out.clear();
  FlattenSvgPath(path, 1.0f, out);
  EXPECT_TRUE(out.empty());
}

class SvgEffectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch = std::make_unique<ScratchDir>();
    scratch->Write("pack/DataFarvoyage/svg/square.svg",
                   "<svg width=\"200\" height=\"100\"><path d=\"M10 10 L30 10 L30 30 Z\"/>"
                   "<circle cx=\"50\" cy=\"50\" r=\"20\"/></svg>");
    scratch->Write("pack/DataFarvoyage/svg/pivot.svg",
                   "<svg width=\"100\" height=\"100\"><path d=\"M0 0 L10 0\"/>"
                   "<g id=\"PIVOTAL\"><path d=\"M40 60\"/></g></svg>");
    scratch->Write("pack/DataFarvoyage/svg/dot.svg", "<svg><path id=\"only\" d=\"M7 7\"/></svg>");
    ASSERT_TRUE(PackEncryptedArchive(scratch->path() + "/pack", scratch->path() + "/svg.sts", kDataArchivePassword));
  }
  static void TearDownTestSuite() { scratch.reset(); }
  void SetUp() override {
    FxClassRegistry::Get();
    scope.Enter("DataFarvoyage", scratch->path() + "/svg.sts");
  }
  void TearDown() override { scope.Leave(); }

  std::unique_ptr<fxSVG> Make(const std::string& properties) {
    Json::Value fx;
    EXPECT_TRUE(JsonParse(R"({"Class":"fxSVG","Properties":)" + properties + "}", fx));
    fxBase* made = FxClassRegistry::Get().CreateFx(fx, nullptr);
    EXPECT_TRUE(made && made->IsKindOf("fxSVG"));
    return std::unique_ptr<fxSVG>(static_cast<fxSVG*>(made));
  }

  static std::unique_ptr<ScratchDir> scratch;
  DataArchiveScope scope;
};
std::unique_ptr<ScratchDir> SvgEffectTest::scratch;

// Every stroke of drawing n, child node by child node.
std::vector<const VectorStroke*> Strokes(const fxSVG& fx, int n) {
  std::vector<const VectorStroke*> out;
  for (const auto& child : fx.nodes[n]->children)
    for (const auto& stroke : child->strokes) out.push_back(stroke.get());
  return out;
}

TEST_F(SvgEffectTest, BuildsStrokesPerPathAndPlacesDrawingZero) {
  auto fx = Make(R"({"Name":"S","SVG":"svg/square.svg","child3/SVG":"svg/pivot.svg","Curve Tolerance":0.5})");
  fx->OnStartDemo();
  // Two shapes: two child nodes, a stroke per path in each; the node itself has none.
  const VectorShape& node = *fx->nodes[0];
  ASSERT_EQ(node.children.size(), 2u);
  EXPECT_TRUE(node.strokes.empty());
  ASSERT_EQ(node.children[0]->strokes.size(), 1u);
  ASSERT_EQ(node.children[1]->strokes.size(), 1u);
  // The triangle's path is closed and ends on its first point.
  const VectorStroke& tri = *node.children[0]->strokes[0];
  ASSERT_EQ(tri.points.size(), 5u);  // start, three line ends, the first point again
  EXPECT_EQ(tri.points.front(), tri.points.back());
  EXPECT_FLOAT_EQ(tri.length, 20.0f + 20.0f + std::sqrt(800.0f));
  EXPECT_GT(node.children[1]->strokes[0]->points.size(), 12u);  // the circle, flattened
  // No PIVOT path: the pivot is the document centre; the scale puts the larger side at 100.
  EXPECT_EQ(fx->drawings[0].Transform.pivot, glm::vec3(100.0f, 50.0f, 0.0f));
  EXPECT_FLOAT_EQ(fx->drawings[0].Transform.scale.x, 0.5f);
  EXPECT_FLOAT_EQ(fx->drawings[0].Transform.scale.z, 1.0f);
  // Every node of the drawing carries the drawing matrix as its own.
  for (const auto& child : node.children) {
    EXPECT_EQ(child->EffectiveTransform(), child.get());
    EXPECT_EQ(child->matrix, fx->drawings[0].Transform.matrix);
  }
  // Drawing 3 has its own file; only drawing 0 takes the automatic transform.
  EXPECT_EQ(Strokes(*fx, 3).size(), 2u);
  EXPECT_EQ(fx->drawings[3].Transform.scale, glm::vec3(1.0f));
  // Empty file paths leave the other drawings empty.
  EXPECT_TRUE(fx->nodes[1]->children.empty());
  EXPECT_EQ(fx->shapeRoot, fx->nodes[0].get());
  // Other effects reach the points through the root: measuring and sampling along the drawing.
  EXPECT_GT(fx->shapeRoot->GetLength(), tri.length);
  const glm::vec3 start = glm::vec3(fx->drawings[0].Transform.matrix * glm::vec4(10, 10, 0, 1));
  const glm::vec3 sampled = fx->shapeRoot->PointAt(0.0f).position;
  EXPECT_NEAR(sampled.x, start.x, 1e-4f);
  EXPECT_NEAR(sampled.y, start.y, 1e-4f);

  // Rebuilding at the next start does not add to the graph.
  fx->OnStartDemo();
  EXPECT_EQ(fx->nodes[0]->children.size(), 2u);
}

TEST_F(SvgEffectTest, PivotPathAndNormalisation) {
  auto fx = Make(R"({"Name":"P","SVG":"svg/pivot.svg"})");
  fx->OnStartDemo();
  EXPECT_EQ(fx->drawings[0].Transform.pivot, glm::vec3(40.0f, 60.0f, 0.0f));
  EXPECT_FLOAT_EQ(fx->drawings[0].Transform.scale.x, 1.0f);

  auto norm = Make(R"({"Name":"N","SVG":"svg/square.svg","Auto Normalize":true,"Auto Transform":false})");
  norm->OnStartDemo();
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const VectorStroke* line : Strokes(*norm, 0))
    for (const glm::vec3& p : line->points) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  EXPECT_NEAR(std::max(maxX - minX, maxY - minY), 100.0f, 1e-3f);
  EXPECT_NEAR(minX + maxX, 0.0f, 1e-3f);
  EXPECT_NEAR(minY + maxY, 0.0f, 1e-3f);
  // y is flipped: the triangle's top-left corner (10, 10) is the highest point of the drawing.
  const VectorStroke& tri = *Strokes(*norm, 0)[0];
  EXPECT_NEAR(tri.points[0].y, maxY, 1e-3f);
  // Its legs were 20 long in a drawing 60 wide; at 100 units they are 100 / 3, and so is the
  // measured length (a point along the stroke lands on the scaled outline).
  EXPECT_NEAR(tri.length, (20.0f + 20.0f + std::sqrt(800.0f)) * 100.0f / 60.0f, 1e-3f);

  // A single point has no extent: no division by zero, the point goes to the centre.
  auto dot = Make(R"({"Name":"D","SVG":"svg/dot.svg","Auto Normalize":true})");
  dot->OnStartDemo();
  ASSERT_EQ(Strokes(*dot, 0).size(), 1u);
  ASSERT_EQ(Strokes(*dot, 0)[0]->points.size(), 1u);
  EXPECT_EQ(Strokes(*dot, 0)[0]->points[0], glm::vec3(0.0f));
  EXPECT_FLOAT_EQ(dot->drawings[0].Transform.scale.x, 1.0f);  // a 0 x 0 document keeps scale 1
}

TEST_F(SvgEffectTest, SelectionMatrixAndLevelOfDetail) {
  auto fx = Make(R"({"Name":"L","SVG":"svg/square.svg","child3/SVG":"svg/square.svg","Auto Transform":false,
                    "DisplayId":3,"LOD Epsilon":0.0})");
  fx->OnStartDemo();
  EXPECT_FALSE(fx->IsDrawn(0));
  EXPECT_TRUE(fx->IsDrawn(3));
  fx->DisplayId = 42;
  for (int n = 0; n < fxSVG::kDrawings; ++n) EXPECT_FALSE(fx->IsDrawn(n)) << n;
  fx->drawings[5].Persistent = true;
  EXPECT_TRUE(fx->IsDrawn(5));

  // A render buffer without GL holding a plain vector layer, current while drawing.
  RenderBuffer buffer;
  auto owned = std::make_unique<VectorDisplay>();
  VectorDisplay& layer = *owned;
  buffer.displays[kDisplayVector] = std::move(owned);
  RenderBuffer::Current = &buffer;

  // Drawing 3 sits inside drawing 0's transform.
  fx->drawings[0].Transform.translation = glm::vec3(0.0f, 100.0f, 0.0f);
  fx->drawings[3].Transform.translation = glm::vec3(5.0f, 0.0f, 0.0f);
  fx->drawings[0].Transform.Update();
  fx->drawings[3].Transform.Update();
  fx->DrawDrawing(3);
  ASSERT_GT(layer.lines.count, 0);
  EXPECT_EQ(layer.lines.data[0].position, glm::vec3(15.0f, 110.0f, 0.0f));
  const int32_t full = layer.lines.count;
  // The node recorded the vertices it drew in this frame.
  EXPECT_EQ(fx->nodes[3]->rangeBefore[1], 0);
  EXPECT_EQ(fx->nodes[3]->rangeAfter[1], full);
  EXPECT_EQ(fx->nodes[3]->rangeFrame, FrameCounter);

  // A coarser epsilon re-simplifies on the next draw: fewer vertices; LOD off draws every point.
  layer.ClearPrimitives();
  fx->LODEpsilon = 5.0f;
  fx->DrawDrawing(3);
  const int32_t coarse = layer.lines.count;
  EXPECT_LT(coarse, full);
  EXPECT_EQ(fx->nodes[3]->epsilon, 5.0f);
  layer.ClearPrimitives();
  fx->LODEnabled = false;
  fx->DrawDrawing(3);
  // Every point: a stroke of k points is k + 2 line vertices (start twice, end once more).
  int32_t everyPoint = 0;
  for (const VectorStroke* line : Strokes(*fx, 3))
    if (line->points.size() >= 2) everyPoint += static_cast<int32_t>(line->points.size()) + 2;
  EXPECT_EQ(layer.lines.count, everyPoint);
  EXPECT_GE(everyPoint, full);

  // The frame's colour and width go to every stroke: colour times fade (the alpha is not drawn).
  layer.ClearPrimitives();
  fx->drawings[3].Color = glm::vec4(1.0f, 0.5f, 0.0f, 0.5f);
  fx->drawings[3].Thickness = 1.5f;
  fx->DisplayId = 3;
  fx->OnUpdate();
  ASSERT_GT(layer.lines.count, 0);
  EXPECT_EQ(layer.lines.data[0].color, glm::vec3(1.0f, 0.5f, 0.0f) * fx->GetFade());
  EXPECT_EQ(layer.lines.data[0].width, 1.5f);
  RenderBuffer::Current = nullptr;
}

}  // namespace
