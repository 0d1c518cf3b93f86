// Copies between parameter blocks of the display kinds.
#include "display/DisplayKinds.h"

// A block of another kind is ignored: copying it as this kind would read past its end.
void VectorDisplayParams::CopyFrom(const DisplayParams* other) {
  const auto* source = dynamic_cast<const VectorDisplayParams*>(other);
  if (source && source != this) *this = *source;
}

void FluidDisplayParams::CopyFrom(const DisplayParams* other) {
  if (!other) {
    *this = FluidDisplayParams{};
    return;
  }
  const auto* source = dynamic_cast<const FluidDisplayParams*>(other);
  if (source && source != this) *this = *source;
}
