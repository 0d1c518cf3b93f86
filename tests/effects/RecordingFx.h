// Test effects: an effect class that records every lifecycle call and update into a shared list,
// with one property of each scalar kind, and a driver that records the times it is evaluated at.
#pragma once

#include <string>
#include <vector>

#include "effects/fxBase.h"
#include "model/AttribDriver.h"

class RecordingFx : public fxBase {
 public:
  using fxBase::fxBase;
  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Declares the properties once and registers the class once per process; returns the class.
  static ClassDesc* Register();

  void OnStartDemo() override { Record("OnStartDemo"); }
  void OnEndDemo() override { Record("OnEndDemo"); }
  void OnSequenceStart() override { Record("OnSequenceStart"); }
  void OnSequenceStop() override { Record("OnSequenceStop"); }
  void OnItemEnter() override { Record("OnItemEnter"); }
  void OnItemLeave() override { Record("OnItemLeave"); }
  void OnUpdate() override { Record("OnUpdate"); }
  void OnSeek(int32_t frame, float, float) override { Record("OnSeek " + std::to_string(frame)); }
  void OnPropertyLoaded(ParamDesc* desc) override { loaded.push_back(desc->name); }
  void RenamePropertyKey(std::string& key) override {
    if (key == "OldValue") key = "Value";
  }

  void Record(const std::string& call) { Calls().push_back(Name + " " + call); }
  static std::vector<std::string>& Calls();

  float Value = 0.25f;
  int32_t Count = 7;
  bool Flag = false;
  int32_t Mode = 0;
  std::string Label = "label";
  std::string Path;
  std::vector<std::string> loaded;
};

// A driver whose value is the time it is evaluated at; it records every evaluation.
class RecordingDriver : public NoneDriver {
 public:
  using NoneDriver::NoneDriver;
  bool Evaluate(float seconds, float* value) override {
    times.push_back(seconds);
    *value = seconds;
    return true;
  }
  std::vector<float> times;
};
