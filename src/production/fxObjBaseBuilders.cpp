// The geometry builders of the vector machines: generated meshes (wheel, cone, box, flag grid), the
// seeded catalogue pick, and the placements of parts as instances (fixed, fitted, in a ring, and
// attached by connectors). The number and order of seed draws here decide every machine's shape.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "model/Seed.h"
#include "production/fxObjBase.h"

namespace {

// 2π as a float, as the segment angles are computed.
constexpr float kTwoPi = 6.2831855f;

// Every generated kind carries kPartGenerated, the flag ReleaseParts looks for when it deletes
// generated parts, plus its own kind bits, which the part-flag masks of the picks and attachments
// can test.
constexpr int32_t kWheelFlags = kPartGenerated | 0x48;
constexpr int32_t kCylinderFlags = kPartGenerated | 0x80;
constexpr int32_t kBoxFlags = kPartGenerated | 0x100;
constexpr int32_t kFlagRectFlags = kPartGenerated | 0x200;
// Reactor and light connectors never take a part: AddOpenConnector never opens them, and
// AttachRandomPart never chooses them as a candidate's connector.
constexpr uint32_t kConnectorTakesNoPart = kConnectorReactor | kConnectorLight;
// Scaled retries of a placement that overhangs the limit box.
constexpr int32_t kScaleDraws = 15;

// The catalogue index is the catalogue's current size, one past its last entry, so a generated
// part never shares an index with a catalogue part. The caller owns the part.
ObjPart* NewGeneratedPart(const std::string& name, int32_t flags) {
  auto* part = new ObjPart(name, static_cast<int32_t>(PartCatalogue.size()));
  part->flags = flags;
  return part;
}

// Edges and point codes are derived from the points and faces, so this must run after the last
// face is added.
void FinishGeneratedPart(ObjPart& part) {
  part.BuildEdges();
  part.BuildPointCodes();
}

void AddQuad(ObjPart& part, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  part.quads.insert(part.quads.end(), {a, b, c, d});
}

void AddTriangle(ObjPart& part, uint32_t a, uint32_t b, uint32_t c) { part.triangles.insert(part.triangles.end(), {a, b, c}); }

glm::vec4 Point(float x, float y, float z) { return glm::vec4(x, y, z, 1.0f); }

bool SharesBit(uint32_t value, uint32_t mask) { return (value & mask) != 0; }

// Required: shares a bit unless the mask is 0; refused: shares none.
bool PassesMasks(uint32_t value, uint32_t required, uint32_t refused) {
  // For example, value 0x6 passes required 0x2 and refused 0x8; with required 0 only the refused
  // mask decides.
  return (required == 0 || SharesBit(value, required)) && !SharesBit(value, refused);
}

}  // namespace

// ---- seed draws ----

float SeedDrawFloat(uint32_t& seed) {
  // One step of the state, then the float is read from the new state, so every draw moves the
  // sequence by exactly one.
  seed = SeedNextState(seed);
  return SeedRandomFloat(seed);
}

bool SeedDrawCoin(uint32_t& seed) {
  seed = SeedNextState(seed);
  // The coin is bit 24 of the new state.
  return (seed & 0x01000000u) != 0;
}

// ---- generated meshes ----

int32_t BuilderSegments(int32_t detail) {
  // Detail is clamped to 0..100 and the result truncated: detail 0 gives 16, 50 gives 40, 100
  // gives 64, 33 gives 31 (31.84), and -5 gives 16.
  return static_cast<int32_t>(static_cast<float>(std::clamp(detail, 0, 100)) * 0.01f * 48.0f + 16.0f);
}

ObjPart* fxObjBase::BuildWheel(float outerRadius, float innerRadius, float tyreHalfWidth, float hubHalfWidth,
                               int32_t detail) {
  const int32_t n = BuilderSegments(detail);
  ObjPart* part = NewGeneratedPart("wheel", kWheelFlags);
  auto& points = part->points;
  // Layout: outer ring pairs (+x, -x) at indices 2i and 2i+1, the inner ring from 2n, the hub ring
  // from 4n at half-step angles, then the two hub centres at 6n and 6n+1.
  points.reserve(static_cast<size_t>(6 * n + 2));
  for (int32_t i = 0; i < n; ++i) {
    const float a = static_cast<float>(i) * kTwoPi / static_cast<float>(n);
    points.push_back(Point(tyreHalfWidth, outerRadius * std::cos(a), outerRadius * std::sin(a)));
    points.push_back(Point(-tyreHalfWidth, outerRadius * std::cos(a), outerRadius * std::sin(a)));
  }
  for (int32_t i = 0; i < n; ++i) {
    const float a = static_cast<float>(i) * kTwoPi / static_cast<float>(n);
    points.push_back(Point(tyreHalfWidth, innerRadius * std::cos(a), innerRadius * std::sin(a)));
    points.push_back(Point(-tyreHalfWidth, innerRadius * std::cos(a), innerRadius * std::sin(a)));
  }
  for (int32_t i = 0; i < n; ++i) {
    const float a = (static_cast<float>(i) + 0.5f) * kTwoPi / static_cast<float>(n);
    points.push_back(Point(hubHalfWidth, innerRadius * std::cos(a), innerRadius * std::sin(a)));
    points.push_back(Point(-hubHalfWidth, innerRadius * std::cos(a), innerRadius * std::sin(a)));
  }
  points.push_back(Point(hubHalfWidth, 0.0f, 0.0f));
  points.push_back(Point(-hubHalfWidth, 0.0f, 0.0f));

  const uint32_t m = static_cast<uint32_t>(2 * n);
  const uint32_t un = static_cast<uint32_t>(n);
  // An index inside one block of m points, wrapped.
  auto at = [m](uint32_t block, uint32_t k) { return block + k % m; };
  // The tyre tread joins each +x/-x pair to the next one.
  for (uint32_t k = 0; k < un; ++k) AddQuad(*part, at(0, 2 * k), at(0, 2 * k + 1), at(0, 2 * k + 3), at(0, 2 * k + 2));
  for (uint32_t k = 0; k < un; ++k)
    AddQuad(*part, at(m, 2 * k + 1), at(m, 2 * k), at(m, 2 * k + 2), at(m, 2 * k + 3));
  for (uint32_t k = 0; k < un; ++k) {
    // The two side walls join outer to inner ring: even indices on the +x side, odd ones on the -x
    // side.
    AddQuad(*part, at(0, 2 * k), at(0, 2 * k + 2), at(m, 2 * k + 2), at(m, 2 * k));
    AddQuad(*part, at(0, 2 * k + 3), at(0, 2 * k + 1), at(m, 2 * k + 1), at(m, 2 * k + 3));
  }
  const uint32_t hub = 4 * un;
  for (uint32_t k = 0; k < un; ++k)
    AddQuad(*part, at(hub, 2 * k), at(hub, 2 * k + 1), at(hub, 2 * k + 3), at(hub, 2 * k + 2));
  for (uint32_t k = 0; k < un; ++k) {
    // Hub caps as fans to the centre points 6n (+x) and 6n+1 (-x), the -x fan wound the other way.
    AddTriangle(*part, at(hub, 2 * k), at(hub, 2 * k + 2), 6 * un);
    AddTriangle(*part, at(hub, 2 * k + 3), at(hub, 2 * k + 1), 6 * un + 1);
  }
  FinishGeneratedPart(*part);
  // Unlike the free builders, the wheel goes into the part list, which owns it and releases it
  // through ReleaseParts.
  parts.push_back(part);
  return part;
}

ObjPart* BuildCylinder(const std::string& name, float radiusA, float radiusB, float heightA, float heightB,
                       int32_t detail) {
  const int32_t n = BuilderSegments(detail);
  ObjPart* part = NewGeneratedPart(name, kCylinderFlags);
  // Even indices lie on the heightB circle of radiusB and odd ones on the heightA circle of
  // radiusA; a radius of 0 gives a cone.
  for (int32_t i = 0; i < n; ++i) {
    const float a = static_cast<float>(i) * kTwoPi / static_cast<float>(n);
    part->points.push_back(Point(radiusB * std::cos(a), heightB, radiusB * std::sin(a)));
    part->points.push_back(Point(radiusA * std::cos(a), heightA, radiusA * std::sin(a)));
  }
  const uint32_t un = static_cast<uint32_t>(n);
  // Cap centres: index m at heightB, m + 1 at heightA.
  part->points.push_back(Point(0.0f, heightB, 0.0f));
  part->points.push_back(Point(0.0f, heightA, 0.0f));
  const uint32_t m = 2 * un;
  for (uint32_t k = 0; k < un; ++k)
    AddQuad(*part, 2 * k, (2 * k + 2) % m, (2 * k + 3) % m, 2 * k + 1);
  for (uint32_t k = 0; k < un; ++k) {
    AddTriangle(*part, 2 * k, m, (2 * k + 2) % m);
    AddTriangle(*part, (2 * k + 3) % m, m + 1, 2 * k + 1);
  }
  FinishGeneratedPart(*part);
  return part;
}

ObjPart* BuildBox(const std::string& name, float width, float height, float depth) {
  ObjPart* part = NewGeneratedPart(name, kBoxFlags);
  // Half-extents, so the box is centred on the origin.
  const float a = width * 0.5f, b = height * 0.5f, c = depth * 0.5f;
  part->points = {Point(-a, -b, c),  Point(a, -b, c),  Point(a, b, c),  Point(-a, b, c),
                  Point(-a, -b, -c), Point(a, -b, -c), Point(a, b, -c), Point(-a, b, -c)};
  // Faces in order: front (z = +c), right, back, left, top and bottom.
  part->quads = {0, 1, 2, 3, 1, 5, 6, 2, 5, 4, 7, 6, 4, 0, 3, 7, 3, 2, 6, 7, 4, 5, 1, 0};
  FinishGeneratedPart(*part);
  return part;
}

ObjPart* BuildFlagRect(float stepX, float stepY, int32_t columns, int32_t rows) {
  // Fewer than two columns or rows would leave no quad, so both are raised to 2.
  columns = std::max(columns, 2);
  rows = std::max(rows, 2);
  ObjPart* part = NewGeneratedPart("FlagRect", kFlagRectFlags);
  part->points.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < columns; ++j)
      part->points.push_back(Point(static_cast<float>(j) * stepX, 1.0f - static_cast<float>(i) * stepY, 0.0f));
  const uint32_t c = static_cast<uint32_t>(columns);
  for (uint32_t i = 0; i + 1 < static_cast<uint32_t>(rows); ++i)
    for (uint32_t j = 0; j + 1 < c; ++j) AddQuad(*part, i * c + j, i * c + j + 1, (i + 1) * c + j + 1, (i + 1) * c + j);
  FinishGeneratedPart(*part);
  return part;
}

// ---- catalogue pick and matrices ----

ObjPart* PickCatalogPart(uint32_t& seed, int32_t mask, ObjPart* const* catalogue, size_t count) {
  // An empty catalogue returns before the seed is touched.
  if (!catalogue || count == 0) return nullptr;
  const int32_t n = static_cast<int32_t>(count);
  // One seed step picks the start; the entries are then probed in wrapping order, e.g. count 5 and
  // k = 3 looks at 3, 4, 0, 1, 2 and takes the first whose flags share a bit with mask.
  const int32_t k = RandomIntRange(&seed, 0, n - 1);
  if (mask == 0) return catalogue[k];
  for (int32_t i = 0; i < n; ++i) {
    ObjPart* part = catalogue[(k + i) % n];
    if (part && SharesBit(static_cast<uint32_t>(part->flags), static_cast<uint32_t>(mask))) return part;
  }
  return nullptr;
}

ObjPart* fxObjBase::PickCatalogPart(uint32_t& seed, int32_t mask) const {
  // The min keeps the count within the list when the list holds fewer entries than catalogueParts,
  // as it does after ReleaseParts empties it: the count is then 0.
  return ::PickCatalogPart(seed, mask, parts.data(), std::min(catalogueParts, parts.size()));
}

glm::mat4 RemoveMatrixScale(const glm::mat4& matrix) {
  glm::mat4 result = matrix;
  // Only the three axis columns are scaled back; the translation column is kept.
  for (int32_t k = 0; k < 3; ++k) {
    const float length = glm::length(glm::vec3(matrix[k]));
    // A collapsed axis stays collapsed rather than becoming NaN.
    if (length > 0.0f) result[k] = matrix[k] / length;
  }
  return result;
}

glm::mat4 ConnectorFrame(const glm::vec3& d, const glm::vec3& position) {
  glm::vec3 s, u;
  // While d is far from the y axis the side axis is Y × d, which has no y part; otherwise d × X.
  // For d = (0, 0, 1) this gives s = (1, 0, 0), u = (0, 1, 0); for d = (0, 1, 0), s = (1, 0, 0), u
  // = (0, 0, -1).
  if (std::fabs(d.y) < 0.5f) {
    s = glm::vec3(d.z, 0.0f, -d.x);  // Y × d
    u = glm::cross(d, s);
  } else {
    u = glm::vec3(0.0f, d.z, -d.y);  // d × X
    s = glm::cross(u, d);
  }
  return glm::mat4(glm::vec4(s, 0.0f), glm::vec4(u, 0.0f), glm::vec4(d, 0.0f), glm::vec4(position, 1.0f));
}

namespace {

glm::mat4 OpenFrame(const glm::mat4& connectorMatrix) {
  // Only the stored direction (column 2) and position (column 3) are kept; the side axes are
  // rebuilt, so both sides of a match use ConnectorFrame's convention.
  return ConnectorFrame(glm::vec3(connectorMatrix[2]), glm::vec3(connectorMatrix[3]));
}

// A candidate's frame faces the other way, so that the two connectors meet.
glm::mat4 CandidateFrame(const ObjConnector& candidate) {
  return ConnectorFrame(-glm::vec3(candidate.matrix[2]), glm::vec3(candidate.matrix[3]));
}

}  // namespace

bool ConnectorsMatch(const glm::mat4& openFrame, const ObjPart& part, const ObjConnector& candidate) {
  const glm::mat4 frame = CandidateFrame(candidate);
  // With unit directions, 0.7 accepts connectors that face each other within about 45 degrees.
  if (glm::dot(glm::vec3(frame[2]), glm::vec3(openFrame[2])) > 0.7f) return true;
  // A pitching part also matches when its side axes agree, and a rolling part when its up axes
  // agree, the latter only off the centre plane (|x| > 1).
  if ((part.flags & kPartCanPitch) && glm::dot(glm::vec3(frame[0]), glm::vec3(openFrame[0])) > 0.7f) return true;
  return (part.flags & kPartCanRoll) && glm::dot(glm::vec3(frame[1]), glm::vec3(openFrame[1])) > 0.7f &&
         std::fabs(openFrame[3].x) > 1.0f;
}

// ---- placements ----

ObjInstance* fxObjBase::AddFittedInstance(int32_t iteration, ObjPart* part, const glm::mat4& placement,
                                          const glm::vec3& size, const glm::vec3& offset, const glm::mat4& frame) {
  if (!part) return nullptr;
  const ObjBounds box = GetPartBounds(part, placement);
  const glm::vec3 extent = box.GetExtent();
  glm::vec3 scale(1.0f);
  for (int32_t k = 0; k < 3; ++k)
    if (size[k] > 0.001f && extent[k] > 0.001f) scale[k] = size[k] / extent[k];
  // Read right to left: placement, box centre to the origin, fitted scale, moved by -offset, then
  // into frame.
  const glm::mat4 m = frame * glm::translate(glm::mat4(1.0f), -offset) * glm::scale(glm::mat4(1.0f), scale) *
                      glm::translate(glm::mat4(1.0f), -box.GetCenter()) * placement;
  return AddAttachedInstance(iteration, nullptr, -1, part, -1, m);
}

void fxObjBase::AddInstanceRing(uint32_t& seed, int32_t iteration, int32_t count, int32_t mask, float height,
                                float radius, float sizeX, float sizeY, float sizeZ, float tilt, float phase) {
  // The pick is the first seed step; when it finds no part the function returns before either
  // coin.
  ObjPart* part = PickCatalogPart(seed, mask);
  if (!part) return;
  // The first coin turns the part a quarter turn one way or the other about x.
  const float a1 = SeedDrawCoin(seed) ? 1.5707964f : -1.5707964f;
  const glm::mat4 r1 = glm::rotate(glm::mat4(1.0f), a1, glm::vec3(1.0f, 0.0f, 0.0f));
  // The second coin turns a whole turn or none: it never shows, but its step belongs to the sequence.
  const float a2 = SeedDrawCoin(seed) ? kTwoPi : 0.0f;
  const glm::mat4 w = glm::rotate(glm::mat4(1.0f), a2, glm::vec3(0.0f, 1.0f, 0.0f)) * r1;
  const ObjBounds box = GetPartBounds(part, w);
  // Both coins are drawn before a non-positive count returns, so the seed advances the same way
  // whatever count is.
  if (count <= 0) return;
  const glm::vec3 e = box.GetExtent();
  // Extents below 1 count as 1, so a small part is scaled by size itself: extent 0.5 and size 4
  // give scale 4 and a final extent of 2.
  const glm::vec3 scale(sizeX / std::max(1.0f, e.x), sizeY / std::max(1.0f, e.y), sizeZ / std::max(1.0f, e.z));
  const glm::mat4 local = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, height, radius)) *
                          glm::rotate(glm::mat4(1.0f), tilt, glm::vec3(1.0f, 0.0f, 0.0f)) *
                          glm::scale(glm::mat4(1.0f), scale) * glm::translate(glm::mat4(1.0f), -box.GetCenter()) * w;
  for (int32_t i = 0; i < count; ++i) {
    // phase shifts every copy by a fraction of a step: count 4 with phase 0.5 places copies at 45,
    // 135, 225 and 315 degrees.
    const float angle = (static_cast<float>(i) + phase) * kTwoPi / static_cast<float>(count);
    AddAttachedInstance(iteration, nullptr, -1, part, -1,
                        glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.0f, 1.0f, 0.0f)) * local);
  }
}

void fxObjBase::AddOpenConnector(int32_t iteration, ObjPart* part, int32_t index) {
  // An out-of-range index is ignored.
  if (!part || index < 0 || static_cast<size_t>(index) >= part->connectors.size()) return;
  const ObjConnector& connector = part->connectors[static_cast<size_t>(index)];
  if (SharesBit(connector.kind, kConnectorTakesNoPart)) return;
  auto* open = new OpenConnector();
  open->part = part;
  open->connector = index;
  open->iteration = iteration;
  open->kind = connector.kind;
  // The open connector keeps its own copy of the kind and frame.
  open->matrix = connector.matrix;
  openConnectors.push_back(open);
}

void fxObjBase::ClearOpenConnectors() {
  for (OpenConnector* open : openConnectors) delete open;
  openConnectors.clear();
}

int32_t fxObjBase::AttachRandomPart(int32_t iteration, uint32_t& seed, AttachRequest& request) {
  // 1. The open connector.
  const int32_t openCount = static_cast<int32_t>(openConnectors.size());
  // No open connector: nothing added and no seed step.
  if (openCount == 0) return 0;
  // One seed step picks the start; open connectors are probed in wrapping order for the first
  // whose kind passes both masks.
  const int32_t k = RandomIntRange(&seed, 0, openCount - 1);
  const OpenConnector* found = nullptr;
  for (int32_t i = 0; i < openCount && !found; ++i) {
    const OpenConnector* open = openConnectors[static_cast<size_t>((k + i) % openCount)];
    if (PassesMasks(open->kind, request.connectorKindsRequired, request.connectorKindsRefused)) found = open;
  }
  if (!found) return 0;
  // A copy, because step 3 deletes the object found points to.
  const OpenConnector chosen = *found;
  const glm::mat4 openFrame = OpenFrame(chosen.matrix);

  // 2. The part and its connector.
  const int32_t catalogueCount = static_cast<int32_t>(std::min(catalogueParts, parts.size()));
  if (catalogueCount == 0) return 0;
  // A second seed step picks the start among the catalogue parts; each part that passes the flag
  // masks draws a third step for its connector start.
  const int32_t k2 = RandomIntRange(&seed, 0, catalogueCount - 1);
  ObjPart* part = nullptr;
  int32_t candidate = -1;
  for (int32_t i = 0; i < catalogueCount && !part; ++i) {
    ObjPart* p = parts[static_cast<size_t>((k2 + i) % catalogueCount)];
    if (!p || !PassesMasks(static_cast<uint32_t>(p->flags), static_cast<uint32_t>(request.partFlagsRequired),
                           static_cast<uint32_t>(request.partFlagsRefused)))
      continue;
    const int32_t c = static_cast<int32_t>(p->connectors.size());
    // The upper bound is the count itself: a start of c is the same as a start of 0.
    const int32_t k3 = RandomIntRange(&seed, 0, c);
    for (int32_t j = 0; j < c; ++j) {
      const ObjConnector& connector = p->connectors[static_cast<size_t>((k3 + j) % c)];
      if (SharesBit(connector.kind, kConnectorTakesNoPart)) continue;
      if (ConnectorsMatch(openFrame, *p, connector)) {
        part = p;
        candidate = (k3 + j) % c;
        break;
      }
    }
  }

  // 3. The connector is used up whether or not a part was found.
  openConnectors.erase(std::remove_if(openConnectors.begin(), openConnectors.end(),
                                      [&](OpenConnector* open) {
                                        const bool same = open->part == chosen.part &&
                                                          open->connector == chosen.connector &&
                                                          open->iteration == chosen.iteration;
                                        if (same) delete open;
                                        return same;
                                      }),
                       openConnectors.end());
  // Without a part nothing is placed, but the open connector is already gone.
  if (!part) return 0;

  // 4.-8. One placement per instance of the connector's iteration, from the last to the first. The
  // instances added meanwhile are not visited: the count is taken first.
  const glm::mat4 l = glm::inverse(CandidateFrame(part->connectors[static_cast<size_t>(candidate)])) * part->anchor;
  const glm::mat4 sx = glm::scale(glm::mat4(1.0f), glm::vec3(-1.0f, 1.0f, 1.0f));
  int32_t added = 0;
  glm::mat4 lastPlacement(1.0f);
  ObjBounds lastBounds;
  const size_t visited = instances.size();
  for (size_t v = visited; v-- > 0;) {
    ObjInstance* parent = instances[v];
    // Only the instances of the connector's own iteration carry it.
    if (parent->iteration != chosen.iteration) continue;
    glm::mat4 f = parent->placement * openFrame * l;
    // Without KeepScale the axes are normalised, so the parent's scale does not pass to the child.
    if (!request.KeepScale) f = RemoveMatrixScale(f);
    ObjBounds box = GetPartBounds(part, f);
    if (!request.Limit.IsEmpty()) {
      // Classify: 2 (apart) skips this parent, 1 (overlapping) tries smaller scales, 0 (inside)
      // places the part as it is.
      const int32_t fit = request.Limit.Classify(box);
      if (fit == 2) continue;
      if (fit == 1) {
        // A MinScale of 1 or more allows no shrinking, so an overlapping placement is dropped.
        if (request.MinScale >= 1.0f) continue;
        bool inside = false;
        // Each pass tests the current box before drawing; every draw is one seed step, so the
        // seed's later course depends on how many retries the geometry needed.
        for (int32_t draw = 0; draw < kScaleDraws; ++draw) {
          if (request.Limit.Classify(box) == 0) {
            inside = true;
            break;
          }
          // A uniform scale in [MinScale, 1): MinScale 0.5 and a draw of 0.4 give 0.7.
          const float s = request.MinScale + SeedDrawFloat(seed) * (1.0f - request.MinScale);
          // The scale sits between the open frame and l, so the part shrinks about the shared
          // connector point; this matrix is not normalised.
          f = parent->placement * openFrame * glm::scale(glm::mat4(1.0f), glm::vec3(s)) * l;
          box = GetPartBounds(part, f);
        }
        if (!inside) continue;
      }
    }
    // The parent's part and the chosen connector are recorded with the candidate as the new
    // instance's own connector.
    AddAttachedInstance(iteration, parent->part, chosen.connector, part, candidate, f);
    ++added;
    lastPlacement = f;
    lastBounds = box;
    // The mirror copy is added only off the centre plane (|x| > 1), where it does not fall onto
    // the original.
    if (request.Mirror && std::fabs(f[3].x) > 1.0f) {
      // The mirror image of the placed part (Sx × F): mirroring the part's own space as well
      // (Sx × F × Sx) would leave a part that reaches out to starboard reaching out to starboard
      // from the port side, through the hull.
      AddAttachedInstance(iteration, parent->part, chosen.connector, part, candidate, sx * f);
      ++added;
    }
  }
  // The outputs are written whenever a part was chosen, even when every parent was skipped;
  // placement is then the identity and its bounds empty.
  request.openConnector = chosen;
  request.part = part;
  request.partConnector = candidate;
  request.placement = lastPlacement;
  request.placementBounds = lastBounds;
  return added;
}
