// Class descriptor, parameters and lifecycle of fxVectorDisplay.
#include "effects/fxVectorDisplay.h"

#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"

namespace {
// Labels of the import and export enum parameters; the stored value is the index into these
// arrays.
const char* const kImport[] = {"No", "Copy"};
const char* const kExport[] = {"Copy", "Add", "Max", "Alpha"};
}  // namespace

fxVectorDisplay::~fxVectorDisplay() {
  // Without a live context the ring's GL names died with the context, so they are not released.
  if (IsGlContextAlive()) history.Release();
}

ClassDesc* fxVectorDisplay::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxVectorDisplay", &fxVectorDisplay::Create);
  return &desc;
}

fxBase* fxVectorDisplay::Create(ClassDesc* desc) { return CreateEffect<fxVectorDisplay>(desc); }

ClassDesc* fxVectorDisplay::InitClassDesc() {
  using T = fxVectorDisplay;
  namespace L = VectorParamLabel;
  ClassDesc* desc = GetClassDesc();
  desc->category = "Vector";
  desc->color = 0xff5ceaf4u;
  // Separators only group the editor's list; they carry no field, hence offset 0.
  auto separator = [desc] { desc->AddParam(ParamSeparator, "_Separator_", 0); };
  // Every parameter writes straight into the public params block, which fxVectorShadow also reads
  // and copies.
  desc->AddParam(ParamBool, L::kDecayCamera, NOCTURN_FIELD_OFFSET(T, params.decayCamera));
  desc->AddParam(ParamFloat, L::kDecaySteps, NOCTURN_FIELD_OFFSET(T, params.decaySteps))->SetRange(1.0f, 32.0f);
  desc->AddParam(ParamFloat, L::kDecayRamp, NOCTURN_FIELD_OFFSET(T, params.decayRamp))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, L::kDecayInitial, NOCTURN_FIELD_OFFSET(T, params.decayInitial))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, L::kDecayFinal, NOCTURN_FIELD_OFFSET(T, params.decayFinal))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamVec2, L::kThicknessMinMax, NOCTURN_FIELD_OFFSET(T, params.thicknessMinMax))
      ->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamFloat, L::kThicknessFactor, NOCTURN_FIELD_OFFSET(T, params.thicknessFactor))
      ->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, L::kColorIntensity, NOCTURN_FIELD_OFFSET(T, params.colorIntensity))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, L::kColorBrightness, NOCTURN_FIELD_OFFSET(T, params.colorBrightness))
      ->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamColor, L::kColorBlack, NOCTURN_FIELD_OFFSET(T, params.blackColor));
  separator();
  desc->AddParam(ParamVec2, L::kFogZMinMax, NOCTURN_FIELD_OFFSET(T, params.fogZMinMax))->SetRange(0.0f, 1000.0f);
  desc->AddParam(ParamFloat, L::kFogPower, NOCTURN_FIELD_OFFSET(T, params.fogPower))->SetRange(1.0f, 100.0f);
  desc->AddParam(ParamColor, L::kFogColor, NOCTURN_FIELD_OFFSET(T, params.fogColor));
  desc->AddParam(ParamBool, L::kTriangleCulling, NOCTURN_FIELD_OFFSET(T, params.triangleCulling));
  separator();
  desc->AddParam(ParamColor, L::kAmbientColor, NOCTURN_FIELD_OFFSET(T, params.ambientColor));
  desc->AddParam(ParamColor, L::kLightColor, NOCTURN_FIELD_OFFSET(T, params.lightColor));
  desc->AddParam(ParamVec3, L::kLightDirection, NOCTURN_FIELD_OFFSET(T, params.lightDirection));
  desc->AddParam(ParamFloat, L::kLightDiffuse, NOCTURN_FIELD_OFFSET(T, params.lightDiffuse))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, L::kLightSpecular, NOCTURN_FIELD_OFFSET(T, params.lightSpecular))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, L::kLightShadow, NOCTURN_FIELD_OFFSET(T, params.lightShadow))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamVec4, L::kMappingFactorUv, NOCTURN_FIELD_OFFSET(T, params.mappingFactorUv));
  desc->AddParam(ParamVec4, L::kMappingFactorMat, NOCTURN_FIELD_OFFSET(T, params.mappingFactorMat));
  desc->AddParam(ParamVec2, L::kShadowBias, NOCTURN_FIELD_OFFSET(T, params.shadowBias))
      ->SetRange(0.0f, 0.1f)
      ->SetOrderedComponents();
  desc->AddParam(ParamVec2, L::kShadowFall, NOCTURN_FIELD_OFFSET(T, params.shadowFall))
      ->SetRange(0.0f, 1.0f)
      ->SetOrderedComponents();
  desc->AddParam(ParamVec4, L::kShadowPosDist, NOCTURN_FIELD_OFFSET(T, params.shadowPosDist));
  desc->AddParam(ParamString, L::kShadowBuffer, NOCTURN_FIELD_OFFSET(T, params.shadowBuffer));
  separator();
  // The item count passed with each array must match its length: 2 for kImport, 4 for kExport.
  desc->AddParam(ParamEnum, L::kImportColor, NOCTURN_FIELD_OFFSET(T, params.importColor))->SetEnumItems(kImport, 2);
  desc->AddParam(ParamEnum, L::kImportDepth, NOCTURN_FIELD_OFFSET(T, params.importDepth))->SetEnumItems(kImport, 2);
  desc->AddParam(ParamEnum, L::kExportColor, NOCTURN_FIELD_OFFSET(T, params.exportColor))->SetEnumItems(kExport, 4);
  desc->AddParam(ParamEnum, L::kExportDepth, NOCTURN_FIELD_OFFSET(T, params.exportDepth))->SetEnumItems(kImport, 2);
  desc->AddParam(ParamBool, "Clear OnStart", NOCTURN_FIELD_OFFSET(T, ClearOnStart));
  separator();
  desc->AddParam(ParamBool, "Debug Color", NOCTURN_FIELD_OFFSET(T, DebugColor));
  desc->AddParam(ParamBool, "Debug Alpha", NOCTURN_FIELD_OFFSET(T, DebugAlpha));
  desc->AddParam(ParamBool, "Debug Glow", NOCTURN_FIELD_OFFSET(T, DebugGlow));
  desc->AddParam(ParamBool, "Debug Depth", NOCTURN_FIELD_OFFSET(T, DebugDepth));
  return desc;
}

// Returns null when there is no current render buffer or no live context. The dynamic_cast also
// gives null when the display in the vector slot is not a VectorDisplay.
VectorDisplay* fxVectorDisplay::CurrentLayer() {
  RenderBuffer* current = RenderBuffer::Current;
  if (!current || !IsGlContextAlive()) return nullptr;
  return dynamic_cast<VectorDisplay*>(current->GetDisplay(kDisplayVector, true));
}

void fxVectorDisplay::OnStartDemo() {
  // Without a live GL context the ring stays without GL objects and draws nothing.
  if (IsGlContextAlive()) history.Create();
  // The block only borrows the ring; the pointer stays valid while this effect lives and is
  // cleared in OnEndDemo.
  params.history = &history;
}

void fxVectorDisplay::OnEndDemo() {
  // The pointers are cleared before the ring is released, so the block never keeps the address of
  // a freed ring.
  params.history = nullptr;
  // The shadow target belongs to another effect; it is lent again by the next shadow pass.
  params.shadowFramebuffer = nullptr;
  history.Release();
}

void fxVectorDisplay::OnItemEnter() {
  VectorDisplay* layer = CurrentLayer();
  if (!layer) return;
  // A new history generation lets the layer treat older ring frames as belonging to the previous
  // run, so trails start afresh.
  ++layer->historyId;
  // Primitives and pen state left from the previous item would otherwise be drawn on the first
  // frame of this one.
  layer->ClearPrimitives();
  layer->penState = 0;
}

void fxVectorDisplay::OnUpdate() {
  VectorDisplay* layer = CurrentLayer();
  if (!layer) return;
  // Clearing the layer's pending bit tells the render buffer that the vector layer is already
  // rendered this frame, so it is not drawn a second time with default parameters.
  RenderBuffer::Current->pendingMask &= ~(1u << kDisplayVector);
  // Rendering uses this effect's block, not the layer's own params.
  layer->Render(&params, false);
}

// The lookup is made only for its side effect: the layer is created if missing, so it exists after
// a seek.
void fxVectorDisplay::OnSeek(int32_t /*frame*/, float /*time*/, float /*framesPerSecond*/) { CurrentLayer(); }
