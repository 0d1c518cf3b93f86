// Lens flare: the main picture shrunk through a chain of half-size targets, the bright parts of the
// smallest turned into mirrored ghosts, a halo ring and colour fringes, blurred back up the chain and
// added onto the picture. Registered under "fxLensflare".
#pragma once

#include <string>

#include "effects/PostPass.h"
#include "effects/fxBase.h"
#include "gpu/Framebuffer.h"

class shDownscaler : public shCopyColor2D {
 public:
  bool Compile() override;
  UniformSampler sFramebuffer = {-1, 0};
  UniformVec<2> vResolution;
};

class shUpscalerBlur : public shCopyColor2D {
 public:
  bool Compile() override;
  UniformSampler sFramebuffer = {-1, 0};
  UniformVec<2> vResolution;
};

class shLensflare : public shCopyColor2D {
 public:
  bool Compile() override;
  // Uploads the eight flare values.
  void UploadValues() const;
  UniformSampler sFramebuffer = {-1, 0};
  UniformFloat fTreshold = {-1, 0.1f};
  UniformFloat fScale = {-1, 1.0f};
  UniformInt iTaps = {-1, 6};
  UniformFloat fTapsDist = {-1, 0.18f};
  UniformFloat fHaloAspect = {-1, 0.5625f};
  UniformFloat fHaloRadius = {-1, 0.5f};
  UniformFloat fHaloThickness = {-1, 0.5f};
  UniformFloat fChromaDist = {-1, 1.0f};
};

class fxLensflare : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the parameters; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnUpdate() override;

  // The number of halvings used this frame: Downscale limited to 0..4 and to the chain levels that
  // have a size.
  int32_t EffectiveDownscale() const;

  static constexpr int32_t kChainLevels = 4;
  static constexpr uint32_t kTargetFlags = kFbColor | kFbFloat16;

  shDownscaler downscaler;
  shUpscalerBlur upscaler;
  shLensflare flare;
  Framebuffer chain[kChainLevels];
  Framebuffer flareTarget;
  int32_t Downscale = 2;
  int32_t flareDownscale = 2;
  int32_t chainSizeSum = 0;
  bool Debug = false;

 private:
  void CreateChain(int32_t w, int32_t h);
  void CreateFlareTarget(int32_t w, int32_t h, int32_t downscale);
};
