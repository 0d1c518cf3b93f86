// SVG drawing effect: reading, flattening, placing, simplifying and drawing the drawings.
#include "effects/fxSVG.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "assets/SvgParser.h"
#include "display/VectorDisplay.h"
#include "gpu/RenderBuffer.h"

namespace {

constexpr int32_t kMaxDepth = 12;

float PointSegmentDistance(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b) {
  const glm::vec2 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  float u = 0.0f;
  if (len2 > 0.0f) u = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
  return glm::length(p - (a + u * ab));
}

// Distance of p from the line through a and b (from a when they coincide), in the drawing plane.
float LineDistance(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
  return PointSegmentDistance(glm::vec2(p), glm::vec2(a), glm::vec2(b));
}

void SimplifyRange(const std::vector<glm::vec3>& pts, size_t first, size_t last, float epsilon,
                   std::vector<uint8_t>& keep) {
  // An explicit stack: long polylines must not recurse deeply.
  std::vector<std::pair<size_t, size_t>> stack = {{first, last}};
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    if (b <= a + 1) continue;
    float worst = -1.0f;
    size_t index = a;
    for (size_t i = a + 1; i < b; ++i) {
      const float d = LineDistance(pts[i], pts[a], pts[b]);
      if (d > worst) {
        worst = d;
        index = i;
      }
    }
    if (worst > epsilon) {
      keep[index] = 1;
      stack.push_back({a, index});
      stack.push_back({index, b});
    }
  }
}

const char* const kPrefixes[fxSVG::kDrawings] = {"",        "child1/", "child2/", "child3/", "child4/",
                                                 "child5/", "child6/", "child7/", "child8/", "child9/"};

}  // namespace

void SvgFlattenCubic(const glm::vec2& p0In, const glm::vec2& p1In, const glm::vec2& p2In, const glm::vec2& p3In,
                     float tolerance, int32_t depth, std::vector<glm::vec2>& out) {
  glm::vec2 p0 = p0In, p1 = p1In, p2 = p2In, p3 = p3In;
  while (depth <= kMaxDepth) {
    const glm::vec2 p01 = (p0 + p1) * 0.5f;
    const glm::vec2 p12 = (p1 + p2) * 0.5f;
    const glm::vec2 p23 = (p2 + p3) * 0.5f;
    const glm::vec2 p012 = (p01 + p12) * 0.5f;
    const glm::vec2 p123 = (p12 + p23) * 0.5f;
    const glm::vec2 pm = (p012 + p123) * 0.5f;
    const float deviation = PointSegmentDistance(pm, p0, p3);
    // NaN compares false: a broken segment ends at once instead of splitting to the limit.
    if (!(deviation > tolerance)) {
      out.push_back(p3);
      return;
    }
    ++depth;
    SvgFlattenCubic(p0, p01, p012, pm, tolerance, depth, out);
    p0 = pm;
    p1 = p123;
    p2 = p23;
  }
  // Still curved at the depth limit: the end point keeps the polyline whole.
  out.push_back(p3);
}

void SvgSimplifyPolyline(const std::vector<glm::vec3>& points, float epsilon, std::vector<uint8_t>& keep) {
  keep.assign(points.size(), 0);
  if (points.empty()) return;
  keep.front() = 1;
  keep.back() = 1;
  if (points.size() > 2) SimplifyRange(points, 0, points.size() - 1, epsilon, keep);
}

fxSVG::fxSVG(ClassDesc* desc) : fxBase(desc) {
  for (int32_t n = 0; n < kDrawings; ++n) {
    nodes[n] = std::make_unique<VectorShape>();
    simplifiedEpsilon[n] = -1.0f;
  }
  drawings[0].SVG = "svg/emblem.svg";
  shapeRoot = nodes[0].get();
  transform = &drawings[0].Transform;
}

fxSVG::~fxSVG() = default;

ClassDesc* fxSVG::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxSVG", &fxSVG::Create);
  return &desc;
}

fxBase* fxSVG::Create(ClassDesc* desc) { return CreateEffect<fxSVG>(desc); }

ClassDesc* fxSVG::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Vector";
  desc->color = 0xff046256u;
  auto perDrawing = [desc](int32_t n) {
    const std::string p = kPrefixes[n];
    desc->AddParam(ParamTransform3D, p + "Transform",
                   NOCTURN_FIELD_OFFSET(fxSVG, drawings[0].Transform) + n * sizeof(fxSVGDrawing));
    desc->AddParam(ParamColorAlpha, p + "Color",
                   NOCTURN_FIELD_OFFSET(fxSVG, drawings[0].Color) + n * sizeof(fxSVGDrawing));
    desc->AddParam(ParamFilePath, p + "SVG", NOCTURN_FIELD_OFFSET(fxSVG, drawings[0].SVG) + n * sizeof(fxSVGDrawing))
        ->SetFileFilter(".svg")
        ->SetFileFolder("svg");
    desc->AddParam(ParamBool, p + "Auto Normalize",
                   NOCTURN_FIELD_OFFSET(fxSVG, drawings[0].AutoNormalize) + n * sizeof(fxSVGDrawing));
    if (n == 0) desc->AddParam(ParamBool, "Auto Transform", NOCTURN_FIELD_OFFSET(fxSVG, drawings[0].AutoTransform));
    desc->AddParam(ParamFloat, p + "Thickness",
                   NOCTURN_FIELD_OFFSET(fxSVG, drawings[0].Thickness) + n * sizeof(fxSVGDrawing))
        ->SetRange(0.0f, 2.0f);
    desc->AddParam(ParamBool, p + "Persistent",
                   NOCTURN_FIELD_OFFSET(fxSVG, drawings[0].Persistent) + n * sizeof(fxSVGDrawing));
  };
  perDrawing(0);
  desc->AddParam(ParamInt, "DisplayId", NOCTURN_FIELD_OFFSET(fxSVG, DisplayId));
  desc->AddParam(ParamBool, "LOD Enabled", NOCTURN_FIELD_OFFSET(fxSVG, LODEnabled));
  desc->AddParam(ParamFloat, "LOD Epsilon", NOCTURN_FIELD_OFFSET(fxSVG, LODEpsilon))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Curve Tolerance", NOCTURN_FIELD_OFFSET(fxSVG, CurveTolerance))->SetRange(0.0f, 1.0f);
  for (int32_t n = 1; n < kDrawings; ++n) perDrawing(n);
  return desc;
}

glm::mat4 fxSVG::DrawingMatrix(int32_t n) const {
  if (n == 0) return drawings[0].Transform.matrix;
  return drawings[0].Transform.matrix * drawings[n].Transform.matrix;
}

void fxSVG::BuildDrawing(int32_t n) {
  fxSVGDrawing& d = drawings[n];
  VectorShape& node = *nodes[n];
  node.children.clear();
  strokes[n].clear();
  simplifiedEpsilon[n] = -1.0f;

  SvgImage* image = d.SVG.empty() ? nullptr : SvgParseFromFile(d.SVG, 0.0f);
  if (image != nullptr) {
    int32_t shapeIndex = 0;
    std::vector<glm::vec2> flat;
    for (const SvgShape* shape = image->shapes; shape != nullptr; shape = shape->next, ++shapeIndex) {
      node.AddChild();
      for (const SvgPath* path = shape->paths; path != nullptr; path = path->next) {
        SvgStrokeLine line;
        line.shape = shapeIndex;
        if (path->npts > 0) {
          const float* pt = path->pts;
          line.points.push_back(glm::vec3(pt[0], pt[1], 0.0f));
          for (int32_t k = 0; k + 3 < path->npts; k += 3) {
            flat.clear();
            const float* c = &pt[k * 2];
            SvgFlattenCubic(glm::vec2(c[0], c[1]), glm::vec2(c[2], c[3]), glm::vec2(c[4], c[5]), glm::vec2(c[6], c[7]),
                            CurveTolerance, 0, flat);
            for (const glm::vec2& q : flat) line.points.push_back(glm::vec3(q, 0.0f));
          }
          if (path->closed) line.points.push_back(glm::vec3(pt[0], pt[1], 0.0f));
        }
        strokes[n].push_back(std::move(line));
      }
    }
    if (n == 0 && d.AutoTransform) {
      glm::vec2 pivot(image->width / 2.0f, image->height / 2.0f);
      bool found = false;
      for (const SvgShape* shape = image->shapes; shape != nullptr && !found; shape = shape->next)
        for (const SvgPath* path = shape->paths; path != nullptr && !found; path = path->next)
          if (std::strncmp(path->id, "PIVOT", 5) == 0 && path->npts > 0) {
            pivot = glm::vec2(path->pts[0], path->pts[1]);
            found = true;
          }
      d.Transform.pivot.x = pivot.x;
      d.Transform.pivot.y = pivot.y;
      const float extent = std::max(image->width, image->height);
      // A drawing without extent keeps scale 1 instead of dividing by zero.
      const float s = extent > 0.0f ? 100.0f / extent : 1.0f;
      d.Transform.scale = glm::vec3(s, s, 1.0f);
    }
    SvgDelete(image);
  }

  d.Transform.Update();
  const glm::mat4 m = DrawingMatrix(n);
  node.SetMatrix(m, false);
  node.ownMatrix = true;
  for (auto& child : node.children) child->SetMatrix(m, false);

  if (d.AutoNormalize) {
    bool any = false;
    glm::vec2 lo(0.0f), hi(0.0f);
    for (const SvgStrokeLine& line : strokes[n])
      for (const glm::vec3& p : line.points) {
        if (!any) {
          lo = hi = glm::vec2(p);
          any = true;
        }
        lo = glm::min(lo, glm::vec2(p));
        hi = glm::max(hi, glm::vec2(p));
      }
    const glm::vec2 c = lo + (hi - lo) * 0.5f;
    const glm::vec2 size = hi - lo;
    const float extent = std::max(size.x, size.y);
    // A point or an empty drawing has no extent: it is only recentred.
    const float s = extent > 0.0f ? 100.0f / extent : 1.0f;
    for (SvgStrokeLine& line : strokes[n])
      for (glm::vec3& p : line.points) {
        p.x = (p.x - c.x) * s;
        p.y = (p.y - c.y) * -s;
      }
  }
  for (SvgStrokeLine& line : strokes[n]) SvgSimplifyPolyline(line.points, LODEpsilon, line.keep);
  simplifiedEpsilon[n] = LODEpsilon;
}

void fxSVG::OnStartDemo() {
  for (int32_t n = 0; n < kDrawings; ++n) BuildDrawing(n);
}

void fxSVG::DrawDrawing(int32_t n, VectorDisplay& layer) {
  const glm::mat4 m = DrawingMatrix(n);
  if (LODEnabled && simplifiedEpsilon[n] != LODEpsilon) {
    for (SvgStrokeLine& line : strokes[n]) SvgSimplifyPolyline(line.points, LODEpsilon, line.keep);
    simplifiedEpsilon[n] = LODEpsilon;
  }
  for (const SvgStrokeLine& line : strokes[n]) {
    int32_t count = 0;
    for (size_t i = 0; i < line.points.size(); ++i)
      if (!LODEnabled || line.keep[i]) ++count;
    if (count < 2) continue;
    bool first = true;
    for (size_t i = 0; i < line.points.size(); ++i) {
      if (LODEnabled && !line.keep[i]) continue;
      const glm::vec3 p = glm::vec3(m * glm::vec4(line.points[i], 1.0f));
      if (first) {
        layer.MoveTo(p);
        first = false;
      } else {
        layer.LineTo(p);
      }
    }
    layer.EndStroke();
  }
}

void fxSVG::OnUpdate() {
  if (RenderBuffer::Current == nullptr) return;
  auto* layer = dynamic_cast<VectorDisplay*>(RenderBuffer::Current->GetDisplay(kDisplayVector, true));
  const float fade = GetFade();
  for (int32_t n = 0; n < kDrawings; ++n) drawings[n].Transform.Update();
  if (layer == nullptr) return;
  const glm::vec4 savedColor = layer->params.penColor;
  const float savedWidth = layer->params.penWidth;
  for (int32_t n = 0; n < kDrawings; ++n) {
    const fxSVGDrawing& d = drawings[n];
    if (!IsDrawn(n)) continue;
    const glm::mat4 m = DrawingMatrix(n);
    nodes[n]->SetMatrix(m, false);
    for (auto& child : nodes[n]->children) child->SetMatrix(m, false);
    layer->params.penColor = d.Color * fade;
    layer->params.penWidth = d.Thickness;
    DrawDrawing(n, *layer);
  }
  layer->params.penColor = savedColor;
  layer->params.penWidth = savedWidth;
}
