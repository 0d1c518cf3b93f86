// SVG drawings as glowing polylines in the vector layer: up to ten drawings, each read at start of
// demo into a child node per SVG shape and a stroke per path (Bézier segments flattened), placed
// by an optional automatic transform or normalisation, simplified for the level of detail, and
// drawn each frame in its colour and thickness. Drawings 1 to 9 sit inside drawing 0's transform.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "display/Transform.h"
#include "display/VectorShape.h"
#include "effects/fxBase.h"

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
  // Draws drawing n's graph into the current vector layer: the simplified polylines when LOD is on
  // (simplified again first when LOD Epsilon changed), every point when it is off.
  void DrawDrawing(int32_t n);
  // Gives drawing n's node and its children the drawing matrix as their own.
  void PlaceDrawing(int32_t n);

  fxSVGDrawing drawings[kDrawings];
  int32_t DisplayId = 0;
  bool LODEnabled = true;
  float LODEpsilon = 0.1f;
  float CurveTolerance = 1.0f;

  // Built state per drawing: a child node per SVG shape holding a stroke per path; the node itself
  // has no strokes. Drawing 0's node is the effect's shape-graph root.
  std::unique_ptr<VectorShape> nodes[kDrawings];
};
