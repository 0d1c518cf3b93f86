// Vector-font text on the vector display: the text becomes a shape graph with one child per
// character (a TrueType font's outlines, dots or scan lines, or the built-in stroke font), hung
// under the effect's 3D transform and drawn by character range, so keyed StartChar and EndChar
// type it in or out. The graph is rebuilt only when something that shapes it changes.
#pragma once

#include <string>

#include <glm/vec4.hpp>

#include "assets/VectorFont.h"
#include "display/Transform.h"
#include "display/VectorShape.h"
#include "effects/fxBase.h"

class fxText : public fxBase {
 public:
  explicit fxText(ClassDesc* desc);
  ~fxText() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnUpdate() override;
  void OnPropertyChanged(ParamDesc* desc) override;

  void ResolveFont();
  void RebuildIfNeeded();

  VectorShape root;
  rvTransform3D Transform;
  glm::vec4 Color = glm::vec4(0.0f, 0.5f, 1.0f, 1.0f);
  float Thickness = 0.35f;
  std::string Font = "Font/Retronoid.ttf";
  TextLayout layout;
  bool builtOutline = true;
  bool builtDots = false;
  bool builtLines = false;
  float builtSize = 0.0f;
  float StartChar = 0.0f;
  float EndChar = -1.0f;
  float LodEpsilon = 0.1f;
  std::string TextFile;
  std::string Text = "Hello World !\nWhat's up ?";
  std::string fontPath;
  bool RenderSimplex = false;
  VectorFont* font = nullptr;  // a cache entry, not owned
  bool rebuild = true;
  std::string failedFont;  // the Font path whose last read failed
};
