// The seed-name buffer effect and its name builder.
#include "production/fxBufferSeedNames.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "display/VectorDisplay.h"
#include "effects/fxTextStash.h"
#include "gpu/GlContext.h"
#include "model/Seed.h"
#include "shaders/BuiltinShaders.h"

namespace {

const char* const kAlignHItems[] = {"Left", "Center", "Right"};
const char* const kAlignVItems[] = {"Top", "Middle", "Bottom", "Baseline"};
const char* const kMajItems[] = {"majnone", "Majfirst", "MajSyllable", "MAJALL"};

constexpr int32_t kMaxBands = 16;
// Names were kept in a 128-byte text: longer ones are cut there.
constexpr int32_t kMaxLetters = 127;

uint32_t ColorByte(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

// A syllable ends at its line feed; a carriage return before it (a list saved with CRLF ends) is
// part of the line end, not a letter.
bool EndsSyllable(char c) { return c == '\n' || c == '\r'; }

// The value of a band: the seed's float at that index, 0 past its values.
float BandValue(const VariableItem& values, int32_t index) {
  if (!values.floatValues || index < 0) return 0.0f;
  if ((static_cast<uint64_t>(index) + 1) * sizeof(float) > values.valueSize) return 0.0f;
  return values.floatValues[index];
}

}  // namespace

const char* const fxBufferSeedNames::kSyllablePath = "font/common-syllables.txt";

void SyllableList::Parse(std::string whole) {
  text = std::move(whole);
  offsets.clear();
  uint32_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    offsets.push_back(start);
    start = static_cast<uint32_t>(i + 1);
  }
}

void SyllableList::Clear() {
  std::string().swap(text);
  std::vector<uint32_t>().swap(offsets);
}

bool SyllableList::HasLetters() const {
  for (uint32_t offset : offsets)
    if (offset < text.size() && !EndsSyllable(text[offset])) return true;
  return false;
}

SyllableList& fxBufferSeedNames::Syllables() {
  static SyllableList list;
  return list;
}

void fxBufferSeedNames::ReleaseSyllables() { Syllables().Clear(); }

ClassDesc* fxBufferSeedNames::GetClassDesc() {
  static ClassDesc desc(fxBufferDisplay::GetClassDesc(), "fxBufferSeedNames", &fxBufferSeedNames::Create);
  return &desc;
}

fxBase* fxBufferSeedNames::Create(ClassDesc* desc) { return CreateEffect<fxBufferSeedNames>(desc); }

ClassDesc* fxBufferSeedNames::InitClassDesc() {
  using T = fxBufferSeedNames;
  ClassDesc* desc = GetClassDesc();
  // A second production start-up in one process must not declare every property twice.
  if (!desc->params.empty()) return desc;
  desc->category.clear();
  desc->color = 0xffeea600u;
  desc->AddParam(ParamFilePath, "Font", NOCTURN_FIELD_OFFSET(T, Font))->SetFileFilter(".ttf")->SetFileFolder("font");
  desc->AddParam(ParamVec2, "Pos", NOCTURN_FIELD_OFFSET(T, Pos))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Size", NOCTURN_FIELD_OFFSET(T, Size))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamColorAlpha, "Color", NOCTURN_FIELD_OFFSET(T, Color));
  desc->AddParam(ParamInt, "Dpi", NOCTURN_FIELD_OFFSET(T, Dpi));
  desc->AddParam(ParamEnum, "AlignH", NOCTURN_FIELD_OFFSET(T, AlignH))->SetEnumItems(kAlignHItems, 3);
  desc->AddParam(ParamEnum, "AlignV", NOCTURN_FIELD_OFFSET(T, AlignV))->SetEnumItems(kAlignVItems, 4);
  desc->AddParam(ParamFloat, "Glow", NOCTURN_FIELD_OFFSET(T, Glow))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamString, "SeedName", NOCTURN_FIELD_OFFSET(T, SeedName));
  desc->AddParam(ParamIntSlider, "NbNames", NOCTURN_FIELD_OFFSET(T, NbNames))->SetRangeInt(1, kMaxBands);
  desc->AddParam(ParamInt2, "NbLetterRange", NOCTURN_FIELD_OFFSET(T, NbLetterRange))
      ->SetRangeInt(1, 64)
      ->SetOrderedComponents();
  desc->AddParam(ParamBool, "DebugBack", NOCTURN_FIELD_OFFSET(T, DebugBack));
  desc->AddParam(ParamEnum, "MajLetters", NOCTURN_FIELD_OFFSET(T, MajLetters))->SetEnumItems(kMajItems, 4);
  return desc;
}

std::string fxBufferSeedNames::BuildName(const SyllableList& syllables, float value, int32_t lo, int32_t hi,
                                         int32_t maj) {
  std::string name;
  if (lo > hi) return name;
  // Without a syllable that holds a letter the choice below would never end.
  if (!syllables.HasLetters()) return name;
  hi = std::min(hi, kMaxLetters);
  uint32_t s = 0;
  std::memcpy(&s, &value, sizeof(s));
  int64_t length = lo;
  if (lo != hi) {
    s = SeedNextState(s);
    const float span = static_cast<float>(static_cast<int64_t>(hi) - lo + 1);
    length = std::min<int64_t>(lo + static_cast<int64_t>(span * SeedRandomFloat(s)), hi);
  }
  const size_t count = syllables.Count();
  const std::string& text = syllables.text;
  while (static_cast<int64_t>(name.size()) < length) {
    size_t index = 0;
    if (count > 1) {
      s = SeedNextState(s);
      index = std::min(static_cast<size_t>(SeedRandomFloat(s) * static_cast<float>(count)), count - 1);
    }
    for (size_t at = syllables.offsets[index]; at < text.size() && !EndsSyllable(text[at]); ++at) {
      if (static_cast<int64_t>(name.size()) >= hi) break;
      char c = text[at];
      const bool capital = maj == kMajAll || (maj == kMajFirst && name.empty()) ||
                           (maj == kMajSyllable && at == syllables.offsets[index]);
      if (capital && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      name.push_back(c);
    }
  }
  return name;
}

int32_t fxBufferSeedNames::BandCount() const { return std::clamp(NbNames, 1, kMaxBands); }

void fxBufferSeedNames::OnStartDemo() {
  SyllableList& syllables = Syllables();
  if (syllables.text.empty()) {
    int32_t size = 0;
    char* bytes = GetDataArchive().ReadFile(kSyllablePath, size);
    if (bytes && size > 0) syllables.Parse(std::string(bytes, static_cast<size_t>(size)));
    std::free(bytes);
  }
  if (syllables.text.empty()) {
    LogPrintf(GetLog(), "[fxBufferSeedNames] %s: no syllables in %s; no buffer is made\n", Name.c_str(), kSyllablePath);
    return;
  }
  fxBufferDisplay::OnStartDemo();
  if (!IsGlContextAlive()) return;
  const int32_t height = RenderBuffer::Current ? RenderBuffer::Current->height : 0;
  const int32_t side = fxTextStash::AtlasSize(Dpi, height);
  // Shared with the other texts of this font and atlas side.
  // A missing font logs its one line here; the names are then left out of every drawing.
  Renderer.Share(Font, side);
  Renderer.SetAlignAll((1 << std::clamp(AlignH, 0, 2)) | (8 << std::clamp(AlignV, 0, 3)));
  drawnValues.clear();
  Draw(true);
}

void fxBufferSeedNames::OnUpdate() { Draw(false); }

void fxBufferSeedNames::OnPropertyChanged(ParamDesc* /*desc*/) { drawnValues.clear(); }

void fxBufferSeedNames::Draw(bool forced) {
  const SeedItem* seed = FindSeed(SeedName.c_str(), nullptr);
  if (!seed || !seed->variable) return;
  // A start that stopped (no syllables, no GL) made no buffer: binding it would draw on screen.
  if (!buffer.framebuffer) return;
  // The effect clears only when it draws: a buffer cleared at every bind would lose its names on
  // the frames in between.
  RenderBufferSettings bindSettings = settings;
  bindSettings.Clear = false;
  RenderBuffer::BindScaled(buffer, bindSettings, 1.0f);

  const int32_t bands = BandCount();
  // Another band count (a driven NbNames) lays every band out anew.
  bool changed = drawnValues.size() != static_cast<size_t>(bands);
  for (int32_t i = 0; i < bands && !changed; ++i) {
    const float value = BandValue(*seed->variable, i);
    changed = static_cast<size_t>(i) >= drawnValues.size() || !(value == drawnValues[static_cast<size_t>(i)]);
  }
  if (changed || forced) DrawNames(*seed->variable, bands);

  if (buffer.previous) {
    RenderBuffer::Bind(buffer.previous);
    buffer.previous = nullptr;
  }
}

void fxBufferSeedNames::DrawNames(const VariableItem& values, int32_t bands) {
  buffer.framebuffer->clearColor = settings.BackColor;
  buffer.framebuffer->Clear();

  drawnValues.resize(static_cast<size_t>(bands));
  for (int32_t j = 0; j < bands; ++j) drawnValues[static_cast<size_t>(j)] = BandValue(values, j);
  const float band = 1.0f / static_cast<float>(bands);
  if (DebugBack) {
    for (int32_t i = 0; i < bands; ++i) {
      const float grey = (i % 2 == 0) ? 0.1f : 0.2f;
      shDrawRect2D::BindWithColor(DrawRectShader, grey, grey, grey, 1.0f);
      DrawRectShader.DrawRect(RECT_LEFT | RECT_TOP, 0.0f, static_cast<float>(i) * band, 1.0f, band);
      DrawRectShader.Unbind();
    }
  }

  // Without its font the names are left out.
  if (Renderer.fontId < 0) return;

  VectorDisplay* glow = Glow > 0.0f ? dynamic_cast<VectorDisplay*>(buffer.GetDisplay(kDisplayVector, true)) : nullptr;
  const VectorGlowScope pass(glow, Glow);

  Renderer.Begin();
  if (FONScontext* context = Renderer.context) {
    const float width = static_cast<float>(Renderer.viewport[2]);
    const float height = static_cast<float>(Renderer.viewport[3]);
    fonsSetSize(context, width * Size);
    fonsSetColor(context, ColorByte(Color.r) | (ColorByte(Color.g) << 8) | (ColorByte(Color.b) << 16) |
                              (ColorByte(Color.a * GetFade()) << 24));
    for (int32_t j = 0; j < bands; ++j) {
      const std::string name =
          BuildName(Syllables(), drawnValues[static_cast<size_t>(j)], NbLetterRange[0], NbLetterRange[1], MajLetters);
      if (name.empty()) continue;
      Renderer.DrawText(width * Pos.x, (static_cast<float>(j) + Pos.y) * band * height, name.data(),
                        name.data() + name.size());
    }
  }
  Renderer.begun = false;
}
