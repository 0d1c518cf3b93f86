// Class descriptor and factory of fxMusicReference.
#include "effects/fxMusicReference.h"

#include "core/DataArchive.h"
#include "model/Sequence.h"

ClassDesc* fxMusicReference::GetClassDesc() {
  // The parent descriptor is fxMusic's, so a reference is registered as a kind of soundtrack; the
  // function-local static builds it once, on the first call.
  static ClassDesc desc(fxMusic::GetClassDesc(), "fxMusicReference", &fxMusicReference::Create);
  return &desc;
}

fxBase* fxMusicReference::Create(ClassDesc* desc) {
  fxBase* fx = CreateEffect<fxMusicReference>(desc);
  // A failed creation returns null unchanged; only an effect that was created is given the
  // application's timeline path.
  if (fx) static_cast<fxMusicReference*>(fx)->SequenceFile = ApplicationTimelinePath;
  return fx;
}

ClassDesc* fxMusicReference::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Sound";
  desc->color = 0xffda9ffbu;
  if (desc->params.empty()) {
    desc->AddParam(ParamFilePath, "Sequence File", NOCTURN_FIELD_OFFSET(fxMusicReference, SequenceFile))
        ->SetFileFilter(".seq")
        ->SetFileFolder("seq");
  }
  return desc;
}
