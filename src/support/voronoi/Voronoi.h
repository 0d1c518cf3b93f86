// Voronoi cells of a 2D point set clipped to an axis-aligned box, each cell as the list of its
// boundary edges counter-clockwise around its site (double precision, one half-plane clip per
// neighbour; meant for at most a few thousand points).
#pragma once

#include <cstddef>
#include <vector>

namespace voronoi {

struct Point {
  double x = 0.0;
  double y = 0.0;
};

struct Edge {
  Point a;  // start
  Point b;  // end: the next edge of the cell starts here
};

struct Site {
  Point position;
  size_t index = 0;  // of the point in the input
  std::vector<Edge> edges;
};

struct Diagram {
  // Sorted by y, then x; one site per distinct point inside the box.
  std::vector<Site> sites;
  void Clear() { sites.clear(); }
};

// Builds the cells of count points (x, y pairs) inside the box min..max (borders included). Points
// outside the box or not finite are skipped; a point equal to an earlier one is dropped. An empty
// or inverted box gives no sites. Returns the site count.
size_t Generate(const double* xy, size_t count, Point min, Point max, Diagram& diagram);

}  // namespace voronoi
