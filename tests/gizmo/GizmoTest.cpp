// The transform gizmo's rotation rings driven through Dear ImGui's input in off-screen frames: the
// combined rotation offers the three axis rings and, outside them, the screen ring, each turning
// the matrix about its own axis; the rotations of the axes alone or the screen alone keep theirs.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>
#include <vector>

#include "support/ImGuiTestFrame.h"
#include "support/gizmo/Gizmo.h"

namespace {

// A 1200 x 900 display whose perspective keeps pixels square; the eye looks at the origin, which
// lies at the display's middle.
struct Scene {
  explicit Scene(const glm::vec3& eye)
      : view(glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0, 1, 0))),
        projection(glm::perspective(glm::radians(45.0f), 1200.0f / 900.0f, 0.1f, 100.0f)) {
    gizmo::SetRect(0, 0, 1200, 900);
  }
  // The unit vector from the origin towards the eye.
  glm::vec3 ViewAxis() const { return glm::normalize(glm::vec3(glm::inverse(view)[2])); }

  // Presses the left button at `from`, moves through `through`, releases; the matrix the gizmo
  // left, starting from identity.
  glm::mat4 Drag(gizmo::Operation operation, const ImVec2& from, const std::vector<ImVec2>& through) {
    glm::mat4 m(1.0f);
    auto body = [&] {
      gizmo::Manipulate(glm::value_ptr(view), glm::value_ptr(projection), operation, gizmo::World, glm::value_ptr(m));
    };
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = from;
    ui.Frame(body);
    io.MouseDown[0] = true;
    ui.Frame(body);
    for (const ImVec2& p : through) {
      io.MousePos = p;
      ui.Frame(body);
    }
    io.MouseDown[0] = false;
    ui.Frame(body);
    return m;
  }

  ImGuiTestFrame ui;
  glm::mat4 view, projection;
};

// A point `pixels` from the display's middle at `degrees` on the screen (0 = right, 90 = up).
ImVec2 AroundMiddle(float pixels, float degrees) {
  const float a = glm::radians(degrees);
  return ImVec2(600.0f + pixels * std::cos(a), 450.0f - pixels * std::sin(a));
}

// A quarter turn counter-clockwise on the screen along a circle of that radius.
std::vector<ImVec2> QuarterTurn(float pixels) {
  return {AroundMiddle(pixels, 30.0f), AroundMiddle(pixels, 60.0f), AroundMiddle(pixels, 90.0f)};
}

// The rotation's angle in degrees (from its trace) and whether it keeps `axis` in place.
float TurnDegrees(const glm::mat4& m) {
  const float c = (m[0][0] + m[1][1] + m[2][2] - 1.0f) * 0.5f;
  return glm::degrees(std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))));
}
bool Keeps(const glm::mat4& m, const glm::vec3& axis) { return glm::distance(glm::mat3(m) * axis, axis) < 1e-3f; }

constexpr float kAxisRing = 90.0f;     // an axis ring facing the eye, in pixels
constexpr float kScreenRing = 112.5f;  // the screen ring beside the axis rings

}  // namespace

// Seen from an oblique eye, the view axis is none of the world axes: the outer ring turns about it.
TEST(GizmoRotation, TheCombinedScreenRingTurnsAboutTheViewAxis) {
  Scene scene(glm::vec3(3, 2, 4));
  const glm::vec3 viewAxis = scene.ViewAxis();
  const glm::mat4 m = scene.Drag(gizmo::RotateAll, AroundMiddle(kScreenRing, 0.0f), QuarterTurn(kScreenRing));
  EXPECT_TRUE(Keeps(m, viewAxis));
  EXPECT_NEAR(TurnDegrees(m), 90.0f, 0.5f);
  // Counter-clockwise as the eye sees it: a right turn about the axis towards the eye.
  const glm::vec3 side = glm::normalize(glm::cross(viewAxis, glm::vec3(0, 1, 0)));
  EXPECT_GT(glm::dot(glm::cross(side, glm::mat3(m) * side), viewAxis), 0.99f);
  EXPECT_EQ(glm::vec3(m[3]), glm::vec3(0.0f)) << "the origin stays";
  EXPECT_FALSE(gizmo::IsUsing());

  // The axis rings alone have nothing there; the screen ring alone keeps the axis rings' radius.
  EXPECT_EQ(scene.Drag(gizmo::Rotate, AroundMiddle(kScreenRing, 0.0f), QuarterTurn(kScreenRing)), glm::mat4(1.0f));
  const glm::mat4 alone = scene.Drag(gizmo::RotateScreen, AroundMiddle(kAxisRing, 0.0f), QuarterTurn(kAxisRing));
  EXPECT_TRUE(Keeps(alone, viewAxis));
  EXPECT_NEAR(TurnDegrees(alone), 90.0f, 0.5f);
}

// Seen from the front, the x ring is a vertical line through the middle and the z ring faces the
// eye inside the screen ring: each turns the matrix about its own axis only.
TEST(GizmoRotation, TheCombinedAxisRingsTurnAboutTheirAxes) {
  Scene scene(glm::vec3(0, 0, 6));
  for (gizmo::Operation operation : {gizmo::RotateAll, gizmo::Rotate}) {
    // Pressed on the x ring 40 pixels above the middle, carried a quarter round it.
    const glm::mat4 x =
        scene.Drag(operation, AroundMiddle(40.0f, 90.0f), {AroundMiddle(40.0f, 45.0f), AroundMiddle(40.0f, 0.0f)});
    EXPECT_TRUE(Keeps(x, glm::vec3(1, 0, 0))) << operation;
    EXPECT_NEAR(TurnDegrees(x), 90.0f, 0.5f) << operation;

    // Pressed on the z ring half-way between the x and y rings' lines, carried a quarter round.
    const glm::mat4 z =
        scene.Drag(operation, AroundMiddle(kAxisRing, 45.0f),
                   {AroundMiddle(kAxisRing, 75.0f), AroundMiddle(kAxisRing, 105.0f), AroundMiddle(kAxisRing, 135.0f)});
    EXPECT_TRUE(Keeps(z, glm::vec3(0, 0, 1))) << operation;
    EXPECT_NEAR(TurnDegrees(z), 90.0f, 0.5f) << operation;
  }
}

// The combined rotation draws the screen ring, in the screen axis' colour, at its own radius.
TEST(GizmoRotation, TheCombinedRotationDrawsTheScreenRingOutsideTheAxisRings) {
  Scene scene(glm::vec3(3, 2, 4));
  for (gizmo::Operation operation : {gizmo::RotateAll, gizmo::Rotate}) {
    glm::mat4 m(1.0f);
    ImGui::GetIO().MousePos = ImVec2(0, 0);  // away from every ring: nothing is highlighted
    scene.ui.Frame([&] {
      gizmo::Manipulate(glm::value_ptr(scene.view), glm::value_ptr(scene.projection), operation, gizmo::World,
                        glm::value_ptr(m));
    });
    const ImDrawList* foreground = ImGui::GetForegroundDrawList();  // kept until the next frame
    int32_t onScreenRing = 0, beyondAxisRings = 0;
    for (const ImDrawVert& v : foreground->VtxBuffer) {
      const float r = std::hypot(v.pos.x - 600.0f, v.pos.y - 450.0f);
      if (r > kAxisRing + 10.0f) ++beyondAxisRings;
      if ((v.col & 0xFFFFFFu) == 0xE6E6E6u && std::fabs(r - kScreenRing) < 3.0f) ++onScreenRing;
    }
    if (operation == gizmo::RotateAll) {
      EXPECT_GE(onScreenRing, 48);
    } else {
      EXPECT_EQ(onScreenRing, 0);
      EXPECT_EQ(beyondAxisRings, 0);
    }
  }
}
