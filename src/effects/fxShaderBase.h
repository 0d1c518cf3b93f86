// Shader-file effect: one full-viewport GLSL pass assembled from up to three stage files of the data
// archive (vertex, geometry, fragment) in any dialect, with 25 texture slots, a blend mode, an
// optional depth test and a sub-viewport. fxShader (its subclass) turns annotated uniforms into
// properties of each instance.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include <glm/vec4.hpp>

#include "effects/fxBase.h"
#include "gpu/Texture.h"
#include "shaders/Shader.h"

// The program of a shader-file pass: a 2D program whose missing vertex stage is the data folder's
// default vertex stage, which gives every fragment dialect its coordinates.
class shShaderFile : public shShader2D {
 public:
  bool Compile() override;
};

// One stage of the pass: its path as a property, the path of the last load ("#" before any, so
// that the first check sees every stage as changed) and when it last changed.
struct ShaderStageFile {
  std::string path;
  std::string lastPath = "#";
  SHADER_ID stage = SHADER_VERTEX;
  std::time_t changeTime = 0;
};

// The sub-viewport of a pass: (px, py, pw, ph) as fractions of the viewport (x, y, width, height),
// a negative width measured on the height and a negative height on the width. Pure arithmetic.
void ComputePassViewport(const int32_t viewport[4], const glm::vec4& rect, int32_t out[4]);
// The effect's "Viewport" with each component that is not a number (an expression's 0/0) taken from
// the whole pass (0, 0, 1, 1), and one line per such component.
glm::vec4 PassRectInRange(const fxBase& fx, const glm::vec4& rect);

class fxShaderBase : public fxBase {
 public:
  explicit fxShaderBase(ClassDesc* desc);
  ~fxShaderBase() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the pass's properties; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnUpdate() override;
  void OnPropertyLoaded(ParamDesc* desc) override;
  void OnPropertiesLoaded() override;
  void OnPropertyChanged(ParamDesc* desc) override;
  const std::string& GetPropertyLabel(const ParamDesc* desc) const override;

  // Reads the stage files whose path changed (all with force) and compiles; false only when nothing
  // changed and force is false. A stage whose path became empty leaves the program.
  bool Compile(bool force);
  // The fragment path in data-folder form; the caller compiles.
  void SetFragmentShader(const char* path);

  bool Saved = true;        // written to the seed configuration by the seed-texture pass lists
  bool PassEnabled = true;  // the pass draws only while set (the seed-texture pass lists' "_Enabled")
  bool AutoCompilation = true;
  bool DepthBuffer = false;
  float GlowAlpha = 0.0f;
  float BlurDepth = 0.0f;
  bool DrawDepth = false;
  bool DrawAlpha = false;
  bool DrawColor = false;
  bool DrawGlow = false;
  bool DrawBlur = false;
  int32_t BlendMode = 0;
  glm::vec4 Viewport = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  ShaderStageFile stageFiles[3];  // vertex, geometry, fragment
  Texture textures[kTextureSlotCount];
  std::string errorText;  // the last compile's log, "Empty shader\n" without fragment; no draw unless empty
  shShaderFile program;   // its time source is the "TimeMode" property
  ParamButtonFn CompileButton;
};
