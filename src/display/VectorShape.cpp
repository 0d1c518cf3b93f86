// Shape graph: building, simplification, drawing (whole, simplified, by length), measuring.
#include "display/VectorShape.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gpu/RenderBuffer.h"

// A rect is empty only when a minimum exceeds its maximum, so a single point such as VectorRect(p,
// p) counts as non-empty.
bool IsEmptyRect(const VectorRect& r) { return r.x > r.z || r.y > r.w; }

// An empty other leaves rect unchanged, and an empty rect takes other whole, so an empty start
// never pulls the union towards its own corner values.
void ExtendRect(VectorRect& rect, const VectorRect& other) {
  if (IsEmptyRect(other)) return;
  if (IsEmptyRect(rect)) {
    rect = other;
    return;
  }
  rect = VectorRect(std::min(rect.x, other.x), std::min(rect.y, other.y), std::max(rect.z, other.z),
                    std::max(rect.w, other.w));
}

void ExtendRectByPoint(VectorRect& rect, const glm::vec2& p) { ExtendRect(rect, VectorRect(p, p)); }

// Returns null when there is no current render buffer or its display is not a VectorDisplay; every
// drawing method here then draws nothing.
VectorDisplay* CurrentVectorDisplay() {
  if (!RenderBuffer::Current) return nullptr;
  return dynamic_cast<VectorDisplay*>(RenderBuffer::Current->GetDisplay(kDisplayVector, true));
}

// ---- VectorStroke ----

void VectorStroke::AddPoint(const glm::vec3& p) {
  // Length sums full 3D segment lengths, while the bounds take only x and y.
  if (!points.empty()) length += glm::length(p - points.back());
  ExtendRectByPoint(bounds, glm::vec2(p));
  points.push_back(p);
}

// Ramer-Douglas-Peucker with an explicit stack instead of recursion; the two end points are always
// kept. Example: (0,0), (1,0.1), (2,0) gives norm 2 and d = |(0-0.1)*2 - (0-1)*0| / 2 = 0.1, so
// with eps 0.05 all three indices are kept, while with eps 0.2 only 0 and 2 are.
void VectorStroke::Simplify(float eps) {
  keptIndices.clear();
  const int32_t n = static_cast<int32_t>(points.size());
  // An empty stroke keeps nothing (a pair (0, -1) would index before the list).
  if (n == 0) return;
  std::vector<uint8_t> kept(n, 1);
  std::vector<std::pair<int32_t, int32_t>> stack;
  stack.emplace_back(0, n - 1);
  while (!stack.empty()) {
    const auto [first, last] = stack.back();
    stack.pop_back();
    const glm::vec3& a = points[first];
    const glm::vec3& b = points[last];
    // Equal ends, as in a closed loop, have no line to measure against, so distances are taken in
    // 3D from the shared point.
    const bool coincide = a == b;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float norm = std::sqrt(dx * dx + dy * dy);
    float dmax = 0.0f;
    // With no interior point (n == 1, or adjacent ends), dmax stays 0 and the else branch clears
    // an empty range.
    int32_t index = first;
    for (int32_t i = first + 1; i < last; ++i) {
      if (!kept[i]) continue;
      const glm::vec3& p = points[i];
      float d;
      if (coincide) {
        d = glm::length(p - a);
      } else if (norm > 0.0f) {
        d = std::fabs((a.y - p.y) * dx - (a.x - p.x) * dy) / norm;
      } else {
        // Ends differ only in z: the line is vertical in the plane, measure from the first point.
        d = glm::length(glm::vec2(p) - glm::vec2(a));
      }
      if (d > dmax) {
        dmax = d;
        index = i;
      }
    }
    // The test is strict: a point exactly eps away is dropped.
    if (dmax > eps) {
      stack.emplace_back(first, index);
      stack.emplace_back(index, last);
    } else {
      for (int32_t i = first + 1; i < last; ++i) kept[i] = 0;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    if (kept[i]) keptIndices.push_back(static_cast<uint32_t>(i));
  }
}

// A linked colour overrides the stored one, and alpha is forced to 1. A negative width becomes
// 0.5. Returning the display lets callers skip all work when there is none.
VectorDisplay* VectorStroke::PenSetup() const {
  VectorDisplay* display = CurrentVectorDisplay();
  if (!display) return nullptr;
  const glm::vec3 rgb = colorLink ? glm::vec3(colorLink[0], colorLink[1], colorLink[2]) : glm::vec3(color);
  display->params.penColor = glm::vec4(rgb, 1.0f);
  const float w = widthLink ? *widthLink : width;
  display->params.penWidth = w < 0.0f ? 0.5f : w;
  return display;
}

// Walks keptIndices, which in this code only Simplify fills; fewer than two kept indices draws
// nothing, though the pen is still set.
void VectorStroke::DrawLines(const rvTransform* transform) const {
  VectorDisplay* display = PenSetup();
  if (!display || keptIndices.size() < 2) return;
  display->MoveTo(TransformPoint(transform, points[keptIndices[0]]));
  for (size_t i = 1; i < keptIndices.size(); ++i) display->LineTo(TransformPoint(transform, points[keptIndices[i]]));
  display->EndStroke();
}

// Same as DrawLines, but over every raw point, ignoring simplification.
void VectorStroke::DrawAll(const rvTransform* transform) const {
  VectorDisplay* display = PenSetup();
  if (!display || points.size() < 2) return;
  display->MoveTo(TransformPoint(transform, points[0]));
  for (size_t i = 1; i < points.size(); ++i) display->LineTo(TransformPoint(transform, points[i]));
  display->EndStroke();
}

namespace {
// The point at distance d in the segment a-b that starts at e and has length l; a zero-length
// segment answers its start (no 0/0).
glm::vec3 Interpolate(const glm::vec3& a, const glm::vec3& b, float e, float l, float d) {
  if (l <= 0.0f) return a;
  return a + (b - a) * ((d - e) / l);
}
}  // namespace

// from and to are distances along this stroke. Example: points (0,0), (3,0), (3,4) with from 2 and
// to 5 give MoveTo (2,0) and LineTo (3,0) in the first segment (e 0, o 3). The second segment (e
// 3, o 7) then ends with LineTo (3,2).
void VectorStroke::DrawRange(const rvTransform* transform, float from, float to) const {
  // An empty or reversed range draws nothing, before the pen is touched.
  if (from >= to) return;
  VectorDisplay* display = PenSetup();
  if (!display || points.size() < 2) return;
  bool drawing = false;
  float e = 0.0f;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const glm::vec3& a = points[i];
    const glm::vec3& b = points[i + 1];
    const float l = glm::length(b - a);
    const float o = e + l;
    if (!drawing) {
      // Bounds are inclusive, so a from lying exactly on a joint starts in the earlier segment.
      if (e <= from && from <= o) {
        display->MoveTo(TransformPoint(transform, Interpolate(a, b, e, l, from)));
        drawing = true;
      }
    }
    if (drawing) {
      if (e <= to && to <= o) {
        display->LineTo(TransformPoint(transform, Interpolate(a, b, e, l, to)));
        display->EndStroke();
        drawing = false;
        // The range is complete; later segments cannot start it again (from < to <= o).
        return;
      }
      if (to > o) display->LineTo(TransformPoint(transform, b));
    }
    e = o;
  }
  if (drawing) display->EndStroke();
}

// A distance outside [0, length] answers the first point, and a stroke without points answers a
// default vertex. Colour and width follow the links as in PenSetup, but with no width clamp.
VectorVertex VectorStroke::PointAt(const rvTransform* transform, float distance) const {
  VectorVertex v;
  if (points.empty()) return v;
  const glm::vec3 rgb = colorLink ? glm::vec3(colorLink[0], colorLink[1], colorLink[2]) : glm::vec3(color);
  v.color = rgb;
  v.width = widthLink ? *widthLink : width;
  v.flags = 0;
  v.position = TransformPoint(transform, points[0]);
  float e = 0.0f;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const float l = glm::length(points[i + 1] - points[i]);
    if (e <= distance && distance <= e + l) {
      v.position = TransformPoint(transform, Interpolate(points[i], points[i + 1], e, l, distance));
      return v;
    }
    e += l;
  }
  return v;
}

// ---- VectorShape ----

VectorShape* VectorShape::AddChild() {
  // The shape owns the child; the returned pointer stays valid until Clear or the shape's
  // destruction.
  children.push_back(std::make_unique<VectorShape>());
  return children.back().get();
}

VectorStroke* VectorShape::AddStroke() {
  strokes.push_back(std::make_unique<VectorStroke>());
  return strokes.back().get();
}

void VectorShape::Clear() {
  for (auto& child : children) child->Clear();
  children.clear();
  strokes.clear();
}

// epsilon records the last tolerance applied to the whole subtree.
void VectorShape::Simplify(float eps) {
  for (auto& child : children) child->Simplify(eps);
  for (auto& stroke : strokes) stroke->Simplify(eps);
  epsilon = eps;
}

// Snapshots the counts of the dot, line, triangle and textured-triangle lists. Together with
// RecordAfter, this brackets what this shape and its descendants appended. A null display leaves
// the old ranges untouched.
void VectorShape::RecordBefore(const VectorDisplay* d) {
  if (!d) return;
  rangeBefore[0] = d->dots.count;
  rangeBefore[1] = d->lines.count;
  rangeBefore[2] = d->triangles.count;
  rangeBefore[3] = d->texturedTriangles.count;
}

void VectorShape::RecordAfter(const VectorDisplay* d) {
  if (!d) return;
  rangeAfter[0] = d->dots.count;
  rangeAfter[1] = d->lines.count;
  rangeAfter[2] = d->triangles.count;
  rangeAfter[3] = d->texturedTriangles.count;
  // rangeFrame stamps which frame the recorded ranges belong to.
  rangeFrame = FrameCounter;
}

void VectorShape::DrawLines() {
  VectorDisplay* d = CurrentVectorDisplay();
  RecordBefore(d);
  const rvTransform* t = EffectiveTransform();
  for (auto& stroke : strokes) stroke->DrawLines(t);
  for (auto& child : children) child->DrawLines();
  RecordAfter(d);
}

void VectorShape::DrawAll() {
  VectorDisplay* d = CurrentVectorDisplay();
  RecordBefore(d);
  const rvTransform* t = EffectiveTransform();
  for (auto& stroke : strokes) stroke->DrawAll(t);
  for (auto& child : children) child->DrawAll();
  RecordAfter(d);
}

// For its own strokes, from and to are fractions of their total length. Child j is visited only
// when j itself lies in [from, to], with the range shifted by j. Example: from 0.5 and to 1.5 draw
// the second half of own strokes and call only child 1, with (-0.5, 0.5).
void VectorShape::DrawRange(float from, float to) {
  VectorDisplay* d = CurrentVectorDisplay();
  RecordBefore(d);
  DrawRangeOwn(d, from, to);
  for (size_t j = 0; j < children.size(); ++j) {
    const float fj = static_cast<float>(j);
    if (from <= fj && fj <= to) children[j]->DrawRange(from - fj, to - fj);
  }
  RecordAfter(d);
}

void VectorShape::DrawRangeOwn(VectorDisplay* d, float from, float to) {
  if (!d || strokes.empty()) return;
  float total = 0.0f;
  for (auto& stroke : strokes) total += stroke->length;
  const float lo = from * total, hi = to * total;
  const rvTransform* t = EffectiveTransform();
  float c = 0.0f;
  for (auto& stroke : strokes) {
    const float l = stroke->length;
    if (c < hi && lo < c + l) stroke->DrawRange(t, std::max(0.0f, lo - c), std::min(l, hi - c));
    c += l;
  }
}

float VectorShape::GetLength() const {
  float total = 0.0f;
  for (auto& stroke : strokes) total += stroke->length;
  for (auto& child : children) total += child->GetLength();
  return total;
}

namespace {
// a is the running distance; strokes are searched before children, in order. A child is searched
// with a local distance and a fresh accumulator. If a child cannot answer, the search goes on with
// later children. The result is false when the distance lies outside the shape.
bool PointAtIn(const VectorShape& node, float distance, float& a, VectorVertex& out) {
  const rvTransform* t = node.EffectiveTransform();
  for (auto& stroke : node.strokes) {
    // A stroke without points has nothing to answer with; it takes no length either.
    if (!stroke->points.empty() && a <= distance && distance <= a + stroke->length) {
      out = stroke->PointAt(t, distance - a);
      return true;
    }
    a += stroke->length;
  }
  for (auto& child : node.children) {
    const float l = child->GetLength();
    if (a <= distance && distance <= a + l) {
      float inner = 0.0f;
      if (PointAtIn(*child, distance - a, inner, out)) return true;
    }
    a += l;
  }
  return false;
}
}  // namespace

VectorVertex VectorShape::PointAt(float distance) const {
  VectorVertex out;
  float a = 0.0f;
  if (PointAtIn(*this, distance, a, out)) return out;
  return VectorVertex();
}

// Only extends the caller's rect, so start from an empty one. It uses stored untransformed stroke
// bounds.
void VectorShape::GetBounds(VectorRect& rect) const {
  for (auto& stroke : strokes) ExtendRect(rect, stroke->bounds);
  for (auto& child : children) child->GetBounds(rect);
}

// Offsets first and then scales; z is untouched. Example: (1,2) with ox 1, oy 0, sx 2, sy -1
// becomes (4,-2).
void VectorShape::OffsetScale(float ox, float oy, float sx, float sy) {
  for (auto& stroke : strokes) {
    for (auto& p : stroke->points) p = glm::vec3((p.x + ox) * sx, (p.y + oy) * sy, p.z);
    // The length follows the moved points: measuring along the stroke (drawing by range, points
    // at a distance) would otherwise use the old scale.
    stroke->length = 0.0f;
    for (size_t i = 1; i < stroke->points.size(); ++i)
      stroke->length += glm::length(stroke->points[i] - stroke->points[i - 1]);
    // Empty bounds stay empty; transforming them could swap them into a valid rect.
    if (!IsEmptyRect(stroke->bounds)) {
      VectorRect& b = stroke->bounds;
      // A negative scale swaps the ends: kept in order, so a flipped stroke still has bounds.
      const float x0 = (b.x + ox) * sx, x1 = (b.z + ox) * sx, y0 = (b.y + oy) * sy, y1 = (b.w + oy) * sy;
      b = VectorRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    }
  }
  for (auto& child : children) child->OffsetScale(ox, oy, sx, sy);
}

// Assigning a colour drops any link, so the new value is what PenSetup uses.
void VectorShape::SetColor(const glm::vec4& rgba) {
  for (auto& stroke : strokes) {
    stroke->color = rgba;
    stroke->colorLink = nullptr;
  }
  for (auto& child : children) child->SetColor(rgba);
}

void VectorShape::SetWidth(float w) {
  for (auto& stroke : strokes) {
    stroke->width = w;
    stroke->widthLink = nullptr;
  }
  for (auto& child : children) child->SetWidth(w);
}

// A null pointer is ignored. Each draw reads through the pointer, so the pointee must outlive the
// strokes.
void VectorShape::LinkWidth(const float* w) {
  if (!w) return;
  for (auto& stroke : strokes) stroke->widthLink = w;
  for (auto& child : children) child->LinkWidth(w);
}

// Does not clear ownMatrix, but a link takes precedence in EffectiveTransform.
void VectorShape::LinkTransform(rvTransform* t) {
  if (!t) return;
  linkedTransform = t;
  for (auto& child : children) child->LinkTransform(t);
}

// Copies the matrix now; later changes to t are not seen. Only the top call may run Update,
// because children receive false.
void VectorShape::SetTransform(rvTransform* t, bool update) {
  if (!t) return;
  if (update) t->Update();
  matrix = t->matrix;
  linkedTransform = nullptr;
  ownMatrix = true;
  for (auto& child : children) child->SetTransform(t, false);
}

// A link wins, then the shape's own matrix (the shape is itself the transform); null means points
// are drawn untransformed.
const rvTransform* VectorShape::EffectiveTransform() const {
  if (linkedTransform) return linkedTransform;
  return ownMatrix ? this : nullptr;
}

// A child whose effective transform equals this node's is skipped together with its whole subtree,
// so a transform linked throughout the subtree is updated once.
void VectorShape::UpdateTransforms(VectorShape* node) {
  if (!node) return;
  if (node->linkedTransform) node->linkedTransform->Update();
  const rvTransform* own = node->EffectiveTransform();
  for (auto& child : node->children) {
    if (child->EffectiveTransform() != own) UpdateTransforms(child.get());
  }
}
