// What the production puts into the engine's start-up: the descriptor values, the demo-seed
// switches ("-seed", "-random", "-loop"), the launcher's "Demo Options" block and the seed keys.
// Used by the entry point; the engine reaches the hooks only through the descriptor.
#pragma once

#include <cstdint>
#include <string>

// Only the plain record: the production fills it, the engine reads it.
#include "application/AppDescriptor.h"

constexpr int32_t kDemoBaseSeed = 0x2023;
constexpr int32_t kDemoLoopEndFrame = 15966;
constexpr int32_t kSeedHexTextSize = 15;

// Writes the production's values and hooks into the descriptor and makes it the record whose
// loop range ParseDemoCommandLine sets.
void FillDemoDescriptor(AppDescriptor& descriptor);
extern AppDescriptor* DemoDescriptor;

// Set the first time "-random" is honoured: the hook runs every launcher frame, the draw only once.
extern bool RandomSeedTaken;
// DemoSeed in upper-case hexadecimal; the launcher's seed field edits it in place.
extern char SeedHexText[kSeedHexTextSize];

// The seed drawn from a clock value: one LCG step, byte-reversed, signed remainder by 1000000.
int32_t RandomDemoSeed(uint32_t timeSeconds);

// commandLineHook: "-random" (once per process), then "-seed" (all the text after it, as
// ParseHexSeed reads it), then "-loop" (sticky) with the descriptor's loop range.
void ParseDemoCommandLine(const std::string& commandLine);
// launcherOptionsHook: draws the seed field, the two seed buttons and the loop box inside the
// current UI window; returns (and leaves in out) the switch text for the assembled command line.
std::string DrawDemoLauncherOptions(std::string& out, const std::string& commandLine);
// frameHook: numeric-pad plus or Page Down steps every seed up, else numeric-pad minus or Page Up
// steps them down; one step per frame while a key is held.
void PollSeedKeys();
