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
  scale.x = glm::length(glm::vec2(m[0]));
  scale.y = glm::length(glm::vec2(m[1]));
  const float previous = angle;
  // atan2 keeps the sign of the angle (acos of the cosine would not).
  angle = std::atan2(m[0][1], m[0][0]) * kRadToDeg;
  // Update subtracts R*S*pivot from the translation: add it back.
  const glm::vec2 linearPivot = glm::vec2(m[0]) * pivot.x + glm::vec2(m[1]) * pivot.y;
  translation = glm::vec2(m[3]) + linearPivot;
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
  scale = glm::vec3(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2])));
  // Update builds Rz * Rx * Ry: R(2,1) = sin x, R(2,0) = -cos x sin y, R(2,2) = cos x cos y,
  // R(0,1) = -sin z cos x, R(1,1) = cos z cos x (glm indexes [column][row]).
  const float r21 = SafeRatio(m[1][2], scale.y), r20 = SafeRatio(m[0][2], scale.x);
  const float r22 = SafeRatio(m[2][2], scale.z), r01 = SafeRatio(m[1][0], scale.y);
  const float r11 = SafeRatio(m[1][1], scale.y);
  const glm::vec3 previous = rotation;
  rotation.x = std::atan2(r21, std::sqrt(r20 * r20 + r22 * r22)) * kRadToDeg;
  rotation.y = std::atan2(-r20, r22) * kRadToDeg;
  rotation.z = std::atan2(-r01, r11) * kRadToDeg;
  // Update subtracts R*S*pivot from the translation: add it back.
  translation = glm::vec3(m[3]) + glm::mat3(m) * pivot;
  if (unwrap) {
    rotation.x = UnwrapAngle(rotation.x, previous.x);
    rotation.y = UnwrapAngle(rotation.y, previous.y);
    rotation.z = UnwrapAngle(rotation.z, previous.z);
  }
}
