#include "support/voronoi/Voronoi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using voronoi::Diagram;
using voronoi::Point;

const Point kMin{-1.0, -1.0};
const Point kMax{1.0, 1.0};

// Signed area of a cell from its edges (positive when counter-clockwise).
double CellArea(const voronoi::Site& site) {
  double twice = 0.0;
  for (const voronoi::Edge& e : site.edges) twice += e.a.x * e.b.y - e.b.x * e.a.y;
  return 0.5 * twice;
}

double Distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// Point sets spread evenly, crowded around one spot (most of the grid's buckets empty, a few full)
// and on one line: the cells close, turn counter-clockwise, tile the box and every corner of a cell
// is at least as near its own site as any other site.
TEST(Voronoi, CellsTileTheBoxAndHoldTheirNearestPoints) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  // Crowded: a cube of a uniform value puts most points near 0.3.
  const auto crowded = [&]() {
    const double v = coordinate(random);
    return 0.3 + 0.5 * v * v * v;
  };
  enum Kind { kSpread, kCrowded, kLine };
  const struct {
    size_t n;
    Kind kind;
  } cases[] = {{2, kSpread}, {3, kSpread}, {17, kSpread}, {200, kSpread}, {400, kCrowded}, {50, kLine}};
  for (const auto& c : cases) {
    const size_t n = c.n;
    std::vector<double> xy(2 * n);
    for (size_t i = 0; i < xy.size(); ++i) {
      if (c.kind == kCrowded)
        xy[i] = crowded();
      else if (c.kind == kLine)
        xy[i] = i % 2 ? 0.25 : -1.0 + 2.0 * static_cast<double>(i / 2) / static_cast<double>(n);
      else
        xy[i] = coordinate(random);
    }
    Diagram diagram;
    ASSERT_EQ(voronoi::Generate(xy.data(), n, kMin, kMax, diagram), n);
    double area = 0.0;
    for (size_t s = 0; s < diagram.sites.size(); ++s) {
      const voronoi::Site& site = diagram.sites[s];
      ASSERT_GE(site.edges.size(), 3u);
      for (size_t i = 0; i < site.edges.size(); ++i) {
        const voronoi::Edge& e = site.edges[i];
        const voronoi::Edge& next = site.edges[(i + 1) % site.edges.size()];
        EXPECT_EQ(e.b.x, next.a.x);
        EXPECT_EQ(e.b.y, next.a.y);
        for (const voronoi::Site& other : diagram.sites)
          EXPECT_LE(Distance(e.a, site.position), Distance(e.a, other.position) + 1e-9);
      }
      const double a = CellArea(site);
      EXPECT_GT(a, 0.0);
      area += a;
      if (s > 0) {
        const Point& p = diagram.sites[s - 1].position;
        const Point& q = site.position;
        EXPECT_TRUE(p.y < q.y || (p.y == q.y && p.x < q.x)) << "sites sorted by y, then x";
      }
    }
    EXPECT_NEAR(area, 4.0, 1e-9) << n;
  }
}

// One point owns the whole box; a duplicate, a point outside the box and a NaN give no site.
TEST(Voronoi, DegenerateInputs) {
  Diagram diagram;
  const double one[] = {0.25, -0.5};
  ASSERT_EQ(voronoi::Generate(one, 1, kMin, kMax, diagram), 1u);
  EXPECT_EQ(diagram.sites[0].edges.size(), 4u);
  EXPECT_DOUBLE_EQ(CellArea(diagram.sites[0]), 4.0);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double mixed[] = {0.5, 0.5, -0.5, 0.5, 0.5, 0.5, 3.0, 0.0, nan, 0.0};
  ASSERT_EQ(voronoi::Generate(mixed, 5, kMin, kMax, diagram), 2u);
  EXPECT_EQ(diagram.sites[0].index, 1u);
  EXPECT_EQ(diagram.sites[1].index, 0u);
  EXPECT_NEAR(CellArea(diagram.sites[0]) + CellArea(diagram.sites[1]), 4.0, 1e-12);
  EXPECT_NEAR(CellArea(diagram.sites[0]), 2.0, 1e-12);

  // Points on the border count; an inverted box gives nothing; a second run starts afresh.
  const double corner[] = {1.0, 1.0};
  EXPECT_EQ(voronoi::Generate(corner, 1, kMin, kMax, diagram), 1u);
  EXPECT_EQ(voronoi::Generate(corner, 1, kMax, kMin, diagram), 0u);
  EXPECT_TRUE(diagram.sites.empty());
  EXPECT_EQ(voronoi::Generate(nullptr, 3, kMin, kMax, diagram), 0u);
}
