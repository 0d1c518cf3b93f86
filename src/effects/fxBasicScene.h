// Debug effect: a fixed test scene in the glowing vector display of the current render buffer that
// exercises every primitive the display offers: turning pillars and rows of arrow heads
// (triangles), a long floor grid and rows of bars (lines), a moving cloud and rows of dots, a
// textured ceiling quad and an outline-font text swinging ±20 degrees every 2 seconds. Width
// parameters and switches let a user judge how widths and kinds render.
#pragma once

#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "assets/VectorFont.h"
#include "display/Transform.h"
#include "display/VectorShape.h"
#include "effects/fxBase.h"
#include "effects/fxBasicShader3d.h"
#include "gpu/Texture.h"

class VectorDisplay;

class fxBasicScene : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and properties; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnUpdate() override;

  // The scene at the current local time into a display.
  void AddScene(VectorDisplay& display);
  // A box of twelve triangles with corners centre ± halfSize, turned about the vertical axis
  // through the origin by localTime × pi / 4; the face diagonals are hidden.
  void AddTestPillar(VectorDisplay& display, const glm::vec3& centre, const glm::vec3& halfSize);

  shBasicShader3d Shader;      // constructed, not used by the drawing
  VectorFont* Font = nullptr;  // owned by the font cache; null while missing
  Texture Picture;
  TextLayout Text;
  VectorShape Scene;  // the text strokes, drawn with Transform's matrix as their own
  rvTransform2D Transform;
  float ThicknessBlue = 0.3f;
  float ThicknessGreen = 0.3f;
  float ThicknessOrange = 1.0f;
  float ThicknessPurple = 1.0f;
  float ThicknessYellow = 1.0f;
  float ThicknessWhite = 0.3f;
  bool DrawDots = true;
  bool DrawLines = true;
  bool DrawTriangles = true;
  bool DrawQuadmaps = true;

 private:
  bool noVectorLayer = false;  // the render buffer could not make one: not asked again until a restart
};
