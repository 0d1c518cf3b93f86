// Transform composition and decomposition.
#include "display/Transform.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

// A zero scale (a degenerate matrix) decomposes to zero angles instead of NaN.
float SafeRatio(float num, float den) { return den != 0.0f ? num / den : 0.0f; }

}  // namespace

float UnwrapAngle(float a, float previous) {
  if (!std::isfinite(a) || !std::isfinite(previous)) return a;
  const float lo = previous - 180.0f;
  return a - std::floor((a - lo) / 360.0f) * 360.0f;
}

void rvTransform::SetMatrix(const glm::mat4& m, bool /*unwrap*/) { matrix = m; }

void rvTransform2D::Update() {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(translation, 0.0f));
  m = glm::rotate(m, angle * kDegToRad, glm::vec3(0.0f, 0.0f, 1.0f));
  m = glm::scale(m, glm::vec3(scale, 1.0f));
  matrix = glm::translate(m, glm::vec3(-pivot, 0.0f));
}

void rvTransform2D::SetMatrix(const glm::mat4& m, bool unwrap) {
  matrix = m;
  scale.x = glm::length(m[0]);
  scale.y = glm::length(m[1]);
  // acos loses the sign of the angle; clamp so that rounding never gives NaN.
  const float c = std::clamp(SafeRatio(m[0][0], scale.x), -1.0f, 1.0f);
  const float previous = angle;
  angle = std::acos(c) * kRadToDeg;
  translation = glm::vec2(m[3][0] + pivot.x, m[3][1] + pivot.y);
  if (unwrap) angle = UnwrapAngle(angle, previous);
}

void rvTransform3D::Update() {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), translation);
  m = glm::rotate(m, rotation.z * kDegToRad, glm::vec3(0.0f, 0.0f, 1.0f));
  m = glm::rotate(m, rotation.x * kDegToRad, glm::vec3(1.0f, 0.0f, 0.0f));
  m = glm::rotate(m, rotation.y * kDegToRad, glm::vec3(0.0f, 1.0f, 0.0f));
  m = glm::scale(m, scale);
  matrix = glm::translate(m, -pivot);
}

void rvTransform3D::SetMatrix(const glm::mat4& m, bool unwrap) {
  matrix = m;
  scale = glm::vec3(glm::length(m[0]), glm::length(m[1]), glm::length(m[2]));
  const float a = SafeRatio(m[2][2], scale.z);
  const float b = SafeRatio(m[1][2], scale.y);
  const glm::vec3 previous = rotation;
  rotation.x = std::atan2(b, a) * kRadToDeg;
  rotation.y = std::atan2(-SafeRatio(m[0][2], scale.x), std::sqrt(a * a + b * b)) * kRadToDeg;
  rotation.z = std::atan2(SafeRatio(m[0][1], scale.x), SafeRatio(m[0][0], scale.x)) * kRadToDeg;
  translation = glm::vec3(m[3][0], m[3][1], m[3][2]) + pivot;
  if (unwrap) {
    rotation.x = UnwrapAngle(rotation.x, previous.x);
    rotation.y = UnwrapAngle(rotation.y, previous.y);
    rotation.z = UnwrapAngle(rotation.z, previous.z);
  }
}
