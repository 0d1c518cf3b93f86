/*
 * Checks triangulate::Triangulate and Triangulate32 on polygons given as rings, the first the
 * outer boundary and the rest holes. The returned indices address the points of all rings taken in
 * order. Results are judged by area: the triangles' areas must add up to the outer area less the
 * holes', with three indices per triangle. Degenerate rings, a hole outside its polygon and a ring
 * too large for 16-bit indices are covered too.
 */
#include "support/triangulate/Triangulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using triangulate::Point;
using Rings = std::vector<std::vector<Point>>;

namespace {

double RingArea(const std::vector<Point>& r) {
  double a = 0.0;
  // Shoelace sum with j trailing i, starting at the last point so the closing edge back to the
  // first is counted.
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) a += r[j].x * r[i].y - r[i].x * r[j].y;
  return std::fabs(a) / 2.0;
}

// Flattens the rings in order, matching how the indices count vertices; at() throws on an
// out-of-range index.
template <typename Index>
double TriangleAreaSum(const Rings& rings, const std::vector<Index>& idx) {
  std::vector<Point> all;
  for (const auto& r : rings) all.insert(all.end(), r.begin(), r.end());
  double sum = 0.0;
  // A trailing partial triple is ignored.
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    const Point& a = all.at(idx[i]);
    const Point& b = all.at(idx[i + 1]);
    const Point& c = all.at(idx[i + 2]);
    sum += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2.0;
  }
  return sum;
}

std::vector<Point> Square(double x, double y, double s, bool reversed = false) {
  std::vector<Point> r = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
  // Reversed gives clockwise order; unreversed runs counter-clockwise with y up.
  if (reversed) std::reverse(r.begin(), r.end());
  return r;
}

}  // namespace

// The triangles cover exactly the polygon: their areas add up to the outer area minus the holes'.
TEST(Triangulate, TriangleAreasSumToPolygonArea) {
  struct Case {
    std::string name;
    Rings rings;
    double area;
  };
  // Areas worked by hand: the L is 100 minus a 6 by 6 notch, 64; the comb is 45 minus two 1 by 4
  // slots, 37.
  const std::vector<Case> cases = {
      {"square ccw", {Square(0, 0, 10)}, 100.0},
      {"square cw", {Square(0, 0, 10, true)}, 100.0},
      {"concave L", {{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, 64.0},
      {"concave arrow", {{{0, 0}, {5, 2}, {10, 0}, {5, 10}}}, 40.0},
      {"comb",
       {{{0, 0}, {9, 0}, {9, 5}, {8, 5}, {8, 1}, {7, 1}, {7, 5}, {6, 5}, {6, 1}, {5, 1}, {5, 5}, {0, 5}}},
       37.0},
      {"collinear points on edges", {{{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}}}, 100.0},
      {"duplicate points", {{{0, 0}, {0, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}}}, 100.0},
      {"square with hole", {Square(0, 0, 10), Square(3, 3, 4)}, 84.0},
      {"hole same winding", {Square(0, 0, 10), Square(3, 3, 4, true)}, 84.0},
      {"two holes", {Square(0, 0, 20), Square(2, 2, 4), Square(12, 12, 5)}, 400.0 - 16.0 - 25.0},
      {"hole in concave", {{{0, 0}, {20, 0}, {20, 20}, {10, 10}, {0, 20}}, Square(8, 2, 4)}, 300.0 - 16.0},
  };
  for (const Case& c : cases) {
    const std::vector<uint16_t> idx = triangulate::Triangulate(c.rings);
    EXPECT_EQ(idx.size() % 3, 0u) << c.name;
    EXPECT_NEAR(TriangleAreaSum(c.rings, idx), c.area, 1e-9) << c.name;
    double outer = RingArea(c.rings[0]);
    for (size_t i = 1; i < c.rings.size(); ++i) outer -= RingArea(c.rings[i]);
    // Checks the table's own numbers against the rings, independent of the triangulation.
    EXPECT_NEAR(outer, c.area, 1e-9) << c.name << ": the table's area";
  }
}

TEST(Triangulate, CircleWithManyPointsAndCircularHole) {
  std::vector<Point> outer, hole;
  const int n = 200;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * i / n;
    outer.push_back({100.0 * std::cos(a), 100.0 * std::sin(a)});
    // The hole has radius 30 centred at x = 10, reaching at most 40 from the origin, inside the
    // outer radius 100.
    hole.push_back({30.0 * std::cos(a) + 10.0, 30.0 * std::sin(a)});
  }
  const Rings rings = {outer, hole};
  const auto idx = triangulate::Triangulate(rings);
  EXPECT_NEAR(TriangleAreaSum(rings, idx), RingArea(outer) - RingArea(hole), 1e-6);
  // n-gon with a hole: 2n triangles (n + n vertices, plus the two bridge vertices, minus 2).
  EXPECT_EQ(idx.size(), 3u * 2u * n);
}

TEST(Triangulate, DegenerateInputsGiveNoTrianglesOrZeroArea) {
  EXPECT_TRUE(triangulate::Triangulate({}).empty());
  EXPECT_TRUE(triangulate::Triangulate({{{0, 0}, {1, 1}}}).empty());
  EXPECT_TRUE(triangulate::Triangulate({{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}).empty());
  // A NaN coordinate gives no triangles.
  EXPECT_TRUE(triangulate::Triangulate({{{0, 0}, {1, 0}, {NAN, 1}}}).empty());
  const Rings line = {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
  // Collinear points may give triangles, but only of zero area.
  EXPECT_NEAR(TriangleAreaSum(line, triangulate::Triangulate(line)), 0.0, 1e-12);
  // A hole outside the outer ring must not hang or crash.
  const Rings outside = {Square(0, 0, 1), Square(5, 5, 1)};
  (void)triangulate::Triangulate(outside);
}

// 16-bit indices cannot address more than 65536 vertices: the 16-bit form refuses, the 32-bit one works.
TEST(Triangulate, MoreVerticesThan16BitIndicesReach) {
  std::vector<Point> ring;
  // 70000 vertices exceed the 65536 that 16-bit indices can address.
  const int n = 70000;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * i / n;
    ring.push_back({std::cos(a), std::sin(a)});
  }
  EXPECT_TRUE(triangulate::Triangulate({ring}).empty());
  const std::vector<uint32_t> idx = triangulate::Triangulate32({ring});
  // A simple polygon of n vertices gives n - 2 triangles: 69998 here.
  EXPECT_EQ(idx.size(), 3u * (n - 2));
  EXPECT_NEAR(TriangleAreaSum(Rings{ring}, idx), RingArea(ring), 1e-6);
}
