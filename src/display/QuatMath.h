// Small quaternion helpers shared by the glTF animation sampler and the cameras: quaternions are
// stored as glm::vec4 (x, y, z, w), the order of the timeline's keyed tracks and of glTF files.
#pragma once

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

// Spherical interpolation of quaternions (x, y, z, w) along the shorter arc; not normalised.
// Nearly equal ends blend linearly, where the sine of the angle would be too small to divide by.
inline glm::vec4 QuatSlerp(const glm::vec4& a, glm::vec4 b, float f) {
  float c = glm::dot(a, b);
  if (c < 0.0f) {
    b = -b;
    c = -c;
  }
  if (c > 0.99999988f) return a + (b - a) * f;
  const float theta = std::acos(c);
  return (std::sin(f * theta) * b + std::sin((1.0f - f) * theta) * a) / std::sin(theta);
}
