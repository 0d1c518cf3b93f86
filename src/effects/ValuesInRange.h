// Property values brought into what an effect can hold where it uses them (counts, iterations,
// sizes, indices, angles), with one line per effect and property (core/RangeNotes.h). The stored
// value stays as it is: ranges are the editor's hints, so shows keep their look.
#pragma once

#include <cstdint>
#include <string>

class fxBase;

// The effect as the lines name it: its class and its name in quotes.
std::string EffectNoteName(const fxBase& fx);
// Notes a value the effect replaced by `used`; once per effect and property.
void NoteEffectValue(const fxBase& fx, const std::string& property, double given, double used);
// The value held to [min, max].
int32_t IntInRange(const fxBase& fx, const char* property, int32_t value, int32_t min, int32_t max);
// The value held to the int range the property declares (its slider); unchanged without one.
int32_t IntInDeclaredRange(const fxBase& fx, const char* property, int32_t value);
