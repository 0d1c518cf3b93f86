// A node of an effect's shape graph, as far as the effect base needs it: a transform with an
// optional linked transform and child nodes, updated before each draw. Strokes, drawing and
// simplification join it with the vector shape graph.
#pragma once

#include <memory>
#include <vector>

#include "display/Transform.h"

class VectorShape : public rvTransform {
 public:
  VectorShape* AddChild();
  // Updates the linked transform, then every child whose effective transform differs from this
  // node's (a child sharing it was just updated with it, subtree included).
  static void UpdateTransforms(VectorShape* node);
  // The linked transform, else this node when it uses its own matrix, else none.
  const rvTransform* EffectiveTransform() const;

  rvTransform* linkedTransform = nullptr;  // not owned
  bool ownMatrix = false;
  std::vector<std::unique_ptr<VectorShape>> children;
};
