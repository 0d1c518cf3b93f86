// Transforms that place vector shapes, images and texts: a 4x4 matrix and, in the derived kinds,
// the components it is built from. Effects animate the components through their property
// descriptors; drawing and the shape graph use the matrix; the gizmo editor goes back the other way.
#pragma once

#include <glm/glm.hpp>

// Matrices are column-major and multiply column vectors, as in glm.
class rvTransform {
 public:
  virtual ~rvTransform() = default;
  // Recomputes the matrix from the components; the base has none.
  virtual void Update() {}
  // Takes a matrix; the derived kinds decompose it into their components. With `unwrap` the
  // angles stay within half a turn of their previous values.
  virtual void SetMatrix(const glm::mat4& m, bool unwrap);

  glm::mat4 matrix = glm::mat4(1.0f);
};

class rvTransform2D : public rvTransform {
 public:
  // matrix = T(translation) * Rz(angle) * S(scale) * T(-pivot)
  void Update() override;
  void SetMatrix(const glm::mat4& m, bool unwrap) override;

  float angle = 0.0f;  // degrees
  glm::vec2 scale = glm::vec2(1.0f);
  glm::vec2 translation = glm::vec2(0.0f);
  glm::vec2 pivot = glm::vec2(0.0f);
};

class rvTransform3D : public rvTransform {
 public:
  // matrix = T(translation) * Rz * Rx * Ry * S(scale) * T(-pivot)
  void Update() override;
  void SetMatrix(const glm::mat4& m, bool unwrap) override;

  glm::vec3 translation = glm::vec3(0.0f);
  glm::vec3 rotation = glm::vec3(0.0f);  // degrees about x, y, z
  glm::vec3 scale = glm::vec3(1.0f);
  glm::vec3 pivot = glm::vec3(0.0f);
};

// Brings angle `a` into [previous - 180, previous + 180) by whole turns.
float UnwrapAngle(float a, float previous);
