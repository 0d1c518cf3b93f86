// Class descriptor, parameters and lifecycle of fxBufferDisplay.
#include "effects/fxBufferDisplay.h"

#include "gpu/GlContext.h"

namespace {
// The item's index is the value stored in settings.ColorFormat.
const char* const kColorFormats[] = {"default", "uint8", "float16", "float32"};
}  // namespace

// Points the inherited renderBuffer at the embedded buffer, so code reading fxBase's renderBuffer
// reaches this effect's picture.
fxBufferDisplay::fxBufferDisplay(ClassDesc* desc) : fxBase(desc) { renderBuffer = &buffer; }

// The embedded buffer destroys itself (while the GL context is alive).
fxBufferDisplay::~fxBufferDisplay() = default;

ClassDesc* fxBufferDisplay::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxBufferDisplay", &fxBufferDisplay::Create);
  return &desc;
}

fxBase* fxBufferDisplay::Create(ClassDesc* desc) { return CreateEffect<fxBufferDisplay>(desc); }

// Each parameter is tied to a field by its offset in the effect, so the editor writes straight
// into settings, fluidSetup and vectorSetup. The names and ranges are the same as in
// fxBufferSequence's list.
ClassDesc* fxBufferDisplay::InitClassDesc() {
  using T = fxBufferDisplay;
  ClassDesc* desc = GetClassDesc();
  desc->category = "Buffer";
  desc->color = 0xffeea600u;
  desc->AddParam(ParamEnum, "ColorFormat", NOCTURN_FIELD_OFFSET(T, settings.ColorFormat))
      ->SetEnumItems(kColorFormats, 4);
  desc->AddParam(ParamVec2, "SizePixel", NOCTURN_FIELD_OFFSET(T, settings.SizePixel))
      ->SetRange(0.0f, kRenderBufferMaxPixelSize);
  desc->AddParam(ParamVec2, "SizeUnit", NOCTURN_FIELD_OFFSET(T, settings.SizeUnit))
      ->SetRange(0.0f, kRenderBufferMaxUnitSize);
  desc->AddParam(ParamColorAlpha, "BackColor", NOCTURN_FIELD_OFFSET(T, settings.BackColor));
  desc->AddParam(ParamFloat, "LodViewport", NOCTURN_FIELD_OFFSET(T, settings.LodViewport))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamBool, "LodModuloFade", NOCTURN_FIELD_OFFSET(T, settings.LodModuloFade));
  desc->AddParam(ParamBool, "InterpColor", NOCTURN_FIELD_OFFSET(T, settings.InterpColor));
  desc->AddParam(ParamBool, "ShadowMap", NOCTURN_FIELD_OFFSET(T, settings.ShadowMap));
  desc->AddParam(ParamBool, "KeepRatio", NOCTURN_FIELD_OFFSET(T, settings.KeepRatio));
  desc->AddParam(ParamBool, "RepeatUV", NOCTURN_FIELD_OFFSET(T, settings.RepeatUV));
  desc->AddParam(ParamBool, "Clear", NOCTURN_FIELD_OFFSET(T, settings.Clear));
  desc->AddParam(ParamBool, "Debug/BufferColor", NOCTURN_FIELD_OFFSET(T, settings.DebugBufferColor));
  desc->AddParam(ParamBool, "Debug/BufferAlpha", NOCTURN_FIELD_OFFSET(T, settings.DebugBufferAlpha));
  desc->AddParam(ParamBool, "Debug/BufferDepth", NOCTURN_FIELD_OFFSET(T, settings.DebugBufferDepth));
  desc->AddParam(ParamBool, "Debug/BufferSpeed", NOCTURN_FIELD_OFFSET(T, settings.DebugBufferSpeed));
  desc->AddParam(ParamBool, "Vector/Enabled", NOCTURN_FIELD_OFFSET(T, vectorSetup.Enabled));
  desc->AddParam(ParamBool, "Fluid/Enabled", NOCTURN_FIELD_OFFSET(T, fluidSetup.Enabled));
  // ColorResolution and SimResolution cannot go below 0.01, while BloomResolution and
  // SunrayResolution may be 0.
  desc->AddParam(ParamFloat, "Fluid/ColorResolution", NOCTURN_FIELD_OFFSET(T, fluidSetup.ColorResolution))
      ->SetRange(0.01f, 1.0f);
  desc->AddParam(ParamFloat, "Fluid/SimResolution", NOCTURN_FIELD_OFFSET(T, fluidSetup.SimResolution))
      ->SetRange(0.01f, 1.0f);
  desc->AddParam(ParamFloat, "Fluid/BloomResolution", NOCTURN_FIELD_OFFSET(T, fluidSetup.BloomResolution))
      ->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamIntSlider, "Fluid/BloomIterations", NOCTURN_FIELD_OFFSET(T, fluidSetup.BloomIterations))
      ->SetRangeInt(0, 20);
  desc->AddParam(ParamFloat, "Fluid/SunrayResolution", NOCTURN_FIELD_OFFSET(T, fluidSetup.SunrayResolution))
      ->SetRange(0.0f, 1.0f);
  return desc;
}

void fxBufferDisplay::OnStartDemo() {
  // Without a live GL context there is nothing to make the buffer with.
  if (!IsGlContextAlive()) return;
  // The old buffer is destroyed first, so a restart rebuilds it from the current settings instead
  // of keeping the previous one.
  buffer.Destroy();
  // The setups go with the buffer; the vector layer is made at once (without one), the fluid layer
  // on first use with its setup.
  buffer.displaySetups[kDisplayFluid] = fluidSetup.IsEnabled() != 0 ? &fluidSetup : nullptr;
  buffer.displaySetups[kDisplayVector] = vectorSetup.IsEnabled() != 0 ? &vectorSetup : nullptr;
  // The instance Name becomes the buffer's name.
  RenderBuffer::CreateFromSettings(buffer, Name, settings);
}

// The buffer is freed at the end; the next start makes it again.
void fxBufferDisplay::OnEndDemo() { buffer.Destroy(); }

void fxBufferDisplay::OnUpdate() { RenderBuffer::BindScaled(buffer, settings, GetFade()); }

RenderBuffer* fxBufferDisplay::GetRenderBuffer() { return &buffer; }
