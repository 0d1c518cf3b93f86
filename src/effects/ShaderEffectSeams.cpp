// The shader layer's seams filled with the effect base, the variable lookup and the descriptors.
#include "effects/ShaderEffectSeams.h"

#include "core/LogConsole.h"
#include "effects/fxBase.h"
#include "model/ClassDesc.h"
#include "model/Sequence.h"
#include "model/Variable.h"
#include "shaders/Shader.h"

namespace {
float EffectTime(int32_t source) {
  const fxBase* fx = fxBase::Current;
  if (!fx) return 0.0f;
  const Sequence* sequence = fx->ownerSequence;
  switch (source) {
    case TIME_FX:
      return fx->localTime;
    case TIME_SEQUENCE:
      return sequence ? sequence->time : fx->localTime;
    case TIME_DEMO:
      if (!sequence) return fx->localTime;
      // One level up: the time of the sequence that holds the nested-sequence effect.
      if (const SequenceFx* player = sequence->ownerEffect) {
        return player->ownerSequence ? player->ownerSequence->time : player->localTime;
      }
      return sequence->time;
    default:
      return 0.0f;
  }
}

float EffectFade() { return fxBase::Current ? fxBase::Current->GetFade() : 1.0f; }

VariableItem* FindBinding(const char* name, int32_t* component) { return FindVariable(name, component); }

BoundValues ValuesOfVariable(const VariableItem* variable) {
  BoundValues values;
  if (!variable) return values;
  values.ints = variable->intValues;
  values.floats = variable->floatValues;
  values.bytes = variable->valueSize;
  return values;
}

bool DescriptorHasParam(InstanceClassDesc* descriptor, const char* name) {
  return descriptor && name && descriptor->FindParam(name) != nullptr;
}

// Parameter types whose values are 4-byte words (bools one byte): the only ones that may address
// a uniform's words. Texts, files, buttons and texture or video records would be objects there.
bool IsWordType(int32_t type) {
  switch (type) {
    case ParamString:
    case ParamFilePath:
    case ParamSeparator:
    case ParamButton:
    case ParamArray:
    case ParamTexture:
    case ParamVideo:
      return false;
    default:
      return type >= 0 && type < ParamTypeCount;
  }
}

// True when every value the parameter reaches lies in [begin, end) or is the count word.
bool LeavesInside(const ParamDesc& desc, uint64_t begin, uint64_t end, uint64_t countWord, bool hasCountWord) {
  if (desc.HasChildren()) {
    for (const auto& child : desc.children) {
      if (!LeavesInside(*child, begin, end, countWord, hasCountWord)) return false;
    }
    return true;
  }
  if (!desc.IsLeaf()) return true;
  if (!IsWordType(desc.type)) return false;
  if (hasCountWord && desc.offset == countWord) return true;
  return desc.offset >= begin && desc.offset + 4 <= end;
}

bool AddShaderParam(InstanceClassDesc* descriptor, const ShaderParamRequest& request) {
  if (!descriptor || !request.name || !IsWordType(request.paramType)) return false;
  ParamDesc* param = request.array ? descriptor->AddParamArray(request.name, request.paramType, request.stride,
                                                               request.offset, request.countOffset, request.count)
                                   : descriptor->AddParam(request.paramType, request.name, request.offset);
  if (!LeavesInside(*param, request.offset, request.offset + request.bytes, request.countOffset, request.array)) {
    LogPrintf(GetLog(), "[Shader] parameter %s does not fit its uniform's values; none made\n", request.name);
    descriptor->params.pop_back();
    return false;
  }
  if (request.hasRange) {
    // An array's ".size" child keeps its own range (0 to the declared count).
    for (size_t i = request.array ? 1 : 0; i < param->children.size(); ++i) {
      if (request.intRange)
        param->children[i]->SetRangeInt(static_cast<int32_t>(request.min), static_cast<int32_t>(request.max));
      else
        param->children[i]->SetRange(request.min, request.max);
    }
    if (!request.array) {
      if (request.intRange)
        param->SetRangeInt(static_cast<int32_t>(request.min), static_cast<int32_t>(request.max));
      else
        param->SetRange(request.min, request.max);
    }
  }
  return true;
}
}  // namespace

void InstallShaderEffectSeams() {
  static const bool installed = [] {
    SetShaderEffectTimeSource(&EffectTime);
    SetShaderFadeSource(&EffectFade);
    ShaderModelSeams seams;
    seams.findBinding = &FindBinding;
    seams.boundValues = &ValuesOfVariable;
    seams.hasParam = &DescriptorHasParam;
    seams.addParam = &AddShaderParam;
    SetShaderModelSeams(seams);
    return true;
  }();
  (void)installed;
}
