// Values held to what an effect can hold, with their once-per-effect lines.
#include "effects/ValuesInRange.h"

#include "core/RangeNotes.h"
#include "effects/fxBase.h"
#include "model/ClassDesc.h"
#include "model/ParamDesc.h"

// With a descriptor whose className is Blur and an effect named Main, this gives Blur "Main";
// without a descriptor, ? stands for the class.
std::string EffectNoteName(const fxBase& fx) {
  return (fx.descriptor ? fx.descriptor->className : std::string("?")) + " \"" + fx.Name + "\"";
}

void NoteEffectValue(const fxBase& fx, const std::string& property, double given, double used) {
  NoteValueOutOfRange(&fx, EffectNoteName(fx), property, given, used);
}

// Example: value 12 with min 0 and max 10 gives 10 and notes given 12, used 10; a value already
// inside passes through with no note.
int32_t IntInRange(const fxBase& fx, const char* property, int32_t value, int32_t min, int32_t max) {
  const int32_t used = value < min ? min : value > max ? max : value;
  if (used != value) NoteEffectValue(fx, property, value, used);
  return used;
}

// Only an int slider with a declared range clamps; no descriptor, no such property, another type
// or no range returns the value unchanged.
int32_t IntInDeclaredRange(const fxBase& fx, const char* property, int32_t value) {
  const ParamDesc* desc = fx.descriptor ? fx.descriptor->FindParam(property) : nullptr;
  if (!desc || desc->type != ParamIntSlider || !desc->range) return value;
  return IntInRange(fx, property, value, desc->range->minInt, desc->range->maxInt);
}
