// The vector layer's drawing interface on the CPU: stroke layouts and flags, segments, quads,
// polygons, boxes, array growth, materials, the parameter labels, the decay and glow curves and the
// shadow matrix.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstring>
#include <vector>

#include "display/Transform.h"
#include "display/VectorDisplay.h"
#include "gpu/Texture.h"

namespace {

// One expected line vertex: its position and its whole flags word, both compared exactly, so bits
// the caller set in the high half are checked as well as the start (1) and end (2) marks.
struct Expected {
  glm::vec3 position;
  int32_t flags;
};

// ASSERT_EQ on the count returns from this helper on a mismatch, so the loop never reads past
// lines.count; SCOPED_TRACE tags each failure with the vertex index.
void ExpectLines(const VectorDisplay& d, const std::vector<Expected>& expected) {
  ASSERT_EQ(d.lines.count, static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.lines.data[i].position, expected[i].position);
    EXPECT_EQ(d.lines.data[i].flags, expected[i].flags);
  }
}

// Pins the 32-byte vertex: position at 0, colour at 12, flags at 24, width at 28. Reordering or
// resizing a field breaks this test.
TEST(VectorDrawingTest, VertexLayoutAndDefaults) {
  EXPECT_EQ(sizeof(VectorVertex), 32u);
  EXPECT_EQ(offsetof(VectorVertex, color), 12u);
  EXPECT_EQ(offsetof(VectorVertex, flags), 24u);
  EXPECT_EQ(offsetof(VectorVertex, width), 28u);
  const VectorVertex v;
  EXPECT_EQ(v.position, glm::vec3(0.0f));
  EXPECT_EQ(v.color, glm::vec3(1.0f));
  EXPECT_EQ(v.flags, 0);
  EXPECT_EQ(v.width, 0.5f);

  VectorDisplay d;
  EXPECT_EQ(d.lines.capacity, 0);
  EXPECT_EQ(d.dots.capacity, 0);
  EXPECT_EQ(d.params.penWidth, 0.5f);
  EXPECT_EQ(d.params.penColor, glm::vec4(1.0f));
  EXPECT_EQ(d.setup.IsEnabled(), 0);
  EXPECT_EQ(d.setup.GetType(), 0);
  EXPECT_EQ(d.lightMatrix, glm::mat4(1.0f));
  EXPECT_EQ(d.GetParams(), &d.params);
  EXPECT_EQ(d.type, kDisplayVector);
}

// A stroke of n points takes n + 2 vertices: its first point twice (flags 1, then 0), its inner
// points once, and its last point twice (0, then 2). A lone point gives four copies: 1, 0, 2, 2.
// penState goes 2 after MoveTo, 3 after LineTo and 0 after EndStroke.
TEST(VectorDrawingTest, StrokesAreStoredWithTheirFlags) {
  const glm::vec3 a(1, 2, 3), b(4, 5, 6), c(7, 8, 9);
  {
    VectorDisplay d;  // a lone point: four copies drawn as a dot
    d.MoveTo(a);
    d.EndStroke();
    ExpectLines(d, {{a, 1}, {a, 0}, {a, 2}, {a, 2}});
    EXPECT_EQ(d.penState, 0);
  }
  {
    VectorDisplay d;
    d.MoveTo(a);
    EXPECT_EQ(d.penState, 2);
    d.LineTo(b);
    EXPECT_EQ(d.penState, 3);
    d.EndStroke();
    ExpectLines(d, {{a, 1}, {a, 0}, {b, 0}, {b, 2}});
  }
  {
    // Line(a, b) is a full stroke of 4 vertices; the stroke b, c, a that follows adds 5 more, for
    // 9 in all.
    VectorDisplay d;  // two strokes share the one list
    d.Line(a, b);
    d.MoveTo(b);
    d.LineTo(c);
    d.LineTo(a);
    d.EndStroke();
    ExpectLines(d, {{a, 1}, {a, 0}, {b, 0}, {b, 2}, {b, 1}, {b, 0}, {c, 0}, {a, 0}, {a, 2}});
  }
  {
    // A LineTo with no open stroke starts one at its own point, so LineTo(a), LineTo(b) lays out
    // the same vertices as MoveTo(a), LineTo(b).
    VectorDisplay d;  // EndStroke on an empty list adds nothing; LineTo without a stroke starts one
    d.EndStroke();
    EXPECT_EQ(d.lines.count, 0);
    d.LineTo(a);
    d.LineTo(b);
    d.EndStroke();
    ExpectLines(d, {{a, 1}, {a, 0}, {b, 0}, {b, 2}});
  }
  {
    // EndStroke works from the stored vertices alone, not only from penState, so a stroke written
    // straight into the array is closed the same way; once the last vertex carries flag 2, another
    // EndStroke adds nothing.
    VectorDisplay d;  // a stroke appended by the caller (1 on its first vertex) is ended the same way
    d.ReserveLineVertices(3);
    VectorVertex v;
    v.position = a;
    v.flags = PTF_LINE_STRIPSTART;
    d.lines.data[d.lines.count++] = v;
    v.flags = 0;
    d.lines.data[d.lines.count++] = v;
    v.position = b;
    d.lines.data[d.lines.count++] = v;
    d.EndStroke();
    ExpectLines(d, {{a, 1}, {a, 0}, {b, 0}, {b, 2}});
    d.EndStroke();  // already ended: a second end adds nothing
    ExpectLines(d, {{a, 1}, {a, 0}, {b, 0}, {b, 2}});
  }
  {
    // Expected: 4 copies of a, then Line(b, c) as 4 vertices. Neither extra EndStroke adds any
    // vertex.
    VectorDisplay d;  // nor after a lone point or a whole line
    d.MoveTo(a);
    d.EndStroke();
    d.EndStroke();
    d.Line(b, c);
    d.EndStroke();
    ExpectLines(d, {{a, 1}, {a, 0}, {a, 2}, {a, 2}, {b, 1}, {b, 0}, {c, 0}, {c, 2}});
  }
}

// Only the pen colour's rgb reaches the vertices (its alpha 0.1 is dropped), and triangle vertices
// get flags 0.
TEST(VectorDrawingTest, PenColourAndWidthReachEveryVertexTheyMake) {
  VectorDisplay d;
  d.params.penColor = glm::vec4(0.25f, 0.5f, 0.75f, 0.1f);
  d.params.penWidth = 3.0f;
  d.Line(glm::vec3(0), glm::vec3(1));
  d.AddTriangle(glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0));
  for (int32_t i = 0; i < d.lines.count; ++i) {
    EXPECT_EQ(d.lines.data[i].color, glm::vec3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(d.lines.data[i].width, 3.0f);
  }
  ASSERT_EQ(d.triangles.count, 1);
  for (const VectorVertex& v : d.triangles.data[0].v) {
    EXPECT_EQ(v.color, glm::vec3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(v.width, 3.0f);
    EXPECT_EQ(v.flags, 0);
  }
}

// m scales by 2 and then moves x by 10: (1, 1, 1) becomes (12, 2, 2) and (0, 0, 1) becomes (10, 0,
// 2).
TEST(VectorDrawingTest, TransformedLinesAndMoves) {
  const glm::mat4 m =
      glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)) * glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
  VectorDisplay d;
  d.LineTransformed(glm::vec3(1, 1, 1), glm::vec3(0, 0, 1), m);
  ExpectLines(d, {{{12, 2, 2}, 1}, {{12, 2, 2}, 0}, {{10, 0, 2}, 0}, {{10, 0, 2}, 2}});

  VectorDisplay plain, viaNull, viaTransform;
  plain.MoveTo(glm::vec3(1, 2, 3));
  viaNull.MoveToTransformed(nullptr, glm::vec3(1, 2, 3));
  rvTransform t;
  t.matrix = m;
  viaTransform.MoveToTransformed(&t, glm::vec3(1, 2, 3));
  ASSERT_EQ(viaNull.lines.count, plain.lines.count);
  // A null transform must give the same bytes as plain MoveTo over both stored vertices.
  EXPECT_EQ(0, std::memcmp(viaNull.lines.data.get(), plain.lines.data.get(), sizeof(VectorVertex) * 2));
  EXPECT_EQ(viaTransform.lines.data[0].position, glm::vec3(12, 4, 6));
}

// AddSegment keeps each vertex as given, with its own colour and width (the pen width 99 is
// ignored). Only bits 1 and 2 are OR'ed in, so the alpha bits and the start bit the caller set on
// b stay on both of b's copies.
TEST(VectorDrawingTest, SegmentsAndDotsKeepTheirOwnVertices) {
  VectorVertex a, b;
  a.position = glm::vec3(1, 0, 0);
  a.flags = VectorAlphaFlags(0.5f);
  a.color = glm::vec3(1, 0, 0);
  b.position = glm::vec3(2, 0, 0);
  b.flags = VectorAlphaFlags(0.0f) | PTF_LINE_STRIPSTART;
  b.width = 7.0f;
  VectorDisplay d;
  d.params.penWidth = 99.0f;
  d.AddSegment(a, b);
  ExpectLines(d, {{a.position, a.flags | 1}, {a.position, a.flags}, {b.position, b.flags}, {b.position, b.flags | 2}});
  EXPECT_EQ(d.lines.data[0].color, glm::vec3(1, 0, 0));
  EXPECT_EQ(d.lines.data[3].width, 7.0f);
  // The high 16 bits grow as alpha falls: 0.5 gives 32768 and 0 gives 65535.
  EXPECT_EQ(static_cast<uint32_t>(a.flags) >> 16, 32768u);  // half transparent, rounded
  EXPECT_EQ(static_cast<uint32_t>(b.flags) >> 16, 65535u);  // invisible

  d.AddDot(b);
  ASSERT_EQ(d.dots.count, 1);
  // AddDot stores the vertex byte for byte.
  EXPECT_EQ(0, std::memcmp(&d.dots.data[0], &b, sizeof(VectorVertex)));
}

// The low byte holds the edge marks and the high half must come through unchanged. In every case
// below, the value 4 sits on the vertex that opens an edge shared with another triangle of the
// same shape. For the quad that is its diagonal between vertices 2 and 0, in both triangles.
TEST(VectorDrawingTest, QuadsAndPolygonsHideTheirInnerEdges) {
  VectorVertex v[6];
  for (int i = 0; i < 6; ++i) {
    v[i].position = glm::vec3(static_cast<float>(i), 0, 0);
    // i + 1 in the high half, so a lost or overwritten high half shows up.
    v[i].flags = 0x10000 * (i + 1);  // high bits that must survive
  }
  auto flagsOf = [&](const VectorDisplay& d, int t) {
    return std::vector<int32_t>{d.triangles.data[t].v[0].flags & 0xFF, d.triangles.data[t].v[1].flags & 0xFF,
                                d.triangles.data[t].v[2].flags & 0xFF};
  };
  auto xOf = [&](const VectorDisplay& d, int t) {
    return std::vector<float>{d.triangles.data[t].v[0].position.x, d.triangles.data[t].v[1].position.x,
                              d.triangles.data[t].v[2].position.x};
  };
  {
    VectorDisplay d;
    const int32_t idx[4] = {0, 1, 2, 3};
    d.AddQuads(v, idx, 1);
    ASSERT_EQ(d.triangles.count, 2);
    EXPECT_EQ(xOf(d, 0), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(xOf(d, 1), (std::vector<float>{2, 3, 0}));
    EXPECT_EQ(flagsOf(d, 0), (std::vector<int32_t>{0, 0, 4}));
    EXPECT_EQ(flagsOf(d, 1), (std::vector<int32_t>{0, 0, 4}));
    // Vertex 2 came in as 0x30000; its mark 4 was OR'ed in, so the high half still reads 3.
    EXPECT_EQ(d.triangles.data[0].v[2].flags >> 16, 3);
  }
  struct Case {
    int n;
    std::vector<std::vector<int32_t>> flags;
  };
  // A polygon is a fan from its first index, with n − 2 triangles (none for n = 2). For idx 5, 4,
  // 3, 2, 1 and n = 5 this gives (5, 4, 3), (5, 3, 2), (5, 2, 1): the fan's inner diagonals 3–5
  // and 2–5 are marked on both sides.
  const Case cases[] = {
      {2, {}},
      {3, {{0, 0, 0}}},
      {4, {{0, 0, 4}, {4, 0, 0}}},
      {5, {{0, 0, 4}, {4, 0, 4}, {4, 0, 0}}},
  };
  const int32_t idx[5] = {5, 4, 3, 2, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    VectorDisplay d;
    d.AddPolygon(v, idx, c.n);
    ASSERT_EQ(d.triangles.count, static_cast<int32_t>(c.flags.size()));
    for (int t = 0; t < d.triangles.count; ++t) {
      EXPECT_EQ(flagsOf(d, t), c.flags[t]);
      // Triangle t spans x = 5, 4 − t and 3 − t; for t = 1 that is 5, 3, 2.
      EXPECT_EQ(xOf(d, t), (std::vector<float>{5, static_cast<float>(5 - t - 1), static_cast<float>(5 - t - 2)}));
    }
  }
}

// The second argument acts as the half size: (1, 1, 1) puts the corners at centre ± 1, and the
// matrix then moves z by 100. The first stroke goes round the bottom face, up one edge and round
// the top face, ending at (−1, −1, 1). The three other vertical edges follow as separate segments.
TEST(VectorDrawingTest, BoxIsFourStrokesThroughTheMatrix) {
  VectorDisplay d;
  const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 100));
  d.AddBox(glm::vec3(1, 2, 3), glm::vec3(1, 1, 1), m);
  // 10 points + 2 (start) = 12 for the first stroke, then 3 segments of 4.
  ASSERT_EQ(d.lines.count, 12 + 12);
  auto at = [&](float sx, float sy, float sz) { return glm::vec3(1 + sx, 2 + sy, 103 + sz); };
  EXPECT_EQ(d.lines.data[0].position, at(-1, -1, -1));
  EXPECT_EQ(d.lines.data[2].position, at(1, -1, -1));
  EXPECT_EQ(d.lines.data[6].position, at(-1, -1, 1));
  EXPECT_EQ(d.lines.data[11].position, at(-1, -1, 1));
  EXPECT_EQ(d.lines.data[11].flags, PTF_LINE_STRIPEND);
  const glm::vec3 segments[3][2] = {
      {at(1, -1, -1), at(1, -1, 1)}, {at(1, 1, -1), at(1, 1, 1)}, {at(-1, 1, -1), at(-1, 1, 1)}};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(d.lines.data[12 + 4 * s].position, segments[s][0]);
    EXPECT_EQ(d.lines.data[12 + 4 * s].flags, PTF_LINE_STRIPSTART);
    EXPECT_EQ(d.lines.data[15 + 4 * s].position, segments[s][1]);
    EXPECT_EQ(d.lines.data[15 + 4 * s].flags, PTF_LINE_STRIPEND);
  }
}

// A request above capacity grows to max(2 × capacity, request): 60 → 61 gives 120, 60 → 200 gives
// 200, 0 → 1 gives 1. A request at or below capacity changes nothing. All three arrays follow the
// same rule.
TEST(VectorDrawingTest, ArraysGrowByDoublingWithAFloorAndKeepTheirContent) {
  struct Case {
    int32_t first, request, capacity;
  };
  const Case cases[] = {{60, 61, 120}, {60, 200, 200}, {60, 60, 60}, {60, 10, 60}, {0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    VectorDisplay d;
    d.ReserveLineVertices(c.first);
    d.ReserveTriangles(c.first);
    d.ReserveTexturedTriangles(c.first);
    d.ReserveLineVertices(c.request);
    d.ReserveTriangles(c.request);
    d.ReserveTexturedTriangles(c.request);
    EXPECT_EQ(d.lines.capacity, c.capacity);
    EXPECT_EQ(d.triangles.capacity, c.capacity);
    EXPECT_EQ(d.texturedTriangles.capacity, c.capacity);
  }
  VectorDisplay d;
  for (int i = 0; i < 1000; ++i) d.Line(glm::vec3(static_cast<float>(i)), glm::vec3(static_cast<float>(i + 1)));
  ASSERT_EQ(d.lines.count, 4000);
  // After repeated growth, each line's third vertex still holds its end point x = i + 1.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(d.lines.data[4 * i + 2].position.x, static_cast<float>(i + 1));
  for (int i = 0; i < 100; ++i) {
    VectorVertex v;
    v.position.x = static_cast<float>(i);
    d.AddDot(v);
  }
  EXPECT_GE(d.dots.capacity, 100);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(d.dots.data[i].position.x, static_cast<float>(i));

  // Materials grow with their triangles and keep theirs.
  d.ReserveTexturedTriangles(2);
  d.materials[0].texture = 11;
  d.materials[1].texture = 12;
  d.texturedTriangles.count = 2;
  d.ReserveTexturedTriangles(500);
  EXPECT_EQ(d.materials[0].texture, 11u);
  EXPECT_EQ(d.materials[1].texture, 12u);
  d.ClearPrimitives();
  EXPECT_EQ(d.lines.count + d.dots.count + d.triangles.count + d.texturedTriangles.count, 0);
  EXPECT_EQ(d.texturedTriangles.capacity, 500);  // capacity kept
}

// With no textures, Init only assigns a new id, one more than the id given just before. The
// texture, secondTexture and setupUV already set are left as they were.
TEST(VectorDrawingTest, MaterialWithoutTextureOnlyTakesTheNextId) {
  VectorMaterial a, b;
  a.texture = 5;
  a.secondTexture = 7;
  a.setupUV = glm::vec4(2.0f);
  VectorMaterial::Init(a, nullptr, nullptr);
  VectorMaterial::Init(b, nullptr, nullptr);
  EXPECT_EQ(b.id, a.id + 1u);
  EXPECT_EQ(a.texture, 5u);
  EXPECT_EQ(a.secondTexture, 7);
  EXPECT_EQ(a.setupUV, glm::vec4(2.0f));
}

// Takes the texture's GL name and both setup vectors. secondTexture is set to 0 whether or not a
// second texture is passed, overwriting the 5 set before.
TEST(VectorDrawingTest, MaterialOfAnOrdinaryTextureTakesItsIdAndSetups) {
  // A GL texture handed over directly is of the ordinary kind: no second texture, even when given.
  Texture first, other;
  first.SetRawTexture(7);
  other.SetRawTexture(9);
  first.SetupUV = glm::vec4(0.5f, 0.25f, 2.0f, 3.0f);
  first.SetupMat = glm::vec4(1.0f, 0.5f, 0.2f, 0.8f);
  for (Texture* second : {static_cast<Texture*>(nullptr), &other}) {
    VectorMaterial m;
    m.secondTexture = 5;
    VectorMaterial::Init(m, &first, second);
    EXPECT_EQ(m.texture, 7u);
    EXPECT_EQ(m.secondTexture, 0);
    EXPECT_EQ(m.setupUV, first.SetupUV);
    EXPECT_EQ(m.setupMat, first.SetupMat);
  }
}

// Trailing spaces are part of the labels and are compared byte for byte.
TEST(VectorDrawingTest, ParameterLabelsAreExact) {
  EXPECT_STREQ(VectorParamLabel::kLightShadow, "Light Shadow ");
  EXPECT_STREQ(VectorParamLabel::kMappingFactorUv, "Mapping Factor Uv ");
  EXPECT_STREQ(VectorParamLabel::kThicknessMinMax, "Thickness Min|Max");
  EXPECT_STREQ(VectorParamLabel::kFogZMinMax, "Fog Zmin|Zmax");
  EXPECT_STREQ(VectorParamLabel::kShadowPosDist, "Shadow PosDist");
}

// history is a pointer that is copied, never dereferenced here. CopyFrom(nullptr) leaves the
// target unchanged.
TEST(VectorDrawingTest, ParameterBlockCopiesEveryFieldAndIgnoresNull) {
  VectorDisplayParams source;
  source.decaySteps = 3.0f;
  source.penColor = glm::vec4(0.5f);
  source.shadowBuffer = "Shadow";
  source.history = reinterpret_cast<VectorHistory*>(&source);  // copied as a pointer, not used
  source.exportColor = 3;
  VectorDisplayParams target;
  target.CopyFrom(&source);
  EXPECT_EQ(target.decaySteps, 3.0f);
  EXPECT_EQ(target.penColor, glm::vec4(0.5f));
  EXPECT_EQ(target.shadowBuffer, "Shadow");
  EXPECT_EQ(target.history, source.history);
  EXPECT_EQ(target.exportColor, 3);
  target.CopyFrom(nullptr);
  EXPECT_EQ(target.decaySteps, 3.0f);
}

// Age 0 always weighs 1. Ages 1 to steps − 1 go from initial to final, shaped by ramp. For steps
// 10 and ramp 1, age k gives 1 − (k − 1)/8, so age 9 gives 0. With ramp 2 the fraction is squared:
// age 3 gives 1 − (2/8)² = 1 − 4/64.
TEST(VectorDrawingTest, DecayWeights) {
  struct Case {
    float steps, initial, final, ramp;
    std::vector<float> weights;  // by age 0, 1, ...
  };
  const Case cases[] = {
      {1, 0.2f, 0.2f, 1, {1}},
      {10, 0.2f, 0.2f, 1, {1, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f}},
      {10, 1.0f, 0.0f, 1, {1, 1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f, 0.0f}},
      {10, 1.0f, 0.0f, 2, {1, 1.0f, 1 - 1 / 64.0f, 1 - 4 / 64.0f}},
      {2, 0.6f, 0.1f, 1, {1, 0.6f}},  // one older frame: the initial weight, not 0/0
      {32, 0.5f, 0.5f, 1, {1, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    for (size_t age = 0; age < c.weights.size(); ++age) {
      const float w = VectorDecayWeight(static_cast<int32_t>(age), c.steps, c.initial, c.final, c.ramp);
      EXPECT_TRUE(std::isfinite(w));
      EXPECT_NEAR(w, c.weights[age], 1e-6f) << "age " << age;
    }
  }
}

// Brightness at or below 0 gives no passes. 0.2, 1 and 2 give 2, 8 and 16 passes. A gain of 0 in a
// case means its gain is not checked.
TEST(VectorDrawingTest, GlowPassesAndGain) {
  struct Case {
    float brightness;
    int32_t passes;
    float gain;
  };
  const Case cases[] = {{0.0f, 0, 0}, {-1.0f, 0, 0}, {0.2f, 2, 0}, {1.0f, 8, 1.05f}, {2.0f, 16, 1.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brightness);
    EXPECT_EQ(VectorGlowPassCount(c.brightness), c.passes);
    if (c.gain > 0) {
      EXPECT_NEAR(VectorGlowGain(c.brightness), c.gain, 1e-6f);
    }
  }
  EXPECT_NEAR(VectorGlowGain(0.0f), 0.15f, 1e-6f);  // (-1)^3 × 0.9 + 1.05
}

// Alpha is 255 when both arguments are equal, 127 when they differ by 4 in either direction, and 0
// when the first is 0.
TEST(VectorDrawingTest, LineProfile) {
  EXPECT_EQ(VectorLineProfileAlpha(32, 32), 255);
  EXPECT_EQ(VectorLineProfileAlpha(36, 32), 127);
  EXPECT_EQ(VectorLineProfileAlpha(32, 28), 127);
  EXPECT_EQ(VectorLineProfileAlpha(0, 32), 0);
  EXPECT_EQ(VectorLineProfileAlpha(0, 0), 0);
}

TEST(VectorDrawingTest, ShadowMatrixIsFiniteAndMapsTheBox) {
  VectorDisplayParams block;
  block.lightDirection = glm::vec3(0, 0, -1);
  block.shadowPosDist = glm::vec4(10, 0, 0, 50);
  const glm::mat4 m = VectorDisplayParams::GetShadowMatrix(block);
  // The centre lies in the middle of the box, at depth d of a 0.1..10d range.
  const glm::vec4 centre = m * glm::vec4(10, 0, 0, 1);
  EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
  EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
  const glm::vec4 corner = m * glm::vec4(60, 50, 0, 1);
  EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
  EXPECT_NEAR(corner.y, 1.0f, 1e-5f);

  struct Case {
    glm::vec3 light;
    float d;
  };
  // Directions along ±y, a zero direction, and distances of 0 and −5 must all still give a finite
  // matrix that keeps the centre inside clip depth.
  const Case bad[] = {{{0, -1, 0}, 100}, {{0, 1, 0}, 100}, {{0, 0, 0}, 100}, {{0, -0.5f, -1}, 0}, {{1, 0, 0}, -5}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.d);
    block.lightDirection = c.light;
    block.shadowPosDist = glm::vec4(0, 0, 0, c.d);
    const glm::mat4 s = VectorDisplayParams::GetShadowMatrix(block);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(s[i][j]));
    }
    // The box centre stays inside the clip volume.
    const glm::vec4 p = s * glm::vec4(0, 0, 0, 1);
    EXPECT_LT(std::fabs(p.z), 1.0f);
  }
  // A zero direction behaves as the default one.
  block.lightDirection = glm::vec3(0);
  block.shadowPosDist = glm::vec4(0, 0, 0, 100);
  const glm::mat4 zero = VectorDisplayParams::GetShadowMatrix(block);
  block.lightDirection = VectorDisplayParams().lightDirection;
  // Exact equality: the zero direction must produce the very same matrix as the default direction.
  EXPECT_EQ(zero, VectorDisplayParams::GetShadowMatrix(block));
}

}  // namespace
