// Each cell starts as the box and is cut by the bisector of its site and every other site near
// enough to cut it, found ring by ring in a grid of buckets.
#include "support/voronoi/Voronoi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace voronoi {
namespace {

// Vertices closer than this after a cut are one vertex: keeps zero-length edges out of the cells.
constexpr double kMergeDistance = 1e-12;

double DistanceSquared(const Point& a, const Point& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Keeps the part of the convex polygon nearer to site than to other (Sutherland-Hodgman with
// one half-plane).
void CutByBisector(const Point& site, const Point& other, std::vector<Point>& polygon, std::vector<Point>& scratch) {
  const double nx = other.x - site.x, ny = other.y - site.y;
  const double mx = 0.5 * (site.x + other.x), my = 0.5 * (site.y + other.y);
  auto side = [&](const Point& p) { return (p.x - mx) * nx + (p.y - my) * ny; };  // > 0: nearer other
  scratch.clear();
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const Point& p = polygon[i];
    const Point& q = polygon[(i + 1) % n];
    const double sp = side(p), sq = side(q);
    if (sp <= 0.0) scratch.push_back(p);
    if ((sp < 0.0 && sq > 0.0) || (sp > 0.0 && sq < 0.0)) {
      const double t = sp / (sp - sq);
      scratch.push_back(Point{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
    }
  }
  polygon.clear();
  for (const Point& p : scratch)
    if (polygon.empty() || DistanceSquared(polygon.back(), p) > kMergeDistance * kMergeDistance) polygon.push_back(p);
  while (polygon.size() > 1 && DistanceSquared(polygon.back(), polygon.front()) <= kMergeDistance * kMergeDistance)
    polygon.pop_back();
}

}  // namespace

size_t Generate(const double* xy, size_t count, Point min, Point max, Diagram& diagram) {
  diagram.Clear();
  if (!xy || !(min.x < max.x) || !(min.y < max.y)) return 0;
  std::vector<Site>& sites = diagram.sites;
  for (size_t i = 0; i < count; ++i) {
    const Point p{xy[2 * i], xy[2 * i + 1]};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    if (p.x < min.x || p.x > max.x || p.y < min.y || p.y > max.y) continue;
    Site site;
    site.position = p;
    site.index = i;
    sites.push_back(std::move(site));
  }
  // Stable: of equal points the first one given stays.
  std::stable_sort(sites.begin(), sites.end(), [](const Site& a, const Site& b) {
    return a.position.y < b.position.y || (a.position.y == b.position.y && a.position.x < b.position.x);
  });
  sites.erase(std::unique(sites.begin(), sites.end(),
                          [](const Site& a, const Site& b) {
                            return a.position.x == b.position.x && a.position.y == b.position.y;
                          }),
              sites.end());

  // Sites bucketed in a grid of about one site per cell: each cell is cut by the sites of the grid
  // cells in rings around its own, ring after ring, until the next ring lies too far to cut it.
  const size_t count_ = sites.size();
  const int32_t side = std::max(1, static_cast<int32_t>(std::sqrt(static_cast<double>(count_))));
  const double cellW = (max.x - min.x) / side, cellH = (max.y - min.y) / side;
  auto column = [&](double x) { return std::clamp(static_cast<int32_t>((x - min.x) / cellW), 0, side - 1); };
  auto row = [&](double y) { return std::clamp(static_cast<int32_t>((y - min.y) / cellH), 0, side - 1); };
  std::vector<std::vector<size_t>> grid(static_cast<size_t>(side) * side);
  for (size_t s = 0; s < count_; ++s)
    grid[static_cast<size_t>(row(sites[s].position.y)) * side + column(sites[s].position.x)].push_back(s);
  const double ringStep = std::min(cellW, cellH);

  std::vector<Point> polygon, scratch;
  for (size_t s = 0; s < count_; ++s) {
    const Point& c = sites[s].position;
    const int32_t cx = column(c.x), cy = row(c.y);
    polygon = {min, Point{max.x, min.y}, max, Point{min.x, max.y}};
    double reach = 0.0;  // squared distance from the site to the farthest vertex of the cell
    for (const Point& p : polygon) reach = std::max(reach, DistanceSquared(c, p));
    for (int32_t ring = 0; ring < side && polygon.size() >= 3; ++ring) {
      // Every site of this ring or beyond is at least (ring - 1) steps away; a bisector farther
      // than the cell's reach cannot cut it.
      const double nearest = std::max(0, ring - 1) * ringStep;
      if (nearest * nearest > 4.0 * reach) break;
      for (int32_t y = cy - ring; y <= cy + ring; ++y) {
        if (y < 0 || y >= side) continue;
        const bool edgeRow = y == cy - ring || y == cy + ring;
        for (int32_t x = cx - ring; x <= cx + ring; x += edgeRow ? 1 : 2 * std::max(ring, 1)) {
          if (x < 0 || x >= side) continue;
          for (size_t o : grid[static_cast<size_t>(y) * side + x]) {
            if (o == s || DistanceSquared(c, sites[o].position) > 4.0 * reach) continue;
            CutByBisector(c, sites[o].position, polygon, scratch);
            if (polygon.size() < 3) break;
            reach = 0.0;
            for (const Point& p : polygon) reach = std::max(reach, DistanceSquared(c, p));
          }
          if (polygon.size() < 3) break;
        }
        if (polygon.size() < 3) break;
      }
    }
    std::vector<Edge>& edges = sites[s].edges;
    edges.clear();
    if (polygon.size() < 3) continue;
    for (size_t i = 0; i < polygon.size(); ++i) edges.push_back(Edge{polygon[i], polygon[(i + 1) % polygon.size()]});
  }
  return sites.size();
}

}  // namespace voronoi
