// The effect reference: the search in the main timeline, the clone and the forwarding.
#include "effects/fxReference.h"

#include <json/value.h>

#include "core/DataArchive.h"
#include "effects/FxClassRegistry.h"
#include "model/Sequence.h"

namespace {
// Two spellings of the same file compare equal once the path is normalised, made relative to the
// data folder and stripped of its leading slashes.
std::string TimelineKey(std::string path) {
  NormalizeDataPath(path);
  path = MakeDataRelativePath(path);
  path.erase(0, path.find_first_not_of('/'));
  return path;
}

// The first item, tracks then items, that the test accepts.
template <typename Test>
SequenceItem* FindItem(Sequence& sequence, Test test) {
  // Tracks and their items are scanned in order, and the first item the test accepts wins. Items
  // without an effect are skipped before the test runs, so a test may dereference item.effect. The
  // returned pointer points into the sequence and is only valid while that sequence lives.
  for (auto& track : sequence.tracks) {
    for (SequenceItem& item : track->items) {
      if (item.effect && test(item)) return &item;
    }
  }
  return nullptr;
}
}  // namespace

// The search goes to the application's timeline unless the Sequence File property names another
// one.
fxReference::fxReference(ClassDesc* desc) : fxBase(desc), SequenceFile(ApplicationTimelinePath) {}

// Destroying the clone's item also deletes the clone.
fxReference::~fxReference() { DropClone(); }

ClassDesc* fxReference::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxReference", &fxReference::Create);
  return &desc;
}

fxBase* fxReference::Create(ClassDesc* desc) { return CreateEffect<fxReference>(desc); }

ClassDesc* fxReference::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  // A descriptor that already has parameters is returned as it is, so a second call adds no
  // duplicates.
  if (!desc->params.empty()) return desc;
  desc->category = "Global";
  desc->color = 0xff57494au;
  desc->AddParam(ParamFilePath, "Sequence File", NOCTURN_FIELD_OFFSET(fxReference, SequenceFile))
      ->SetFileFilter(".seq")
      ->SetFileFolder("seq");
  desc->AddParam(ParamString, "Fx Name", NOCTURN_FIELD_OFFSET(fxReference, FxName));
  return desc;
}

void fxReference::DropClone() {
  if (!clone) return;
  // The item takes its effect to state 0 (its end of demo) and deletes it.
  clone = nullptr;
  cloneItem.reset();
}

void fxReference::OnStartDemo() {
  DropClone();
  // Nothing is cloned without a name or a file, or outside a sequence. Nothing is cloned when this
  // sequence is itself played by an effect, because the referenced effect then runs in the
  // enclosing timeline.
  if (FxName.empty() || SequenceFile.empty() || !ownerSequence || ownerSequence->ownerEffect) return;

  Sequence main(0);
  // The timeline is loaded into a local only for the search, and a load failure leaves the
  // reference without a clone.
  if (!main.LoadSequence(SequenceFile, false, false)) return;
  const std::string current = TimelineKey(ownerSequence->path);
  // This finds the fxSequence item whose Sequence File resolves to the same file as the sequence
  // playing this reference.
  SequenceItem* playing = FindItem(main, [&current](SequenceItem& item) {
    const auto* fx = dynamic_cast<const fxBase*>(item.effect);
    if (!fx || !fx->descriptor || fx->descriptor->className != "fxSequence") return false;
    const ParamDesc* file = fx->descriptor->FindParam("Sequence File");
    const std::string* path = file ? ParamStringField(static_cast<const void*>(fx), *file) : nullptr;
    return path && TimelineKey(*path) == current;
  });
  // The reference is the first effect named FxName whose frames overlap the playing item. The
  // ranges are half-open: a playing item at [100,200) and an item at [200,300) do not overlap,
  // because 200 < 200 is false.
  SequenceItem* referenced = playing ? FindItem(main,
                                                [this, playing](SequenceItem& item) {
                                                  return item.effect->Name == FxName &&
                                                         playing->FrameStart < item.FrameEnd &&
                                                         item.FrameStart < playing->FrameEnd;
                                                })
                                     : nullptr;
  auto* source = referenced ? dynamic_cast<fxBase*>(referenced->effect) : nullptr;
  // The class descriptor, not the source's: a per-instance descriptor goes with the source.
  ClassDesc* classDesc =
      source && source->descriptor ? FxClassRegistry::Get().Find(source->descriptor->className) : nullptr;
  if (classDesc && classDesc->factory) {
    fxBase* copy = classDesc->factory(classDesc);
    if (copy) {
      // The copy takes the source's static and dynamic properties, and then the drivers stored
      // with the static ones.
      Json::Value properties(Json::objectValue), dynamicProperties(Json::objectValue);
      source->SaveProperties(properties, dynamicProperties);
      copy->LoadProperties(properties);
      copy->LoadProperties(dynamicProperties);
      copy->LoadAttribDrivers(properties);
      // The clone's item starts at frame 0 and keeps the referenced length: an item at 150..400
      // becomes 0..250.
      cloneItem =
          std::make_unique<SequenceItem>(0, referenced->FrameEnd - referenced->FrameStart, copy, referenced->enabled);
      clone = copy;
      clone->SetState(FxStateDemoStarted);  // its start of demo and viewport sources
    }
  }
  // Clearing the local timeline invalidates playing, referenced and source, so only the
  // independent copy survives.
  main.Clear();
}

void fxReference::OnEndDemo() { DropClone(); }

void fxReference::OnSequenceStart() {
  if (clone) clone->SetState(FxStateSequenceStarted);
}

void fxReference::OnSequenceStop() {
  if (clone) clone->SetState(FxStateDemoStarted);
}

void fxReference::OnItemEnter() {
  // The clone starts its item only when it has reached the sequence-started state.
  if (clone && clone->state == FxStateSequenceStarted) clone->StartItem();
}

void fxReference::OnItemLeave() {
  if (clone) clone->SetState(FxStateSequenceStarted);
}

void fxReference::OnUpdate() {
  if (!clone) return;
  // The clone runs on this item's state, time step and time rather than its own.
  clone->state = state;
  clone->pendingDelta = delta;
  clone->localTime = previousTime;
  // ExternalUpdate may change fxBase::Current, so it is restored for the rest of this frame's
  // update.
  fxBase* const self = Current;
  clone->ExternalUpdate();
  Current = self;
}

void fxReference::OnSeek(int32_t frame, float time, float framesPerSecond) {
  if (clone) clone->OnSeek(frame, time, framesPerSecond);
}

void fxReference::RenamePropertyKey(std::string& key) {
  if (clone) clone->RenamePropertyKey(key);
}
