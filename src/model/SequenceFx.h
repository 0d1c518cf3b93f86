// The timeline's view of an effect. Effects live in the layer above the model, so the timeline
// drives them through this base, which fxBase derives from, and creates them through the factory
// that the effect class registry installs here.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "gpu/Dependency.h"

class Sequence;
struct SequenceItem;

// Lifecycle states of an effect; the timeline moves them, the effect base runs the steps.
enum FxState : int32_t {
  FxStateBusy = -1,            // being constructed or destroyed
  FxStateCreated = 0,          // created, nothing loaded
  FxStateDemoStarted = 1,      // resources made, files read
  FxStateSequenceStarted = 2,  // the sequence plays
  FxStateItemActive = 3,       // the play head is inside the item's frames
};

// Effects are Dependency objects, so a texture reading an effect's render buffer is told when the
// effect goes.
class SequenceFx : public Dependency {
 public:
  SequenceFx() = default;
  SequenceFx(const SequenceFx&) = delete;
  SequenceFx& operator=(const SequenceFx&) = delete;
  ~SequenceFx() override = default;

  // Steps towards the target state one state at a time, running each step's operation.
  virtual void SetState(int32_t target) = 0;
  // The per-frame update of an active effect: local time, drivers, viewport and drawing.
  virtual void ExternalUpdate() = 0;
  // True when the effect's class or one of its ancestors has exactly this class name.
  virtual bool IsKindOf(std::string_view className) const = 0;
  // Sequence::SetVolume hands its volume to every effect of the music kind; others ignore it.
  virtual void ApplySequenceVolume(float /*volume*/) {}

  int32_t state = FxStateBusy;
  std::string Name;                   // instance name, found by Sequence::FindFx
  SequenceItem* item = nullptr;       // the item holding the effect, kept up to date when items move
  Sequence* ownerSequence = nullptr;  // the sequence whose track holds the item
  float localTime = 0.0f;             // seconds since the play head entered the item
  float pendingDelta = 0.0f;          // time step of the next update, written by the timeline
  int32_t pendingSeekFrame = -1;      // item-local frame to jump to at the next update, or -1
};

// Creates an effect from an item's "FX" object (class, properties, drivers) in state 0, or null
// when the class is unknown. The effect class registry installs it when it is first used.
using SequenceFxFactory = SequenceFx* (*)(const Json::Value& fxObject, Sequence* sequence);
void SetSequenceFxFactory(SequenceFxFactory factory);
// Null when the factory makes nothing (the caller logs), or when none is installed (logged once).
SequenceFx* CreateSequenceFx(const Json::Value& fxObject, Sequence* sequence);
