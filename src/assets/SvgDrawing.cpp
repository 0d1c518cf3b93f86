// SVG drawings as vector parts: parts, class colours, engine groups with bounding circles, cache
// meshes, and the edge lists of the edge kind.
#include "assets/SvgDrawing.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/LogConsole.h"
#include "display/DisplayKinds.h"
#include "display/VectorDisplay.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "support/enclosingcircle/EnclosingCircle.h"
#include "support/triangulate/Triangulate.h"

namespace {

// Limit on how many times FlattenCubicToRing may halve a curve before it gives up and takes the
// end point.
constexpr int32_t kMaxFlattenDepth = 12;

// Squared distance from p to the segment a–b: u is p's projection onto the segment, clamped to [0,
// 1] so the nearest point never leaves the segment. A zero-length segment keeps u at 0 and
// measures the distance to a.
float PointSegmentDistance2(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b) {
  const glm::vec2 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  float u = 0.0f;
  if (len2 > 0.0f) u = std::fmin(1.0f, std::fmax(0.0f, glm::dot(p - a, ab) / len2));
  const glm::vec2 d = p - (a + u * ab);
  return glm::dot(d, d);
}

// Case-sensitive prefix test; an empty prefix always matches.
bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Case-insensitive prefix test. It is false when s ends before the prefix does, so "Lay" does not
// match "Layer_2".
bool StartsWithNoCase(const char* s, const char* prefix) {
  for (; *prefix != '\0'; ++s, ++prefix) {
    if (*s == '\0') return false;
    if (std::tolower(static_cast<unsigned char>(*s)) != std::tolower(static_cast<unsigned char>(*prefix))) return false;
  }
  return true;
}

struct ClassColour {
  const char* name;
  uint32_t color;
};
// Stroke colours that BuildParts gives to shapes whose class name matches one of these exactly.
const ClassColour kClassColours[] = {
    {"cls-1", 0xFFB7E0D4u}, {"cls-2", 0xFF9AD8DBu}, {"cls-3", 0xFF6393CDu}, {"cls-4", 0xFFA6D8BBu},
    {"cls-5", 0xFFDBEDD2u}, {"cls-6", 0xFF436AB3u}, {"cls-7", 0xFF3DC7F4u}, {"cls-8", 0xFF5276BAu},
};

// Frees a gradient paint and turns it into a plain colour 0, so the colour word can be written
// without leaving the gradient's memory behind. Colour paints are left untouched.
void FreeGradientPaint(SvgPaint& paint) {
  if (paint.type == SVG_PAINT_LINEAR_GRADIENT || paint.type == SVG_PAINT_RADIAL_GRADIENT) {
    if (paint.gradient != nullptr) {
      delete[] paint.gradient->stops;
      delete paint.gradient;
    }
    paint.type = SVG_PAINT_COLOR;
    paint.color = 0;
  }
}

// Deletes a part's GL objects and zeroes the handles and count, so calling it again does nothing.
// It needs a current context.
void DeleteMesh(SvgPart& part) {
  if (part.vertexArray != 0) glDeleteVertexArrays(1, &part.vertexArray);
  if (part.vertexBuffer != 0) glDeleteBuffers(1, &part.vertexBuffer);
  if (part.indexBuffer != 0) glDeleteBuffers(1, &part.indexBuffer);
  part.vertexArray = part.vertexBuffer = part.indexBuffer = 0;
  part.indexCount = 0;
}

}  // namespace

// Appends the curve's points to ring, excluding the start point a, using de Casteljau halving at t
// = 0.5. If the midpoint m lies within tolerance of the chord p0–p3, the piece counts as flat and
// only p3 is pushed. Otherwise the left half is flattened by recursion, and the loop continues on
// the right half (m, p123, p23, p3). Both halves use the raised depth, so each level of halving
// counts once toward kMaxFlattenDepth.
void FlattenCubicToRing(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c, const glm::vec2& d, float tolerance,
                        int32_t depth, std::vector<glm::vec2>& ring) {
  glm::vec2 p0 = a, p1 = b, p2 = c, p3 = d;
  const float tol2 = tolerance * tolerance;
  while (depth <= kMaxFlattenDepth) {
    const glm::vec2 p01 = (p0 + p1) * 0.5f, p12 = (p1 + p2) * 0.5f, p23 = (p2 + p3) * 0.5f;
    const glm::vec2 p012 = (p01 + p12) * 0.5f, p123 = (p12 + p23) * 0.5f;
    const glm::vec2 m = (p012 + p123) * 0.5f;
    // Written as !(d > tol2), so a NaN distance also counts as flat and ends the halving.
    if (!(PointSegmentDistance2(m, p0, p3) > tol2)) {
      ring.push_back(p3);
      return;
    }
    ++depth;
    FlattenCubicToRing(p0, p01, p012, m, tolerance, depth, ring);
    p0 = m;
    p1 = p123;
    p2 = p23;
  }
  // Still curved at the depth limit: the end point keeps the outline whole.
  ring.push_back(p3);
}

// Flattens a path laid out as a start point followed by groups of three points (two controls and
// an end) per cubic segment. Each segment begins at the previous segment's end. For example, npts
// = 7 gives segments at k = 0 and k = 3. A trailing group of fewer than three points is ignored.
void FlattenSvgPath(const SvgPath& path, float tolerance, std::vector<glm::vec2>& out) {
  if (path.npts <= 0 || path.pts == nullptr) return;
  const glm::vec2 first(path.pts[0], path.pts[1]);
  out.push_back(first);
  for (int32_t k = 0; k + 3 < path.npts; k += 3) {
    const float* c = &path.pts[k * 2];
    FlattenCubicToRing(glm::vec2(c[0], c[1]), glm::vec2(c[2], c[3]), glm::vec2(c[4], c[5]), glm::vec2(c[6], c[7]),
                       tolerance, 0, out);
  }
  // A closed path repeats its first point so the ring ends where it began.
  if (path.closed) out.push_back(first);
}

SvgDrawing::~SvgDrawing() { SvgDrawing::Free(); }

// Frees the image first, then clears everything that pointed into it. GL objects are deleted only
// while a context is alive; without one, the parts are dropped and their handles are not freed.
void SvgDrawing::Free() {
  SvgDelete(image);
  image = nullptr;
  const bool gl = IsGlContextAlive();
  for (auto& part : parts)
    if (gl) DeleteMesh(*part);
  parts.clear();
  // The groups point at shapes of the image just freed.
  engineGroups.clear();
  shapeCount = 0;
  pivotPath = nullptr;
  cacheShapes[0] = cacheShapes[1] = cacheShapes[2] = nullptr;
  hasCache = false;
}

SvgShape* SvgDrawing::FindShape(const char* name) const {
  if (image == nullptr) return nullptr;
  for (SvgShape* s = image->shapes; s != nullptr; s = s->next)
    if (std::strcmp(s->id, name) == 0) return s;
  return nullptr;
}

// Parses at 96 DPI; an empty path goes straight to OpenImage with null, which logs the failure and
// returns -1. The screen size used to measure the drawing is the current render buffer's, when it
// has positive dimensions, and 1920×1080 otherwise.
int32_t SvgDrawing::Open(const std::string& path) {
  // A second open would otherwise lose the first image and leave parts pointing into it.
  Free();
  SvgImage* parsed = path.empty() ? nullptr : SvgParseFromFile(path, 96.0f);
  int32_t w = 1920, h = 1080;
  if (RenderBuffer::Current != nullptr && RenderBuffer::Current->width > 0 && RenderBuffer::Current->height > 0) {
    w = RenderBuffer::Current->width;
    h = RenderBuffer::Current->height;
  }
  return OpenImage(parsed, w, h);
}

// Sets fitScale from the drawing's half extents and the screen size. The view is fitted to
// whichever drawing axis the screen ratio favours. Example: hw 960, hh 540, W 1920, H 1080 gives
// H/hh = W/hw = 2, so the else branch runs: vy = 648, vx = 1152, fitScale = ((960 + 1152) − (540 −
// 648)) / 1920 = 1.15625.
void SvgDrawing::Measure(int32_t screenWidth, int32_t screenHeight) {
  const float hw = halfWidth, hh = halfHeight;
  const float W = static_cast<float>(screenWidth), H = static_cast<float>(screenHeight);
  if (hw <= 0.0f || hh <= 0.0f || W <= 0.0f || H <= 0.0f) {
    fitScale = 1.0f;  // no extent to measure
    return;
  }
  float vx, vy;
  if (H / hh > W / hw) {
    vx = 1.2f * hw;
    vy = 1.2f * hw * H / W;
  } else {
    vy = 1.2f * hh;
    vx = 1.2f * hh * W / H;
  }
  fitScale = ((hw + vx) - (hh - vy)) / W;
}

// Takes ownership of parsed. Measure must run before BuildCacheMeshes, whose flattening tolerance
// uses fitScale. BuildParts must run before BuildEngineGroups, because it clears each shape's
// owner and the groups then set it.
int32_t SvgDrawing::OpenImage(SvgImage* parsed, int32_t screenWidth, int32_t screenHeight) {
  if (parsed == nullptr) {
    LogPrintf(GetLog(), "Could not open SVG image.\n");
    return -1;
  }
  image = parsed;
  halfWidth = image->width / 2.0f;
  halfHeight = image->height / 2.0f;
  Measure(screenWidth, screenHeight);
  shapeCount = 0;
  pivotPath = nullptr;
  // The pivot is the first point of the first path whose id starts with "PIVOT", searching shapes
  // in order; otherwise it is the image centre.
  for (SvgShape* s = image->shapes; s != nullptr && pivotPath == nullptr; s = s->next)
    for (SvgPath* p = s->paths; p != nullptr; p = p->next)
      if (StartsWith(p->id, "PIVOT")) {
        pivotPath = p;
        break;
      }
  if (pivotPath != nullptr && pivotPath->npts > 0) {
    pivot[0] = pivotPath->pts[0];
    pivot[1] = pivotPath->pts[1];
  } else {
    pivot[0] = halfWidth;
    pivot[1] = halfHeight;
  }
  cacheShapes[0] = FindShape("CACHE1");
  cacheShapes[1] = FindShape("CACHE2");
  cacheShapes[2] = FindShape("CACHE3");
  BuildParts();
  BuildEngineGroups();
  BuildCacheMeshes();
  return 1;
}

// Groups consecutive shapes into parts. A shape joins the current part when its id equals the
// part's name, or when the part's name starts with "ENG" and both share their first four
// characters. For example, "ENG1.1" followed by "ENG1.2" share one part, "ENG2.1" starts a new
// one, and shapes separated by another id never rejoin.
void SvgDrawing::BuildParts() {
  shapeCount = 0;
  hasCache = false;
  SvgPart* current = nullptr;
  for (SvgShape* s = image->shapes; s != nullptr; s = s->next) {
    for (const ClassColour& c : kClassColours) {
      if (std::strcmp(s->className, c.name) == 0) {
        // The colour word lives where a gradient's pointer would: a gradient gives way to the colour.
        FreeGradientPaint(s->stroke);
        s->stroke.color = c.color;
        break;
      }
    }
    const bool joins =
        current != nullptr && (std::strcmp(s->id, current->name) == 0 ||
                               (StartsWith(current->name, "ENG") && std::strncmp(current->name, s->id, 4) == 0));
    if (!joins) {
      auto part = std::make_unique<SvgPart>();
      // The name is cut to fit the part's buffer, so ids longer than the buffer compare only by
      // their stored prefix in later joins.
      std::strncpy(part->name, s->id, sizeof(part->name) - 1);
      part->engine = StartsWith(s->id, "ENG");
      current = part.get();
      parts.push_back(std::move(part));
    }
    current->shapes.push_back(s);
    s->owner = nullptr;  // the engine groups below take it for their shapes
    s->consumerFlag = 1;
    ++shapeCount;
  }
  // Flags follow from the part name: "CACHE…" marks a cache part, "PIVOT…" and any case of
  // "Layer_2…" are hidden, and only the exact name "CACHE3" sets cache3.
  for (auto& part : parts) {
    if (StartsWith(part->name, "CACHE")) {
      part->cache = true;
      hasCache = true;
    }
    if (StartsWith(part->name, "PIVOT")) part->visible = false;
    if (StartsWithNoCase(part->name, "Layer_2")) part->visible = false;
    if (std::strcmp(part->name, "CACHE3") == 0) part->cache3 = true;
  }
}

// Each random value is a multiple of 0.001 in [0, 0.999], and randomFlag is 0 or 1, both taken
// from std::rand.
std::unique_ptr<EngineGroup> SvgDrawing::NewEngineGroup() {
  auto g = std::make_unique<EngineGroup>();
  for (float& r : g->random) r = static_cast<float>(std::rand() % 1000) / 1000.0f;
  g->randomFlag = (std::rand() % 2 == 0) ? 1 : 0;
  return g;
}

// Fits the smallest circle around every point of the group's paths, skipping paths with fewer than
// two points. The circle is computed in double and stored as float, with z set to 0.
void SvgDrawing::BoundEngineGroup(EngineGroup& group) {
  std::vector<double> xy;
  for (SvgShape* s : group.shapes)
    for (SvgPath* p = s->paths; p != nullptr; p = p->next) {
      if (p->npts < 2) continue;
      for (int32_t i = 0; i < p->npts; ++i) {
        xy.push_back(p->pts[i * 2]);
        xy.push_back(p->pts[i * 2 + 1]);
      }
    }
  // No point at all gives a zero circle at the origin.
  const enclosing::Circle c = enclosing::SmallestEnclosingCircle(xy.data(), xy.size() / 2);
  group.centre[0] = static_cast<float>(c.x);
  group.centre[1] = static_cast<float>(c.y);
  group.centre[2] = 0.0f;
  group.radius = static_cast<float>(c.radius);
}

// Searches shape names ENG{i}.{k}, with "-{v}" appended when v > 1, and adds one shape per
// matching name to the group at the back. When k stops matching after at least one hit, the group
// is bounded and variant v + 1 begins. A miss at k = 1 for a later variant moves on to engine i +
// 1, replacing the empty group. A miss at ENG{i}.1 ends the search and drops the empty group.
// Example: ENG1.1, ENG1.2, then ENG1.3 missing gives one group; ENG1.1-2 missing moves to ENG2.1.
void SvgDrawing::BuildEngineGroups() {
  int32_t i = 1, v = 1, k = 1;
  engineGroups.push_back(NewEngineGroup());
  for (;;) {
    // Appended piece by piece: "literal" + a temporary string makes g++ 12 warn of an overlap
    // that cannot happen (-Wrestrict).
    std::string name = "ENG";
    name += std::to_string(i);
    name += '.';
    name += std::to_string(k);
    if (v != 1) {
      name += '-';
      name += std::to_string(v);
    }
    EngineGroup& group = *engineGroups.back();
    if (SvgShape* shape = FindShape(name.c_str())) {
      group.shapes.push_back(shape);
      shape->owner = &group;
      group.name = name;
      // Reset on every shape that joins, so only the group's final values stand.
      group.count = 0;
      group.start = 0.0f;
      ++k;
    } else if (k > 1) {
      BoundEngineGroup(group);
      engineGroups.push_back(NewEngineGroup());
      k = 1;
      ++v;
    } else if (v == 1) {
      engineGroups.pop_back();
      break;
    } else {
      ++i;
      engineGroups.pop_back();
      engineGroups.push_back(NewEngineGroup());
      k = 1;
      v = 1;
    }
  }
}

// For each cache part, flattens every path with at least two points into a ring, and triangulates
// only the first two rings. The first ring is the outline and the second a hole, except that
// cache3 swaps them. Any further rings are not drawn.
void SvgDrawing::BuildCacheMeshes() {
  const float tolerance = 1.5f * fitScale;
  for (auto& part : parts) {
    if (!part->cache) continue;
    std::vector<std::vector<triangulate::Point>> rings;
    for (SvgShape* s : part->shapes)
      for (SvgPath* p = s->paths; p != nullptr; p = p->next) {
        if (p->npts <= 1) continue;
        std::vector<glm::vec2> ring;
        FlattenSvgPath(*p, tolerance, ring);
        std::vector<triangulate::Point> out;
        for (const glm::vec2& q : ring) out.push_back({q.x, q.y});
        rings.push_back(std::move(out));
      }
    if (rings.empty()) {
      LogPrintf(GetLog(), "[WARNING] SVG: cache part %s has no outline; no mesh\n", part->name);
      continue;
    }
    std::vector<std::vector<triangulate::Point>> polygon;
    if (part->cache3 && rings.size() >= 2) {
      polygon = {rings[1], rings[0]};
    } else {
      polygon.push_back(rings[0]);
      if (rings.size() >= 2) polygon.push_back(rings[1]);
    }
    size_t vertices = 0;
    for (const auto& r : polygon) vertices += r.size();
    // 16-bit indices can address 65536 vertices, so larger outlines get no mesh.
    if (vertices > 65536) {
      LogPrintf(GetLog(), "[WARNING] SVG: cache part %s has %zu points, too many for 16-bit indices; no mesh\n",
                part->name, vertices);
      continue;
    }
    const std::vector<uint16_t> indices = triangulate::Triangulate(polygon);
    std::vector<float> xy;
    xy.reserve(vertices * 2);
    for (const auto& r : polygon)
      for (const triangulate::Point& q : r) {
        xy.push_back(static_cast<float>(q.x));
        xy.push_back(static_cast<float>(q.y));
      }
    part->indexCount = static_cast<int32_t>(indices.size());
    part->indexType = GL_UNSIGNED_SHORT;
    if (!IsGlContextAlive()) continue;  // the counts stand; the GPU copy needs a context
    glGenVertexArrays(1, &part->vertexArray);
    glGenBuffers(1, &part->vertexBuffer);
    glGenBuffers(1, &part->indexBuffer);
    glBindVertexArray(part->vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, part->vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(xy.size() * sizeof(float)), xy.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Stride 8 is two tightly packed floats (x, y) per vertex.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, part->indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
}

// ---- edges ----

int32_t SvgEdgeDrawing::Open(const std::string& path) {
  if (SvgDrawing::Open(path) < 0) return -1;
  BuildAllEdges();
  return 0;
}

// Counts first so that both lists can be reserved once, then builds for real only when the count
// found any point. Long edges are split last, which rebuilds both lists.
void SvgEdgeDrawing::BuildAllEdges() {
  points.clear();
  edges.clear();
  pointCount = edgeCount = 0;
  if (image == nullptr) return;
  BuildEdges(true);
  // Sized by the counting pass's own tallies of points and edges.
  points.reserve(static_cast<size_t>(neededPoints));
  edges.reserve(static_cast<size_t>(neededEdges));
  if (neededPoints > 0) {
    BuildEdges(false);
    SplitLongEdges();
  }
}

void SvgEdgeDrawing::Free() {
  SvgDrawing::Free();
  points.clear();
  edges.clear();
  countedShapes = neededPoints = neededEdges = pointCount = edgeCount = 0;
}

// Builds chained edges from every path with at least two points, in drawing coordinates centred on
// the image. Each flattened point q closes the open edge, then a continuation point 0.75 units
// past q, in the edge's direction, opens the next one. Example: start (0, 0), q (10, 0), so the
// length is 10 and the next edge starts at (10.75, 0).
void SvgEdgeDrawing::BuildEdges(bool counting) {
  // The walk runs on local lists; the counting pass only keeps their sizes.
  std::vector<EdgePoint> pts;
  std::vector<EdgeRecord> eds;
  if (!counting) {
    pts.reserve(static_cast<size_t>(neededPoints));
    eds.reserve(static_cast<size_t>(neededEdges));
  }
  const glm::vec2 half(halfWidth, halfHeight);
  const float tolerance = 1.5f * fitScale;
  int32_t open = -1;  // index of the edge waiting for its end
  auto addPoint = [&](const glm::vec2& q, uint8_t end) {
    pts.push_back(EdgePoint{q.x, q.y, end});
    return static_cast<int32_t>(pts.size()) - 1;
  };
  auto openEdge = [&](int32_t start) {
    eds.push_back(EdgeRecord{static_cast<float>(start), -1.0f, -1.0f});
    open = static_cast<int32_t>(eds.size()) - 1;
  };
  int32_t shapes = 0;
  std::vector<glm::vec2> flat;
  for (SvgShape* s = image->shapes; s != nullptr; s = s->next) {
    ++shapes;
    if (!counting) {
      s->owner = nullptr;
      s->consumerFlag = 1;
    }
    for (SvgPath* p = s->paths; p != nullptr; p = p->next) {
      if (p->npts < 2) continue;
      // A new path ends the previous line: its last point gets the end flag, and the previous
      // path's still-open edge is removed. Its continuation point is kept.
      if (!pts.empty()) pts.back().end = 1;
      if (open >= 0) {  // the previous path's trailing open edge
        eds.erase(eds.begin() + open);
        open = -1;
      }
      const glm::vec2 first = glm::vec2(p->pts[0], p->pts[1]) - half;
      openEdge(addPoint(first, 0));
      for (int32_t i = 0; i + 3 < p->npts; i += 3) {
        const float* c = &p->pts[i * 2];
        flat.clear();
        FlattenCubicToRing(glm::vec2(c[0], c[1]), glm::vec2(c[2], c[3]), glm::vec2(c[4], c[5]), glm::vec2(c[6], c[7]),
                           tolerance, 0, flat);
        for (const glm::vec2& raw : flat) {
          const glm::vec2 q = raw - half;
          const int32_t qi = addPoint(q, 0);
          EdgeRecord& e = eds[static_cast<size_t>(open)];
          e.end = static_cast<float>(qi);
          const EdgePoint& sp = pts[static_cast<size_t>(e.start)];
          const glm::vec2 diff = q - glm::vec2(sp.x, sp.y);
          const float len = glm::length(diff);
          // For a zero-length step the direction cannot be normalised, so the raw difference is
          // scaled instead, giving a continuation point at q itself.
          const glm::vec2 cont = q + (len > 0.00001f ? 0.75f * diff / len : 0.75f * diff);
          openEdge(addPoint(cont, 0));
        }
      }
      // A closed path ends its open edge on a copy of its first point marked as an end. An open
      // path leaves its edge waiting for the next path or the final cleanup.
      if (p->closed) {
        const int32_t qi = addPoint(first, 1);
        eds[static_cast<size_t>(open)].end = static_cast<float>(qi);
        open = -1;
      }
    }
  }
  if (open >= 0) {
    // A trailing open edge goes with its continuation point; the point before ends the line.
    const int32_t startPoint = static_cast<int32_t>(eds[static_cast<size_t>(open)].start);
    eds.erase(eds.begin() + open);
    if (startPoint == static_cast<int32_t>(pts.size()) - 1) pts.pop_back();
    if (!pts.empty()) pts.back().end = 1;
    open = -1;
  }
  if (counting) {
    countedShapes = shapes;
    neededPoints = static_cast<int32_t>(pts.size());
    neededEdges = static_cast<int32_t>(eds.size());
    return;
  }
  points = std::move(pts);
  edges = std::move(eds);
  pointCount = static_cast<int32_t>(points.size());
  edgeCount = static_cast<int32_t>(edges.size());
}

// Rebuilds the lists so that every edge owns its own two points, and drops edges whose indices are
// out of range. An edge longer than splitLength becomes splitPieces pieces, each ending 0.75 short
// of the next piece's start, except the last, which reaches pb. Example: length 30 in 3 pieces
// gives 0–9.25, 10–19.25 and 20–30. Split pieces get extra 0 and no end flags; edges that are not
// split keep their points' flags and their extra value.
void SvgEdgeDrawing::SplitLongEdges() {
  if (edges.empty() || points.empty()) return;
  std::vector<EdgePoint> newPoints;
  std::vector<EdgeRecord> newEdges;
  const int32_t pieces = static_cast<int32_t>(splitPieces);
  for (const EdgeRecord& e : edges) {
    const int32_t ia = static_cast<int32_t>(e.start), ib = static_cast<int32_t>(e.end);
    if (ia < 0 || ib < 0 || ia >= static_cast<int32_t>(points.size()) || ib >= static_cast<int32_t>(points.size()))
      continue;
    const EdgePoint& a = points[static_cast<size_t>(ia)];
    const EdgePoint& b = points[static_cast<size_t>(ib)];
    const glm::vec2 pa(a.x, a.y), pb(b.x, b.y);
    const float length = glm::length(pb - pa);
    if (length > splitLength && pieces > 0) {
      const glm::vec2 dir = (pb - pa) / length;
      const float piece = length / static_cast<float>(pieces);
      for (int32_t i = 0; i < pieces; ++i) {
        const glm::vec2 s = pa + dir * (piece * static_cast<float>(i));
        const glm::vec2 t = (i == pieces - 1) ? pb : pa + dir * (piece * static_cast<float>(i + 1) - 0.75f);
        newPoints.push_back(EdgePoint{s.x, s.y, 0});
        newPoints.push_back(EdgePoint{t.x, t.y, 0});
        const float n = static_cast<float>(newPoints.size());
        newEdges.push_back(EdgeRecord{n - 2.0f, n - 1.0f, 0.0f});
      }
    } else {
      newPoints.push_back(a);
      newPoints.push_back(b);
      const float n = static_cast<float>(newPoints.size());
      newEdges.push_back(EdgeRecord{n - 2.0f, n - 1.0f, e.extra});
    }
  }
  points = std::move(newPoints);
  edges = std::move(newEdges);
  pointCount = static_cast<int32_t>(points.size());
  edgeCount = static_cast<int32_t>(edges.size());
}

// Draws each edge as one line of the current buffer's vector display, transformed by matrix. It
// uses no more than edgeCount edges and skips any edge whose stored indices, kept as floats, fall
// outside the point list.
void SvgEdgeDrawing::Draw() {
  if (RenderBuffer::Current == nullptr) return;
  auto* layer = dynamic_cast<VectorDisplay*>(RenderBuffer::Current->GetDisplay(kDisplayVector, true));
  if (layer == nullptr || edges.empty() || points.empty() || edgeCount <= 0) return;
  const int32_t n = std::min<int32_t>(edgeCount, static_cast<int32_t>(edges.size()));
  for (int32_t i = 0; i < n; ++i) {
    const EdgeRecord& e = edges[static_cast<size_t>(i)];
    const size_t a = static_cast<size_t>(e.start), b = static_cast<size_t>(e.end);
    if (e.start < 0 || e.end < 0 || a >= points.size() || b >= points.size()) continue;
    layer->LineTransformed(glm::vec3(points[a].x, points[a].y, 0.0f), glm::vec3(points[b].x, points[b].y, 0.0f),
                           matrix);
  }
}
