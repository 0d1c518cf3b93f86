// String helpers: byte-wise, locale-free.
#include "core/StringUtils.h"

#include <cstdio>
#include <utility>

namespace {
// Only ASCII A-Z is lowered; bytes above 0x7F are left as they are, whatever the locale.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string FoldText(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = FoldAscii(c);
  return out;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

// Tabs and other blanks stay. For example, "a b c" becomes "abc" and the function returns 2.
int32_t RemoveSpaces(std::string& text) {
  const size_t before = text.size();
  std::string out;
  out.reserve(before);
  for (char c : text)
    if (c != ' ') out += c;
  text.swap(out);
  return static_cast<int32_t>(before - text.size());
}

int32_t ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
  if (pattern.empty()) return 0;
  // One pass from left to right: the search goes on after the text just put in, so a pattern that
  // the replacement (or the replacement and what follows it) makes again is left as it is.
  std::string out;
  int32_t count = 0;
  size_t from = 0;
  // For example, "aaa" with pattern "aa" and replacement "b": the match at 0 gives "b", the search
  // resumes at 2, and the result is "ba" with a count of 1.
  for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
    out.append(text, from, at - from);
    out += replacement;
    from = at + pattern.size();
    ++count;
  }
  // Without a match, text is left untouched.
  if (count == 0) return 0;
  out.append(text, from, std::string::npos);
  text.swap(out);
  return count;
}

// A final '\n' yields a last empty entry: "a\nb\n" gives {"a", "b", ""}, 3. Empty text gives {""},
// 1.
int32_t SplitLines(std::vector<std::string>& lines, const std::string& text) {
  lines.clear();
  size_t start = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  lines.push_back(text.substr(start));
  return static_cast<int32_t>(lines.size());
}

// An empty suffix always matches. Case counts.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Only a single space splits tokens, and runs of spaces just give empty tokens, which are skipped.
// A lone "-" is an ordinary token. A '*' inside a token is literal. A pattern of exclusions alone
// never matches. For example, "*.png -temp*" on "Temp_a.png" hits both tokens and so returns
// false.
bool WildcardMatch(const std::string& text, const std::string& pattern) {
  if (pattern.empty()) return false;
  const std::string folded = FoldText(text);
  bool matched = false;
  bool excluded = false;
  size_t pos = 0;
  while (pos <= pattern.size()) {
    size_t end = pattern.find(' ', pos);
    if (end == std::string::npos) end = pattern.size();
    std::string token = FoldText(pattern.substr(pos, end - pos));
    pos = end + 1;
    if (token.empty()) continue;

    if (token[0] == '+') token.erase(0, 1);
    bool exclusion = false;
    if (token.size() > 1 && token[0] == '-') {
      exclusion = true;
      token.erase(0, 1);
    }
    bool leadingStar = false, trailingStar = false;
    if (!token.empty() && token.front() == '*') {
      leadingStar = true;
      token.erase(0, 1);
    }
    if (!token.empty() && token.back() == '*') {
      trailingStar = true;
      token.pop_back();
    }

    bool hit;
    if (leadingStar && trailingStar) hit = folded.find(token) != std::string::npos;
    else if (leadingStar) hit = EndsWith(folded, token);
    else if (trailingStar) hit = StartsWith(folded, token);
    else hit = folded == token;

    // A bare "*" leaves an empty token with a leading star, and EndsWith(folded, "") hits every
    // text.
    if (hit) (exclusion ? excluded : matched) = true;
  }
  return matched && !excluded;
}

// Parsing stops at the first non-hex character or after 8 digits. "0x 1A2b" gives 0x1A2B = 6699,
// "123456789" gives 0x12345678, and "ffffffff" comes back as -1.
int32_t ParseHexSeed(const std::string& text) {
  std::string s = text;
  RemoveSpaces(s);
  s = FoldText(s);
  if (s.size() >= 2 && s.compare(0, 2, "0x") == 0) s.erase(0, 2);
  if (!s.empty() && s[0] == 'x') s.erase(0, 1);
  uint32_t value = 0;
  for (size_t i = 0; i < s.size() && i < 8; ++i) {
    const char c = s[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else break;
    value = (value << 4) | digit;
  }
  return static_cast<int32_t>(value);
}

// The format is measured on a copy because vsnprintf consumes the list it reads. A negative result
// (an error) or 0 (empty text) returns false. The buffer holds n + 1 bytes for the terminator and
// is then trimmed to n.
bool FormatText(std::string& out, const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n <= 0) return false;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  out = std::move(text);
  return true;
}
