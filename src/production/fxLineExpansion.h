// The line expansion: lines that grow, wander and branch across the screen, simulated on the GPU in
// two ping-pong float buffers. The head buffer holds a moving line head per cell (position and
// direction in pixels); the trace buffer keeps, per cell, the nearest visited seed point, a growing
// radius and the glow intensity; a last pass writes that intensity in the line colour into the
// current render target. Every update advances the simulation by one step.
#pragma once

#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "effects/fxBase.h"
#include "gpu/Framebuffer.h"
#include "shaders/Shader.h"

// The head stage: moves, merges, turns and splits the line heads.
class shLineExpansion_Velocity : public shShader2D {
 public:
  bool Compile() override;
  // The 2D bind, then every value below.
  void Bind() override;

  int32_t iChannel0Location = -1;
  int32_t iChannel1Location = -1;
  int32_t bResetLocation = -1;
  bool bReset = true;
  int32_t fLineSplitRate1Location = -1;
  float fLineSplitRate1 = 0.0f;
  int32_t fLineSplitRate2Location = -1;
  float fLineSplitRate2 = 0.1f;
  int32_t fLineCurvedLocation = -1;
  float fLineCurved = 0.05f;

 private:
  void UploadAll();
};

// The trace stage: nearest visited point, radius and intensity per cell.
class shLineExpansion_Position : public shShader2D {
 public:
  bool Compile() override;
  void Bind() override;

  int32_t iChannel0Location = -1;
  int32_t iChannel1Location = -1;
  int32_t bResetLocation = -1;
  bool bReset = true;
  int32_t fLineRadiusIniLocation = -1;
  float fLineRadiusIni = 2.0f;
  int32_t fLineRadiusAddLocation = -1;
  float fLineRadiusAdd = 0.01f;
  int32_t fLineRadiusMaxLocation = -1;
  float fLineRadiusMax = 2.0f;

 private:
  void UploadAll();
};

// The colour stage: the trace intensity in the line colour, alpha the intensity.
class shLineExpansion_Color : public shShader2D {
 public:
  bool Compile() override;
  void Bind() override;

  int32_t iChannel0Location = -1;
  int32_t cLineColorLocation = -1;
  glm::vec3 cLineColor = glm::vec3(1.0f);

 private:
  void UploadAll();
};

class fxLineExpansion : public fxBase {
 public:
  explicit fxLineExpansion(ClassDesc* desc);
  ~fxLineExpansion() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // Both buffers at the size of this moment, then the three programs.
  void OnStartDemo() override;
  void OnItemEnter() override;
  // One simulation step and the colour pass.
  void OnUpdate() override;

  // The buffer size for a main render buffer of mainWidth × mainHeight.
  glm::ivec2 BufferSize(int32_t mainWidth, int32_t mainHeight) const;
  static void ResetButton(fxBase* owner);

  Framebuffer velocity;  // the head buffer, "<name>.Velocity"
  Framebuffer position;  // the trace buffer, "<name>.Position"
  glm::vec2 SizeUnit = glm::vec2(1.0f, 1.0f);
  glm::ivec2 SizePixel = glm::ivec2(0, 0);
  bool reset = true;
  bool SystemTime = false;
  bool DebugBufferVelocity = false;  // stored only
  bool DebugBufferPosition = false;  // stored only
  bool DebugBufferColor = false;     // stored only
  shLineExpansion_Velocity velocityShader;
  shLineExpansion_Position positionShader;
  shLineExpansion_Color colorShader;
  ParamButtonFn Reset = &fxLineExpansion::ResetButton;

 private:
  void CreateBuffers();
};
