// Screen-space bitmap text with a TrueType font through the font-stash renderer: the text of a
// parameter or of a string variable, a fractional byte range of it, line by line from a position
// given in fractions of the viewport.
#pragma once

#include <cstdint>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "assets/FontStashRenderer.h"
#include "effects/fxBase.h"

class fxTextStash : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and properties; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnUpdate() override;
  void OnPropertyChanged(ParamDesc* desc) override;

  // The text drawn this frame: the TextVar string component when there is one, else Text.
  std::string CurrentText() const;
  // Byte offsets [first, last) of the drawn part of a text of n bytes; TextRange is clamped to 0..1.
  static void DrawnRange(size_t n, glm::vec2 range, size_t& first, size_t& last);
  // Atlas side for a render height: Dpi × height / 900, at least Dpi.
  static int32_t AtlasSize(int32_t dpi, int32_t renderHeight);

  FontStashRenderer Renderer;
  std::string Font = "Font/DroidSerif-Regular.ttf";
  std::string Text = "Hello World!";
  std::string TextVar;
  glm::vec2 Pos = glm::vec2(0.5f, 0.5f);
  glm::vec2 TextRange = glm::vec2(0.0f, 1.0f);
  float Size = 0.1f;
  float Interline = 1.25f;
  float Glow = 0.0f;
  glm::vec4 Color = glm::vec4(1.0f, 1.0f, 1.0f, 1.0f);
  int32_t Dpi = 1024;
  int32_t AlignH = 0;  // "Left", "Center", "Right"
  int32_t AlignV = 3;  // "Top", "Middle", "Bottom", "Baseline"

 private:
  bool noVectorLayer = false;  // the render buffer could not make one: not asked again until a restart
};
