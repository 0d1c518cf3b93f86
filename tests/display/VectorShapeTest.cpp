// The shape graph on the CPU: simplification, drawing by length and by item, measuring, bounds,
// linked and copied transforms, and the recorded ranges of this frame.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "display/VectorShape.h"
#include "gpu/RenderBuffer.h"

namespace {

// A render buffer without GL holding a plain vector layer, current for the test's lifetime.
struct CurrentLayer {
  // Takes the raw pointer before moving ownership into the buffer, so display stays valid while
  // the buffer owns the layer; every draw in these tests lands in it through
  // RenderBuffer::Current.
  CurrentLayer() {
    auto layer = std::make_unique<VectorDisplay>();
    display = layer.get();
    buffer.displays[kDisplayVector] = std::move(layer);
    RenderBuffer::Current = &buffer;
  }
  // Clearing the global on exit keeps later tests from drawing through a pointer to this destroyed
  // buffer.
  ~CurrentLayer() { RenderBuffer::Current = nullptr; }
  // Positions of the line vertices without the duplicated start and end copies.
  std::vector<glm::vec3> StrokePoints() const {
    std::vector<glm::vec3> out;
    // Walks only the first lines.count vertices, so it sees just what was drawn since the last
    // ClearPrimitives.
    for (int32_t i = 0; i < display->lines.count; ++i) {
      const VectorVertex& v = display->lines.data[i];
      if (v.flags & PTF_LINE_STRIPEND) continue;
      // A vertex right after one flagged as a strip start is treated as its copy and skipped, so
      // each polyline point is reported once.
      if (i > 0 && (display->lines.data[i - 1].flags & PTF_LINE_STRIPSTART)) continue;
      out.push_back(v.position);
    }
    return out;
  }
  RenderBuffer buffer;
  VectorDisplay* display = nullptr;
};

// Appends a stroke to node and feeds the points in order, so length and bounds accumulate as they
// would from real input; the node owns the returned stroke.
VectorStroke* Line(VectorShape& node, std::vector<glm::vec3> points) {
  VectorStroke* s = node.AddStroke();
  for (const auto& p : points) s->AddPoint(p);
  return s;
}

}  // namespace

TEST(VectorShapeTest, SimplifyTable) {
  struct Case {
    const char* name;
    std::vector<glm::vec3> points;
    float epsilon;
    std::vector<uint32_t> kept;
  };
  std::vector<glm::vec3> straight;
  // Points on y = 2x, so every interior point lies on the segment from point 0 to point 9 and is
  // dropped even at epsilon 0.
  for (int i = 0; i < 10; ++i) straight.emplace_back(static_cast<float>(i), 2.0f * i, 0.0f);
  // Worked distances: the corner (5,0) is about 3.54 from the chord to (5,5), above 1, so it
  // stays; the bumps sit 0.5 and exactly 1 from y = 0, and both go, so a distance equal to epsilon
  // is dropped; in the coarse loop the farthest point (1,1) is about 1.41 from the start, below 2.
  const std::vector<Case> cases = {
      {"empty", {}, 0.0f, {}},
      {"one point", {{1, 1, 0}}, 0.0f, {0}},
      {"two points", {{0, 0, 0}, {1, 0, 0}}, 5.0f, {0, 1}},
      {"collinear with epsilon 0", straight, 0.0f, {0, 9}},
      {"corner kept", {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, 1.0f, {0, 1, 2}},
      {"small bump dropped", {{0, 0, 0}, {5, 0.5f, 0}, {10, 0, 0}}, 1.0f, {0, 2}},
      {"bump equal to epsilon dropped", {{0, 0, 0}, {5, 1, 0}, {10, 0, 0}}, 1.0f, {0, 2}},
      // First and last coincide: 3D distances to that point; the far point 2 splits the loop.
      {"closed loop", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}}, 0.5f, {0, 1, 2, 3, 4}},
      {"closed loop, coarse", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, 2.0f, {0, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VectorStroke s;
    for (const auto& p : c.points) s.AddPoint(p);
    // Seeded with junk so the test proves Simplify overwrites keptIndices.
    s.keptIndices = {7, 7};  // replaced, not appended to
    s.Simplify(c.epsilon);
    EXPECT_EQ(s.keptIndices, c.kept);
  }
}

TEST(VectorShapeTest, AddPointMeasuresLengthAndBounds) {
  VectorStroke s;
  EXPECT_TRUE(IsEmptyRect(s.bounds));
  s.AddPoint({1, 2, 0});
  s.AddPoint({4, 6, 0});
  s.AddPoint({4, 6, 12});
  EXPECT_FLOAT_EQ(s.length, 5.0f + 12.0f);
  EXPECT_EQ(s.bounds, VectorRect(1, 2, 4, 6));
}

TEST(VectorShapeTest, DrawLinesUsesKeptPointsAndPen) {
  CurrentLayer layer;
  VectorShape root;
  VectorStroke* s = Line(root, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 3, 0}});
  s->color = glm::vec4(0.2f, 0.4f, 0.6f, 0.5f);
  const float negative = -1.0f;
  s->widthLink = &negative;
  VectorStroke* single = Line(root, {{9, 9, 0}});
  // Epsilon 0 drops the collinear (1,0,0), and the one-point stroke still keeps index 0.
  root.Simplify(0.0f);
  EXPECT_EQ(single->keptIndices.size(), 1u);
  root.DrawLines();
  EXPECT_EQ(layer.StrokePoints(), (std::vector<glm::vec3>{{0, 0, 0}, {2, 0, 0}, {2, 3, 0}}));
  // The vertex colour takes only the rgb of the stroke colour; alpha 0.5 is not carried.
  EXPECT_EQ(layer.display->lines.data[0].color, glm::vec3(0.2f, 0.4f, 0.6f));
  EXPECT_EQ(layer.display->lines.data[0].width, 0.5f);  // negative width draws with 0.5

  // Cleared so StrokePoints sees only the DrawAll output, which ignores keptIndices and emits all
  // four raw points.
  layer.display->ClearPrimitives();
  root.DrawAll();
  EXPECT_EQ(layer.StrokePoints().size(), 4u);  // every point; the one-point stroke draws nothing
}

TEST(VectorShapeTest, DrawRangeByLengthAndByItem) {
  CurrentLayer layer;
  {
    VectorShape root;
    Line(root, {{0, 0, 0}, {4, 0, 0}, {4, 6, 0}});  // length 10
    // Fractions of the 10-unit length: 0.5 means 5 units, which covers the 4-unit first segment
    // and 1 unit up the second, ending at (4,1).
    root.DrawRange(0.0f, 0.5f);
    EXPECT_EQ(layer.StrokePoints(), (std::vector<glm::vec3>{{0, 0, 0}, {4, 0, 0}, {4, 1, 0}}));
    layer.display->ClearPrimitives();
    // 0.2 to 0.3 maps to 2 to 3 units, both inside the first segment.
    root.DrawRange(0.2f, 0.3f);
    EXPECT_EQ(layer.StrokePoints(), (std::vector<glm::vec3>{{2, 0, 0}, {3, 0, 0}}));
    layer.display->ClearPrimitives();
    // An empty range draws nothing at all.
    root.DrawRange(0.5f, 0.5f);
    EXPECT_EQ(layer.display->lines.count, 0);
  }
  // Four items of one 10-unit stroke each, at x = 100 j.
  VectorShape root;
  for (int j = 0; j < 4; ++j) {
    const float x = 100.0f * j;
    Line(*root.AddChild(), {{x, 0, 0}, {x + 10, 0, 0}});
  }
  struct Case {
    float from, to;
    std::vector<glm::vec3> points;
  };
  const std::vector<Case> cases = {
      {0.0f, 2.5f, {{0, 0, 0}, {10, 0, 0}, {100, 0, 0}, {110, 0, 0}, {200, 0, 0}, {205, 0, 0}}},
      {1.5f, 3.0f, {{200, 0, 0}, {210, 0, 0}}},  // child 3 at zero length: nothing
      {1.0f, 1.0f, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
    layer.display->ClearPrimitives();
    root.DrawRange(c.from, c.to);
    EXPECT_EQ(layer.StrokePoints(), c.points);
  }
}

TEST(VectorShapeTest, ZeroLengthSegmentsAndEmptyStrokesAreSafe) {
  CurrentLayer layer;
  VectorShape root;
  root.AddStroke();  // no points
  // The repeated first point makes a zero-length segment, and the empty stroke before it
  // contributes no length.
  Line(root, {{1, 1, 0}, {1, 1, 0}, {3, 1, 0}});
  const VectorVertex v = root.PointAt(0.0f);
  EXPECT_EQ(v.position, glm::vec3(1, 1, 0));
  EXPECT_FALSE(std::isnan(v.position.x));
  // The total length is 2, so distance 1 passes the zero-length segment and lands 1 unit along the
  // real one.
  EXPECT_EQ(root.PointAt(1.0f).position, glm::vec3(2, 1, 0));
  root.DrawRange(0.0f, 0.5f);
  for (const auto& p : layer.StrokePoints()) EXPECT_FALSE(std::isnan(p.x));
  EXPECT_EQ(layer.StrokePoints().back(), glm::vec3(2, 1, 0));
}

TEST(VectorShapeTest, PointAtWalksStrokesThenChildren) {
  VectorShape root;
  VectorStroke* s = Line(root, {{0, 0, 0}, {10, 0, 0}});
  s->color = glm::vec4(1, 0, 0, 1);
  s->width = 0.7f;
  VectorShape* child = root.AddChild();
  Line(*child, {{0, 5, 0}, {0, 15, 0}});
  rvTransform3D move;
  move.translation = glm::vec3(0, 0, 3);
  move.Update();
  child->LinkTransform(&move);
  // 10 units from the root's own stroke plus 10 from the child's.
  EXPECT_FLOAT_EQ(root.GetLength(), 20.0f);
  const VectorVertex a = root.PointAt(2.5f);
  EXPECT_EQ(a.position, glm::vec3(2.5f, 0, 0));
  EXPECT_EQ(a.color, glm::vec3(1, 0, 0));
  EXPECT_FLOAT_EQ(a.width, 0.7f);
  // 14 is 4 units into the child's stroke, (0,9), and the linked transform adds z = 3.
  EXPECT_EQ(root.PointAt(14.0f).position, glm::vec3(0, 9, 3));
  // Past the total length the result is a default vertex: zero position and width 0.5.
  const VectorVertex beyond = root.PointAt(25.0f);
  EXPECT_EQ(beyond.position, glm::vec3(0.0f));
  EXPECT_EQ(beyond.width, 0.5f);
}

TEST(VectorShapeTest, BoundsOffsetScaleColourAndWidth) {
  VectorRect r = kEmptyVectorRect;
  ExtendRect(r, kEmptyVectorRect);
  EXPECT_TRUE(IsEmptyRect(r));
  VectorShape root;
  Line(root, {{0, 0, 0}, {2, 1, 0}});
  Line(*root.AddChild(), {{-3, 4, 0}});
  root.AddStroke();  // empty bounds are skipped
  // The union of the segment (0,0)-(2,1) and the single point (-3,4); the empty stroke does not
  // widen it.
  root.GetBounds(r);
  EXPECT_EQ(r, VectorRect(-3, 0, 2, 4));
  // The results match adding (1,0) and then scaling by (2,-1): (2,1) becomes (6,-1) and (-3,4)
  // becomes (-4,-4).
  root.OffsetScale(1, 0, 2, -1);
  EXPECT_EQ(root.strokes[0]->points[1], glm::vec3(6, -1, 0));
  EXPECT_EQ(root.children[0]->strokes[0]->bounds, VectorRect(-4, -4, -4, -4));
  // The length is measured again at the new scale: (2, 0) to (6, -1); the flipped y keeps its
  // bounds in order.
  EXPECT_NEAR(root.strokes[0]->length, std::sqrt(17.0f), 1e-5f);
  EXPECT_EQ(root.strokes[0]->bounds, VectorRect(2, -1, 6, 0));
  const float w = 2.0f;
  // Linking at the root reaches strokes in child shapes, and SetWidth then drops the link.
  root.LinkWidth(&w);
  EXPECT_EQ(root.children[0]->strokes[0]->widthLink, &w);
  root.SetWidth(0.1f);
  EXPECT_EQ(root.children[0]->strokes[0]->widthLink, nullptr);
  root.SetColor({0, 1, 0, 1});
  EXPECT_EQ(root.children[0]->strokes[0]->color, glm::vec4(0, 1, 0, 1));
}

TEST(VectorShapeTest, SetTransformCopiesAndLinkTransformFollows) {
  rvTransform3D t;
  t.translation = glm::vec3(1, 0, 0);
  VectorShape root;
  VectorShape* child = root.AddChild();
  Line(*child, {{0, 0, 0}, {1, 0, 0}});
  // The transform is copied here, so the change to x = 5 below never reaches the child.
  root.SetTransform(&t, true);
  t.translation = glm::vec3(5, 0, 0);
  VectorShape::UpdateTransforms(&root);
  EXPECT_EQ(child->PointAt(0.0f).position, glm::vec3(1, 0, 0));  // copied: later changes ignored

  // Linking keeps the pointer, so the change to x = 7 shows after UpdateTransforms.
  root.LinkTransform(&t);
  t.translation = glm::vec3(7, 0, 0);
  VectorShape::UpdateTransforms(&root);
  EXPECT_EQ(child->PointAt(0.0f).position, glm::vec3(7, 0, 0));
}

TEST(VectorShapeTest, RangesRecordTheFrameTheyWereDrawnIn) {
  CurrentLayer layer;
  VectorShape root;
  Line(root, {{0, 0, 0}, {1, 0, 0}});
  // Lines drawn straight into the layer first, so rangeBefore has to be the running line count and
  // not zero.
  layer.display->MoveTo(5, 5, 5);
  layer.display->LineTo(6, 5, 5);
  layer.display->EndStroke();
  const int32_t before = layer.display->lines.count;
  // rangeFrame copies this global at draw time.
  FrameCounter = 41;
  root.DrawAll();
  EXPECT_EQ(root.rangeBefore[1], before);
  EXPECT_EQ(root.rangeAfter[1], layer.display->lines.count);
  EXPECT_EQ(root.rangeFrame, 41);
  root.Clear();
  EXPECT_TRUE(root.strokes.empty());
  // Reset because FrameCounter is global and would otherwise leak into other tests.
  FrameCounter = 0;
}
