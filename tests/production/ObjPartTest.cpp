// The ship part record and its file: a written part reads back whole (with the reactor flag, the
// recomputed direction bits and the face edges), the direction classes, the point codes, version 0
// files, and damaged files (cut short, negative or huge counts, faces naming missing points), which
// keep what was whole and never allocate beyond the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "production/ObjPart.h"

namespace {

// Little-endian 32-bit fields, the way a hand-made file is assembled.
struct Bytes {
  std::string data;
  Bytes& Int(int32_t v) { return Raw(&v, 4); }
  Bytes& Float(float v) { return Raw(&v, 4); }
  Bytes& Raw(const void* p, size_t n) {
    data.append(static_cast<const char*>(p), n);
    return *this;
  }
  Bytes& Matrix(const glm::mat4& m) { return Raw(&m[0][0], 64); }
};

glm::mat4 Frame(glm::vec3 direction, glm::vec3 position) {
  glm::mat4 m(1.0f);
  m[2] = glm::vec4(direction, 0.0f);
  m[3] = glm::vec4(position, 1.0f);
  return m;
}

std::string Written(ObjPart& part) {
  std::ostringstream out;
  EXPECT_TRUE(part.Write(out));
  return out.str();
}

bool ReadInto(ObjPart& part, const std::string& file) {
  std::istringstream in(file);
  return part.Read(in);
}

// Six points; a four-sided polygon, a quad and a triangle sharing edges with it.
void MakeSample(ObjPart& part) {
  part.points = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}};
  part.polygons = {4, 0, 1, 2, 3};
  part.quads = {1, 0, 4, 5};
  part.triangles = {2, 1, 5};
  part.flags = kPartHull;
  part.anchor = glm::mat4(2.0f);
  glm::mat4 scaled = Frame({0, 1, 0}, {0.5f, 1, 0.5f});
  scaled[0] *= 0.5f;
  part.AddConnector("Aft Reactor", scaled, kConnectorReactor);
  part.AddConnector("Port", Frame({-1, 0, 0}, {0, 0.5f, 0.5f}), 0);
  part.AddConnector("Top Light", Frame({0, 0, 1}, {0.5f, 0.5f, 1}), kConnectorLight);
}

// Not able to seek: the reader cannot ask it for its length.
class ForwardOnlyBuffer : public std::streambuf {
 public:
  explicit ForwardOnlyBuffer(std::string& bytes) { setg(bytes.data(), bytes.data(), bytes.data() + bytes.size()); }
};

}  // namespace

TEST(ObjPart, WrittenPartReadsBackWithReactorFlagAndFaceEdges) {
  ObjPart part("sample", 3);
  MakeSample(part);
  // A kind in memory whose direction bits are stale keeps them; the file gets the right ones.
  part.connectors[1].kind = 0x3F | 0x1000;
  std::string file = Written(part);
  EXPECT_EQ(part.flags, kPartHull | kPartHasReactor);
  EXPECT_EQ(part.connectors[1].kind, 0x3Fu | 0x1000u);
  const std::vector<uint32_t> edges = {0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 4, 5, 5, 1, 5, 2};
  EXPECT_EQ(part.edges, edges);

  for (bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "seekable stream" : "forward-only stream");
    ObjPart back("other", 9);
    std::string copy = file;
    ForwardOnlyBuffer forward(copy);
    std::istringstream seek(file);
    std::istream forwardIn(&forward);
    ASSERT_TRUE(back.Read(seekable ? static_cast<std::istream&>(seek) : forwardIn));
    EXPECT_EQ(back.name, "other");
    EXPECT_EQ(back.catalogueIndex, 9);
    EXPECT_EQ(back.flags, kPartHull | kPartHasReactor);
    EXPECT_EQ(back.points, part.points);
    EXPECT_EQ(back.polygons, part.polygons);
    EXPECT_EQ(back.quads, part.quads);
    EXPECT_EQ(back.triangles, part.triangles);
    EXPECT_EQ(back.edges, edges);
    EXPECT_EQ(back.anchor, glm::mat4(1.0f));
    EXPECT_EQ(back.pointCodes.size(), back.points.size());
    ASSERT_EQ(back.connectors.size(), 3u);
    const uint32_t kinds[] = {kConnectorReactor | kConnectorYPos, 0x1000 | kConnectorXNeg,
                              kConnectorLight | kConnectorZPos};
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(back.connectors[i].part, &back);
      EXPECT_EQ(back.connectors[i].index, i);
      EXPECT_EQ(back.connectors[i].name, part.connectors[i].name);
      EXPECT_EQ(back.connectors[i].matrix, part.connectors[i].matrix);
      EXPECT_EQ(back.connectors[i].kind, kinds[i]) << i;
    }
  }

  // Without a reactor the flag goes again.
  part.connectors.erase(part.connectors.begin());
  Written(part);
  EXPECT_EQ(part.flags, kPartHull);
}

TEST(ObjPart, DirectionBitsFollowTheFrameZColumn) {
  struct Case {
    glm::vec3 direction;
    uint32_t kind, expected;
  };
  const Case cases[] = {
      {{0, 0, -1}, 0, kConnectorZNeg},
      {{0.71f, 0.71f, 0}, 0, kConnectorXPos | kConnectorYPos},
      {{0.5f, 0.5f, 0.707f}, 0, kConnectorZPos},
      {{-1, 0, 0}, 0, kConnectorXNeg},
      {{0, -1, 0}, 0, kConnectorYNeg},
      {{0.7f, -0.7f, 0}, 0, 0},  // the comparisons are strict
      {{0, 0.7f, -0.7f}, 0, 0},
      {{0, 1, 0}, 0x3F | kConnectorReactor | 0x4000, kConnectorYPos | kConnectorReactor | 0x4000},
  };
  ObjPart part("p", 0);
  for (const Case& c : cases) {
    const int32_t index = part.AddConnector("c", Frame(c.direction, {}), c.kind);
    EXPECT_EQ(part.connectors[index].kind, c.expected) << index;
    EXPECT_EQ(index, static_cast<int32_t>(part.connectors.size()) - 1);
    ObjConnector& connector = part.connectors[index];
    connector.kind |= kConnectorDirectionMask;
    connector.UpdateKind();
    EXPECT_EQ(connector.kind, c.expected) << index;
  }
}

TEST(ObjPart, PointCodesPlaceEachPointInTheBoundingCube) {
  auto code = [](uint32_t x, uint32_t y, uint32_t z) { return (x << 24) | (y << 16) | (z << 8) | 0x10u; };
  ObjPart part("box", 0);
  // Side 2: the cube runs from the centre (1, 0.5, 0.25) less 1 on each axis, 127.5 steps a unit.
  part.points = {{0, 0, 0, 1}, {2, 1, 0.5f, 1}, {1, 0.5f, 0.25f, 1}};
  part.BuildPointCodes();
  EXPECT_EQ(part.pointCodes, (std::vector<uint32_t>{code(0, 63, 95), code(255, 191, 159), code(127, 127, 127)}));
  // A part smaller than a unit keeps a cube of one unit.
  part.points = {{0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}};
  part.BuildPointCodes();
  EXPECT_EQ(part.pointCodes, (std::vector<uint32_t>{code(0, 0, 0), code(127, 127, 127)}));
  // A coordinate that is not a number lands on 0.
  part.points = {{std::nanf(""), 0, 0, 1}, {1, 1, 1, 1}};
  part.BuildPointCodes();
  EXPECT_EQ(part.pointCodes.size(), 2u);
  EXPECT_EQ(part.pointCodes[0] >> 24, 0u);
}

TEST(ObjPart, VersionZeroHasNoPolygonSectionAndFlagsLoseTheGeneratedBit) {
  Bytes file;
  file.Int(0).Int(static_cast<int32_t>(0x80000019u)).Int(0);
  file.Int(2).Float(0).Float(0).Float(0).Float(4).Float(2).Float(1);
  file.Int(0).Int(0).Int(2).Int(0).Int(1);
  file.Int(3).Int(2).Int(0).Int(1);  // would be a polygon in a later version
  ObjPart part("old", 0);
  EXPECT_TRUE(ReadInto(part, file.data));
  EXPECT_EQ(part.flags, 0x19);
  EXPECT_TRUE(part.polygons.empty());
  EXPECT_EQ(part.edges, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(part.pointCodes, (std::vector<uint32_t>{0x003F5F10u, 0xFFBF9F10u}));
}

TEST(ObjPart, ConnectorNameEndsAtItsFirstZeroByte) {
  const char name[] = "Nose\0Light";
  Bytes file;
  file.Int(1).Int(0).Int(2);
  file.Int(10).Raw(name, 10).Matrix(Frame({0, -1, 0}, {0, -2, 0})).Int(0);
  file.Int(3).Raw("Aft", 3).Matrix(Frame({0, 1, 0}, {0, 2, 0})).Int(0);
  file.Int(0).Int(0).Int(0).Int(0).Int(0);
  ObjPart part("p", 0);
  EXPECT_TRUE(ReadInto(part, file.data));
  ASSERT_EQ(part.connectors.size(), 2u);
  EXPECT_EQ(part.connectors[0].name, "Nose");
  EXPECT_EQ(part.connectors[0].kind, kConnectorYNeg);
  EXPECT_EQ(part.connectors[1].name, "Aft");
  EXPECT_EQ(part.connectors[1].index, 1);
}

TEST(ObjPart, FileCutShortKeepsWhatWasWhole) {
  ObjPart part("sample", 0);
  MakeSample(part);
  const std::string file = Written(part);
  for (size_t length = 0; length < file.size(); ++length) {
    SCOPED_TRACE(length);
    ObjPart cut("cut", 0);
    EXPECT_FALSE(ReadInto(cut, file.substr(0, length)));
    ASSERT_LE(cut.connectors.size(), part.connectors.size());
    for (size_t i = 0; i < cut.connectors.size(); ++i) EXPECT_EQ(cut.connectors[i].name, part.connectors[i].name);
    ASSERT_LE(cut.points.size(), part.points.size());
    EXPECT_TRUE(std::equal(cut.points.begin(), cut.points.end(), part.points.begin()));
    EXPECT_EQ(cut.pointCodes.size(), cut.points.size());
    EXPECT_EQ(cut.quads.size() % 4, 0u);
    EXPECT_EQ(cut.triangles.size() % 3, 0u);
    EXPECT_EQ(cut.edges.size() % 2, 0u);
    EXPECT_TRUE(cut.polygons.empty() || cut.polygons == part.polygons);
  }
}

TEST(ObjPart, ImpossibleCountsAndIndicesAreRefused) {
  struct Case {
    const char* what;
    std::string file;
    size_t connectors, points, quads, polygons;
  };
  auto header = [](int32_t connectors) { return Bytes().Int(1).Int(kPartHull).Int(connectors); };
  auto twoPoints = [](Bytes b) { return b.Int(2).Float(0).Float(0).Float(0).Float(1).Float(1).Float(1); };
  const Case cases[] = {
      {"negative connector count", header(-1).Int(0).data, 0, 0, 0, 0},
      {"huge connector count", header(INT32_MAX).data, 0, 0, 0, 0},
      {"negative name length", header(1).Int(-4).data, 0, 0, 0, 0},
      {"huge name length", header(1).Int(INT32_MAX).Raw("abc", 3).data, 0, 0, 0, 0},
      {"huge point count", header(0).Int(INT32_MAX).Float(1).Float(2).Float(3).data, 0, 1, 0, 0},
      {"negative point count", header(0).Int(-3).data, 0, 0, 0, 0},
      {"huge quad count", twoPoints(header(0)).Int(INT32_MAX).Int(0).Int(1).data, 0, 2, 0, 0},
      {"quad naming a missing point",
       twoPoints(header(0)).Int(8).Int(0).Int(1).Int(1).Int(0).Int(0).Int(1).Int(7).Int(0).Int(0).Int(0).Int(0).data, 0,
       2, 4, 0},
      {"polygon running past the end",
       twoPoints(header(0)).Int(0).Int(0).Int(0).Int(5).Int(2).Int(0).Int(1).Int(9).Int(0).data, 0, 2, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjPart part("bad", 0);
    EXPECT_FALSE(ReadInto(part, c.file));
    EXPECT_EQ(part.flags, kPartHull);
    EXPECT_EQ(part.connectors.size(), c.connectors);
    EXPECT_EQ(part.points.size(), c.points);
    EXPECT_EQ(part.pointCodes.size(), c.points);
    EXPECT_EQ(part.quads.size(), c.quads);
    EXPECT_EQ(part.polygons.size(), c.polygons);
    // Nothing was sized by a count the file could not hold.
    EXPECT_LE(part.connectors.capacity() + part.points.capacity() + part.quads.capacity(), 16u);
  }
}

TEST(ObjPart, EdgesOfIndicesFrom65536OnStayDistinct) {
  // Packed into 32 bits as (a << 16) + b, the edge 1-0 and the edge 0-65536 share a key and the
  // second would be lost.
  ObjPart part("large", 0);
  part.triangles = {1, 0, 2, 0, 65536, 3};
  part.BuildEdges();
  const std::vector<uint32_t> edges = {1, 0, 0, 2, 2, 1, 0, 65536, 65536, 3, 3, 0};
  EXPECT_EQ(part.edges, edges);
}
