/*
 * These tests check SmallestEnclosingCircle against a brute-force search over 200 random sets and
 * against small hand-built cases: no points, one point, repeated points, collinear points and a
 * point with a NaN coordinate. Points are passed as a flat x,y array together with a count.
 */
#include "support/enclosingcircle/EnclosingCircle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Brute force: the smallest of all circles through two or three of the points that holds them all.
enclosing::Circle BruteForce(const std::vector<double>& xy) {
  const size_t n = xy.size() / 2;
  enclosing::Circle best;
  best.radius = std::numeric_limits<double>::infinity();
  // The 1e-9 slack lets a point on the boundary count as inside despite rounding.
  auto holdsAll = [&](double cx, double cy, double r) {
    for (size_t i = 0; i < n; ++i)
      if (std::hypot(xy[2 * i] - cx, xy[2 * i + 1] - cy) > r + 1e-9) return false;
    return true;
  };
  auto consider = [&](double cx, double cy, double r) {
    // The cheaper radius test runs first, so the O(n) scan runs only for a candidate that would
    // improve the best.
    if (r < best.radius && holdsAll(cx, cy, r)) best = enclosing::Circle{cx, cy, r, false};
  };
  // With one point no pair exists, so without this case the radius would stay infinite.
  if (n == 1) return enclosing::Circle{xy[0], xy[1], 0.0, false};
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const double ax = xy[2 * i], ay = xy[2 * i + 1], bx = xy[2 * j], by = xy[2 * j + 1];
      consider((ax + bx) / 2, (ay + by) / 2, std::hypot(ax - bx, ay - by) / 2);
      for (size_t k = j + 1; k < n; ++k) {
        const double cx = xy[2 * k], cy = xy[2 * k + 1];
        // d is twice the signed area of triangle abc. Near zero the points are collinear and no
        // circumcircle exists; the pair circles cover that case.
        const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
        if (std::fabs(d) < 1e-12) continue;
        const double ux =
            ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) + (cx * cx + cy * cy) * (ay - by)) / d;
        const double uy =
            ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) + (cx * cx + cy * cy) * (bx - ax)) / d;
        // The circumcentre is equidistant from a, b and c, so its distance to a is the radius.
        consider(ux, uy, std::hypot(ax - ux, ay - uy));
      }
    }
  return best;
}

}  // namespace

TEST(EnclosingCircle, MatchesBruteForceOnRandomSets) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-100.0, 100.0);
  for (int set = 0; set < 200; ++set) {
    // n cycles through 1..25, so each size is tested eight times.
    const int n = 1 + set % 25;
    std::vector<double> xy;
    for (int i = 0; i < 2 * n; ++i) xy.push_back(coord(rng));
    const enclosing::Circle got = enclosing::SmallestEnclosingCircle(xy.data(), n);
    const enclosing::Circle want = BruteForce(xy);
    ASSERT_FALSE(got.empty);
    EXPECT_NEAR(got.radius, want.radius, 1e-6) << "set " << set;
    EXPECT_NEAR(got.x, want.x, 1e-6) << "set " << set;
    EXPECT_NEAR(got.y, want.y, 1e-6) << "set " << set;
  }
}

TEST(EnclosingCircle, SmallAndDegenerateSets) {
  const enclosing::Circle none = enclosing::SmallestEnclosingCircle(nullptr, 0);
  EXPECT_TRUE(none.empty);
  EXPECT_EQ(none.radius, 0.0);

  const double one[] = {3, 4};
  const enclosing::Circle c1 = enclosing::SmallestEnclosingCircle(one, 1);
  EXPECT_FALSE(c1.empty);
  EXPECT_EQ(c1.x, 3.0);
  EXPECT_EQ(c1.y, 4.0);
  EXPECT_EQ(c1.radius, 0.0);

  const double same[] = {1, 1, 1, 1, 1, 1};
  EXPECT_NEAR(enclosing::SmallestEnclosingCircle(same, 3).radius, 0.0, 1e-12);

  // The farthest pair, (0,0) and (10,0), bounds the set, giving centre (5,0) and radius 5.
  const double collinear[] = {0, 0, 1, 0, 5, 0, 10, 0};
  const enclosing::Circle cl = enclosing::SmallestEnclosingCircle(collinear, 4);
  EXPECT_NEAR(cl.x, 5.0, 1e-12);
  EXPECT_NEAR(cl.radius, 5.0, 1e-12);

  // The test expects the point with a NaN coordinate to be left out, which leaves (0,0) and (2,0)
  // with centre 1 and radius 1.
  const double withNan[] = {0, 0, NAN, 3, 2, 0};
  const enclosing::Circle cn = enclosing::SmallestEnclosingCircle(withNan, 3);
  EXPECT_NEAR(cn.x, 1.0, 1e-12);
  EXPECT_NEAR(cn.radius, 1.0, 1e-12);
}
