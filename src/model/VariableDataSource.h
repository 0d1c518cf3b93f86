// Where the variable, seed and seed-string readers take the text of their data files from: the
// data archive in the player, in-memory files in tests.
#pragma once

#include <functional>
#include <string>

// Fills text with the whole file; false when the file is missing or could not be read.
using DataTextReader = std::function<bool(const std::string& path, std::string& text)>;

// Reads through the installed reader (the data archive unless a test installed another).
bool ReadDataText(const std::string& path, std::string& text);
// Installs a reader; an empty one restores the data archive.
void SetDataTextReader(DataTextReader reader);
