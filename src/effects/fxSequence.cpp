// The nested timeline effect: loading with a guard against files that include themselves, start,
// stop and advance of the owned Sequence.
#include "effects/fxSequence.h"

#include <algorithm>

#include "core/DataArchive.h"
#include "core/LogConsole.h"

namespace {
std::string TimelineKey(std::string path) {
  NormalizeDataPath(path);
  path = MakeDataRelativePath(path);
  // ".\seq\a.seq" normalises to "/seq/a.seq", which names the same file as "seq/a.seq".
  path.erase(0, path.find_first_not_of('/'));
  return path;
}
}  // namespace

fxSequence::fxSequence(ClassDesc* desc) : fxBase(desc) { nested.ownerEffect = this; }

fxSequence::~fxSequence() {
  // The nested effects leave through their own states before the Sequence member goes.
  nested.Clear();
}

ClassDesc* fxSequence::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxSequence", &fxSequence::Create);
  return &desc;
}

fxBase* fxSequence::Create(ClassDesc* desc) { return CreateEffect<fxSequence>(desc); }

ClassDesc* fxSequence::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Global";
  desc->color = 0xff193606u;
  desc->AddParam(ParamFilePath, "Sequence File", NOCTURN_FIELD_OFFSET(fxSequence, SequenceFile))
      ->SetFileFilter(".seq")
      ->SetFileFolder("seq");
  desc->AddParam(ParamButton, "Sync Duration", NOCTURN_FIELD_OFFSET(fxSequence, SyncDurationButton));
  desc->AddParam(ParamInt, "FrameSeek", NOCTURN_FIELD_OFFSET(fxSequence, FrameSeek));
  desc->AddParam(ParamFloat, "TimeScale", NOCTURN_FIELD_OFFSET(fxSequence, TimeScale))->SetRange(0.0f, 2.0f);
  return desc;
}

bool fxSequence::IsOnLoadingChain(const std::string& file) const {
  const std::string key = TimelineKey(file);
  for (const Sequence* s = ownerSequence; s;) {
    if (TimelineKey(s->path) == key) return true;
    const auto* player = dynamic_cast<const fxBase*>(s->ownerEffect);
    s = player ? player->ownerSequence : nullptr;
  }
  return false;
}

void fxSequence::OnStartDemo() {
  nested.ownerEffect = this;
  if (IsOnLoadingChain(SequenceFile)) {
    LogPrintf(GetLog(), "[fxSequence] \"%s\": %s is already playing around this item; it is not nested again\n",
              Name.c_str(), SequenceFile.c_str());
    return;
  }
  nested.LoadSequence(SequenceFile, true, false);
}

void fxSequence::OnEndDemo() { nested.Clear(); }

void fxSequence::OnItemEnter() {
  nested.Start();
  if (FrameSeek > 0) {
    const float fps = FramesPerSecond;
    nested.time =
        std::clamp(nested.time + static_cast<float>(FrameSeek) / fps, 0.0f, static_cast<float>(nested.endFrame) / fps);
  }
}

void fxSequence::OnItemLeave() { nested.Stop(); }

void fxSequence::AdvanceNested() {
  // Once past its end the nested timeline rests there, its effects stopped, until the next entry.
  if (!nested.playing) return;
  fxBase* const self = Current;
  nested.Update(TimeScale * delta);
  Current = self;
}

void fxSequence::OnUpdate() { AdvanceNested(); }

void fxSequence::SyncDuration(fxBase* owner) {
  auto* fx = dynamic_cast<fxSequence*>(owner);
  if (!fx || !fx->item) return;
  fx->item->FrameEnd = fx->item->FrameStart + fx->nested.endFrame;
}
