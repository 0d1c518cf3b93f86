// Polygon triangulation by ear clipping: an outer ring with holes (each hole bridged into the outer
// ring first) into triangles as 16-bit index triples over the rings' concatenated vertices.
#pragma once

#include <cstdint>
#include <vector>

namespace triangulate {

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// rings[0] is the outer ring, the others holes; winding may be either way. The vertex numbering is
// the rings concatenated in order. Returns no triangles when there are more than 65536 vertices
// (the indices would not fit), when the outer ring has fewer than 3 points, or for degenerate input
// that cannot be clipped. Collinear and repeated points are tolerated.
std::vector<uint16_t> Triangulate(const std::vector<std::vector<Point>>& rings);

// Same, with 32-bit indices and no vertex limit.
std::vector<uint32_t> Triangulate32(const std::vector<std::vector<Point>>& rings);

}  // namespace triangulate
