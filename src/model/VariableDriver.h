// The variable driver: a property follows one float element of a variable or seed, with an
// offset and a scale. Created by the driver factory for type 7 ("Variable").
#pragma once

#include <cstdint>
#include <string>

#include "model/AttribDriver.h"

class VariableItem;

class VariableDriver : public NoneDriver {
 public:
  VariableDriver(fxBase* owner, ParamDesc* target);

  // (element + _fOffset) * _fScale; the element reads 0 when the name does not resolve.
  bool Evaluate(float seconds, float* value) override;
  // Resolves _sVarName once (at the first evaluation); a miss is not retried.
  void Lookup();
  void DrawEditor() override;
  // The element's current value, 0 when it cannot be read.
  float ReadElement() const;

  std::string _sVarName;  // "name", "name.component" or "name[index]"
  VariableItem* variable = nullptr;
  float _fOffset = 0.0f;
  float _fScale = 1.0f;
  int32_t element = 0;
  bool lookedUp = false;
  bool valid = false;
};
