// The transform gizmo: handles projected to the screen, hit-tested against the mouse, and a drag
// turned into a translation, rotation or scale of the matrix.
#include "support/gizmo/Gizmo.h"

#include <imgui.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>
#include <cstring>

namespace gizmo {
namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kHandlePixels = 90.0f;      // on-screen length of an axis handle
constexpr float kPickPixels = 7.0f;         // how close the pointer must be to a handle
constexpr float kScreenRingFactor = 1.25f;  // the screen ring's radius beside the axis rings
constexpr int kCircleSegments = 48;

struct Context {
  bool hasRect = false;
  ImVec2 rectMin, rectSize;
  int hovered = -1;  // axis 0..2, or 3 for the screen axis
  int active = -1;
  Operation activeOp = Translate;
  ImVec2 dragStart;
  float startAngle = 0.0f;
  glm::mat4 startMatrix = glm::mat4(1.0f);
};
Context& Ctx() {
  static Context ctx;
  return ctx;
}

struct Projector {
  glm::mat4 viewProjection;
  ImVec2 min, size;
  // Screen position; false behind the eye.
  bool ToScreen(const glm::vec3& p, ImVec2& out) const {
    const glm::vec4 clip = viewProjection * glm::vec4(p, 1.0f);
    if (clip.w <= 1e-6f) return false;
    const float x = clip.x / clip.w, y = clip.y / clip.w;
    out = ImVec2(min.x + (x * 0.5f + 0.5f) * size.x, min.y + (0.5f - y * 0.5f) * size.y);
    return true;
  }
};

float DistanceToSegment(ImVec2 p, ImVec2 a, ImVec2 b) {
  const ImVec2 ab(b.x - a.x, b.y - a.y), ap(p.x - a.x, p.y - a.y);
  const float len2 = ab.x * ab.x + ab.y * ab.y;
  float t = len2 > 0.0f ? (ap.x * ab.x + ap.y * ab.y) / len2 : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  const float dx = a.x + ab.x * t - p.x, dy = a.y + ab.y * t - p.y;
  return std::sqrt(dx * dx + dy * dy);
}

const ImU32 kAxisColours[4] = {IM_COL32(230, 60, 60, 255), IM_COL32(60, 200, 60, 255), IM_COL32(70, 110, 240, 255),
                               IM_COL32(230, 230, 230, 255)};
const ImU32 kHotColour = IM_COL32(255, 200, 20, 255);

}  // namespace

void SetRect(float x, float y, float width, float height) {
  Context& c = Ctx();
  c.hasRect = true;
  c.rectMin = ImVec2(x, y);
  c.rectSize = ImVec2(width, height);
}

bool IsUsing() { return Ctx().active >= 0; }
bool IsOver() { return Ctx().hovered >= 0 || Ctx().active >= 0; }

bool Manipulate(const float* view, const float* projection, Operation operation, Mode mode, float* matrix) {
  Context& c = Ctx();
  const ImGuiIO& io = ImGui::GetIO();
  Projector pr;
  pr.viewProjection = glm::make_mat4(projection) * glm::make_mat4(view);
  pr.min = c.hasRect ? c.rectMin : ImVec2(0.0f, 0.0f);
  pr.size = c.hasRect ? c.rectSize : io.DisplaySize;
  glm::mat4 m = glm::make_mat4(matrix);
  const glm::vec3 origin(m[3]);
  ImVec2 o;
  if (!pr.ToScreen(origin, o)) {
    c.hovered = -1;
    return false;
  }
  // The handle axes: the world axes, or the matrix's own (normalised) in local mode. Scaling
  // always works along the local axes.
  glm::vec3 axes[3] = {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)};
  if (mode == Local || operation == Scale) {
    for (int i = 0; i < 3; ++i) {
      const float len = glm::length(glm::vec3(m[i]));
      if (len > 1e-6f) axes[i] = glm::vec3(m[i]) / len;
    }
  }
  // World units per handle: measured at the origin so that the handles keep their screen size.
  ImVec2 screenAxis[3];
  float pixelsPerUnit[3];
  for (int i = 0; i < 3; ++i) {
    ImVec2 e;
    const float eps = 0.01f;
    if (!pr.ToScreen(origin + axes[i] * eps, e)) e = o;
    const ImVec2 d(e.x - o.x, e.y - o.y);
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    pixelsPerUnit[i] = len / eps;
    screenAxis[i] = len > 1e-6f ? ImVec2(d.x / len, d.y / len) : ImVec2(0.0f, 0.0f);
  }
  const glm::mat4 inverseView = glm::inverse(glm::make_mat4(view));
  const glm::vec3 viewDir = glm::normalize(glm::vec3(inverseView[2]));  // towards the eye
  // Pixels per world unit across the screen at the origin: a ring facing the eye keeps its radius
  // in pixels whichever way the axes point.
  float ringPixelsPerUnit = 0.0f;
  {
    ImVec2 e;
    const float eps = 0.01f;
    if (pr.ToScreen(origin + glm::normalize(glm::vec3(inverseView[0])) * eps, e))
      ringPixelsPerUnit = std::sqrt((e.x - o.x) * (e.x - o.x) + (e.y - o.y) * (e.y - o.y)) / eps;
  }

  // Rotation rings: a circle around each axis (and the screen axis), radius in world units.
  auto ringPoints = [&](const glm::vec3& axis, float radiusPixels, ImVec2* out) {
    const glm::vec3 a = glm::normalize(axis);
    const glm::vec3 helper = std::fabs(a.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 u = glm::normalize(glm::cross(a, helper)), v = glm::cross(a, u);
    const float r = ringPixelsPerUnit > 1e-6f ? radiusPixels / ringPixelsPerUnit : 0.0f;
    for (int k = 0; k < kCircleSegments; ++k) {
      const float ang = 6.2831855f * static_cast<float>(k) / kCircleSegments;
      if (!pr.ToScreen(origin + (u * std::cos(ang) + v * std::sin(ang)) * r, out[k])) out[k] = o;
    }
  };

  const bool rotating = operation == Rotate || operation == RotateScreen || operation == RotateAll;
  const int firstHandle = operation == RotateScreen ? 3 : 0;
  const int lastHandle = operation == RotateScreen || operation == RotateAll ? 3 : 2;
  ImVec2 ring[4][kCircleSegments];
  if (rotating) {
    for (int i = firstHandle; i <= lastHandle; ++i) {
      // Beside the axis rings the screen ring stands outside them: an axis ring that faces the eye
      // would otherwise lie on it.
      const float radius = i == 3 && operation == RotateAll ? kHandlePixels * kScreenRingFactor : kHandlePixels;
      ringPoints(i == 3 ? viewDir : axes[i], radius, ring[i]);
    }
  }

  // Hover test while nothing is dragged.
  const ImVec2 mouse = io.MousePos;
  if (c.active < 0) {
    c.hovered = -1;
    float best = kPickPixels;
    for (int i = firstHandle; i <= lastHandle; ++i) {
      float d = 1e9f;
      if (rotating) {
        for (int k = 0; k < kCircleSegments; ++k)
          d = std::fmin(d, DistanceToSegment(mouse, ring[i][k], ring[i][(k + 1) % kCircleSegments]));
      } else {
        d = DistanceToSegment(mouse, o,
                              ImVec2(o.x + screenAxis[i].x * kHandlePixels, o.y + screenAxis[i].y * kHandlePixels));
      }
      if (d < best) {
        best = d;
        c.hovered = i;
      }
    }
    if (c.hovered >= 0 && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      c.active = c.hovered;
      c.activeOp = operation;
      c.dragStart = mouse;
      c.startAngle = std::atan2(mouse.y - o.y, mouse.x - o.x);
      c.startMatrix = m;
    }
  }

  bool changed = false;
  if (c.active >= 0) {
    if (!io.MouseDown[0] || c.activeOp != operation) {
      c.active = -1;
    } else {
      const int i = c.active;
      const ImVec2 drag(mouse.x - c.dragStart.x, mouse.y - c.dragStart.y);
      glm::mat4 result = c.startMatrix;
      if (operation == Translate && i < 3 && pixelsPerUnit[i] > 1e-6f) {
        const float along = (drag.x * screenAxis[i].x + drag.y * screenAxis[i].y) / pixelsPerUnit[i];
        result[3] = c.startMatrix[3] + glm::vec4(axes[i] * along, 0.0f);
      } else if (operation == Scale && i < 3) {
        const float along = drag.x * screenAxis[i].x + drag.y * screenAxis[i].y;
        const float factor = std::fmax(0.001f, 1.0f + along / kHandlePixels);
        result[i] = c.startMatrix[i] * factor;
      } else if (rotating) {
        const glm::vec3 axis = i == 3 ? viewDir : axes[i];
        float delta = std::atan2(mouse.y - o.y, mouse.x - o.x) - c.startAngle;
        // Screen angles grow clockwise; an axis facing the eye turns the other way.
        if (glm::dot(axis, viewDir) > 0.0f) delta = -delta;
        const glm::vec3 pos(c.startMatrix[3]);
        glm::mat4 linear = c.startMatrix;
        linear[3] = glm::vec4(0, 0, 0, 1);
        result = glm::rotate(glm::mat4(1.0f), delta, axis) * linear;
        result[3] = glm::vec4(pos, 1.0f);
      }
      if (result != m) {
        m = result;
        changed = true;
      }
    }
  }

  ImDrawList* draw = ImGui::GetForegroundDrawList();
  for (int i = firstHandle; i <= lastHandle; ++i) {
    const ImU32 colour = (i == c.active || (c.active < 0 && i == c.hovered)) ? kHotColour : kAxisColours[i];
    if (rotating) {
      draw->AddPolyline(ring[i], kCircleSegments, colour, ImDrawFlags_Closed, 2.0f);
    } else {
      const ImVec2 end(o.x + screenAxis[i].x * kHandlePixels, o.y + screenAxis[i].y * kHandlePixels);
      draw->AddLine(o, end, colour, 3.0f);
      if (operation == Scale)
        draw->AddRectFilled(ImVec2(end.x - 4, end.y - 4), ImVec2(end.x + 4, end.y + 4), colour);
      else
        draw->AddCircleFilled(end, 5.0f, colour);
    }
  }
  draw->AddCircleFilled(o, 3.0f, kAxisColours[3]);
  if (changed) std::memcpy(matrix, glm::value_ptr(m), sizeof(float) * 16);
  return changed;
}

void DrawGrid(const float* view, const float* projection, const float* matrix, float size) {
  const ImGuiIO& io = ImGui::GetIO();
  Context& c = Ctx();
  Projector pr;
  pr.viewProjection = glm::make_mat4(projection) * glm::make_mat4(view) * glm::make_mat4(matrix);
  pr.min = c.hasRect ? c.rectMin : ImVec2(0.0f, 0.0f);
  pr.size = c.hasRect ? c.rectSize : io.DisplaySize;
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  for (float f = -size; f <= size + 1e-4f; f += 1.0f) {
    ImVec2 a, b;
    const ImU32 colour = std::fabs(f) < 1e-4f ? IM_COL32(144, 144, 144, 255) : IM_COL32(80, 80, 80, 255);
    if (pr.ToScreen(glm::vec3(f, 0.0f, -size), a) && pr.ToScreen(glm::vec3(f, 0.0f, size), b))
      draw->AddLine(a, b, colour);
    if (pr.ToScreen(glm::vec3(-size, 0.0f, f), a) && pr.ToScreen(glm::vec3(size, 0.0f, f), b))
      draw->AddLine(a, b, colour);
  }
}

void DecomposeMatrixToComponents(const float* matrix, float* translation, float* rotation, float* scale) {
  const glm::mat4 m = glm::make_mat4(matrix);
  glm::vec3 col[3];
  for (int i = 0; i < 3; ++i) {
    scale[i] = glm::length(glm::vec3(m[i]));
    col[i] = scale[i] != 0.0f ? glm::vec3(m[i]) / scale[i] : glm::vec3(0.0f);
  }
  // R = Rz * Rx * Ry (the transforms' order): R(2,1) = sin x, R(2,0) = -cos x sin y,
  // R(2,2) = cos x cos y, R(0,1) = -sin z cos x, R(1,1) = cos z cos x; glm indexes [column][row].
  const float r21 = col[1][2], r20 = col[0][2], r22 = col[2][2], r01 = col[1][0], r11 = col[1][1];
  rotation[0] = std::atan2(r21, std::sqrt(r20 * r20 + r22 * r22)) * kRadToDeg;
  rotation[1] = std::atan2(-r20, r22) * kRadToDeg;
  rotation[2] = std::atan2(-r01, r11) * kRadToDeg;
  for (int i = 0; i < 3; ++i) translation[i] = m[3][i];
}

void RecomposeMatrixFromComponents(const float* translation, const float* rotation, const float* scale, float* matrix) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(translation[0], translation[1], translation[2]));
  m = glm::rotate(m, rotation[2] * kDegToRad, glm::vec3(0, 0, 1));
  m = glm::rotate(m, rotation[0] * kDegToRad, glm::vec3(1, 0, 0));
  m = glm::rotate(m, rotation[1] * kDegToRad, glm::vec3(0, 1, 0));
  m = glm::scale(m, glm::vec3(scale[0], scale[1], scale[2]));
  std::memcpy(matrix, glm::value_ptr(m), sizeof(float) * 16);
}

}  // namespace gizmo
