// Class descriptor, parameters and lifecycle of fxBufferDefault.
#include "effects/fxBufferDefault.h"

#include "effects/fxBufferDisplay.h"
#include "gpu/RenderBuffer.h"
#include "model/Sequence.h"

namespace {
// The index order matches Modes: 0 is kBindSpecific and 1 is kUnbindToPrevious.
const char* const kModes[] = {"Bind to specific buffer...", "Unbind to previous buffer of..."};
}  // namespace

ClassDesc* fxBufferDefault::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxBufferDefault", &fxBufferDefault::Create);
  return &desc;
}

fxBase* fxBufferDefault::Create(ClassDesc* desc) { return CreateEffect<fxBufferDefault>(desc); }

ClassDesc* fxBufferDefault::InitClassDesc() {
  using T = fxBufferDefault;
  ClassDesc* desc = GetClassDesc();
  desc->category = "Buffer";
  desc->color = 0xffeea600u;
  desc->AddParam(ParamBool, "Debug Color", NOCTURN_FIELD_OFFSET(T, DebugColor));
  desc->AddParam(ParamBool, "Debug Alpha", NOCTURN_FIELD_OFFSET(T, DebugAlpha));
  desc->AddParam(ParamBool, "Debug Depth", NOCTURN_FIELD_OFFSET(T, DebugDepth));
  desc->AddParam(ParamEnum, "Mode", NOCTURN_FIELD_OFFSET(T, Mode))->SetEnumItems(kModes, 2);
  desc->AddParam(ParamString, "FxBufferDisplay", NOCTURN_FIELD_OFFSET(T, FxBufferDisplay));
  return desc;
}

void fxBufferDefault::OnStartDemo() {
  // A restart drops the link made by the previous start before searching again.
  if (found) RemoveDependency(found);
  found = nullptr;
  if (FxBufferDisplay.empty() || !ownerSequence) return;
  // The cast gives null when the named item is not a fxBufferDisplay. found then stays null, and
  // OnUpdate binds null.
  found =
      dynamic_cast<fxBufferDisplay*>(ownerSequence->FindFxWithAttribute(FxBufferDisplay.c_str(), "fxBufferDisplay"));
  if (found) AddDependency(found);
}

void fxBufferDefault::OnEndDemo() {
  if (found) RemoveDependency(found);
  found = nullptr;
}

void fxBufferDefault::OnDependencyLost(Dependency* lost) {
  // Only the loss of the found effect clears it; other lost dependencies are ignored.
  if (lost == found) found = nullptr;
}

void fxBufferDefault::OnUpdate() {
  if (Mode == kUnbindToPrevious) {
    // With no named effect, the unbind works on whatever buffer is current.
    RenderBuffer* buffer = found ? found->GetRenderBuffer() : RenderBuffer::Current;
    if (!buffer || !buffer->previous) return;
    RenderBuffer* previous = buffer->previous;
    buffer->previous = nullptr;  // a second unbind finds nothing to go back to
    RenderBuffer::Bind(previous);
    return;
  }
  // Binding null, when nothing was found, selects the main buffer. The viewport is then set from
  // whichever buffer ended up current.
  RenderBuffer::Bind(found ? found->GetRenderBuffer() : nullptr);
  if (RenderBuffer::Current) RenderBuffer::Current->SetViewport();
}
