// SVG drawings as glowing polylines in the vector layer: up to ten drawings, each read at start of
// demo into a child node per SVG shape and a polyline per path (Bézier segments flattened), placed
// by an optional automatic transform or normalisation, simplified for the level of detail, and
// drawn each frame in its colour and thickness. Drawings 1 to 9 sit inside drawing 0's transform.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "display/Transform.h"
#include "display/VectorShape.h"
#include "effects/fxBase.h"

class VectorDisplay;

// One path of a drawing: its flattened points and which of them the simplification keeps.
struct SvgStrokeLine {
  std::vector<glm::vec3> points;
  std::vector<uint8_t> keep;
  int32_t shape = 0;  // index of the child node (SVG shape) it belongs to
};

struct fxSVGDrawing {
  rvTransform3D Transform;
  glm::vec4 Color = glm::vec4(0.0f, 0.6f, 1.0f, 1.0f);
  std::string SVG;
  float Thickness = 0.5f;
  bool AutoTransform = true;
  bool AutoNormalize = false;
  bool Persistent = false;
  bool Unused = false;  // set by nothing; kept for the file format
};

// Appends the flattening of the cubic p0..p3 (p0 itself not included): split at t = 0.5 while the
// midpoint strays more than `tolerance` from the chord, to a depth of 12; a piece still curved at
// the depth limit contributes its end point, so no part of the curve is lost.
void SvgFlattenCubic(const glm::vec2& p0, const glm::vec2& p1, const glm::vec2& p2, const glm::vec2& p3,
                     float tolerance, int32_t depth, std::vector<glm::vec2>& out);
// Ramer-Douglas-Peucker: marks the points to keep (first and last always) at the tolerance.
void SvgSimplifyPolyline(const std::vector<glm::vec3>& points, float epsilon, std::vector<uint8_t>& keep);

class fxSVG : public fxBase {
 public:
  static constexpr int32_t kDrawings = 10;

  explicit fxSVG(ClassDesc* desc);
  ~fxSVG() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and parameters; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnUpdate() override;

  // Rebuilds drawing n from its file (also used by tests).
  void BuildDrawing(int32_t n);
  // The matrix drawing n is drawn with: drawing 0's, or drawing 0's times its own.
  glm::mat4 DrawingMatrix(int32_t n) const;
  // Drawing n is shown when it is Persistent or its index is DisplayId.
  bool IsDrawn(int32_t n) const { return drawings[n].Persistent || n == DisplayId; }
  // Draws drawing n's strokes into the layer (simplified when LOD is on).
  void DrawDrawing(int32_t n, VectorDisplay& layer);

  fxSVGDrawing drawings[kDrawings];
  int32_t DisplayId = 0;
  bool LODEnabled = true;
  float LODEpsilon = 0.1f;
  float CurveTolerance = 1.0f;

  // Built state per drawing.
  std::unique_ptr<VectorShape> nodes[kDrawings];
  std::vector<SvgStrokeLine> strokes[kDrawings];
  float simplifiedEpsilon[kDrawings];
};
