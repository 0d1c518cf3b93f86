// SVG drawings turned into data for vector effects: shapes coloured by CSS class and gathered into
// named parts, numbered "engine" shapes gathered into groups with a bounding circle, "cache" parts
// triangulated into GL meshes; the edge kind also flattens every path into independent edges
// (long ones split into pieces) and draws them as vector-display lines.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "assets/SvgParser.h"

struct SvgPart {
  char name[200] = {};
  std::vector<SvgShape*> shapes;  // not owned
  bool visible = true;
  bool engine = false;
  bool cache = false;
  bool cache3 = false;
  uint32_t vertexBuffer = 0;
  uint32_t indexBuffer = 0;
  uint32_t vertexArray = 0;
  int32_t indexCount = 0;
  uint32_t indexType = 0x1403;  // GL_UNSIGNED_SHORT
};

struct EngineGroup {
  std::vector<SvgShape*> shapes;  // not owned
  int32_t consumerA[6] = {};
  glm::mat4 matrix = glm::mat4(1.0f);
  float centre[3] = {0, 0, 0};
  float radius = 0.0f;
  int32_t consumerB[3] = {};
  int32_t randomFlag = 0;
  float one = 1.0f;
  int32_t consumerC[5] = {};
  std::string name;
  int32_t count = 0;
  float start = 0.1f;
  float random[3] = {0, 0, 0};
};

// Edge-list records.
struct EdgePoint {
  float x = 0.0f, y = 0.0f;  // pixels relative to the image centre, y as in the file
  uint8_t end = 0;           // last point of a polyline
};
struct EdgeRecord {
  float start = -1.0f, end = -1.0f;  // point indices; -1 unset
  float extra = -1.0f;               // -1 when prepared, 0 when made by splitting
};

// Appends the flattening of the cubic p0..p3 (p0 itself not included); a piece still curved at the
// depth limit contributes its end point.
void FlattenCubicToRing(const glm::vec2& p0, const glm::vec2& p1, const glm::vec2& p2, const glm::vec2& p3,
                        float tolerance, int32_t depth, std::vector<glm::vec2>& ring);
// Appends one path as a polyline: its first point, the flattening of each cubic segment, and the
// first point again when the path is closed. A path without points appends nothing.
void FlattenSvgPath(const SvgPath& path, float tolerance, std::vector<glm::vec2>& out);

class SvgDrawing {
 public:
  SvgDrawing() = default;
  virtual ~SvgDrawing();
  SvgDrawing(const SvgDrawing&) = delete;
  SvgDrawing& operator=(const SvgDrawing&) = delete;

  // 1 on success, -1 when the file cannot be read ("Could not open SVG image." in the log). A
  // drawing that was open is freed first.
  virtual int32_t Open(const std::string& path);
  virtual void Free();
  virtual void Draw() {}

  SvgShape* FindShape(const char* name) const;
  // The view of a drawing against a screen of w x h: fit scale (see the fields).
  void Measure(int32_t screenWidth, int32_t screenHeight);

  SvgImage* image = nullptr;
  int32_t shapeCount = 0;
  float halfWidth = 0.0f, halfHeight = 0.0f;
  SvgPath* pivotPath = nullptr;
  SvgShape* cacheShapes[3] = {nullptr, nullptr, nullptr};
  float pivot[2] = {0.0f, 0.0f};
  std::vector<std::unique_ptr<SvgPart>> parts;
  glm::mat4 matrix = glm::mat4(1.0f);
  float fitScale = 1.0f;  // view extent against the screen width; tolerances are 1.5 times it
  bool hasCache = false;
  std::vector<std::unique_ptr<EngineGroup>> engineGroups;

 protected:
  // Opens the parsed image (taking it over); shared by Open and tests.
  int32_t OpenImage(SvgImage* parsed, int32_t screenWidth, int32_t screenHeight);
  void BuildParts();
  void BuildEngineGroups();
  void BuildCacheMeshes();
  static std::unique_ptr<EngineGroup> NewEngineGroup();
  static void BoundEngineGroup(EngineGroup& group);

  friend class SvgDrawingTestAccess;
};

class SvgEdgeDrawing : public SvgDrawing {
 public:
  // 0 on success, -1 when the drawing cannot be opened.
  int32_t Open(const std::string& path) override;
  // Frees the drawing and empties the edge lists.
  void Free() override;
  // The first edge-count edges as lines of the current render buffer's vector layer, through the
  // matrix, in the layer's pen.
  void Draw() override;

  // Builds the edges of the open image (also used after OpenImage in tests).
  void BuildAllEdges();

  std::vector<EdgePoint> points;
  std::vector<EdgeRecord> edges;
  int32_t countedShapes = 0;
  int32_t neededPoints = 0;
  int32_t neededEdges = 0;
  int32_t pointCount = 0;
  int32_t edgeCount = 0;
  float splitLength = 50.0f;
  float splitPieces = 10.0f;

 protected:
  void BuildEdges(bool counting);
  void SplitLongEdges();

  friend class SvgDrawingTestAccess;
};
