// The ship part record and its ".part" file: little-endian 32-bit fields, no header and no checks
// in the format itself, so the reader guards every count against the bytes the file still holds.
#include "production/ObjPart.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <sstream>
#include <unordered_set>
#include <utility>

#include <glm/glm.hpp>

static_assert(std::endian::native == std::endian::little, "the part files are read and written in host order");

void ObjConnector::UpdateKind() { kind = KindWithDirection(kind, glm::vec3(matrix[2])); }

uint32_t ObjConnector::KindWithDirection(uint32_t kind, const glm::vec3& direction) {
  uint32_t bits = 0;
  if (direction.x > 0.7f) bits |= kConnectorXPos;
  if (direction.x < -0.7f) bits |= kConnectorXNeg;
  if (direction.y > 0.7f) bits |= kConnectorYPos;
  if (direction.y < -0.7f) bits |= kConnectorYNeg;
  if (direction.z > 0.7f) bits |= kConnectorZPos;
  if (direction.z < -0.7f) bits |= kConnectorZNeg;
  return (kind & ~kConnectorDirectionMask) | bits;
}

ObjPart::ObjPart(std::string partName, int32_t index) : name(std::move(partName)), catalogueIndex(index) {}

int32_t ObjPart::AddConnector(const std::string& connectorName, const glm::mat4& connectorMatrix,
                              uint32_t connectorKind) {
  ObjConnector& connector = connectors.emplace_back();
  connector.part = this;
  connector.name = connectorName;
  connector.matrix = connectorMatrix;
  connector.kind = ObjConnector::KindWithDirection(connectorKind, glm::vec3(connectorMatrix[2]));
  connector.index = static_cast<int32_t>(connectors.size()) - 1;
  return connector.index;
}

void ObjPart::ClearGeometry() {
  connectors.clear();
  points.clear();
  pointCodes.clear();
  polygons.clear();
  quads.clear();
  triangles.clear();
  edges.clear();
  anchor = glm::mat4(1.0f);
}

namespace {

// The bytes from the stream's position to its end; -1 when the stream cannot seek.
int64_t BytesToEnd(std::istream& in) {
  const std::istream::pos_type start = in.tellg();
  if (start == std::istream::pos_type(-1)) return -1;
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  in.seekg(start);
  if (end == std::istream::pos_type(-1) || !in) {
    in.clear();
    in.seekg(start);
    return -1;
  }
  return static_cast<int64_t>(end - start);
}

// Reads 32-bit fields and knows how many bytes the stream still holds, so that no count in a damaged
// file makes an allocation larger than the file.
class PartReader {
 public:
  PartReader(std::istream& stream, int64_t size) : in(stream), bytesLeft(size) {}

  bool Bytes(void* out, int64_t count) {
    if (count > bytesLeft) return false;
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    if (in.gcount() != count) return false;
    bytesLeft -= count;
    return true;
  }
  template <typename T>
  bool Field(T& value) {
    static_assert(sizeof(T) == 4);
    return Bytes(&value, 4);
  }
  // A count of elements; false when negative.
  bool Count(int32_t& count) { return Field(count) && count >= 0; }
  // The number of whole elements of that size the stream can still hold.
  int64_t Room(int64_t elementBytes) const { return bytesLeft / elementBytes; }

  // count words appended to list; false (keeping the whole words read) when the file ends first.
  bool Words(std::vector<uint32_t>& list, int32_t count) {
    const int64_t whole = std::min<int64_t>(count, Room(4));
    if (whole == 0) return count == 0;
    const size_t base = list.size();
    list.resize(base + static_cast<size_t>(whole));
    in.read(reinterpret_cast<char*>(list.data() + base), static_cast<std::streamsize>(whole * 4));
    const int64_t got = in.gcount() / 4;
    list.resize(base + static_cast<size_t>(got));
    bytesLeft -= in.gcount();
    return got == count;
  }

 private:
  std::istream& in;
  int64_t bytesLeft = 0;
};

// Keeps the faces of a fixed size whose indices all name a point; drops a trailing partial face.
bool KeepWholeFaces(std::vector<uint32_t>& list, size_t size, size_t pointCount) {
  const size_t before = list.size();
  size_t kept = 0;
  for (size_t i = 0; i + size <= list.size(); i += size) {
    if (std::any_of(list.begin() + i, list.begin() + i + size, [&](uint32_t v) { return v >= pointCount; })) continue;
    if (kept != i) std::copy(list.begin() + i, list.begin() + i + size, list.begin() + kept);
    kept += size;
  }
  list.resize(kept);
  return kept == before;
}

// Same for the polygon words: a polygon is kept when its count fits in the list and every index names
// a point; a count that runs past the end drops the rest.
bool KeepWholePolygons(std::vector<uint32_t>& list, size_t pointCount) {
  const size_t before = list.size();
  size_t kept = 0, i = 0;
  while (i < list.size()) {
    const size_t n = list[i];
    if (n > list.size() - i - 1) break;
    const auto first = list.begin() + i + 1, last = first + n;
    if (std::none_of(first, last, [&](uint32_t v) { return v >= pointCount; })) {
      if (kept != i) std::copy(list.begin() + i, last, list.begin() + kept);
      kept += n + 1;
    }
    i += n + 1;
  }
  list.resize(kept);
  return kept == before;
}

void WriteField(std::ostream& out, const void* value) { out.write(static_cast<const char*>(value), 4); }
void WriteInt(std::ostream& out, int32_t value) { WriteField(out, &value); }
void WriteWords(std::ostream& out, const std::vector<uint32_t>& list) {
  WriteInt(out, static_cast<int32_t>(list.size()));
  out.write(reinterpret_cast<const char*>(list.data()), static_cast<std::streamsize>(list.size() * 4));
}

}  // namespace

bool ObjPart::Read(std::istream& in, std::string* why) {
  const int64_t size = BytesToEnd(in);
  if (size < 0) {
    // A stream that cannot tell its length is read whole first, so the counts can be checked.
    std::istringstream copy(std::string(std::istreambuf_iterator<char>(in), {}));
    return Read(copy, why);
  }
  PartReader reader(in, size);
  // The section being read when the file ended early or held an impossible count.
  const char* section = "its header";
  auto readBody = [&]() {
    int32_t version = 0, fileFlags = 0, count = 0;
    if (!reader.Field(version) || !reader.Field(fileFlags)) return false;
    // A catalogue part counted as generated would be deleted by the next rebuild of its object.
    flags = fileFlags & ~kPartGenerated;

    section = "its connector list";
    if (!reader.Count(count)) return false;
    connectors.reserve(static_cast<size_t>(std::min<int64_t>(count, reader.Room(4 + 16 * 4 + 4))));
    for (int32_t i = 0; i < count; ++i) {
      int32_t nameLength = 0;
      if (!reader.Count(nameLength) || nameLength > reader.Room(1)) return false;
      std::string connectorName(static_cast<size_t>(nameLength), '\0');
      glm::mat4 connectorMatrix(1.0f);
      uint32_t connectorKind = 0;
      if (!reader.Bytes(connectorName.data(), nameLength) || !reader.Bytes(&connectorMatrix[0][0], 16 * 4) ||
          !reader.Field(connectorKind))
        return false;
      connectorName.resize(std::strlen(connectorName.c_str()));
      AddConnector(connectorName, connectorMatrix, connectorKind);
    }

    section = "its point list";
    if (!reader.Count(count)) return false;
    points.reserve(static_cast<size_t>(std::min<int64_t>(count, reader.Room(12))));
    for (int32_t i = 0; i < count; ++i) {
      float xyz[3];
      if (!reader.Bytes(xyz, sizeof(xyz))) return false;
      points.emplace_back(xyz[0], xyz[1], xyz[2], 1.0f);
    }

    const std::pair<std::vector<uint32_t>*, const char*> lists[] = {
        {&quads, "its quads"}, {&triangles, "its triangles"}, {&edges, "its edges"}};
    for (const auto& [list, name] : lists) {
      section = name;
      if (!reader.Count(count) || !reader.Words(*list, count)) return false;
    }
    section = "its polygons";
    if (version >= 1 && (!reader.Count(count) || !reader.Words(polygons, count))) return false;
    return true;
  };
  const bool bodyWhole = readBody();
  bool facesWhole = KeepWholeFaces(quads, 4, points.size());
  facesWhole &= KeepWholeFaces(triangles, 3, points.size());
  facesWhole &= KeepWholeFaces(edges, 2, points.size());
  facesWhole &= KeepWholePolygons(polygons, points.size());
  BuildPointCodes();
  if (why) {
    why->clear();
    if (!bodyWhole) *why = std::string("it ends early or holds an impossible count in ") + section;
    if (!facesWhole) *why += std::string(why->empty() ? "" : "; ") + "it has faces that name points it does not have";
  }
  return bodyWhole && facesWhole;
}

bool ObjPart::Write(std::ostream& out) {
  flags &= ~kPartHasReactor;
  if (std::any_of(connectors.begin(), connectors.end(),
                  [](const ObjConnector& c) { return (c.kind & kConnectorReactor) != 0; }))
    flags |= kPartHasReactor;

  WriteInt(out, 1);
  WriteInt(out, flags);
  WriteInt(out, static_cast<int32_t>(connectors.size()));
  for (const ObjConnector& connector : connectors) {
    WriteInt(out, static_cast<int32_t>(connector.name.size()));
    out.write(connector.name.data(), static_cast<std::streamsize>(connector.name.size()));
    out.write(reinterpret_cast<const char*>(&connector.matrix[0][0]), 16 * 4);
    const uint32_t kind = ObjConnector::KindWithDirection(connector.kind, glm::vec3(connector.matrix[2]));
    WriteField(out, &kind);
  }
  WriteInt(out, static_cast<int32_t>(points.size()));
  for (const glm::vec4& p : points) out.write(reinterpret_cast<const char*>(&p[0]), 12);
  WriteWords(out, quads);
  WriteWords(out, triangles);
  BuildEdges();
  WriteWords(out, edges);
  WriteWords(out, polygons);
  return static_cast<bool>(out);
}

void ObjPart::BuildEdges() {
  edges.clear();
  // Both directions of a seen edge, as one 64-bit key each: indices of any size stay distinct.
  std::unordered_set<uint64_t> seen;
  seen.reserve(polygons.size() + quads.size() + triangles.size());
  auto add = [&](uint32_t a, uint32_t b) {
    if (!seen.insert((uint64_t{a} << 32) | b).second) return;
    seen.insert((uint64_t{b} << 32) | a);
    edges.push_back(a);
    edges.push_back(b);
  };
  for (size_t i = 0; i < polygons.size();) {
    const size_t n = std::min<size_t>(polygons[i], polygons.size() - i - 1);
    const uint32_t* indices = polygons.data() + i + 1;
    for (size_t k = 0; k < n; ++k) add(indices[k], indices[(k + 1) % n]);
    i += n + 1;
  }
  for (size_t i = 0; i + 4 <= quads.size(); i += 4)
    for (size_t k = 0; k < 4; ++k) add(quads[i + k], quads[i + (k + 1) % 4]);
  for (size_t i = 0; i + 3 <= triangles.size(); i += 3)
    for (size_t k = 0; k < 3; ++k) add(triangles[i + k], triangles[i + (k + 1) % 3]);
}

void ObjPart::BuildPointCodes() {
  pointCodes.clear();
  pointCodes.reserve(points.size());
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (const glm::vec4& p : points) {
    lo = glm::min(lo, glm::vec3(p));
    hi = glm::max(hi, glm::vec3(p));
  }
  const glm::vec3 extent = hi - lo;
  const float side = std::max(extent.x, std::max(extent.y, extent.z));
  const float scale = 255.0f / std::max(1.0f, side);
  const glm::vec3 origin = (lo + hi) * 0.5f - side * 0.5f;
  // Written so that a coordinate that is not a number lands on 0 rather than in an undefined cast.
  auto cell = [](float v) { return static_cast<uint32_t>(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f); };
  for (const glm::vec4& p : points) {
    const glm::vec3 q = (glm::vec3(p) - origin) * scale;
    pointCodes.push_back((cell(q.x) << 24) | (cell(q.y) << 16) | (cell(q.z) << 8) | 0x10u);
  }
}
