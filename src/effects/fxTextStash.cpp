// The bitmap text effect.
#include "effects/fxTextStash.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/VectorDisplay.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "model/Variable.h"

namespace {
const char* const kAlignHItems[] = {"Left", "Center", "Right"};
const char* const kAlignVItems[] = {"Top", "Middle", "Bottom", "Baseline"};

// The value is clamped, then truncated toward zero: 0.5 gives 127, 1.2 gives 255, and -0.3 gives
// 0.
uint32_t ColorByte(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); }
}  // namespace

ClassDesc* fxTextStash::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxTextStash", &fxTextStash::Create);
  return &desc;
}

fxBase* fxTextStash::Create(ClassDesc* desc) { return CreateEffect<fxTextStash>(desc); }

ClassDesc* fxTextStash::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "2d";
  desc->color = 0xff13e151u;
  desc->AddParam(ParamString, "Text", NOCTURN_FIELD_OFFSET(fxTextStash, Text))->multiLine = true;
  desc->AddParam(ParamString, "TextVar", NOCTURN_FIELD_OFFSET(fxTextStash, TextVar));
  desc->AddParam(ParamVec2, "TextRange", NOCTURN_FIELD_OFFSET(fxTextStash, TextRange))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFilePath, "Font", NOCTURN_FIELD_OFFSET(fxTextStash, Font))
      ->SetFileFilter(".ttf")
      ->SetFileFolder("font");
  desc->AddParam(ParamVec2, "Pos", NOCTURN_FIELD_OFFSET(fxTextStash, Pos))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Size", NOCTURN_FIELD_OFFSET(fxTextStash, Size))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Interline", NOCTURN_FIELD_OFFSET(fxTextStash, Interline))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamColorAlpha, "Color", NOCTURN_FIELD_OFFSET(fxTextStash, Color));
  desc->AddParam(ParamInt, "Dpi", NOCTURN_FIELD_OFFSET(fxTextStash, Dpi));
  desc->AddParam(ParamEnum, "AlignH", NOCTURN_FIELD_OFFSET(fxTextStash, AlignH))->SetEnumItems(kAlignHItems, 3);
  desc->AddParam(ParamEnum, "AlignV", NOCTURN_FIELD_OFFSET(fxTextStash, AlignV))->SetEnumItems(kAlignVItems, 4);
  desc->AddParam(ParamFloat, "Glow", NOCTURN_FIELD_OFFSET(fxTextStash, Glow))->SetRange(0.0f, 1.0f);
  return desc;
}

// The side scales with the render height but is never below dpi. For example, Dpi 72 and height
// 1080 give 72 * 1080 / 900 = 86. Dpi 72 and height 0 give max(0, 72) = 72.
int32_t fxTextStash::AtlasSize(int32_t dpi, int32_t renderHeight) {
  const int64_t scaled = static_cast<int64_t>(dpi) * renderHeight / 900;
  // A huge Dpi from a timeline must not ask for an atlas no driver can hold.
  return static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(scaled, dpi), 1, 8192));
}

void fxTextStash::OnStartDemo() {
  // The flag is reset so each run looks for the vector layer again.
  noVectorLayer = false;
  if (!IsGlContextAlive()) return;
  const int32_t height = RenderBuffer::Current ? RenderBuffer::Current->height : 0;
  const int32_t side = AtlasSize(Dpi, height);
  // A missing font keeps no atlas; the text is then left out.
  Renderer.Open(Font, side);
  // Out-of-table values take the nearest entry, so the flags stay fontstash's.
  Renderer.SetAlignAll((1 << std::clamp(AlignH, 0, 2)) | (8 << std::clamp(AlignV, 0, 3)));
}

// Only raises reInitRequest and changes nothing itself.
void fxTextStash::OnPropertyChanged(ParamDesc* desc) {
  if (!desc) return;
  const std::string& n = desc->name;
  if (n == "Font" || n == "Dpi" || n == "AlignH" || n == "AlignV" || n == "Size") reInitRequest = true;
}

// A named variable's string for the requested component wins when it exists and the index is below
// valueSize. Otherwise the Text property is used.
std::string fxTextStash::CurrentText() const {
  if (!TextVar.empty()) {
    int32_t component = 0;
    const VariableItem* variable = FindVariable(TextVar.c_str(), &component);
    if (variable && variable->stringValues && component >= 0 && static_cast<uint64_t>(component) < variable->valueSize)
      return variable->stringValues[component];
  }
  return Text;
}

// The fractions are mapped to byte offsets and truncated. For example, with n = 10 and a range of
// (0.25, 0.8), first is 2 and last is 8. A range with y below x gives an empty span that starts at
// first.
void fxTextStash::DrawnRange(size_t n, glm::vec2 range, size_t& first, size_t& last) {
  // Fractions outside 0..1 (or NaN) would point outside the text.
  const auto at = [n](float f) {
    if (!(f > 0.0f)) return size_t{0};
    if (f >= 1.0f) return n;
    return std::min(n, static_cast<size_t>(static_cast<double>(n) * f));
  };
  first = at(range.x);
  last = std::max(first, at(range.y));
}

void fxTextStash::OnUpdate() {
  // Without an opened font (fontId negative), nothing is drawn.
  if (Renderer.fontId < 0) return;
  const std::string text = CurrentText();
  VectorDisplay* glow = nullptr;
  // The vector layer is looked up only while Glow is positive. A failed lookup sets noVectorLayer,
  // which stops further lookups until the next start.
  if (Glow > 0.0f && RenderBuffer::Current && !noVectorLayer) {
    glow = dynamic_cast<VectorDisplay*>(RenderBuffer::Current->GetDisplay(kDisplayVector, true));
    noVectorLayer = glow == nullptr;
  }
  const VectorGlowScope pass(glow, Glow);
  Renderer.Begin();
  FONScontext* context = Renderer.context;
  if (context) {
    const float width = static_cast<float>(Renderer.viewport[2]);
    const float height = static_cast<float>(Renderer.viewport[3]);
    // Size is a fraction of the viewport width. For example, 0.05 on a width of 1920 gives a
    // 96-pixel font.
    fonsSetSize(context, width * Size);
    // Red goes in the low byte and alpha in the high byte, and only the alpha is scaled by the
    // fade.
    const uint32_t color = ColorByte(Color.r) | (ColorByte(Color.g) << 8) | (ColorByte(Color.b) << 16) |
                           (ColorByte(GetFade() * Color.a) << 24);
    fonsSetColor(context, color);

    size_t first = 0, last = 0;
    DrawnRange(text.size(), TextRange, first, last);
    const char* cursor = text.data() + first;
    const char* const end = text.data() + last;
    float v = Pos.y;
    // The text is drawn one line per newline. An empty line draws nothing but still moves v down
    // by Interline * Size, as a fraction of the height. For example, Interline 1 and Size 0.05
    // step each line by 0.05.
    while (cursor < end) {
      const char* feed = static_cast<const char*>(std::memchr(cursor, '\n', static_cast<size_t>(end - cursor)));
      const char* lineEnd = feed ? feed : end;
      if (lineEnd > cursor) fonsDrawText(context, width * Pos.x, height * v, cursor, lineEnd);
      if (!feed) break;
      cursor = feed + 1;
      v += Interline * Size;
    }
  }
  Renderer.begun = false;
}
