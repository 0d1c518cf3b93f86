// Shader-file effect whose fragment uniforms annotated "ATTR=" become properties of the instance:
// each fxShader carries its own descriptor and a store of 1024 words that holds the uniforms' values,
// which the timeline sets under "PropertiesDynamic", drivers animate and the program uploads.
#pragma once

#include <cstdint>

#include "effects/fxShaderBase.h"

class InstanceClassDesc;

class fxShader : public fxShaderBase {
 public:
  static constexpr int32_t kStoreWords = 1024;

  explicit fxShader(ClassDesc* desc);

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);

  InstanceClassDesc* instanceDescriptor = nullptr;  // owned through fxBase::descriptor
  uint32_t store[kStoreWords] = {};
};
