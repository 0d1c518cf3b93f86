// Small byte-string helpers shared across the engine. Case folding touches ASCII A-Z only.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

// Removes every ' '; returns how many were removed.
int32_t RemoveSpaces(std::string& text);
// Replaces every occurrence of pattern in one pass from left to right (text put in is never searched
// again); returns the count. An empty pattern replaces nothing and returns 0.
int32_t ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement);
// Splits at '\n' ('\r' is kept); always at least one entry. Returns the entry count.
int32_t SplitLines(std::vector<std::string>& lines, const std::string& text);
bool EndsWith(const std::string& text, const std::string& suffix);
// Filter-box match: space-separated tokens, '*' at either end, '-' excludes, case folded.
bool WildcardMatch(const std::string& text, const std::string& pattern);
// Up to 8 hexadecimal digits after removing spaces and an optional "0x" or "x"; 0 without digits.
int32_t ParseHexSeed(const std::string& text);
// printf-style text into out from a va_list, which it consumes (measured on a copy first). False,
// with out untouched, when the format yields no text.
bool FormatText(std::string& out, const char* format, va_list args);
