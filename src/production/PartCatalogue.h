// The process-wide catalogue of the 30 ship parts that every vector machine copies into its part
// list before it builds, and the loading and saving of one entry. The vector object base forwards
// its own LoadPart, SavePart and LoadPartCatalogue here with the part status it shows in the editor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "production/ObjPart.h"

// The editor's status line of part operations, shown for countdown frames.
struct PartStatus {
  std::string text;
  int32_t countdown = 0;
};

inline constexpr int32_t kPartCatalogueSize = 30;
inline constexpr int32_t kPartStatusFrames = 256;

// Entry i is read from "mood/Spaceship/" + two digits of i + "." + its name + ".part".
extern const char* const kPartCatalogueNames[kPartCatalogueSize];

// Filled once, by the first object that starts; entries live until the exit release.
extern std::vector<ObjPart*> PartCatalogue;

// "mood/Spaceship/" (or, with reset, the designer's originals under "mood/Spaceship/.work/") + the
// two-digit index + "." + name + ".part"; empty for an index that has no two digits (outside 0..99).
std::string PartFilePath(int32_t index, const std::string& name, bool reset);

// Reads the file into the entry at index from the archive, making the entry (named name) when index
// is the catalogue's size or the entry is missing. A missing, unreadable or empty file changes
// nothing but a log line that names the file and the cause. Otherwise the status becomes "Part N
// Loaded" (or "Part N Reset"), with " (damaged)" added, and a log line saying why, when the file
// ended early or held faces that name no point. True when a file was read.
bool LoadPart(PartStatus& status, int32_t index, const char* name, bool reset);
// Writes the entry at index to the disk under the data folder (through a temporary file, so that a
// failed write leaves the old file whole); "Part N Saved" only when the whole file was written.
bool SavePart(PartStatus& status, int32_t index, const char* name);
// Loads the 30 entries when the catalogue is empty; does nothing otherwise.
void LoadPartCatalogue(PartStatus& status);
// The exit release: deletes every part and empties the catalogue.
void ReleasePartCatalogue();
