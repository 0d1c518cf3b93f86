// The string seed: word-list indexing and name generation.
#include "model/SeedString.h"

#include <algorithm>

#include "core/LogConsole.h"
#include "model/VariableDataSource.h"

SeedString::SeedString(const char* name, const char* componentSpec) : VariableString(name, componentSpec) {
  variable = this;
}

void SeedString::Generate(uint32_t /*seed*/) {
  for (std::string& value : values) value.clear();
}

void SeedString::LoadWordList(const std::string& path) {
  if (!text.empty()) return;
  std::string fileText;
  ReadDataText(path, fileText);
  SetWordListText(std::move(fileText));
  // Generated names then come out empty; say why once here rather than at every generation.
  if (!hasNonEmptyLine) LogPrintf(GetLog(), "[SeedString] %s: no word in %s\n", name.c_str(), path.c_str());
}

void SeedString::SetWordListText(std::string listText) {
  text = std::move(listText);
  lineStarts.clear();
  hasNonEmptyLine = false;
  size_t pos = 0;
  // Only lines followed by a line break are indexed; runs of breaks are skipped.
  while (pos < text.size()) {
    const size_t start = pos;
    while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') ++pos;
    if (pos >= text.size()) break;
    lineStarts.push_back(static_cast<uint32_t>(start));
    if (pos > start) hasNonEmptyLine = true;
    while (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) ++pos;
  }
}

std::string SeedString::GenerateText(uint32_t salt, int32_t lengthA, int32_t lengthB) const {
  std::string out;
  uint32_t state = static_cast<uint32_t>(seedNumber) + salt;
  const int64_t lo = std::clamp<int64_t>(std::min(lengthA, lengthB), 0, kMaxSeedTextLength);
  const int64_t hi = std::clamp<int64_t>(std::max(lengthA, lengthB), 0, kMaxSeedTextLength);
  int64_t target = lo;
  if (hi > lo) {
    state = SeedNextState(state);
    target = std::min<int64_t>(lo + static_cast<int64_t>(static_cast<float>(hi - lo + 1) * SeedRandomFloat(state)), hi);
  }
  if (lineStarts.empty() || !hasNonEmptyLine) return out;
  const size_t n = lineStarts.size();
  // With a few empty lines among the words a pick may add nothing; many in a row would only come
  // from a list that is nearly all empty lines, so give up rather than spin.
  int32_t fruitlessPicks = 0;
  while (static_cast<int64_t>(out.size()) < target && fruitlessPicks < 1024) {
    size_t index = 0;
    if (n > 1) {
      state = SeedNextState(state);
      index = std::min(static_cast<size_t>(SeedRandomFloat(state) * static_cast<float>(n)), n - 1);
    }
    const size_t before = out.size();
    for (size_t pos = lineStarts[index];
         pos < text.size() && text[pos] != '\n' && text[pos] != '\r' && static_cast<int64_t>(out.size()) < hi; ++pos) {
      const char c = text[pos];
      out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    fruitlessPicks = out.size() == before ? fruitlessPicks + 1 : 0;
  }
  return out;
}
