// Vector text: font resolution, graph rebuilding and drawing by character range.
#include "effects/fxText.h"

#include <cstdlib>

#include "core/DataArchive.h"

ClassDesc* fxText::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxText", &fxText::Create);
  return &desc;
}

fxBase* fxText::Create(ClassDesc* desc) { return CreateEffect<fxText>(desc); }

ClassDesc* fxText::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Vector";
  desc->color = 0xff13e151u;
  desc->AddParam(ParamFilePath, "Font", NOCTURN_FIELD_OFFSET(fxText, Font))
      ->SetFileFilter(".ttf")
      ->SetFileFolder("font");
  desc->AddParam(ParamString, "Text", NOCTURN_FIELD_OFFSET(fxText, Text))->multiLine = true;
  desc->AddParam(ParamFilePath, "TextFile", NOCTURN_FIELD_OFFSET(fxText, TextFile))
      ->SetFileFilter(".txt")
      ->SetFileFolder("txt");
  desc->AddParam(ParamTransform3D, "Transform", NOCTURN_FIELD_OFFSET(fxText, Transform));
  desc->AddParam(ParamFloat, "StartChar", NOCTURN_FIELD_OFFSET(fxText, StartChar))->SetRange(0.0f, 40.0f);
  desc->AddParam(ParamFloat, "EndChar", NOCTURN_FIELD_OFFSET(fxText, EndChar))->SetRange(0.0f, 40.0f);
  desc->AddParam(ParamFloat, "LOD Epsilon", NOCTURN_FIELD_OFFSET(fxText, LodEpsilon))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Size", NOCTURN_FIELD_OFFSET(fxText, layout.size))->SetRange(0.0f, 40.0f);
  desc->AddParam(ParamFloat, "Scale", NOCTURN_FIELD_OFFSET(fxText, layout.density))->SetRange(0.05f, 3.0f);
  desc->AddParam(ParamFloat, "Dot Size", NOCTURN_FIELD_OFFSET(fxText, layout.dotLength))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Thickness", NOCTURN_FIELD_OFFSET(fxText, Thickness))->SetRange(0.0f, 1.5f);
  desc->AddParam(ParamColorAlpha, "Color", NOCTURN_FIELD_OFFSET(fxText, Color));
  desc->AddParam(ParamBool, "Render Dot", NOCTURN_FIELD_OFFSET(fxText, layout.renderDots));
  desc->AddParam(ParamBool, "Render Outline", NOCTURN_FIELD_OFFSET(fxText, layout.renderOutline));
  desc->AddParam(ParamBool, "Render Lines", NOCTURN_FIELD_OFFSET(fxText, layout.renderLines));
  desc->AddParam(ParamBool, "Render Simplex", NOCTURN_FIELD_OFFSET(fxText, RenderSimplex));
  return desc;
}

// Default layout values are set here. The inherited shapeRoot and transform pointers are aimed at
// this instance's own graph and transform.
fxText::fxText(ClassDesc* desc) : fxBase(desc) {
  layout.size = 20.0f;
  layout.density = 1.0f;
  layout.dotLength = 0.1f;
  shapeRoot = &root;
  transform = &Transform;
}

fxText::~fxText() { root.Clear(); }

// With RenderSimplex, the first cached font is used and fontPath is emptied. Otherwise Font is
// looked up, and a failed lookup is recorded in failedFont so OnUpdate does not retry the same
// path. Either way the graph is marked for rebuilding.
void fxText::ResolveFont() {
  FontCache& cache = FontCache::Get();
  if (RenderSimplex) {
    font = cache.fonts.front().get();
    fontPath.clear();
  } else {
    font = FontCache::Get(Font);
    fontPath = Font;
    failedFont = font ? std::string() : Font;
  }
  rebuild = true;
}

void fxText::OnStartDemo() {
  ResolveFont();
  int32_t size = 0;
  // A readable TextFile replaces the text, and Text is then cleared. If the path is empty or the
  // read fails, the Text property is used.
  char* bytes = TextFile.empty() ? nullptr : GetDataArchive().ReadFile(TextFile, size);
  if (bytes) {
    layout.text.assign(bytes, static_cast<size_t>(size));
    std::free(bytes);
    Text.clear();
  } else {
    layout.text = Text;
  }
  rebuild = true;
  RebuildIfNeeded();
}

// Emptying fontPath makes OnUpdate's fontPath != Font test true when Font is not empty, so the new
// font is resolved at the next update.
void fxText::OnPropertyChanged(ParamDesc* desc) {
  if (desc && desc->name == "Font") fontPath.clear();
}

// A rebuild happens when rebuild is set, or when the outline, dot, line or size settings differ
// from those recorded at the last build, or when LodEpsilon differs from root.epsilon.
void fxText::RebuildIfNeeded() {
  if (!rebuild && builtOutline == layout.renderOutline && builtDots == layout.renderDots &&
      builtLines == layout.renderLines && builtSize == layout.size && LodEpsilon == root.epsilon)
    return;
  // The graph is cleared before anything else, so a null font leaves an empty graph rather than
  // the old text.
  root.Clear();
  if (font) {
    font->RenderText(layout, &root, Color);
    root.LinkTransform(&Transform);
    root.LinkWidth(&Thickness);
    root.Simplify(LodEpsilon);
  }
  // The settings are recorded even when no font drew anything, so an unchanged state does not
  // rebuild on every frame.
  builtOutline = layout.renderOutline;
  builtDots = layout.renderDots;
  builtLines = layout.renderLines;
  builtSize = layout.size;
  rebuild = false;
}

void fxText::OnUpdate() {
  // An unreadable font is asked for again only once its path changes: the archive does not change
  // during a run, and each failed read is logged.
  if (!font) {
    if (RenderSimplex || Font != failedFont) ResolveFont();
  } else if (RenderSimplex != font->strokeFont) {
    ResolveFont();
  } else if (!RenderSimplex && fontPath != Font) {
    ResolveFont();
  }
  if (layout.size <= 0.0f || !font) return;
  // Only when no TextFile is set is Text copied into the layout, and only when its length differs
  // from the layout's.
  if (TextFile.empty() && layout.text.size() != Text.size()) {
    layout.text = Text;
    rebuild = true;
  }
  RebuildIfNeeded();
  // The graph is kept up to date even when no vector display is current, but nothing is drawn
  // then.
  if (!CurrentVectorDisplay()) return;
  root.SetColor(Color * GetFade());
  // A negative EndChar means every character. With the default of -1 and 12 children, the range is
  // 0 to 12.
  const float end = EndChar < 0.0f ? static_cast<float>(root.children.size()) : EndChar;
  root.DrawRange(StartChar, end);
}
