// Effect buffers and texture variables by name for gpu's Texture, and the texture property layout.
#include "effects/TextureNameLookups.h"

#include <string>

#include "effects/fxBase.h"
#include "gpu/Texture.h"
#include "model/ParamDesc.h"
#include "model/Sequence.h"
#include "model/Variable.h"

namespace {

// Nested sequences are few levels deep; the bound only guards against a cycle of owners.
constexpr int32_t kMaxSequenceNesting = 64;

bool FindEffectBuffer(Sequence* sequence, const std::string& effectName, RenderBuffer** buffer, Dependency** effect) {
  for (int32_t depth = 0; sequence && depth < kMaxSequenceNesting; ++depth) {
    auto* fx = dynamic_cast<fxBase*>(sequence->FindFx(effectName));
    if (fx && fx->renderBuffer) {
      // Effects are Dependency objects: the link clears the texture's pointer when the effect goes.
      *buffer = fx->renderBuffer;
      *effect = fx;
      return true;
    }
    // Not here: the sequence of the nested-sequence effect that plays this one.
    sequence = sequence->ownerEffect ? sequence->ownerEffect->ownerSequence : nullptr;
  }
  return false;
}

VariableItem* FindTextureVariable(const std::string& name, int32_t* component) {
  int32_t index = 0;
  VariableItem* variable = FindVariable(name.c_str(), &index);
  if (!variable || !variable->textureValues) return nullptr;
  *component = index;
  return variable;
}

Texture* TextureOfVariable(VariableItem* variable, int32_t component) {
  if (!variable || !variable->textureValues) return nullptr;
  if (component < 0 || static_cast<uint64_t>(component) >= variable->valueSize) return nullptr;
  return &variable->textureValues[component];
}

const std::string* VariableName(const VariableItem* variable) { return variable ? &variable->name : nullptr; }

}  // namespace

void InstallTextureNameLookups() {
  TextureNameLookups lookups;
  lookups.findEffectBuffer = &FindEffectBuffer;
  lookups.findTextureVariable = &FindTextureVariable;
  lookups.variableTexture = &TextureOfVariable;
  lookups.variableName = &VariableName;
  SetTextureNameLookups(lookups);

  TextureParamLayout layout;
  const uint64_t base = NOCTURN_FIELD_OFFSET(Texture, settings);
  layout.file = base + NOCTURN_FIELD_OFFSET(TextureSettings, fileName);
  layout.ref = base + NOCTURN_FIELD_OFFSET(TextureSettings, bufferName);
  layout.filter = base + NOCTURN_FIELD_OFFSET(TextureSettings, filter);
  layout.wrapU = base + NOCTURN_FIELD_OFFSET(TextureSettings, wrapU);
  layout.wrapV = base + NOCTURN_FIELD_OFFSET(TextureSettings, wrapV);
  layout.setupUv = NOCTURN_FIELD_OFFSET(Texture, SetupUV);
  layout.setupMat = NOCTURN_FIELD_OFFSET(Texture, SetupMat);
  RegisterTextureParamLayout(layout);
}
