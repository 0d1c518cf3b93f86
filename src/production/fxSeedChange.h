// Seed change: a small command text that steps, sets or copies seed items when the play head enters
// the item (one command per frame, or all at once), optionally again at a fixed period of item
// time, and takes its steps back when the play head leaves the item backwards. Changed seeds are
// regenerated at once, so whatever reads them shows the new world from the next frame on. Draws
// nothing.
//
// One command per line; blanks do not count:
//   (pattern)          seeds matching the pattern are left out of the lines that follow
//   pattern++  pattern--  pattern+=k  pattern-=k     step the matching seeds
//   name=k             set the seed's number to its group base + k (no '*' allowed)
//   variable=seed      copy the seed's current values into the variable
// Patterns are case-blind, with '*' at either end for "ends with", "starts with" or "contains".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/fxBase.h"

class SeedItem;
class VariableItem;

class fxSeedChange : public fxBase {
 public:
  enum CommandKind : int32_t { kAdd = 0, kSet = 1, kBackup = 2 };

  // Seeds and variables are named, not pointed at: they are found again when the command runs,
  // so a seed that went away in between is skipped instead of touched.
  struct Command {
    std::string seed;
    std::string variable;  // backups only
    int32_t value = 0;     // add: the signed step; set: the number above the group base
    int32_t kind = kAdd;
  };

  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Colour and the three properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();
  // The help text shown under the "Seeds" box.
  static const char* const kSeedsHelp;

  // Parses "Seeds" into the command list.
  void OnStartDemo() override;
  // Entered forwards: the list starts. The repeat timer starts over either way.
  void OnItemEnter() override;
  // Left backwards: the list runs at once in reverse, taking its steps back.
  void OnItemLeave() override;
  // The repeat timer, then one step of the list.
  void OnUpdate() override;

  // The command list of a text against the seed registry as it stands.
  static std::vector<Command> Parse(const std::string& text);

  bool ChangeAllAtOnce = false;
  float RepeatStep = 0.0f;
  std::string Seeds;

  std::vector<Command> commands;
  int32_t commandIndex = -1;  // the next command to run; -1 (or past the end) while idle
  int32_t direction = 1;
  float repeatTimer = 0.0f;

 private:
  bool Pending() const;
  // Completes what a previous start left pending, then starts over with the direction.
  void StartList(int32_t newDirection);
  // Runs commands from the index: one, or every one when asked or when ChangeAllAtOnce is set.
  void StepList(bool all);
  void Execute(const Command& command) const;
};
