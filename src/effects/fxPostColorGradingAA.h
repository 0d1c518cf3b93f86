// Colour grading and anti-aliasing: optional FXAA, a 32x32x32 colour table recomputed by a compute
// shader only when a grading value changes, tone mapping, gamma, vignette and blue-noise dither in
// one post pass that keeps the target's alpha. Registered under "fxPostColorGradingAA".
#pragma once

#include <string>

#include "effects/PostPass.h"
#include "effects/fxBase.h"

// A grading value with the value the table was last computed from.
struct GradingFloat {
  int32_t location = -1;
  float value = 0.0f;
  float lastValue = -1.0f;
};

// The compute program that fills the colour table.
class shColorGradingLUTGen : public shShader {
 public:
  bool Compile() override;
  // Uploads the eight values (each whose location exists).
  void UploadValues(int32_t lumaProfile);

  GradingFloat LIFT;
  GradingFloat GAMMA;
  GradingFloat GAIN;
  GradingFloat BRIGHTNESS;
  GradingFloat CONTRAST;
  GradingFloat SATURATION;
  struct {
    int32_t location = -1;
    bool value = false;
    bool lastValue = false;
  } INV_SATURATION;
  UniformInt LUMA_COLOR_PROFILE;
};

class shPostColorGradingAA : public shPostPass {
 public:
  // The blue-noise image first, the embedded stages, then every location with its current value.
  bool Compile() override;
  // The copy, the 2D bind, the copy, the table and the blue noise on units 0..2, every uniform.
  void Bind() override;
  // Units 1 and 2 back to no texture, then the base unbind (unit 0).
  void Unbind() override;

  // The switch set the program was built for, one bit per flag and the tone map profile above.
  uint32_t Switches() const;
  static std::string SwitchDefines(uint32_t switches);
  UniformSampler sFramebuffer = {-1, 0};
  UniformSampler sColorGradingLUT = {-1, 1};
  UniformSampler sBlueNoise = {-1, 2};
  UniformBool SHOW_LUT;
  UniformBool FXAA_SHOW_EDGES;
  UniformInt LUMA_COLOR_PROFILE;
  UniformInt TONEMAP_PROFILE;
  UniformBool APPLY_DITHER;
  UniformFloat DITHER_POW = {-1, 3.0f};
  UniformBool APPLY_GAMMA = {-1, true};
  UniformBool APPLY_VIGNETTING;
  UniformFloat VIGNETTING_POW = {-1, 0.25f};
  UniformBool APPLY_GRADING;
  UniformBool APPLY_AA;
  UniformFloat FXAA_LUMA_THRESHOLD = {-1, 0.5f};
  UniformFloat FXAA_MUL_REDUCE = {-1, 1.0f / 8.0f};
  UniformFloat FXAA_MIN_REDUCE = {-1, 1.0f / 128.0f};
  UniformInt FXAA_MAX_SPAN = {-1, 8};
  int32_t multReduce = 3;
  int32_t minReduce = 7;
  uint32_t table = 0;  // the effect's colour table, bound on unit 1
  bool pixelAligned = false;  // PixelAligned() at the last bind, compiled in as a switch
  // Switches (SHOW_LUT ... TONEMAP_PROFILE) are compiled in, not uploaded: see Switches().
  uint32_t compiledSwitches = ~0u;
  std::string fragmentText;
};

class fxPostColorGradingAA : public fxBase {
 public:
  using fxBase::fxBase;
  // Deletes the table (with its log line) before both shaders go.
  ~fxPostColorGradingAA() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the parameters; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnUpdate() override;

  // Recomputes the table when a grading value, Inverse Sat or the profile changed; true when it ran.
  bool UpdateTable();

  shColorGradingLUTGen lutGen;
  shPostColorGradingAA shader;
  uint32_t lutTexture = 0;
  bool lutDirty = true;
  bool ShowLUT = false;
  int32_t LumaColorProfile = 0;
  int32_t lutProfile = -1;
  int32_t lutComputeCount = 0;  // dispatches so far, for tools and tests

 private:
  void DeleteTable();
};

// The table's edge: 32 texels per axis.
constexpr int32_t kGradingLutSize = 32;
