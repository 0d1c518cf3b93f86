// The variable driver: lookup of its element and evaluation.
#include "model/VariableDriver.h"

#include "model/Variable.h"

VariableDriver::VariableDriver(fxBase* owner, ParamDesc* target) : NoneDriver(owner, target) {
  AddString("_sVarName", &_sVarName);
  AddFloat("_fOffset", &_fOffset, 0);
  AddFloat("_fScale", &_fScale, 0);
}

void VariableDriver::Lookup() {
  element = 0;
  variable = FindVariable(_sVarName.c_str(), &element);
  lookedUp = true;
  // valueSize counts bytes, four per float, so a variable with valueSize 12 accepts elements 0..2;
  // any miss leaves valid false, and later reads give 0.
  valid = variable && element >= 0 && variable->floatValues && static_cast<uint64_t>(element) < variable->valueSize / 4;
}

float VariableDriver::ReadElement() const {
  if (!valid || !variable || !variable->floatValues || element < 0) return 0.0f;
  if (static_cast<uint64_t>(element) * 4 >= variable->valueSize) return 0.0f;
  return variable->floatValues[element];
}

bool VariableDriver::Evaluate(float /*seconds*/, float* value) {
  if (!lookedUp) Lookup();
  // For example, element 0.5 with offset 0.25 and scale 2 gives 1.5. The call returns true even
  // when the name never resolved.
  if (value) *value = (ReadElement() + _fOffset) * _fScale;
  return true;
}
