// Copies between parameter blocks of the display kinds.
#include "display/DisplayKinds.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

// A block of another kind is ignored: copying it as this kind would read past its end.
void VectorDisplayParams::CopyFrom(const DisplayParams* other) {
  const auto* source = dynamic_cast<const VectorDisplayParams*>(other);
  if (source && source != this) *this = *source;
}

void FluidDisplayParams::CopyFrom(const DisplayParams* other) {
  if (!other) {
    *this = FluidDisplayParams{};
    return;
  }
  const auto* source = dynamic_cast<const FluidDisplayParams*>(other);
  if (source && source != this) *this = *source;
}

glm::mat4 VectorDisplayParams::GetShadowMatrix(const VectorDisplayParams& block) {
  const VectorDisplayParams defaults;
  float d = block.shadowPosDist.w;
  if (!(d > 0.0f)) d = defaults.shadowPosDist.w;
  glm::vec3 light = block.lightDirection;
  if (!(glm::length(light) > 1e-12f)) light = defaults.lightDirection;
  light = glm::normalize(light);
  const glm::vec3 centre(block.shadowPosDist);
  // A look-at whose direction is parallel to its up vector has no side axis.
  const glm::vec3 up = std::fabs(light.y) > 0.999f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
  const glm::mat4 view = glm::lookAt(centre - light * d, centre, up);
  const glm::mat4 projection = glm::ortho(-d, d, -d, d, 0.1f, 10.0f * d);
  return projection * view;
}
