// The camera reference: the search up the nesting chain and the per-frame publishing.
#include "effects/fxCameraReference.h"

#include "effects/fxCamera.h"
#include "model/Sequence.h"

ClassDesc* fxCameraReference::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxCameraReference", &fxCameraReference::Create);
  return &desc;
}

fxBase* fxCameraReference::Create(ClassDesc* desc) { return CreateEffect<fxCameraReference>(desc); }

void fxCameraReference::FindCamera(Sequence* sequence) {
  while (sequence && !FxCamera.empty()) {
    SequenceFx* found = sequence->FindFx(FxCamera);
    if (found) {
      if (found->IsKindOf("fxCamera")) Camera = dynamic_cast<fxCamera*>(found);
      return;
    }
    const auto* player = dynamic_cast<const fxBase*>(sequence->ownerEffect);
    sequence = player ? player->ownerSequence : nullptr;
  }
}

void fxCameraReference::OnStartDemo() { FindCamera(ownerSequence); }

// The camera may be deleted with its timeline once the demo ends; the pointer must not outlive it.
void fxCameraReference::OnEndDemo() { Camera = nullptr; }

void fxCameraReference::OnUpdate() {
  if (Camera) Camera->ApplyToRenderBuffer();
}
