// Custom Dear ImGui widgets of the editor panels: the value plot of an attribute driver with its
// keys and the current frame marked, and the colour-grading wheel.
#pragma once

#include <imgui.h>

#include <cstdint>

// What the value plot samples: a value per index and whether a key lies there.
struct ValuePlotSource {
  virtual ~ValuePlotSource() = default;
  virtual float Value(int32_t index) = 0;
  virtual bool HasKey(int32_t index) = 0;
};

// The scale of a plot: with either bound at the largest float, both come from the values (NaN
// ignored); a span below 0.0002 is widened by 0.0001 on each side.
void ValuePlotScale(ValuePlotSource& source, int32_t count, float& scaleMin, float& scaleMax);

// The curve of count values in a frame of graphSize (0 takes the item width / frame height), keys
// as green circles, the current index as a vertical line with a marker.
void DrawValuePlot(ValuePlotSource& source, int32_t count, float scaleMin, float scaleMax, ImVec2 graphSize,
                   int32_t currentIndex);

// Hue wheel and the Y, R, G, B sliders over a colour-grading value (r, g, b, a shown as Y); true
// when an edit changed the four floats.
bool DrawColorGradingControl(const char* label, float value[4]);
