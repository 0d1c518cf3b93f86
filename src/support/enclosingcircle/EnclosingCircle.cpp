// Welzl's algorithm in its iterative move-to-front form: shuffle, then grow the circle whenever a
// point falls outside, re-solving with that point (and a second, third) on the boundary.
#include "support/enclosingcircle/EnclosingCircle.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace enclosing {
namespace {

struct P {
  double x, y;
};

// A relative slack, so points on the circle count as inside despite rounding.
bool Contains(const Circle& c, const P& p) {
  const double dx = p.x - c.x, dy = p.y - c.y;
  return std::sqrt(dx * dx + dy * dy) <= c.radius * (1.0 + 1e-12) + 1e-12;
}

Circle FromTwo(const P& a, const P& b) {
  Circle c;
  c.empty = false;
  c.x = (a.x + b.x) / 2.0;
  c.y = (a.y + b.y) / 2.0;
  c.radius = std::hypot(a.x - b.x, a.y - b.y) / 2.0;
  return c;
}

Circle FromThree(const P& a, const P& b, const P& c) {
  const double bx = b.x - a.x, by = b.y - a.y;
  const double cx = c.x - a.x, cy = c.y - a.y;
  const double d = 2.0 * (bx * cy - by * cx);
  if (std::fabs(d) < 1e-300 || !std::isfinite(d)) {
    // Collinear: the circle over the two points farthest apart.
    Circle best = FromTwo(a, b);
    const Circle ac = FromTwo(a, c);
    const Circle bc = FromTwo(b, c);
    if (ac.radius > best.radius) best = ac;
    if (bc.radius > best.radius) best = bc;
    return best;
  }
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  Circle r;
  r.empty = false;
  const double ux = (cy * b2 - by * c2) / d;
  const double uy = (bx * c2 - cx * b2) / d;
  r.x = a.x + ux;
  r.y = a.y + uy;
  r.radius = std::hypot(ux, uy);
  return r;
}

}  // namespace

Circle SmallestEnclosingCircle(const double* xy, size_t count) {
  std::vector<P> pts;
  pts.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const P p{xy[2 * i], xy[2 * i + 1]};
    if (std::isfinite(p.x) && std::isfinite(p.y)) pts.push_back(p);
  }
  Circle c;
  if (pts.empty()) return c;
  // A fixed seed keeps results reproducible; the order only affects the running time.
  std::mt19937 rng(12345u);
  std::shuffle(pts.begin(), pts.end(), rng);
  c.empty = false;
  c.x = pts[0].x;
  c.y = pts[0].y;
  c.radius = 0.0;
  for (size_t i = 1; i < pts.size(); ++i) {
    if (Contains(c, pts[i])) continue;
    c = Circle{pts[i].x, pts[i].y, 0.0, false};
    for (size_t j = 0; j < i; ++j) {
      if (Contains(c, pts[j])) continue;
      c = FromTwo(pts[i], pts[j]);
      for (size_t k = 0; k < j; ++k) {
        if (!Contains(c, pts[k])) c = FromThree(pts[i], pts[j], pts[k]);
      }
    }
  }
  return c;
}

}  // namespace enclosing
