// Morphs one line drawing into another in the vector layer. Each side is a set of straight edges
// taken from another effect's shape graph, or else from an SVG file; at start of demo both sets are brought to the same
// edge count by splitting their longest edges and every source edge is paired with a destination edge (nearest
// midpoints first, grown along connected chains). Each frame every pair is drawn as one segment between its source and
// destination positions.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "effects/fxBase.h"

class SvgEdgeDrawing;
class VectorShape;

// Points (x, y and a flag: last point of a stroke, or a split point) and edges between them.
struct MorphEdgeSet {
  void Clear() {
    points.clear();
    flags.clear();
    edges.clear();
  }
  glm::vec2 Midpoint(size_t e) const { return (points[edges[e].x] + points[edges[e].y]) * 0.5f; }

  std::vector<glm::vec2> points;
  std::vector<uint8_t> flags;
  std::vector<glm::ivec2> edges;
};

// One pair: source points A and B with the destination points paired with them.
struct MorphPair {
  int32_t a, c, b, d;
};

// Adds the edges and points of every stroke of the tree (children before the node's own strokes),
// each point through its node's drawing matrix.
void CollectMorphEdges(const VectorShape& node, MorphEdgeSet& out);
// Adds the points and edges of an edge drawing (its first edge-count edges).
void LoadMorphEdges(const SvgEdgeDrawing& drawing, MorphEdgeSet& out);
// Equalises the edge counts and pairs the edges; returns one record per source edge.
std::vector<MorphPair> PairMorphSegments(MorphEdgeSet& source, MorphEdgeSet& destination);

class fxMorph : public fxBase {
 public:
  using fxBase::fxBase;
  ~fxMorph() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnUpdate() override;
  void DrawMorph(float m);

  glm::vec2 sourceOffset = glm::vec2(0.0f), sourceScale = glm::vec2(1.0f);
  glm::vec2 destinationOffset = glm::vec2(0.0f), destinationScale = glm::vec2(1.0f);
  MorphEdgeSet source, destination;
  std::vector<MorphPair> pairs;
  std::string SourceFx, DestinationFx;
  std::string SourceSvg = "svg/custom/head.svg";
  std::string DestinationSvg = "svg/Vectrex_2_logo_v1.svg";
  bool FadeInMorph = true, FadeInColor = false, FadeOutMorph = true, FadeOutColor = false;
  float UserMorph = 1.0f;
  float Thickness = 0.2f;
  glm::vec4 Color = glm::vec4(1.0f);
  glm::vec2 SourcePos = glm::vec2(0.0f), DestinationPos = glm::vec2(0.0f);
  float SourceSize = 1.0f, DestinationSize = 1.0f;
  float SourceRot = 0.0f, DestinationRot = 0.0f;
  bool SourceCenterSvg = true, DestinationCenterSvg = true;

 private:
  // One side from the named effect's shape graph, else from the drawing file placed by center, size
  // and pos; false when neither gives edges.
  bool BuildSide(const std::string& fxName, const std::string& svg, bool center, float size, const glm::vec2& pos,
                 MorphEdgeSet& set, glm::vec2& offset, glm::vec2& scale);
};
