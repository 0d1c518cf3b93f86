// The string seed: text components rebuilt at every generation by the seed's change callback
// (the production's planet card), with a word list from which GenerateText makes made-up names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Seed.h"

// Texts never grow past this, whatever lengths a caller asks for.
inline constexpr int32_t kMaxSeedTextLength = 65536;

class SeedString : public SeedItem, public VariableString {
 public:
  SeedString(const char* name, const char* componentSpec);

  // Empties every string; the change callback fills them right after.
  void Generate(uint32_t seed) override;
  // Reads and indexes the word list once (later calls do nothing while a list is loaded).
  void LoadWordList(const std::string& path);
  // Indexes a word list given as text (what LoadWordList does with the file's text).
  void SetWordListText(std::string listText);
  // An upper-case text of whole lines picked at random, between min(a, b) and max(a, b) bytes,
  // the same for the same seed number and salt. Empty when the list has no non-empty line.
  std::string GenerateText(uint32_t salt, int32_t lengthA, int32_t lengthB) const;

  std::string text;                  // the whole word-list file
  std::vector<uint32_t> lineStarts;  // offset of each indexed line (32 bits: no wrap past 64 KiB)
  bool hasNonEmptyLine = false;      // GenerateText can make progress
};
