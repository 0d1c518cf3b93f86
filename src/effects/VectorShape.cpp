// Shape-graph node transforms, updated by the effect base before an effect draws.
#include "effects/VectorShape.h"

// The unique_ptr keeps the child at one address when the vector grows, so the returned pointer
// stays usable.
VectorShape* VectorShape::AddChild() {
  children.push_back(std::make_unique<VectorShape>());
  return children.back().get();
}

const rvTransform* VectorShape::EffectiveTransform() const {
  if (linkedTransform) return linkedTransform;
  return ownMatrix ? this : nullptr;
}

// A child is also skipped when both its effective transform and this node's are null; then its
// subtree is not visited.
void VectorShape::UpdateTransforms(VectorShape* node) {
  if (!node) return;
  if (node->linkedTransform) node->linkedTransform->Update();
  const rvTransform* own = node->EffectiveTransform();
  for (auto& child : node->children) {
    if (child->EffectiveTransform() != own) UpdateTransforms(child.get());
  }
}
