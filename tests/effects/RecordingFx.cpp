// The recording test effect's class descriptor.
#include "RecordingFx.h"

#include "effects/FxClassRegistry.h"

namespace {
// Item names of the "Mode" enum parameter. The count of 3 given to SetEnumItems below must match
// this array's length.
const char* const kModes[] = {"Off", "On", "Auto"};
}  // namespace

// The list is a function-local static, created on first use and shared by every RecordingFx.
// Record appends to it and nothing here clears it, so tests clear it themselves.
std::vector<std::string>& RecordingFx::Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Built once, with fxBase's descriptor as parent, "fxRecording" as the class name timeline files
// use, and Create as its factory.
ClassDesc* RecordingFx::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxRecording", &RecordingFx::Create);
  return &desc;
}

fxBase* RecordingFx::Create(ClassDesc* desc) { return CreateEffect<RecordingFx>(desc); }

// The static is initialised by the lambda only on the first call. Later calls return the same
// descriptor without adding parameters or registering again, so every test's SetUp may call this.
// Each parameter maps a property name to its field's offset.
ClassDesc* RecordingFx::Register() {
  static ClassDesc* registered = [] {
    FxClassRegistry& registry = FxClassRegistry::Get();
    ClassDesc* desc = GetClassDesc();
    desc->category = "Test";
    desc->AddParam(ParamFloat, "Value", NOCTURN_FIELD_OFFSET(RecordingFx, Value))->SetRange(0.0f, 1.0f);
    desc->AddParam(ParamInt, "Count", NOCTURN_FIELD_OFFSET(RecordingFx, Count));
    desc->AddParam(ParamBool, "Flag", NOCTURN_FIELD_OFFSET(RecordingFx, Flag));
    desc->AddParam(ParamEnum, "Mode", NOCTURN_FIELD_OFFSET(RecordingFx, Mode))->SetEnumItems(kModes, 3);
    desc->AddParam(ParamString, "Label", NOCTURN_FIELD_OFFSET(RecordingFx, Label));
    desc->AddParam(ParamFilePath, "Path", NOCTURN_FIELD_OFFSET(RecordingFx, Path));
    registry.Register(desc);
    return desc;
  }();
  return registered;
}
