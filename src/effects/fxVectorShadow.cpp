// Class descriptor, parameters and the per-frame shadow pass of fxVectorShadow.
#include "effects/fxVectorShadow.h"

#include <algorithm>
#include <cstring>

#include "display/VectorDisplay.h"
#include "effects/fxBufferDisplay.h"
#include "effects/fxShaderBase.h"
#include "effects/fxVectorDisplay.h"
#include "gpu/RenderBuffer.h"
#include "model/Sequence.h"

// The first variable of that name that uploads (constants do not) takes up to 16 floats of the
// matrix into the pass's value block; a bound program gets it at once, another at its next bind.
bool WriteShadowMatrixIntoShaderPass(fxBase* effect, const std::string& name, const float* matrix) {
  // Only shader-file passes are handled; any other effect, or a pass without a value block,
  // returns false without writing.
  auto* pass = dynamic_cast<fxShaderBase*>(effect);
  if (!pass || !pass->program.block) return false;
  shShader& program = pass->program;
  for (ShaderVariable& variable : program.variables) {
    // Constants never upload and are skipped; the first uploadable variable whose name matches is
    // the only one written.
    if (variable.constantState != 0 || variable.name != name) continue;
    // At most 16 floats are copied, from the start of the column-major matrix. A variable of size
    // 4 therefore gets only the first column.
    const uint32_t n = std::min<uint32_t>(variable.size, 16u);
    // Bounds are checked in 64 bits before writing. With dataSlot 60, n 16 and capacity 64, 76 is
    // larger than 64, so false is returned and nothing is copied.
    if (variable.dataSlot < 0 || variable.dataSlot + static_cast<int64_t>(n) > program.blockCapacity) return false;
    std::memcpy(program.block + variable.dataSlot, matrix, n * sizeof(float));
    // A size-0 variable copies nothing and is not uploaded, but it still counts as found.
    if (n > 0 && CurrentShader == &program) program.UploadVariable(variable);
    return true;
  }
  return false;
}

namespace {
// The function-pointer hook that OnUpdate calls; it starts as the default writer.
ShadowMatrixWriter shadowMatrixWriter = &WriteShadowMatrixIntoShaderPass;
}  // namespace

void SetShadowMatrixWriter(ShadowMatrixWriter writer) {
  // Null puts the default back, so the hook is never left empty by this setter.
  shadowMatrixWriter = writer ? writer : &WriteShadowMatrixIntoShaderPass;
}

ClassDesc* fxVectorShadow::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxVectorShadow", &fxVectorShadow::Create);
  return &desc;
}

fxBase* fxVectorShadow::Create(ClassDesc* desc) { return CreateEffect<fxVectorShadow>(desc); }

ClassDesc* fxVectorShadow::InitClassDesc() {
  using T = fxVectorShadow;
  ClassDesc* desc = GetClassDesc();
  desc->category = "Vector";
  desc->color = 0xff5ceaf4u;
  desc->AddParam(ParamString, "Vector Buffer", NOCTURN_FIELD_OFFSET(T, VectorBuffer))
      ->SetTooltip("DisplayBuffer destination where the shadow will be render in the depth buffer");
  desc->AddParam(ParamString, "Vector Display", NOCTURN_FIELD_OFFSET(T, VectorDisplayName))
      ->SetTooltip("VectorDisplay source where the shadow params are set");
  desc->AddParam(ParamBool, "Clear", NOCTURN_FIELD_OFFSET(T, Clear));
  desc->AddParam(ParamString, "Shader", NOCTURN_FIELD_OFFSET(T, Shader))
      ->SetTooltip("fxShader which need the shadow matrix");
  desc->AddParam(ParamString, "ShaderVarMat", NOCTURN_FIELD_OFFSET(T, ShaderVarMat))
      ->SetTooltip("Shader variable name which will receive the shadow ortho matrix");
  return desc;
}

void fxVectorShadow::Forget() {
  // Each dependency that is still linked is removed before the pointers are dropped, so no loss
  // notification can arrive for an effect this pass no longer tracks.
  for (Dependency* d : {static_cast<Dependency*>(bufferEffect), static_cast<Dependency*>(displayEffect),
                        static_cast<Dependency*>(shaderEffect)}) {
    if (d) RemoveDependency(d);
  }
  bufferEffect = nullptr;
  displayEffect = nullptr;
  shaderEffect = nullptr;
}

void fxVectorShadow::OnStartDemo() {
  // Starting again first drops the previous links; otherwise a second start would add each
  // dependency twice.
  Forget();
  if (!ownerSequence) return;
  auto find = [this](const std::string& name, const char* className) -> fxBase* {
    // An empty name searches nothing and links nothing.
    if (name.empty()) return nullptr;
    auto* fx = dynamic_cast<fxBase*>(ownerSequence->FindFxWithAttribute(name.c_str(), className));
    if (fx) AddDependency(fx);
    return fx;
  };
  // The search already filters by class attribute; the cast also yields null for any effect of
  // another type.
  bufferEffect = dynamic_cast<fxBufferDisplay*>(find(VectorBuffer, "fxBufferDisplay"));
  displayEffect = dynamic_cast<fxVectorDisplay*>(find(VectorDisplayName, "fxVectorDisplay"));
  shaderEffect = find(Shader, "fxShader");
}

void fxVectorShadow::OnEndDemo() { Forget(); }

void fxVectorShadow::OnDependencyLost(Dependency* lost) {
  // Each pointer is compared on its own, so a lost effect clears exactly the slot that held it,
  // and OnUpdate then skips what depends on it.
  if (lost == bufferEffect) bufferEffect = nullptr;
  if (lost == displayEffect) displayEffect = nullptr;
  if (lost == shaderEffect) shaderEffect = nullptr;
}

void fxVectorShadow::OnUpdate() {
  // Without a VectorBuffer effect the main render buffer is used. A linked effect whose buffer is
  // null stops the pass.
  RenderBuffer* source = bufferEffect ? bufferEffect->GetRenderBuffer() : &MainRenderBuffer;
  if (!source) return;
  // false: the layer is not created here, because a buffer without vector content has nothing to
  // cast.
  auto* layer = dynamic_cast<VectorDisplay*>(source->GetDisplay(kDisplayVector, false));
  if (!layer || !displayEffect) return;
  // The target is looked up by name every frame from the display's block, so a changed
  // shadowBuffer applies on the next frame.
  const std::string& targetName = displayEffect->params.shadowBuffer;
  if (targetName.empty() || !displayEffect->ownerSequence) return;
  auto* target = dynamic_cast<fxBufferDisplay*>(
      displayEffect->ownerSequence->FindFxWithAttribute(targetName.c_str(), "fxBufferDisplay"));
  if (!target) return;
  RenderBuffer* targetBuffer = target->GetRenderBuffer();
  Framebuffer* framebuffer = targetBuffer ? targetBuffer->framebuffer.get() : nullptr;
  if (!framebuffer) return;
  // The layer's block takes the display's settings for the shadow pass, while RenderShadow reads
  // the display's block itself.
  layer->params.CopyFrom(&displayEffect->params);
  layer->RenderShadow(framebuffer, &displayEffect->params, Clear);
  // The layer's copy lends nothing past this pass.
  layer->params.history = nullptr;
  layer->params.shadowFramebuffer = nullptr;
  // The matrix comes from the same display block that was just rendered, so the shader samples
  // with the projection the shadow was drawn with.
  if (shaderEffect && !ShaderVarMat.empty() && shadowMatrixWriter) {
    const glm::mat4 m = VectorDisplayParams::GetShadowMatrix(displayEffect->params);
    shadowMatrixWriter(shaderEffect, ShaderVarMat, &m[0][0]);
  }
}
