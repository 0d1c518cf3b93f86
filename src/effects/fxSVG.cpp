// SVG drawing effect: reading, flattening, placing, simplifying and drawing the drawings.
#include "effects/fxSVG.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "assets/SvgDrawing.h"
#include "assets/SvgParser.h"
#include "display/VectorDisplay.h"
#include "gpu/RenderBuffer.h"

namespace {

// Drawing 0's properties carry no prefix, and drawings 1 to 9 are grouped under childN/.
const char* const kPrefixes[fxSVG::kDrawings] = {"",        "child1/", "child2/", "child3/", "child4/",
                                                 "child5/", "child6/", "child7/", "child8/", "child9/"};

}  // namespace

// Every node exists from construction, so BuildDrawing and the draws never meet an empty slot.
// Drawing 0 is the shape root and supplies the effect's transform.
fxSVG::fxSVG(ClassDesc* desc) : fxBase(desc) {
  for (int32_t n = 0; n < kDrawings; ++n) {
    nodes[n] = std::make_unique<VectorShape>();
  }
  drawings[0].SVG = "svg/emblem.svg";
  shapeRoot = nodes[0].get();
  transform = &drawings[0].Transform;
}

fxSVG::~fxSVG() {
  // Each graph is emptied before its unique_ptr frees the node.
  for (auto& node : nodes) node->Clear();
}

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
    // The drawings array is contiguous, so drawing n's field sits n × sizeof(fxSVGDrawing) past
    // drawing 0's. The call order sets the property order: drawing 0, the shared settings, then
    // drawings 1 to 9.
    desc->AddParam(ParamTransform3D, p + "Transform",
                   NOCTURN_FIELD_OFFSET(fxSVG, drawings[0].Transform) + n * sizeof(fxSVGDrawing));
    desc->AddParam(ParamColorAlpha, p + "Color",
                   NOCTURN_FIELD_OFFSET(fxSVG, drawings[0].Color) + n * sizeof(fxSVGDrawing));
    desc->AddParam(ParamFilePath, p + "SVG", NOCTURN_FIELD_OFFSET(fxSVG, drawings[0].SVG) + n * sizeof(fxSVGDrawing))
        ->SetFileFilter(".svg")
        ->SetFileFolder("svg");
    desc->AddParam(ParamBool, p + "Auto Normalize",
                   NOCTURN_FIELD_OFFSET(fxSVG, drawings[0].AutoNormalize) + n * sizeof(fxSVGDrawing));
    // Auto Transform is declared only for drawing 0, which is also the only drawing BuildDrawing
    // applies it to.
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
  // A child's own transform applies first, inside drawing 0's space.
  return drawings[0].Transform.matrix * drawings[n].Transform.matrix;
}

void fxSVG::BuildDrawing(int32_t n) {
  fxSVGDrawing& d = drawings[n];
  VectorShape& node = *nodes[n];
  node.Clear();

  // An empty path leaves the node empty, but its transform is still updated and placed.
  SvgImage* image = d.SVG.empty() ? nullptr : SvgParseFromFile(d.SVG, 0.0f);
  if (image != nullptr) {
    std::vector<glm::vec2> flat;
    for (const SvgShape* shape = image->shapes; shape != nullptr; shape = shape->next) {
      VectorShape* child = node.AddChild();
      for (const SvgPath* path = shape->paths; path != nullptr; path = path->next) {
        VectorStroke* stroke = child->AddStroke();
        // The buffer is reused across paths and emptied before each one is flattened.
        flat.clear();
        FlattenSvgPath(*path, CurveTolerance, flat);
        for (const glm::vec2& q : flat) stroke->AddPoint(glm::vec3(q, 0.0f));
      }
    }
    if (n == 0 && d.AutoTransform) {
      // The pivot is the image centre, unless a path whose id starts with "PIVOT" has points, in
      // which case its first point is used. Scaling makes the larger side 100 units: a 400 × 200
      // image gets s = 0.25.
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

  // The matrix is updated after the automatic pivot and scale are set, so that PlaceDrawing copies
  // the final values.
  d.Transform.Update();
  PlaceDrawing(n);

  if (d.AutoNormalize) {
    VectorRect bounds = kEmptyVectorRect;
    node.GetBounds(bounds);
    glm::vec2 c(0.0f), size(0.0f);
    if (!IsEmptyRect(bounds)) {
      // The bounds' centre moves to the origin, the larger side is scaled to 100 and y is
      // mirrored. Bounds (10,20)–(60,40) give c = (35,30), a size of 50 × 20 and s = 2.
      const glm::vec2 lo(bounds.x, bounds.y), hi(bounds.z, bounds.w);
      c = lo + (hi - lo) * 0.5f;
      size = hi - lo;
    }
    const float extent = std::max(size.x, size.y);
    // A point or an empty drawing has no extent: it is only recentred.
    const float s = extent > 0.0f ? 100.0f / extent : 1.0f;
    node.OffsetScale(-c.x, -c.y, s, -s);
  }
  // The epsilon stored by Simplify is what DrawDrawing later compares with LOD Epsilon.
  node.Simplify(LODEpsilon);
}

void fxSVG::PlaceDrawing(int32_t n) {
  // The drawing matrix is copied, not linked: drawings 1 to 9 combine two transforms.
  VectorShape& node = *nodes[n];
  const glm::mat4 m = DrawingMatrix(n);
  node.SetMatrix(m, false);
  node.linkedTransform = nullptr;
  node.ownMatrix = true;
  for (auto& child : node.children) {
    child->SetMatrix(m, false);
    child->linkedTransform = nullptr;
    child->ownMatrix = true;
  }
}

void fxSVG::OnStartDemo() {
  // All ten drawings are built, including those not shown at the moment, so that changing
  // DisplayId needs no reload.
  for (int32_t n = 0; n < kDrawings; ++n) BuildDrawing(n);
}

void fxSVG::DrawDrawing(int32_t n) {
  VectorShape& node = *nodes[n];
  PlaceDrawing(n);
  if (LODEnabled) {
    // The graph is simplified again only when the epsilon changed since the last simplification.
    if (node.epsilon != LODEpsilon) node.Simplify(LODEpsilon);
    node.DrawLines();
  } else {
    node.DrawAll();
  }
}

void fxSVG::OnUpdate() {
  // Transforms stay current even in frames with no vector layer.
  for (int32_t n = 0; n < kDrawings; ++n) drawings[n].Transform.Update();
  VectorDisplay* layer = CurrentVectorDisplay();
  if (layer == nullptr) return;
  const float fade = GetFade();
  // The layer's pen colour and width are restored after the loop, leaving them as they were found.
  const glm::vec4 savedColor = layer->params.penColor;
  const float savedWidth = layer->params.penWidth;
  for (int32_t n = 0; n < kDrawings; ++n) {
    if (!IsDrawn(n)) continue;
    // The strokes draw with alpha 1: the fade darkens the colour.
    nodes[n]->SetColor(drawings[n].Color * fade);
    nodes[n]->SetWidth(drawings[n].Thickness);
    DrawDrawing(n);
  }
  layer->params.penColor = savedColor;
  layer->params.penWidth = savedWidth;
}
