// The value plot and the colour-grading control, built from the library's drawing primitives.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "core/EditorWidgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/EditorUi.h"

// A scale bound equal to FLT_MAX means "take it from the data": the lowest or highest sample,
// skipping NaN samples. A range narrower than 0.0002 is then widened by 0.0001 on each side, so a
// flat series of 5s scales to 4.9999..5.0001 and the plot's division stays finite.
void ValuePlotScale(ValuePlotSource& source, int32_t count, float& scaleMin, float& scaleMax) {
  if (scaleMin == FLT_MAX || scaleMax == FLT_MAX) {
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (int32_t i = 0; i < count; ++i) {
      const float v = source.Value(i);
      if (std::isnan(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    if (scaleMin == FLT_MAX) scaleMin = lo;
    if (scaleMax == FLT_MAX) scaleMax = hi;
  }
  if (scaleMax - scaleMin < 0.0002f) {
    scaleMax += 0.0001f;
    scaleMin -= 0.0001f;
  }
}

void DrawValuePlot(ValuePlotSource& source, int32_t count, float scaleMin, float scaleMax, ImVec2 graphSize,
                   int32_t currentIndex) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiID id = window->GetID("##Lines");
  // A zero width or height takes the current item width or one frame height.
  if (graphSize.x == 0.0f) graphSize.x = ImGui::CalcItemWidth();
  if (graphSize.y == 0.0f) graphSize.y = ImGui::GetFrameHeight();
  const ImRect frame(window->DC.CursorPos, window->DC.CursorPos + graphSize);
  const ImRect inner(frame.Min + style.FramePadding, frame.Max - style.FramePadding);
  ImGui::ItemSize(frame, style.FramePadding.y);
  // A clipped or hidden plot stops here, before anything is drawn or noted.
  if (!ImGui::ItemAdd(frame, id, &frame)) return;
  NoteEditorItem("##Lines");
  ImGui::RenderFrame(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, style.FrameRounding);
  // With fewer than two samples, only the empty frame shows: the x mapping divides by count - 1.
  if (count < 2) return;

  ValuePlotScale(source, count, scaleMin, scaleMax);
  const float inv = scaleMax != scaleMin ? 1.0f / (scaleMax - scaleMin) : 0.0f;
  const float width = inner.GetWidth(), height = inner.GetHeight();
  // Maps sample i to the inner rectangle: x spreads indices 0..count-1 over the width, and y puts
  // scaleMin at the bottom and scaleMax at the top, clamping values outside the scale to the
  // edges.
  auto pointAt = [&](int32_t i, float v) {
    const float y = inner.Max.y - ImClamp((v - scaleMin) * inv, 0.0f, 1.0f) * height;
    const float x = inner.Min.x + static_cast<float>(i) / static_cast<float>(count - 1) * width;
    return ImVec2(x, y);
  };

  if (ImGui::IsMouseHoveringRect(inner.Min, inner.Max)) {
    // The clamp below 1 keeps k at most count - 2, so the tooltip always names two neighbouring
    // samples; with 11 samples, the right edge gives samples 9 and 10.
    const float t = ImClamp((ImGui::GetIO().MousePos.x - inner.Min.x) / width, 0.0f, 0.9999f);
    const int32_t k = static_cast<int32_t>(t * static_cast<float>(count - 1));
    ImGui::SetTooltip("%d: %8.4g\n%d: %8.4g", k, source.Value(k % count), k + 1, source.Value((k + 1) % count));
  }

  ImDrawList* draw = window->DrawList;
  ImVec2 last(-FLT_MAX, -FLT_MAX);
  for (int32_t i = 0; i + 1 < count; ++i) {
    const ImVec2 p = pointAt(i, source.Value(i)) + ImVec2(0.5f, 0.5f);
    // A point is added only when it is at least a pixel from the last one on some axis, which
    // thins dense series; the half-pixel shift puts the line on pixel centres.
    if (std::fabs(p.x - last.x) >= 1.0f || std::fabs(p.y - last.y) >= 1.0f) {
      draw->PathLineTo(p);
      last = p;
    }
  }
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_PlotLines), 0, 1.0f);
  for (int32_t i = 0; i + 1 < count; ++i) {
    // Samples that are keys get a green ring of radius 3 at their unshifted point.
    if (source.HasKey(i)) draw->AddCircle(pointAt(i, source.Value(i)), 3.0f, IM_COL32(0, 255, 0, 255), 48);
  }
  if (currentIndex > 0) {
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_PlotLinesHovered);
    // The cursor's x divides by count, not count - 1, and its marker sits at the value of sample
    // currentIndex - 1, so index 0 draws no cursor.
    const float x = inner.Min.x + static_cast<float>(currentIndex) / static_cast<float>(count) * width;
    draw->AddLine(ImVec2(x, inner.Min.y), ImVec2(x, inner.Max.y), colour, 1.0f);
    const float y = pointAt(currentIndex - 1, source.Value(currentIndex - 1)).y;
    draw->PathArcTo(ImVec2(x, y), 3.0f, 0.0f, 4.712389f, 3);
    draw->PathFillConvex(colour);
  }
}

namespace {

// The hue of greys and the saturation of black survive edits: the picker's last edit is kept.
struct GradingMemory {
  bool saved = false;
  float colour[3] = {0, 0, 0};
  float hue = 0.0f;
  float saturation = 0.0f;
};
GradingMemory& Memory() {
  static GradingMemory memory;
  return memory;
}

// The closest point of a triangle to p (p itself when inside).
ImVec2 ClosestInTriangle(ImVec2 a, ImVec2 b, ImVec2 c, ImVec2 p) {
  if (ImTriangleContainsPoint(a, b, c, p)) return p;
  return ImTriangleClosestPoint(a, b, c, p);
}

}  // namespace

bool DrawColorGradingControl(const char* /*label*/, float value[4]) {
  ImGui::PushID("##Grading");
  ImGui::BeginGroup();
  const ImGuiStyle& style = ImGui::GetStyle();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float entry[4] = {value[0], value[1], value[2], value[3]};
  const float f = ImGui::GetFontSize() + style.FramePadding.y * 2.0f;
  const float itemWidth = ImGui::CalcItemWidth();
  // s is the wheel's diameter: the item width less a frame-height column and its spacing, but
  // never below one frame height. For example, a width of 200, a frame height of 19 and a spacing
  // of 4 give s = 177, outerR 88.5, a ring 17.7 thick and innerR 70.8.
  const float s = ImMax(f, itemWidth - (f + style.ItemInnerSpacing.x));
  const ImVec2 topLeft = ImGui::GetCursorScreenPos();
  const float outerR = s * 0.5f, thickness = s * 0.1f, innerR = outerR - thickness;
  const ImVec2 centre(topLeft.x + (s + f) * 0.5f, topLeft.y + s * 0.5f);
  // The triangle's corners lie floor(s * 0.027) pixels inside the ring; in that example 4, so q is
  // 66.8.
  const float q = innerR - static_cast<float>(static_cast<int>(s * 0.027f));

  float h = 0.0f, sat = 0.0f, v = 0.0f;
  ImGui::ColorConvertRGBtoHSV(value[0], value[1], value[2], h, sat, v);
  GradingMemory& memory = Memory();
  // The memory applies only while the value still equals the last edited colour exactly. Hue 0 is
  // read back as the stored 1, the same red, so the wheel stays where it was dragged.
  if (memory.saved && memory.colour[0] == value[0] && memory.colour[1] == value[1] && memory.colour[2] == value[2]) {
    if (sat == 0.0f || (h == 0.0f && memory.hue == 1.0f)) h = memory.hue;
    if (v == 0.0f) sat = memory.saturation;
  }

  bool wheelEdited = false;
  bool insideDragged = false;
  ImGui::InvisibleButton("hsv", ImVec2(s + style.ItemInnerSpacing.x + f, s));
  NoteEditorItem("hsv");
  // Screen angle of a hue: red at the top, hues growing counter-clockwise.
  auto screenAngle = [](float hue) { return -(hue * 2.0f * IM_PI) - IM_PI * 0.5f; };
  float cosH = ImCos(screenAngle(h)), sinH = ImSin(screenAngle(h));
  // Triangle points before rotation: the first points at the hue.
  const ImVec2 triA(q, 0.0f), triB(-0.5f * q, -0.866025f * q), triC(-0.5f * q, 0.866025f * q);
  if (ImGui::IsItemActive()) {
    const ImVec2 d = ImGui::GetIO().MousePos - centre;
    const float d2 = d.x * d.x + d.y * d.y;
    // The ring accepts a press within one pixel outside either of its edges. The angle formula
    // gives 1 at the top, 0.25 at the left and 0.5 at the bottom.
    if (d2 >= (innerR - 1) * (innerR - 1) && d2 <= (outerR + 1) * (outerR + 1)) {
      h = (std::atan2(d.x, d.y) + IM_PI) / (2.0f * IM_PI);
      if (h < 0.0f) h += 1.0f;
      wheelEdited = true;
    } else if (d2 < (innerR - 1) * (innerR - 1)) {
      // Back into the triangle's own frame, clamped into it, then barycentric weights.
      const ImVec2 local(cosH * d.x + sinH * d.y, -sinH * d.x + cosH * d.y);
      const ImVec2 p = ClosestInTriangle(triA, triB, triC, local);
      float wa = 0.0f, wb = 0.0f, wc = 0.0f;
      ImTriangleBarycentricCoords(triA, triB, triC, p, wa, wb, wc);
      // B is black and A is the pure hue; at C, v is 1 and the saturation is clamped to 0.0001,
      // which gives white. The lower limits keep the division by v finite.
      v = ImClamp(1.0f - wb, 0.0001f, 1.0f);
      sat = ImClamp(wa / v, 0.0001f, 1.0f);
      wheelEdited = true;
      insideDragged = true;
    }
  }
  if (wheelEdited) {
    // The angles are recomputed so that the triangle and the cursor follow the new hue in the same
    // frame.
    cosH = ImCos(screenAngle(h));
    sinH = ImSin(screenAngle(h));
    // A hue of 1 is nudged just below 1, and zero saturation and value are raised slightly before
    // the conversion.
    ImGui::ColorConvertHSVtoRGB(h >= 1.0f ? h - 0.00001f : h, ImMax(sat, 0.00001f), ImMax(v, 0.000001f), value[0],
                                value[1], value[2]);
    memory.saved = true;
    memory.hue = h;
    memory.saturation = sat;
    std::memcpy(memory.colour, value, sizeof(float) * 3);
  }

  // The hue ring: six gradient segments from red at the top, each with a black outer rim.
  const ImU32 stops[7] = {IM_COL32(255, 0, 0, 255),   IM_COL32(255, 0, 255, 255), IM_COL32(0, 0, 255, 255),
                          IM_COL32(0, 255, 255, 255), IM_COL32(0, 255, 0, 255),   IM_COL32(255, 255, 0, 255),
                          IM_COL32(255, 0, 0, 255)};
  // Each sixth of the ring gets one arc segment per 12 pixels of radius, with a minimum of 4.
  // widen is half a pixel at the rim in radians; it overlaps neighbouring segments so that no
  // seams show.
  const int arcSegments = ImMax(4, static_cast<int>(outerR) / 12);
  const float widen = 0.5f / outerR;
  for (int n = 0; n < 6; ++n) {
    const float a0 = -IM_PI * 0.5f + n / 6.0f * 2.0f * IM_PI - widen;
    const float a1 = -IM_PI * 0.5f + (n + 1) / 6.0f * 2.0f * IM_PI + widen;
    draw->PathArcTo(centre, outerR - thickness / 8.0f, a0, a1, arcSegments);
    draw->PathStroke(IM_COL32(0, 0, 0, 255), 0, thickness / 4.0f);
    // The vertex count taken before the band lets the gradient shade only that band's vertices,
    // from one stop to the next.
    const int start = draw->VtxBuffer.Size;
    draw->PathArcTo(centre, innerR + thickness / 4.0f, a0, a1, arcSegments);
    draw->PathStroke(stops[n], 0, thickness / 2.0f);
    const ImVec2 g0(centre.x + ImCos(a0) * innerR, centre.y + ImSin(a0) * innerR);
    const ImVec2 g1(centre.x + ImCos(a1) * innerR, centre.y + ImSin(a1) * innerR);
    ImGui::ShadeVertsLinearColorGradientKeepAlpha(draw, start, draw->VtxBuffer.Size, g0, g1, stops[n], stops[n + 1]);
  }
  const ImU32 grey = IM_COL32(128, 128, 128, 255);
  // Grey cross-hairs run through the centre, across the inner disk.
  draw->AddLine(ImVec2(centre.x - innerR, centre.y), ImVec2(centre.x + innerR, centre.y), grey, 1.0f);
  draw->AddLine(ImVec2(centre.x, centre.y - innerR), ImVec2(centre.x, centre.y + innerR), grey, 1.0f);
  // Hue marker at the middle of the ring, pointing outwards.
  const float hueAngle = screenAngle(h);
  const ImVec2 dir(ImCos(hueAngle), ImSin(hueAngle));
  const ImVec2 side(-dir.y, dir.x);
  // The marker sits at the ring's mid radius and is 0.6 of the ring's thickness long.
  const ImVec2 mid = centre + dir * ((innerR + outerR) * 0.5f);
  const float m = thickness * 0.6f;
  const ImVec2 tip = mid + dir * m, left = mid - dir * (m * 0.5f) + side * (m * 0.5f),
               right = mid - dir * (m * 0.5f) - side * (m * 0.5f);
  draw->AddTriangleFilled(tip, left, right, ImGui::GetColorU32(ImGuiCol_SliderGrab));
  draw->AddTriangle(tip, left, right, IM_COL32(0, 0, 0, 255), 2.0f);
  // The saturation/value cursor inside the triangle: the weights the pick reads back (A: sat × v,
  // B: 1 − v), so that the cursor lands where the triangle was picked.
  const ImVec2 tp = ImLerp(ImLerp(triC, triA, sat), triB, 1.0f - v);
  const ImVec2 cursor = centre + ImVec2(cosH * tp.x - sinH * tp.y, sinH * tp.x + cosH * tp.y);
  // While the triangle is being dragged, the cursor grows from 6 to 10 pixels. It is filled with
  // the current colour.
  const float radius = insideDragged ? 10.0f : 6.0f;
  draw->AddCircleFilled(cursor, radius, ImGui::ColorConvertFloat4ToU32(ImVec4(value[0], value[1], value[2], 1.0f)), 12);
  draw->AddCircle(cursor, radius + 1, grey, 12);
  draw->AddCircle(cursor, radius, IM_COL32(255, 255, 255, 255), 12);

  // Y, R, G, B sliders below the wheel.
  const float spacing = style.ItemInnerSpacing.x;
  // Three sliders of width w share the row with a last slider that takes the rest. The Y slider's
  // gap is doubled, so the widths add up to itemWidth; a width of 200 and a spacing of 4 give 46
  // each. The wheel never changes Y (value[3]).
  const float w = ImMax(1.0f, std::floor((itemWidth - 4.0f * spacing) / 4.0f));
  const float last = ImMax(1.0f, std::floor(itemWidth - spacing - 3.0f * (spacing + w)));
  bool sliderEdited = false;
  ImGui::SetNextItemWidth(w);
  // Each pixel of dragging moves the value by 1/255, within -1..1.
  sliderEdited |= ImGui::DragFloat("##Y", &value[3], 0.003921569f, -1.0f, 1.0f, "Y:%0.3f");
  NoteEditorItem("##Y");
  ImGui::SameLine(0.0f, 2.0f * spacing);
  ImGui::SetNextItemWidth(w);
  sliderEdited |= ImGui::DragFloat("##R", &value[0], 0.003921569f, -1.0f, 1.0f, "R:%0.3f");
  NoteEditorItem("##R");
  ImGui::SameLine(0.0f, spacing);
  ImGui::SetNextItemWidth(w);
  sliderEdited |= ImGui::DragFloat("##G", &value[1], 0.003921569f, -1.0f, 1.0f, "G:%0.3f");
  NoteEditorItem("##G");
  ImGui::SameLine(0.0f, spacing);
  ImGui::SetNextItemWidth(last);
  sliderEdited |= ImGui::DragFloat("##B", &value[2], 0.003921569f, -1.0f, 1.0f, "B:%0.3f");
  NoteEditorItem("##B");
  ImGui::EndGroup();
  // An edit is reported only when one of the four floats differs from the value on entry. After
  // EndGroup, the item ID belongs to the group, which is then marked as edited.
  const bool changed = (wheelEdited || sliderEdited) && std::memcmp(entry, value, sizeof(entry)) != 0;
  if (changed) ImGui::MarkItemEdited(ImGui::GetItemID());
  ImGui::PopID();
  return changed;
}
