// The boot text effect and its typing script.
#include "production/fxBootText.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/DataArchive.h"
#include "display/VectorDisplay.h"
#include "effects/fxTextStash.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "model/Variable.h"

namespace {

const char* const kAlignHItems[] = {"Left", "Center", "Right"};
const char* const kAlignVItems[] = {"Top", "Middle", "Bottom", "Baseline"};
const char* const kWriteSideItems[] = {"WriteDown", "WriteUp", "WriteRight", "WriteLeft"};
const char* const kBackBlendItems[] = {"Copy", "Alpha", "Add", "Max"};

// Earlier lines of a scrolling terminal show at most this many bytes.
constexpr size_t kMaxFullLine = 999;

uint32_t ColorByte(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

bool IsPauseMark(const std::string& text, size_t at) {
  return at + 1 < text.size() && static_cast<uint8_t>(text[at]) == 0xC2 && static_cast<uint8_t>(text[at + 1]) == 0xA6;
}

bool IsContinuationByte(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

// The first n bytes, without a character that the cut would leave half typed.
std::string_view Prefix(std::string_view s, int64_t n) {
  size_t end = static_cast<size_t>(std::clamp<int64_t>(n, 0, static_cast<int64_t>(s.size())));
  while (end > 0 && end < s.size() && IsContinuationByte(s[end])) --end;
  return s.substr(0, end);
}

// The last n bytes, likewise without half a character.
std::string_view Suffix(std::string_view s, int64_t n) {
  size_t start = s.size() - static_cast<size_t>(std::clamp<int64_t>(n, 0, static_cast<int64_t>(s.size())));
  while (start < s.size() && IsContinuationByte(s[start])) ++start;
  return s.substr(start);
}

// How many characters of a line its keys have typed by script time `limit` (0 before its first
// key). Within a line the key times rise, so a binary search finds the newest one due, except for
// the text's final key: negative delays can date it before its neighbour, so it is tried first.
int32_t LastCharsUpTo(std::vector<BootTextKey>::const_iterator first, std::vector<BootTextKey>::const_iterator end,
                      float limit) {
  if ((end - 1)->time <= limit) return (end - 1)->chars;
  const auto after =
      std::partition_point(first, end - 1, [limit](const BootTextKey& key) { return key.time <= limit; });
  return after == first ? 0 : (after - 1)->chars;
}

// The text a "{$name}" group stands for: a string component, else a float printed with six
// decimals, else an int; nothing when the name matches nothing.
std::string SubstitutionValue(const std::string& name) {
  int32_t component = 0;
  const VariableItem* variable = FindVariable(name.c_str(), &component);
  if (!variable || component < 0) return {};
  const uint64_t index = static_cast<uint64_t>(component);
  if (variable->stringValues) return index < variable->valueSize ? variable->stringValues[index] : std::string();
  // A component named of a variable with several values per component (a colour) starts at its
  // first value; an index in brackets already counts values.
  uint64_t element = index;
  if (SplitVariableLookupName(name.c_str()).hasComponentName)
    element = index * static_cast<uint64_t>(std::max(variable->elementsPerComponent, 1));
  char number[64];
  if (variable->floatValues) {
    if ((element + 1) * sizeof(float) > variable->valueSize) return {};
    std::snprintf(number, sizeof(number), "%f", static_cast<double>(variable->floatValues[element]));
    return number;
  }
  if (variable->intValues) {
    if ((element + 1) * sizeof(int32_t) > variable->valueSize) return {};
    std::snprintf(number, sizeof(number), "%d", variable->intValues[element]);
    return number;
  }
  return {};
}

}  // namespace

// ---- script ----

void BootTextScript::Build(const std::string& text, float delayLetter, float delayLine, float delayWait) {
  if (text.empty()) return;
  output.clear();
  lineStarts.assign(1, 0);
  keys.clear();
  float t = 0.0f;
  float last = -1.0f;
  int32_t line = 0;
  int32_t n = 0;
  const auto newLine = [&] {
    lineStarts.push_back(static_cast<uint32_t>(output.size()));
    ++line;
    n = 0;
  };
  // A substituted value shows at once: its bytes take no time but count as typed, its line feeds
  // start lines and its pause marks are dropped.
  const auto insert = [&](const std::string& value) {
    for (size_t at = 0; at < value.size(); ++at) {
      if (IsPauseMark(value, at)) {
        ++at;
      } else if (value[at] == '\n') {
        newLine();
      } else if (value[at] != '\r') {
        output.push_back(value[at]);
        ++n;
      }
    }
  };

  // The first "}" at or after a position: a search is made again only once its last answer is
  // passed, and none is made after it found none, so many "{" that nothing closes cost one read.
  size_t nextClose = 0;
  const auto closing = [&](size_t from) {
    if (nextClose != std::string::npos && nextClose < from) nextClose = text.find('}', from);
    return nextClose;
  };

  size_t i = 0;
  while (i < text.size()) {
    while (IsPauseMark(text, i)) {
      i += 2;
      t += delayWait;
    }
    if (t > last) {
      keys.push_back({last, line, n});
      last = t;
    }
    if (i >= text.size()) break;
    const char c = text[i];
    if (c == '\n') {
      newLine();
      t += delayLine;
      ++i;
    } else if (c == '\r') {
      ++i;
    } else if (c == '{' && closing(i + 1) != std::string::npos) {
      const size_t close = nextClose;
      if (close > i + 1 && text[i + 1] == '$') insert(SubstitutionValue(text.substr(i + 2, close - i - 2)));
      i = close + 1;
    } else {
      // A "{" that nothing closes is typed as it stands, so the text after it is not lost.
      output.push_back(c);
      t += delayLetter;
      ++n;
      ++i;
    }
  }
  // The end of the text is a step of its own, also when it came without a delay after the last
  // key: a text typed without delays shows whole instead of not at all.
  if (t > last || keys.empty() || keys.back().line != line || keys.back().chars != n) keys.push_back({t, line, n});
  lineKeys.assign(lineStarts.size() + 1, 0);
  size_t k = 0;
  for (size_t j = 0; j < lineKeys.size(); ++j) {
    while (k < keys.size() && static_cast<size_t>(keys[k].line) < j) ++k;
    lineKeys[j] = static_cast<uint32_t>(k);
  }
}

float BootTextScript::LineEnd(int32_t line) const {
  if (line < 0 || static_cast<size_t>(line) + 1 >= lineKeys.size()) return std::numeric_limits<float>::infinity();
  const uint32_t first = lineKeys[static_cast<size_t>(line)], next = lineKeys[static_cast<size_t>(line) + 1];
  if (next >= keys.size()) return std::numeric_limits<float>::infinity();
  return first == next ? keys[next].time : std::max(keys[next].time, keys[next - 1].time);
}

std::string_view BootTextScript::LineView(int32_t line) const {
  if (line < 0 || line >= LineCount()) return {};
  const size_t start = std::min<size_t>(lineStarts[static_cast<size_t>(line)], output.size());
  const size_t end = line + 1 < LineCount() ? lineStarts[static_cast<size_t>(line) + 1] : output.size();
  return std::string_view(output).substr(start, std::max(start, std::min(end, output.size())) - start);
}

// ---- class ----

ClassDesc* fxBootText::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxBootText", &fxBootText::Create);
  return &desc;
}

fxBase* fxBootText::Create(ClassDesc* desc) { return CreateEffect<fxBootText>(desc); }

ClassDesc* fxBootText::InitClassDesc() {
  using T = fxBootText;
  ClassDesc* desc = GetClassDesc();
  // A second production start-up in one process must not declare every property twice.
  if (!desc->params.empty()) return desc;
  desc->category.clear();
  desc->color = 0xff13e151u;
  desc->AddParam(ParamFilePath, "Font", NOCTURN_FIELD_OFFSET(T, Font))->SetFileFilter(".ttf");
  desc->AddParam(ParamFilePath, "TextFile", NOCTURN_FIELD_OFFSET(T, TextFile))->SetFileFilter(".txt");
  desc->AddParam(ParamString, "TextVar", NOCTURN_FIELD_OFFSET(T, TextVar));
  desc->AddParam(ParamVec2, "Pos", NOCTURN_FIELD_OFFSET(T, Pos))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "Size", NOCTURN_FIELD_OFFSET(T, Size))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Interline", NOCTURN_FIELD_OFFSET(T, Interline))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamColorAlpha, "Color", NOCTURN_FIELD_OFFSET(T, Color));
  desc->AddParam(ParamInt, "Dpi", NOCTURN_FIELD_OFFSET(T, Dpi));
  desc->AddParam(ParamEnum, "AlignH", NOCTURN_FIELD_OFFSET(T, AlignH))->SetEnumItems(kAlignHItems, 3);
  desc->AddParam(ParamEnum, "AlignV", NOCTURN_FIELD_OFFSET(T, AlignV))->SetEnumItems(kAlignVItems, 4);
  desc->AddParam(ParamEnum, "WriteSide", NOCTURN_FIELD_OFFSET(T, Side))->SetEnumItems(kWriteSideItems, 4);
  desc->AddParam(ParamInt, "NbLineMax", NOCTURN_FIELD_OFFSET(T, NbLineMax));
  desc->AddParam(ParamBool, "Glow", NOCTURN_FIELD_OFFSET(T, Glow));
  desc->AddParam(ParamEnum, "Back/ColorBlend", NOCTURN_FIELD_OFFSET(T, BackColorBlend))
      ->SetEnumItems(kBackBlendItems, 4);
  desc->AddParam(ParamColorAlpha, "Back/Color", NOCTURN_FIELD_OFFSET(T, BackColor));
  desc->AddParam(ParamVec2, "Back/Size", NOCTURN_FIELD_OFFSET(T, BackSize))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamVec2, "Back/Margin", NOCTURN_FIELD_OFFSET(T, BackMargin))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamString, "Cursor/Char", NOCTURN_FIELD_OFFSET(T, CursorChar));
  desc->AddParam(ParamFloat, "Cursor/Blink", NOCTURN_FIELD_OFFSET(T, CursorBlink))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "Time/Scale", NOCTURN_FIELD_OFFSET(T, TimeScale));
  desc->AddParam(ParamFloat, "Time/DelayLetter", NOCTURN_FIELD_OFFSET(T, DelayLetter));
  desc->AddParam(ParamFloat, "Time/DelayLine", NOCTURN_FIELD_OFFSET(T, DelayLine));
  desc->AddParam(ParamFloat, "Time/DelayWait", NOCTURN_FIELD_OFFSET(T, DelayWait));
  return desc;
}

void fxBootText::OnStartDemo() {
  if (IsGlContextAlive()) {
    const int32_t height = RenderBuffer::Current ? RenderBuffer::Current->height : 0;
    const int32_t side = fxTextStash::AtlasSize(Dpi, height);
    // Every boot text of this font and atlas side draws from one atlas: the seed change has one
    // name item a beat, and an atlas each (its texture, program and font) slowed the start-up.
    // A missing font logs its one line here; the text is then left out of every drawing.
    Renderer.Share(Font, side);
    Renderer.SetAlignAll((1 << std::clamp(AlignH, 0, 2)) | (8 << std::clamp(AlignV, 0, 3)));
  }
  if (TextFile.empty()) return;
  int32_t size = 0;
  char* bytes = GetDataArchive().ReadFile(TextFile, size);
  script.Build(bytes && size > 0 ? std::string(bytes, static_cast<size_t>(size)) : std::string(), DelayLetter,
               DelayLine, DelayWait);
  std::free(bytes);
}

bool fxBootText::ReadTextVar(std::string& text) const {
  int32_t component = 0;
  const VariableItem* variable = FindVariable(TextVar.c_str(), &component);
  if (!variable || !variable->stringValues || component < 0 || static_cast<uint64_t>(component) >= variable->valueSize)
    return false;
  text = variable->stringValues[component];
  return true;
}

void fxBootText::OnItemEnter() {
  if (!TextFile.empty()) return;
  std::string text;
  if (!ReadTextVar(text)) text.clear();
  script.Build(text, DelayLetter, DelayLine, DelayWait);
}

void fxBootText::OnPropertyChanged(ParamDesc* desc) {
  if (!desc) return;
  const std::string& n = desc->name;
  if (n == "Font" || n == "Dpi" || n == "AlignH" || n == "AlignV") reInitRequest = true;
}

bool fxBootText::CursorShown(float localTime) const {
  if (CursorChar.empty()) return false;
  // A half-period of 0 (or less) gives no blink phase: no cursor.
  return std::fmod(localTime, 2.0f * CursorBlink) < CursorBlink;
}

std::vector<fxBootText::DrawnLine> fxBootText::LinesAt(float localTime, const LineFilter& outside) const {
  std::vector<DrawnLine> lines;
  const std::vector<BootTextKey>& keys = script.keys;
  if (script.output.empty() || keys.empty() || NbLineMax <= 0) return lines;
  const bool cursor = CursorShown(localTime);
  const float step = (1.0f + Interline) * Size;
  // A line's text is made only when it shows something and is not left out. The lines are visited
  // with y moving one way, so once one was kept, the first left out ends the band: none after it
  // can be kept (`past`).
  bool kept = false, past = false;
  const auto add = [&](std::string_view shown, bool withCursor, bool cursorFirst, float y) {
    if (shown.empty() && !withCursor) return;
    if (outside && outside(y)) {
      past = kept;
      return;
    }
    kept = true;
    std::string text;
    text.reserve(shown.size() + (withCursor ? CursorChar.size() : 0));
    if (withCursor && cursorFirst) text += CursorChar;
    text += shown;
    if (withCursor && !cursorFirst) text += CursorChar;
    if (!text.empty()) lines.push_back({std::move(text), y});
  };

  if (Side != kWriteRight && Side != kWriteLeft) {
    const float d = TimeScale * localTime;
    if (keys.front().time > d) return lines;
    // Key times never decrease: the last key not after d.
    const auto after = std::upper_bound(keys.begin(), keys.end(), d,
                                        [](float time, const BootTextKey& key) { return time < key.time; });
    const BootTextKey& k = *(after - 1);
    const float lineStep = Side == kWriteUp ? -step : step;
    const float y0 = Side == kWriteUp ? Size - static_cast<float>(NbLineMax - 1) * lineStep : Size;
    // Rows above the first line of the text stay empty; only those with a line are visited.
    for (int32_t i = std::min(NbLineMax - 1, k.line); i >= 0 && !past; --i) {
      const int32_t line = k.line - i;
      if (line >= script.LineCount()) continue;
      add(Prefix(script.LineView(line), i > 0 ? static_cast<int64_t>(kMaxFullLine) : k.chars), i == 0 && cursor, false,
          y0 + static_cast<float>(NbLineMax - 1 - i) * lineStep);
    }
    return lines;
  }

  const float d = TimeScale * localTime * 0.02f;
  float y = Size;
  const int32_t count = std::min(NbLineMax, script.LineCount());
  // Each line's own keys are found at once: a frame costs what its lines cost, not lines × keys.
  // Every line takes its row, as written down: one typed in no time has no key, and starts (and
  // ends) where the next line's keys begin.
  for (int32_t j = 0; j < count && !past; ++j) {
    const auto first = keys.begin() + script.lineKeys[static_cast<size_t>(j)];
    const auto end = keys.begin() + script.lineKeys[static_cast<size_t>(j) + 1];
    const float lineEnd = script.LineEnd(j);
    const float limit = std::max(0.0f, first == end ? lineEnd : first->time) + d;
    const std::string_view full = script.LineView(j);
    const int64_t chars = limit >= lineEnd ? static_cast<int64_t>(full.size())
                          : first == end   ? 0
                                           : LastCharsUpTo(first, end, limit);
    add(Side == kWriteRight ? Prefix(full, chars) : Suffix(full, chars), j == 0 && cursor, Side == kWriteLeft, y);
    y += step;
  }
  return lines;
}

void fxBootText::DrawBackground() {
  backShader.FillColor[0] = BackColor.r;
  backShader.FillColor[1] = BackColor.g;
  backShader.FillColor[2] = BackColor.b;
  backShader.FillColor[3] = BackColor.a;
  backShader.Bind();
  // The 2D bind turns blending off; the panel's own blending comes after it.
  switch (BackColorBlend) {
    case kBackCopy:
      glDisable(GL_BLEND);
      break;
    case kBackAdd:
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(GL_ONE, GL_ONE);
      break;
    case kBackMax:
      glEnable(GL_BLEND);
      glBlendEquation(GL_MAX);
      glBlendFunc(GL_ONE, GL_ONE);
      break;
    default:
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  int32_t flags = 0;
  float mx = 0.0f;
  float my = 0.0f;
  if (AlignH == 0) {
    flags |= RECT_LEFT;
    mx = -BackMargin.x;
  } else if (AlignH == 2) {
    flags |= RECT_RIGHT;
    mx = BackMargin.x;
  }
  if (AlignV == 0 || AlignV == 3) {
    flags |= RECT_TOP;
    my = -BackMargin.y;
  } else if (AlignV == 2) {
    flags |= RECT_BOTTOM;
    my = BackMargin.y;
  }
  backShader.DrawRect(flags, Pos.x + mx, Pos.y + my, BackSize.x + 2.0f * BackMargin.x,
                      BackSize.y + 2.0f * BackMargin.y);
  backShader.Unbind();
}

void fxBootText::OnUpdate() {
  if (BackColor.a > 0.0f) DrawBackground();

  VectorDisplay* glow = nullptr;
  if (Glow && RenderBuffer::Current) {
    glow = dynamic_cast<VectorDisplay*>(RenderBuffer::Current->GetDisplay(kDisplayVector, true));
  }
  const VectorGlowScope pass(glow);

  // Without its font the text is left out.
  if (Renderer.fontId < 0) return;
  // The renderer begins at the first line that shows something, as only then is the text drawn;
  // a line wholly above or below the viewport would only move the pen, so its text is not made.
  bool begun = false;
  FONScontext* context = nullptr;
  float width = 0.0f, height = 0.0f;
  const std::vector<DrawnLine> lines = LinesAt(localTime, [&](float y) {
    if (!begun) {
      begun = true;
      Renderer.Begin();
      context = Renderer.context;
      width = static_cast<float>(Renderer.viewport[2]);
      height = static_cast<float>(Renderer.viewport[3]);
      if (context) {
        fonsSetSize(context, width * Size);
        fonsSetColor(context, ColorByte(Color.r) | (ColorByte(Color.g) << 8) | (ColorByte(Color.b) << 16) |
                                  (ColorByte(Color.a * GetFade()) << 24));
      }
    }
    return !context || fonsLineClipped(context, height * (Pos.y + y));
  });
  if (!begun) return;
  for (const DrawnLine& line : lines) {
    // A centred line is centred on what it shows: the blanks that indent a card's lines would
    // only push it off the centre.
    size_t first = 0, last = line.text.size();
    if (AlignH == 1) {
      while (first < last && line.text[first] == ' ') ++first;
      while (last > first && line.text[last - 1] == ' ') --last;
    }
    Renderer.DrawText(width * Pos.x, height * (Pos.y + line.y), line.text.data() + first, line.text.data() + last);
  }
  Renderer.begun = false;
}
