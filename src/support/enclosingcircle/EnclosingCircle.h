// The smallest circle enclosing a set of 2D points (Welzl's randomised incremental algorithm,
// expected linear time, double precision).
#pragma once

#include <cstddef>

namespace enclosing {

struct Circle {
  double x = 0.0;
  double y = 0.0;
  double radius = 0.0;
  bool empty = true;  // no points: centre 0, 0 and radius 0
};

// points: x, y pairs, count points. Non-finite points are skipped.
Circle SmallestEnclosingCircle(const double* xy, size_t count);

}  // namespace enclosing
