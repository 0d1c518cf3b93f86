#include "assets/SvgDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/LogConsole.h"

// Opens parsed texts without the data archive or a render buffer.
class SvgDrawingTestAccess {
 public:
  static int32_t Open(SvgDrawing& d, const std::string& text, int32_t w = 1920, int32_t h = 1080) {
    d.Free();
    return d.OpenImage(SvgParseText(text, 96.0f), w, h);
  }
  static int32_t OpenEdges(SvgEdgeDrawing& d, const std::string& text) {
    d.Free();
    if (d.OpenImage(SvgParseText(text, 96.0f), 1920, 1080) < 0) return -1;
    d.BuildAllEdges();
    return 0;
  }
  static void Bound(EngineGroup& g) { SvgDrawing::BoundEngineGroup(g); }
};

namespace {

std::string Doc(const std::string& body, const char* size = "width=\"200\" height=\"100\"") {
  return std::string("<svg ") + size + ">" + body + "</svg>";
}

TEST(SvgDrawing, MeasurePivotAndFailure) {
  SvgDrawing d;
  ASSERT_EQ(SvgDrawingTestAccess::Open(d, Doc("<path d=\"M0 0 L200 100\"/>")), 1);
  EXPECT_FLOAT_EQ(d.halfWidth, 100.0f);
  EXPECT_FLOAT_EQ(d.halfHeight, 50.0f);
  EXPECT_NEAR(d.fitScale, (220.0f + 17.5f) / 1920.0f, 1e-6f);
  EXPECT_FLOAT_EQ(d.pivot[0], 100.0f);  // no PIVOT path: the centre
  EXPECT_EQ(d.pivotPath, nullptr);

  ASSERT_EQ(
      SvgDrawingTestAccess::Open(d, Doc("<g id=\"a\"><path d=\"M0 0 L5 5\"/><path id=\"PIVOT1\" d=\"M30 40\"/></g>"
                                        "<path id=\"b\" d=\"M0 0 L9 9\"/>")),
      1);
  ASSERT_NE(d.pivotPath, nullptr);
  EXPECT_FLOAT_EQ(d.pivot[0], 30.0f);
  EXPECT_FLOAT_EQ(d.pivot[1], 40.0f);

  // A second open of the same object replaces the first drawing (the sanitizer run checks for leaks).
  ASSERT_EQ(SvgDrawingTestAccess::Open(d, Doc("<path id=\"c\" d=\"M0 0 L1 1\"/>")), 1);
  EXPECT_EQ(d.parts.size(), 1u);

  ClearLog();
  EXPECT_EQ(d.Open("svg/does-not-exist.svg"), -1);
  EXPECT_NE(CopyLogText(GetLog()).find("Could not open SVG image.\n"), std::string::npos);
  EXPECT_EQ(d.image, nullptr);
  EXPECT_TRUE(d.parts.empty());
}

TEST(SvgDrawing, PartsClassColoursAndFlags) {
  SvgDrawing d;
  ASSERT_EQ(SvgDrawingTestAccess::Open(
                d, Doc("<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/></linearGradient></defs>"
                       "<path id=\"A\" class=\"cls-1\" stroke=\"red\" d=\"M0 0 L1 1\"/>"
                       "<path id=\"A\" class=\"cls-10\" stroke=\"red\" d=\"M0 0 L2 2\"/>"
                       "<path id=\"ENG1.1\" class=\"cls-7\" stroke=\"url(#g)\" d=\"M0 0 L1 1\"/>"
                       "<path id=\"ENG1.2\" d=\"M0 0 L1 1\"/>"
                       "<path id=\"PIVOT\" d=\"M5 5\"/>"
                       "<path id=\"CACHE3\" d=\"M0 0 L1 1\"/>"
                       "<path id=\"layer_2\" d=\"M0 0 L1 1\"/>")),
            1);
  EXPECT_EQ(d.shapeCount, 7);
  ASSERT_EQ(d.parts.size(), 5u);
  EXPECT_STREQ(d.parts[0]->name, "A");
  ASSERT_EQ(d.parts[0]->shapes.size(), 2u);
  EXPECT_EQ(d.parts[0]->shapes[0]->stroke.color, 0xFFB7E0D4u);
  EXPECT_EQ(d.parts[0]->shapes[1]->stroke.color, 0xFF0000FFu);  // cls-10 keeps its colour
  EXPECT_EQ(d.parts[0]->shapes[0]->consumerFlag, 1);
  EXPECT_TRUE(d.parts[1]->engine);
  EXPECT_EQ(d.parts[1]->shapes.size(), 2u);  // ENG1.1 and ENG1.2 share "ENG1"
  // A gradient stroke gives way to the class colour (no pointer overwritten).
  EXPECT_EQ(d.parts[1]->shapes[0]->stroke.type, SVG_PAINT_COLOR);
  EXPECT_EQ(d.parts[1]->shapes[0]->stroke.color, 0xFF3DC7F4u);
  EXPECT_FALSE(d.parts[2]->visible);  // PIVOT
  EXPECT_TRUE(d.parts[3]->cache && d.parts[3]->cache3);
  EXPECT_TRUE(d.hasCache);
  EXPECT_FALSE(d.parts[4]->visible);  // Layer_2 in any case
}

TEST(SvgDrawing, EngineGroupsAndBoundingCircles) {
  SvgDrawing d;
  ASSERT_EQ(SvgDrawingTestAccess::Open(d, Doc("<path id=\"ENG1.1\" d=\"M0 0 L10 0\"/>"
                                              "<path id=\"ENG1.2\" d=\"M0 10 L10 10\"/>"
                                              "<path id=\"ENG1.1-2\" d=\"M50 50 L60 50\"/>"
                                              "<path id=\"ENG2.1\" d=\"M0 0 L0 0\"/>"
                                              "<path id=\"ENG4.1\" d=\"M0 0 L0 0\"/>")),
            1);
  ASSERT_EQ(d.engineGroups.size(), 3u);  // stops at ENG3.1
  EXPECT_EQ(d.engineGroups[0]->shapes.size(), 2u);
  EXPECT_EQ(d.engineGroups[0]->name, "ENG1.2");
  EXPECT_EQ(d.engineGroups[1]->name, "ENG1.1-2");
  EXPECT_EQ(d.engineGroups[2]->name, "ENG2.1");
  EXPECT_NEAR(d.engineGroups[0]->centre[0], 5.0f, 1e-4f);
  EXPECT_NEAR(d.engineGroups[0]->centre[1], 5.0f, 1e-4f);
  EXPECT_NEAR(d.engineGroups[0]->radius, std::sqrt(50.0f), 1e-4f);
  EXPECT_NEAR(d.engineGroups[1]->radius, 5.0f, 1e-4f);
  EXPECT_EQ(d.engineGroups[0]->shapes[0]->owner, d.engineGroups[0].get());
  EXPECT_FLOAT_EQ(d.engineGroups[0]->start, 0.0f);
  for (float r : d.engineGroups[0]->random) EXPECT_TRUE(r >= 0.0f && r <= 0.999f);

  EngineGroup empty;
  SvgDrawingTestAccess::Bound(empty);
  EXPECT_EQ(empty.radius, 0.0f);
  EXPECT_EQ(empty.centre[0], 0.0f);
}

// Cache meshes: the triangles' area is the outline's (minus the hole); no outline or too many
// points make no mesh.
TEST(SvgDrawing, CacheMeshTriangulation) {
  SvgDrawing d;
  ASSERT_EQ(SvgDrawingTestAccess::Open(d, Doc("<g id=\"CACHE1\"><path d=\"M0 0 L100 0 L100 100 L0 100 Z\"/>"
                                              "<path d=\"M25 25 L75 25 L75 75 L25 75 Z\"/></g>"
                                              "<g id=\"CACHE3\"><path d=\"M25 25 L75 25 L75 75 L25 75 Z\"/>"
                                              "<path d=\"M0 0 L100 0 L100 100 L0 100 Z\"/></g>"
                                              "<polygon id=\"CACHE2\" points=\"\"/>",
                                              "width=\"100\" height=\"100\"")),
            1);
  ASSERT_EQ(d.parts.size(), 3u);
  // Paths are listed last-made first: for CACHE1 ring 0 is the inner square, so the outer ring is
  // the small one and the hole the big one; CACHE3 swaps them back.
  EXPECT_GT(d.parts[0]->indexCount, 0);
  EXPECT_EQ(d.parts[0]->indexCount % 3, 0);
  EXPECT_EQ(d.parts[1]->indexCount, 3 * 8);  // square with a square hole: 8 triangles
  EXPECT_EQ(d.parts[2]->indexCount, 0);      // no outline
  // A cache part with more points than 16-bit indices reach makes no mesh (and says so).
  std::string big = "<path id=\"CACHE1\" d=\"M0 0";
  for (int i = 1; i <= 70000; ++i) big += " L" + std::to_string(i % 100) + " " + std::to_string(i / 100);
  big += "\"/>";
  ClearLog();
  ASSERT_EQ(SvgDrawingTestAccess::Open(d, Doc(big, "width=\"100\" height=\"800\"")), 1);
  EXPECT_EQ(d.parts[0]->indexCount, 0);
  EXPECT_NE(CopyLogText(GetLog()).find("too many for 16-bit indices"), std::string::npos);
}

TEST(SvgEdgeDrawing, EdgesContinuationAndSplitting) {
  SvgEdgeDrawing d;
  // One closed square 40 x 40 (no edge longer than 50) and one open line of length 100.
  ASSERT_EQ(SvgDrawingTestAccess::OpenEdges(d, Doc("<path id=\"sq\" d=\"M10 10 L50 10 L50 50 L10 50 Z\"/>"
                                                   "<path id=\"ln\" d=\"M0 90 L100 90\"/>",
                                                   "width=\"200\" height=\"200\"")),
            0);
  EXPECT_EQ(d.countedShapes, 2);
  // Square: its four sides plus the short closing edge from the last continuation point back to
  // the start. Line: one edge of 100, split into 10.
  ASSERT_EQ(d.edgeCount, 15);
  ASSERT_EQ(d.pointCount, 30);
  auto len = [&](int e) {
    const EdgePoint& a = d.points[static_cast<size_t>(d.edges[static_cast<size_t>(e)].start)];
    const EdgePoint& b = d.points[static_cast<size_t>(d.edges[static_cast<size_t>(e)].end)];
    return std::hypot(b.x - a.x, b.y - a.y);
  };
  // The first square edge runs from the first point (centred) to the next corner.
  const EdgePoint& s0 = d.points[static_cast<size_t>(d.edges[0].start)];
  EXPECT_FLOAT_EQ(s0.x, 10.0f - 100.0f);
  EXPECT_FLOAT_EQ(s0.y, 10.0f - 100.0f);
  EXPECT_NEAR(len(0), 40.0f, 1e-4f);
  // The next edge starts 0.75 past the previous end, along the previous edge.
  const EdgePoint& s1 = d.points[static_cast<size_t>(d.edges[1].start)];
  EXPECT_NEAR(s1.x, 50.75f - 100.0f, 1e-4f);
  EXPECT_NEAR(s1.y, 10.0f - 100.0f, 1e-4f);
  EXPECT_NEAR(len(1), std::hypot(0.75f, 40.0f), 1e-3f);
  EXPECT_NEAR(len(4), 0.75f, 1e-4f);
  EXPECT_EQ(d.edges[4].extra, -1.0f);
  for (int e = 5; e < 14; ++e) EXPECT_NEAR(len(e), 9.25f, 1e-4f) << e;
  EXPECT_NEAR(len(14), 10.0f, 1e-4f);
  EXPECT_EQ(d.edges[5].extra, 0.0f);

  // Shapes whose paths are single points: a size formula of (points / shapes - 1) x shapes would go
  // negative here; the lists are sized by what the walk counts.
  ASSERT_EQ(SvgDrawingTestAccess::OpenEdges(d, Doc("<path id=\"a\" d=\"M1 1\"/><path id=\"b\" d=\"M2 2\"/>"
                                                   "<path id=\"c\" d=\"M3 3\"/><path d=\"M0 0 L10 0\"/>")),
            0);
  EXPECT_EQ(d.countedShapes, 4);
  ASSERT_EQ(d.edgeCount, 1);
  EXPECT_EQ(d.pointCount, 2);

  // A drawing without paths opens with empty lists.
  ASSERT_EQ(SvgDrawingTestAccess::OpenEdges(d, Doc("")), 0);
  EXPECT_EQ(d.edgeCount, 0);
  EXPECT_TRUE(d.points.empty());
}

}  // namespace
