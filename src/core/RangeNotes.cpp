// Once-per-item notes of values brought into range.
#include "core/RangeNotes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "core/LogConsole.h"

namespace {
struct Notes {
  std::mutex lock;
  std::set<std::pair<uintptr_t, std::string>> logged;  // item address, property
};

Notes& GetNotes() {
  // Never destroyed: effects with static storage may go away after main returns.
  static Notes* notes = new Notes;
  return *notes;
}
}  // namespace

std::string RangeNoteNumber(double value) {
  if (std::isnan(value)) return "nan";  // whatever its sign bit
  char text[64];
  // Every int in full; other values to a float's precision (1e12 held in a float is not whole).
  if (value == std::trunc(value) && std::fabs(value) <= 2147483648.0)
    std::snprintf(text, sizeof(text), "%.0f", value);
  else
    std::snprintf(text, sizeof(text), "%.7g", value);
  return text;
}

bool NoteValueOutOfRange(const void* item, const std::string& itemName, const std::string& property, double given,
                         double used) {
  Notes& notes = GetNotes();
  {
    std::lock_guard<std::mutex> guard(notes.lock);
    if (!notes.logged.emplace(reinterpret_cast<uintptr_t>(item), property).second) return false;
  }
  LogPrintf(GetLog(), "[Fx] %s: property \"%s\" is %s, out of range: %s used\n", itemName.c_str(), property.c_str(),
            RangeNoteNumber(given).c_str(), RangeNoteNumber(used).c_str());
  return true;
}

void ForgetRangeNotes(const void* item) {
  Notes& notes = GetNotes();
  std::lock_guard<std::mutex> guard(notes.lock);
  const uintptr_t key = reinterpret_cast<uintptr_t>(item);
  auto at = notes.logged.lower_bound({key, std::string()});
  while (at != notes.logged.end() && at->first == key) at = notes.logged.erase(at);
}
