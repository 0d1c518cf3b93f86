// The shape graph: long-lived vector content (texts, glyph outlines, drawings) as a tree of nodes,
// each with polylines and child nodes. Effects build it once, then every frame update its linked
// transforms and draw it into the vector layer of the current render buffer: whole, simplified, or
// only a part measured along its length. A node records the layer's counts before and after it drew,
// so that later effects can deform exactly the vertices it produced in this frame.
#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "display/Transform.h"
#include "display/VectorDisplay.h"

// 2D rectangle (min x, min y, max x, max y); empty when min > max on either axis.
using VectorRect = glm::vec4;
constexpr VectorRect kEmptyVectorRect(1.0f, 1.0f, -1.0f, -1.0f);
bool IsEmptyRect(const VectorRect& r);
void ExtendRect(VectorRect& rect, const VectorRect& other);
void ExtendRectByPoint(VectorRect& rect, const glm::vec2& point);

class VectorStroke {
 public:
  void AddPoint(const glm::vec3& p);
  // Ramer-Douglas-Peucker: fills keptIndices (ascending).
  void Simplify(float epsilon);
  void DrawLines(const rvTransform* transform) const;
  void DrawAll(const rvTransform* transform) const;
  // The part between the distances from and to along the polyline.
  void DrawRange(const rvTransform* transform, float from, float to) const;
  // Needs at least one point; a stroke without points answers the default vertex.
  VectorVertex PointAt(const rvTransform* transform, float distance) const;

  const float* colorLink = nullptr;  // 3 floats, not owned
  const float* widthLink = nullptr;  // not owned
  glm::vec4 color = glm::vec4(1.0f);
  float width = 0.3f;
  std::vector<glm::vec3> points;
  std::vector<uint32_t> keptIndices;
  float length = 0.0f;
  VectorRect bounds = kEmptyVectorRect;

 private:
  // Sets the layer's pen from the links or own values; null when there is no current layer.
  VectorDisplay* PenSetup() const;
};

// The layer the shape graph draws into: the vector display of RenderBuffer::Current (created on
// first use); null without a current render buffer.
VectorDisplay* CurrentVectorDisplay();

class VectorShape : public rvTransform {
 public:
  VectorShape() = default;
  ~VectorShape() override = default;
  VectorShape(const VectorShape&) = delete;
  VectorShape& operator=(const VectorShape&) = delete;

  VectorShape* AddChild();
  VectorStroke* AddStroke();
  // Deletes every stroke and child; the node itself remains.
  void Clear();

  void Simplify(float epsilon);
  void DrawLines();
  void DrawAll();
  // Own strokes between the fractions from and to of their length; child j (0-based) with
  // from - j, to - j when from <= j <= to.
  void DrawRange(float from, float to);

  float GetLength() const;
  VectorVertex PointAt(float distance) const;
  void GetBounds(VectorRect& rect) const;

  // Moves and scales every point of the subtree; stroke lengths are measured again and bounds kept
  // in order under a negative scale.
  void OffsetScale(float offsetX, float offsetY, float scaleX, float scaleY);
  void SetColor(const glm::vec4& rgba);
  void SetWidth(float width);
  void LinkWidth(const float* width);
  void LinkTransform(rvTransform* transform);
  void SetTransform(rvTransform* transform, bool update);

  // Updates the linked transform, then every child whose effective transform differs from this
  // node's (a child sharing it was just updated with it, subtree included).
  static void UpdateTransforms(VectorShape* node);
  // The linked transform, else this node when it uses its own matrix, else none.
  const rvTransform* EffectiveTransform() const;

  rvTransform* linkedTransform = nullptr;  // not owned
  bool ownMatrix = false;
  std::vector<std::unique_ptr<VectorStroke>> strokes;
  std::vector<std::unique_ptr<VectorShape>> children;
  // Counts of dots, line vertices, triangles and textured triangles of the layer just before this
  // node drew and just after its subtree drew, with the frame they were taken in (-1 = never).
  int32_t rangeBefore[4] = {0, 0, 0, 0};
  int32_t rangeAfter[4] = {0, 0, 0, 0};
  int32_t rangeFrame = -1;
  float epsilon = 0.0f;

 private:
  void RecordBefore(const VectorDisplay* display);
  void RecordAfter(const VectorDisplay* display);
  void DrawRangeOwn(VectorDisplay* display, float from, float to);
};
