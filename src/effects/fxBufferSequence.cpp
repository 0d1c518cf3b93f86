// The buffer variant of the nested timeline: buffer creation, binding around the nested update.
#include "effects/fxBufferSequence.h"

#include <cstddef>

namespace {
// The items are the same, in the same order, as fxBufferDisplay's list. The index is the value
// stored in settings.ColorFormat.
const char* const kColorFormatItems[] = {"default", "uint8", "float16", "float32"};

// A parameter offset counts from the start of the effect: the offset of settings plus the member's
// offset inside RenderBufferSettings. The editor thus writes into the nested field directly.
uint64_t SettingsField(size_t member) { return NOCTURN_FIELD_OFFSET(fxBufferSequence, settings) + member; }
// Works the same way for members of fluidSetup.
uint64_t FluidField(size_t member) { return NOCTURN_FIELD_OFFSET(fxBufferSequence, fluidSetup) + member; }
}  // namespace

// The inherited renderBuffer points at the own buffer, as in fxBufferDisplay.
fxBufferSequence::fxBufferSequence(ClassDesc* desc) : fxSequence(desc) { renderBuffer = &buffer; }

fxBufferSequence::~fxBufferSequence() {
  // The nested effects may still draw into or read the buffer on their way out.
  nested.Clear();
  buffer.Destroy();
}

ClassDesc* fxBufferSequence::GetClassDesc() {
  static ClassDesc desc(fxSequence::GetClassDesc(), "fxBufferSequence", &fxBufferSequence::Create);
  return &desc;
}

fxBase* fxBufferSequence::Create(ClassDesc* desc) { return CreateEffect<fxBufferSequence>(desc); }

// The parameter names, enum items and ranges are the same as fxBufferDisplay's, so both effects
// are edited alike.
ClassDesc* fxBufferSequence::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Buffer";
  desc->color = 0xffeea600u;
  desc->AddParam(ParamEnum, "ColorFormat", SettingsField(offsetof(RenderBufferSettings, ColorFormat)))
      ->SetEnumItems(kColorFormatItems, 4);
  desc->AddParam(ParamVec2, "SizePixel", SettingsField(offsetof(RenderBufferSettings, SizePixel)))
      ->SetRange(0.0f, kRenderBufferMaxPixelSize);
  desc->AddParam(ParamVec2, "SizeUnit", SettingsField(offsetof(RenderBufferSettings, SizeUnit)))
      ->SetRange(0.0f, kRenderBufferMaxUnitSize);
  desc->AddParam(ParamColorAlpha, "BackColor", SettingsField(offsetof(RenderBufferSettings, BackColor)));
  desc->AddParam(ParamFloat, "LodViewport", SettingsField(offsetof(RenderBufferSettings, LodViewport)))
      ->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamBool, "LodModuloFade", SettingsField(offsetof(RenderBufferSettings, LodModuloFade)));
  desc->AddParam(ParamBool, "InterpColor", SettingsField(offsetof(RenderBufferSettings, InterpColor)));
  desc->AddParam(ParamBool, "ShadowMap", SettingsField(offsetof(RenderBufferSettings, ShadowMap)));
  desc->AddParam(ParamBool, "KeepRatio", SettingsField(offsetof(RenderBufferSettings, KeepRatio)));
  desc->AddParam(ParamBool, "RepeatUV", SettingsField(offsetof(RenderBufferSettings, RepeatUV)));
  desc->AddParam(ParamBool, "Clear", SettingsField(offsetof(RenderBufferSettings, Clear)));
  desc->AddParam(ParamBool, "Debug/BufferColor", SettingsField(offsetof(RenderBufferSettings, DebugBufferColor)));
  desc->AddParam(ParamBool, "Debug/BufferAlpha", SettingsField(offsetof(RenderBufferSettings, DebugBufferAlpha)));
  desc->AddParam(ParamBool, "Debug/BufferDepth", SettingsField(offsetof(RenderBufferSettings, DebugBufferDepth)));
  desc->AddParam(ParamBool, "Debug/BufferSpeed", SettingsField(offsetof(RenderBufferSettings, DebugBufferSpeed)));
  // vectorSetup's offset is summed inline, the same way SettingsField and FluidField do it.
  desc->AddParam(
      ParamBool, "Vector/Enabled",
      NOCTURN_FIELD_OFFSET(fxBufferSequence, vectorSetup) + NOCTURN_FIELD_OFFSET(VectorDisplaySetup, Enabled));
  desc->AddParam(ParamBool, "Fluid/Enabled", FluidField(NOCTURN_FIELD_OFFSET(FluidDisplaySetup, Enabled)));
  desc->AddParam(ParamFloat, "Fluid/ColorResolution",
                 FluidField(NOCTURN_FIELD_OFFSET(FluidDisplaySetup, ColorResolution)))
      ->SetRange(0.01f, 1.0f);
  desc->AddParam(ParamFloat, "Fluid/SimResolution", FluidField(NOCTURN_FIELD_OFFSET(FluidDisplaySetup, SimResolution)))
      ->SetRange(0.01f, 1.0f);
  desc->AddParam(ParamFloat, "Fluid/BloomResolution",
                 FluidField(NOCTURN_FIELD_OFFSET(FluidDisplaySetup, BloomResolution)))
      ->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamIntSlider, "Fluid/BloomIterations",
                 FluidField(NOCTURN_FIELD_OFFSET(FluidDisplaySetup, BloomIterations)))
      ->SetRangeInt(0, 20);
  desc->AddParam(ParamFloat, "Fluid/SunrayResolution",
                 FluidField(NOCTURN_FIELD_OFFSET(FluidDisplaySetup, SunrayResolution)))
      ->SetRange(0.0f, 1.0f);
  return desc;
}

void fxBufferSequence::OnStartDemo() {
  // The old buffer is freed before the setups are assigned and a new one is made from the current
  // settings.
  buffer.Destroy();
  buffer.displaySetups[kDisplayFluid] = fluidSetup.Enabled != 0 ? &fluidSetup : nullptr;
  buffer.displaySetups[kDisplayVector] = vectorSetup.Enabled != 0 ? &vectorSetup : nullptr;
  RenderBuffer::CreateFromSettings(buffer, Name, settings);
  // The nested timeline starts only after the buffer exists, so the nested items' starts already
  // find it made.
  fxSequence::OnStartDemo();
}

void fxBufferSequence::OnEndDemo() {
  // The nested items are cleared before the buffer, in the same order as the destructor.
  nested.Clear();
  buffer.Destroy();
}

void fxBufferSequence::OnUpdate() {
  // The buffer is bound before the nested items advance, so everything they draw lands in it.
  RenderBuffer::BindScaled(buffer, settings, GetFade());
  AdvanceNested();
  // When a previous buffer is recorded, it is bound again and the record is cleared, so a second
  // restore finds nothing to return to.
  if (buffer.previous) {
    RenderBuffer::Bind(buffer.previous);
    buffer.previous = nullptr;
  }
}
