// Values that a timeline or a data file gives outside what the system can hold are brought into
// range where they are used; the owner says so in one line per item and property, not on every
// frame it uses the value:
//   [Fx] fxObjSpaceship "Ship": property "Iterations" is 100000, out of range: 20 used
#pragma once

#include <string>

// Logs that line once for the item (any address that stands for it while it lives) and the
// property; `itemName` is how the line names the item. True when it logged.
bool NoteValueOutOfRange(const void* item, const std::string& itemName, const std::string& property, double given,
                         double used);
// The item goes away: one made later at the same address logs its own values again.
void ForgetRangeNotes(const void* item);
// A value as the line shows it: ints in full, other values to a float's precision ("1e+12",
// "0.01", "inf"); "nan" whatever its sign.
std::string RangeNoteNumber(double value);
