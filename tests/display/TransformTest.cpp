// Transforms: composition order against glm, the point cases of the data model, decomposition
// and angle unwrapping.
#include "display/Transform.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

glm::mat4 T(glm::vec3 v) { return glm::translate(glm::mat4(1.0f), v); }
glm::mat4 R(float deg, glm::vec3 axis) { return glm::rotate(glm::mat4(1.0f), deg * kPi / 180.0f, axis); }
glm::mat4 S(glm::vec3 v) { return glm::scale(glm::mat4(1.0f), v); }

void ExpectMatNear(const glm::mat4& a, const glm::mat4& b, const char* what) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], 1e-4f) << what << " [" << c << "][" << r << "]";
}

glm::vec3 Apply(const glm::mat4& m, glm::vec3 p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

}  // namespace

// Update's 3D order, read right to left on a point: the pivot is subtracted, then the point is
// scaled, rotated about y, then x, then z, and translated last. The cases cover angles past 180,
// negative angles and a near-zero scale.
TEST(Transform3D, CompositionMatchesGlmProducts) {
  struct Case {
    glm::vec3 pos, rot, scale, pivot;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
      {{1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
      {{0, 0, 0}, {30, 0, 0}, {1, 1, 1}, {0, 0, 0}},
      {{0, 0, 0}, {0, 45, 0}, {2, 1, 1}, {0, 0, 0}},
      {{-1, 0.5f, 4}, {10, 20, 30}, {0.5f, 2, 3}, {1, -2, 0.25f}},
      {{5, 0, 0}, {-90, 180, 270}, {1, 1, 0.01f}, {0, 3, 0}},
  };
  for (const Case& c : cases) {
    rvTransform3D t;
    t.translation = c.pos;
    t.rotation = c.rot;
    t.scale = c.scale;
    t.pivot = c.pivot;
    t.Update();
    // Any change to the rotation order in Update shows up here first, since rotations about
    // different axes do not commute.
    const glm::mat4 expected =
        T(c.pos) * R(c.rot.z, {0, 0, 1}) * R(c.rot.x, {1, 0, 0}) * R(c.rot.y, {0, 1, 0}) * S(c.scale) * T(-c.pivot);
    ExpectMatNear(t.matrix, expected, "3D");
  }
}

// The 2D transform uses the same pivot, scale, rotate and translate chain, with the angle rotating
// about z.
TEST(Transform2D, CompositionMatchesGlmProducts) {
  struct Case {
    float angle;
    glm::vec2 scale, pos, pivot;
  };
  // An angle of 400 gives the same matrix as 40, because glm::rotate works on the raw value.
  const Case cases[] = {
      {0, {1, 1}, {0, 0}, {0, 0}},
      {90, {1, 1}, {3, 4}, {0, 0}},
      {-30, {2, 0.5f}, {0, 0}, {1, 1}},
      {400, {1, 3}, {-2, 7}, {0.5f, -0.5f}},
  };
  for (const Case& c : cases) {
    rvTransform2D t;
    t.angle = c.angle;
    t.scale = c.scale;
    t.translation = c.pos;
    t.pivot = c.pivot;
    t.Update();
    const glm::mat4 expected = T({c.pos, 0}) * R(c.angle, {0, 0, 1}) * S({c.scale, 1}) * T({-c.pivot, 0});
    ExpectMatNear(t.matrix, expected, "2D");
  }
}

// Update rebuilds the matrix from the fields alone, so an untouched transform overwrites a junk
// matrix with the identity. Its default fields are therefore neutral.
TEST(Transform3D, PointCases) {
  rvTransform3D fresh;
  fresh.matrix = glm::mat4(2.0f);
  fresh.Update();
  ExpectMatNear(fresh.matrix, glm::mat4(1.0f), "fresh");

  // A 90 degree turn about y sends (1, 0, 0) to (cos 90, 0, -sin 90), which is (0, 0, -1).
  rvTransform3D roty;
  roty.rotation.y = 90;
  roty.Update();
  const glm::vec3 p = Apply(roty.matrix, {1, 0, 0});
  EXPECT_NEAR(p.x, 0, 1e-5f);
  EXPECT_NEAR(p.y, 0, 1e-5f);
  EXPECT_NEAR(p.z, -1, 1e-5f);

  // The pivot lands on the translation. Worked example: (2, 0, 0) minus pivot (1, 0, 0) gives (1,
  // 0, 0). Turning that 90 degrees about z gives (0, 1, 0), and adding (10, 20, 30) gives (10, 21,
  // 30).
  rvTransform3D pivoted;
  pivoted.pivot = {1, 0, 0};
  pivoted.rotation.z = 90;
  pivoted.translation = {10, 20, 30};
  pivoted.Update();
  const glm::vec3 a = Apply(pivoted.matrix, {1, 0, 0});
  const glm::vec3 b = Apply(pivoted.matrix, {2, 0, 0});
  EXPECT_NEAR(glm::length(a - glm::vec3(10, 20, 30)), 0, 1e-4f);
  EXPECT_NEAR(glm::length(b - glm::vec3(10, 21, 30)), 0, 1e-4f);
}

// With unwrapping off, each single-axis rotation, scale and translation is recovered exactly. This
// includes the negative -60 and the 135 beyond a right angle.
TEST(Transform3D, SetMatrixDecomposesSingleAxisRotations) {
  struct Case {
    glm::vec3 rot, scale, pos;
  };
  const Case cases[] = {
      {{30, 0, 0}, {1, 1, 1}, {0, 0, 0}},
      {{0, -60, 0}, {2, 2, 2}, {1, 2, 3}},
      {{0, 0, 135}, {1, 0.5f, 3}, {-4, 0, 1}},
  };
  for (const Case& c : cases) {
    rvTransform3D src;
    src.rotation = c.rot;
    src.scale = c.scale;
    src.translation = c.pos;
    src.Update();
    rvTransform3D dst;
    dst.SetMatrix(src.matrix, false);
    EXPECT_NEAR(glm::length(dst.rotation - c.rot), 0, 1e-3f);
    EXPECT_NEAR(glm::length(dst.scale - c.scale), 0, 1e-4f);
    EXPECT_NEAR(glm::length(dst.translation - c.pos), 0, 1e-4f);
  }
  rvTransform3D rx;
  rx.rotation.x = 30;
  rx.Update();
  // With unwrapping on, the recovered 30 is moved by whole turns to the value nearest the previous
  // 350, which is 390.
  rvTransform3D unwrapped;
  unwrapped.rotation.x = 350;
  unwrapped.SetMatrix(rx.matrix, true);
  EXPECT_NEAR(unwrapped.rotation.x, 390, 1e-3f);
  EXPECT_NEAR(unwrapped.rotation.y, 0, 1e-3f);
}

// A matrix built by Update and given back to SetMatrix yields the same fields, whatever the sign
// of the angles and with a pivot away from the origin.
TEST(Transform2D, SetMatrixRoundTripKeepsSignAndPivot) {
  const struct {
    float angle;
    glm::vec2 scale, translation, pivot;
  } cases[] = {
      {-30, {1, 1}, {2, 3}, {0, 0}},       {30, {1, 1}, {2, 3}, {0, 0}},  {-150, {2, 0.5f}, {-4, 1}, {3, -2}},
      {170, {0.3f, 1.7f}, {0, 0}, {1, 1}}, {0, {1, 1}, {5, 5}, {10, 20}},
  };
  // The matrix folds the pivot into its translation column as translation minus rotated, scaled
  // pivot. The destination therefore needs the same pivot before SetMatrix to recover the original
  // translation.
  for (const auto& c : cases) {
    rvTransform2D src;
    src.angle = c.angle;
    src.scale = c.scale;
    src.translation = c.translation;
    src.pivot = c.pivot;
    src.Update();
    rvTransform2D dst;
    dst.pivot = c.pivot;
    dst.SetMatrix(src.matrix, false);
    EXPECT_NEAR(dst.angle, c.angle, 1e-3f) << c.angle;
    EXPECT_NEAR(dst.scale.x, c.scale.x, 1e-5f) << c.angle;
    EXPECT_NEAR(dst.scale.y, c.scale.y, 1e-5f) << c.angle;
    EXPECT_NEAR(dst.translation.x, c.translation.x, 1e-4f) << c.angle;
    EXPECT_NEAR(dst.translation.y, c.translation.y, 1e-4f) << c.angle;
    // Rebuilding from the decomposed fields must reproduce the source matrix element for element.
    dst.Update();
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row) EXPECT_NEAR(dst.matrix[col][row], src.matrix[col][row], 1e-4f);
  }
  rvTransform2D src;
  src.angle = -30;
  src.Update();
  rvTransform2D dst;
  // The recovered -30 plus two whole turns gives 690, which lies within half a turn of the
  // previous 700.
  dst.angle = 700;
  dst.SetMatrix(src.matrix, true);
  EXPECT_NEAR(dst.angle, 690, 1e-3f);
  // A degenerate matrix decomposes to finite values.
  dst.SetMatrix(glm::mat4(0.0f), true);
  EXPECT_TRUE(std::isfinite(dst.angle));
}

// Rotations about several axes come back unchanged (the decomposition uses Update's order).
TEST(Transform3D, SetMatrixRoundTripOfCombinedRotations) {
  const struct {
    glm::vec3 rotation, scale, translation, pivot;
  } cases[] = {
      {{20, 30, 40}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
      {{-60, 120, -170}, {2, 0.5f, 1.5f}, {1, -2, 3}, {0, 0, 0}},
      {{45, -80, 10}, {1, 1, 1}, {4, 5, 6}, {1, 2, 3}},
      {{-10, 0, 90}, {0.25f, 3, 1}, {-7, 0, 2}, {-3, 1, 0.5f}},
  };
  // The rotation tolerance of 1e-2 degrees is looser than the one for scale and translation.
  // Angles recovered from combined rotations gather more float error.
  for (const auto& c : cases) {
    rvTransform3D src;
    src.rotation = c.rotation;
    src.scale = c.scale;
    src.translation = c.translation;
    src.pivot = c.pivot;
    src.Update();
    rvTransform3D dst;
    dst.pivot = c.pivot;
    dst.SetMatrix(src.matrix, false);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(dst.rotation[i], c.rotation[i], 1e-2f) << c.rotation.x << " axis " << i;
      EXPECT_NEAR(dst.scale[i], c.scale[i], 1e-4f) << c.rotation.x << " axis " << i;
      EXPECT_NEAR(dst.translation[i], c.translation[i], 1e-3f) << c.rotation.x << " axis " << i;
    }
  }
}

// UnwrapAngle returns the angle plus whole turns, choosing the value nearest the previous one.
// Worked example: 190 against 0 gives -170. When the candidates are exactly half a turn from the
// previous angle, both 180 and -180 resolve to -180.
TEST(Transform, UnwrapAngleTable) {
  const struct {
    float a, previous, expected;
  } cases[] = {{30, 350, 390}, {190, 0, -170}, {-180, 0, -180}, {180, 0, -180}, {10, -720, -710}, {0, 0, 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(UnwrapAngle(c.a, c.previous), c.expected) << c.a << " " << c.previous;
}
