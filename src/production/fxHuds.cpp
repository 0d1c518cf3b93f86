// The HUD panel effect: its properties, the shared program sets and font, the seeded layout and the
// drawing of the panels. The editor window lives in fxHudsEditor.cpp.
#include "production/fxHuds.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/EditorUi.h"
#include "core/LogConsole.h"
#include "effects/BlendModes.h"
#include "effects/fxShaderBase.h"
#include "gpu/GlContext.h"
#include "model/Seed.h"
#include "shaders/BuiltinShaders.h"
#include "shaders/ShaderFiles.h"

namespace {

const char* const kTimeModeItems[] = {"Fx", "Sequence", "Demo", "System"};
constexpr const char* kFontFile = "img/Shadertoy/Font1.png";
constexpr int kFontUnit = 10;

// The number of float components a uniform of this GL type takes, 0 for types set as ints.
int FloatComponents(GLenum type) {
  switch (type) {
    case GL_FLOAT:
      return 1;
    case GL_FLOAT_VEC2:
      return 2;
    case GL_FLOAT_VEC3:
      return 3;
    case GL_FLOAT_VEC4:
      return 4;
    default:
      return 0;
  }
}

const char* const kUniformNames[kHudUniformCount] = {"bSTATIC", "vCOLOR0", "vCOLOR1", "vCOLOR2", "vSEEDS"};

// The locations and GL types of the uniforms a program declares, looked up once per linked program.
void FindUniforms(HudProgram& record) {
  const GLuint program = record.shader.program;
  // The cache is keyed by the GL program name, so a program is looked up once;
  // ReloadSelectedWhenChanged sets uniformsOf to 0 after a recompile so that the next draw looks
  // its uniforms up again.
  if (record.uniformsOf == program) return;
  record.uniformsOf = program;
  for (int i = 0; i < kHudUniformCount; ++i) {
    HudUniform& u = record.uniforms[i];
    const char* name = kUniformNames[i];
    u.location = glGetUniformLocation(program, name);
    // The type is reset before each lookup, so a uniform this program does not declare keeps no
    // type left from an earlier program.
    u.type = 0;
    if (u.location < 0) continue;
    GLuint index = GL_INVALID_INDEX;
    // A location alone does not give the type: the name is turned into an active-uniform index,
    // and that index is used to ask for GL_UNIFORM_TYPE.
    glGetUniformIndices(program, 1, &name, &index);
    if (index == GL_INVALID_INDEX) continue;
    GLint type = 0;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_TYPE, &type);
    u.type = static_cast<uint32_t>(type);
  }
}

// Sets at most `count` leading components of a float uniform (the rest 0), or an int/bool uniform
// from the first value.
void SetUniform(const HudUniform& uniform, const float* values, int count) {
  const GLint location = uniform.location;
  // A location of -1 means the program does not declare the uniform, or GL dropped it, so nothing
  // is set.
  if (location < 0) return;
  const GLenum type = uniform.type;
  const int n = FloatComponents(type);
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Only min(n, count) values are copied and the rest stay 0; for example, vCOLOR1 declared as
  // vec4 gets the three colour components with 0 in w, and vSEEDS declared as vec2 gets seeds[0]
  // and seeds[1].
  for (int i = 0; i < std::min(n, count); ++i) v[i] = values[i];
  switch (n) {
    case 1:
      glUniform1f(location, v[0]);
      break;
    case 2:
      glUniform2fv(location, 1, v);
      break;
    case 3:
      glUniform3fv(location, 1, v);
      break;
    case 4:
      glUniform4fv(location, 1, v);
      break;
    default:
      // An int or bool uniform takes the first value truncated, so bSTATIC declared as bool gets 1
      // or 0 from isStatic; any other type is left unset.
      if (type == GL_INT || type == GL_BOOL) glUniform1i(location, count > 0 ? static_cast<GLint>(values[0]) : 0);
      break;
  }
}

// Both are measured in cells, and Area widens to 64 bits before the multiply.
int32_t LongerSide(const HudPanel& p) { return std::max(p.x1 - p.x0, p.y1 - p.y0); }
int64_t Area(const HudPanel& p) { return static_cast<int64_t>(p.x1 - p.x0) * (p.y1 - p.y0); }

}  // namespace

// ---- class-wide objects ----

std::vector<std::unique_ptr<HudShaderSet>>& HudShaderSets() {
  // The list is built on first use and its pointer is never deleted here, so it is not torn down
  // at static destruction; ReleaseHudShaderSets empties it explicitly.
  static auto* sets = new std::vector<std::unique_ptr<HudShaderSet>>;
  return *sets;
}

Texture& HudsFontTexture() {
  static auto* texture = new Texture;
  return *texture;
}

void ReleaseHudsFontTexture() {
  Texture& font = HudsFontTexture();
  // The source is released first, and then the object is replaced by a default Texture, so a later
  // OnStartDemo finds no image and loads the font again.
  font.ReleaseSource();
  font = Texture();
}

// Clearing destroys every set, and through the unique_ptrs every HudProgram it owns.
void ReleaseHudShaderSets() { HudShaderSets().clear(); }

void ToggleHudsEditor(fxBase* owner) {
  // dynamic_cast yields null for any other effect, so on those effects the button does nothing.
  if (auto* huds = dynamic_cast<fxHuds*>(owner)) huds->editorOpen = !huds->editorOpen;
}

// ---- class ----

fxHuds::fxHuds(ClassDesc* desc) : fxBase(desc), EditorButton(&ToggleHudsEditor) {}

fxHuds::~fxHuds() {
  // A set still held (the effect was never taken down) stays with the class-wide list.
  panels.clear();
  editorPanels.clear();
}

ClassDesc* fxHuds::GetClassDesc() {
  // The function-local static builds the descriptor once, chained to fxBase's descriptor.
  static ClassDesc desc(fxBase::GetClassDesc(), "fxHuds", &fxHuds::Create);
  return &desc;
}

fxBase* fxHuds::Create(ClassDesc* desc) { return CreateEffect<fxHuds>(desc); }

ClassDesc* fxHuds::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  // InitClassDesc adds the parameters only on its first call, so a second call cannot register
  // each property twice.
  static bool declared = false;
  if (declared) return desc;
  declared = true;
  desc->AddParam(ParamButton, Utf8Icon(0xE8B8) + " EDITOR", NOCTURN_FIELD_OFFSET(fxHuds, EditorButton));
  desc->AddParam(ParamString, "HudsPath", NOCTURN_FIELD_OFFSET(fxHuds, HudsPath));
  // The 4 is the length of kTimeModeItems; DrawPanels also clamps TimeMode to 0..3.
  desc->AddParam(ParamEnum, "TimeMode", NOCTURN_FIELD_OFFSET(fxHuds, TimeMode))->SetEnumItems(kTimeModeItems, 4);
  desc->AddParam(ParamVec4, "Viewport", NOCTURN_FIELD_OFFSET(fxHuds, Viewport))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamInt2, "GridSize", NOCTURN_FIELD_OFFSET(fxHuds, GridSize));
  desc->AddParam(ParamColor, "Color0", NOCTURN_FIELD_OFFSET(fxHuds, Color0));
  desc->AddParam(ParamColor, "Color1", NOCTURN_FIELD_OFFSET(fxHuds, Color1));
  desc->AddParam(ParamColor, "Color2", NOCTURN_FIELD_OFFSET(fxHuds, Color2));
  desc->AddParam(ParamBool, "ColorSeed", NOCTURN_FIELD_OFFSET(fxHuds, ColorSeed));
  desc->AddParam(ParamFloat, "Intensity", NOCTURN_FIELD_OFFSET(fxHuds, Intensity))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Seed", NOCTURN_FIELD_OFFSET(fxHuds, Seed))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamInt2, "Split_Iteration", NOCTURN_FIELD_OFFSET(fxHuds, SplitIteration));
  desc->AddParam(ParamBool, "Static Optimisation", NOCTURN_FIELD_OFFSET(fxHuds, StaticOptimisation));
  desc->AddParam(ParamBool, "Viewport To Buffer", NOCTURN_FIELD_OFFSET(fxHuds, ViewportToBuffer));
  desc->AddParam(ParamTexture, "Buffer/Texture", NOCTURN_FIELD_OFFSET(fxHuds, BufferTexture))
      ->SetFileFilter(".png|.jpg");
  desc->AddParam(ParamInt2, "Buffer/Pos", NOCTURN_FIELD_OFFSET(fxHuds, BufferPos));
  desc->AddParam(ParamInt2, "Buffer/Size", NOCTURN_FIELD_OFFSET(fxHuds, BufferSize));
  desc->AddParam(ParamFloat, "Buffer/Intensity", NOCTURN_FIELD_OFFSET(fxHuds, BufferIntensity))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Buffer/Crop", NOCTURN_FIELD_OFFSET(fxHuds, BufferCrop))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Buffer/Zoom", NOCTURN_FIELD_OFFSET(fxHuds, BufferZoom))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamEnum, "Buffer/ColorBlend", NOCTURN_FIELD_OFFSET(fxHuds, BufferColorBlend))
      ->SetEnumItems(BlendModeNames, kBlendModeCount);
  return desc;
}

void fxHuds::OnPropertyChanged(ParamDesc* desc) {
  if (!desc) return;
  const std::string& name = desc->name;
  // is() matches the exact name or a name that starts with the key plus a dot; rfind with position
  // 0 tests for a prefix, so "GridSize.x" matches "GridSize" while "SeedX" does not match "Seed".
  auto is = [&](const char* key) { return name == key || name.rfind(std::string(key) + ".", 0) == 0; };
  // These properties shape the layout, so a change asks for a re-initialisation; a change to
  // Static Optimisation only restarts the frame count that bSTATIC depends on.
  if (is("Seed") || is("Split_Iteration") || is("GridSize") || is("Buffer/Pos") || is("Buffer/Size"))
    RequestReInit(this);
  else if (is("Static Optimisation"))
    staticFrames = 0;
}

// ---- start and end ----

void fxHuds::OnStartDemo() {
  std::vector<std::unique_ptr<HudShaderSet>>& sets = HudShaderSets();
  Texture& font = HudsFontTexture();
  // Loaded once per process: a later first start finds the image still there.
  if (sets.empty() && !font.image) {
    font.settings.fileName = kFontFile;
    font.settings.filter = 1;
    font.settings.wrapU = font.settings.wrapV = 2;
    font.ResolveTextureName(nullptr);
  }

  shaderSet = nullptr;
  // The search is linear by prefix, and a new set is only created when none matches, so each
  // prefix has at most one set.
  for (const auto& set : sets)
    if (set->prefix == HudsPath) shaderSet = set.get();
  if (!shaderSet) {
    auto set = std::make_unique<HudShaderSet>();
    set->prefix = HudsPath;
    set->programs.reserve(kMaxHudPrograms);
    for (int32_t i = 0; i < kMaxHudPrograms; ++i) {
      char number[8];
      // "%02d" gives "00" to "99", which covers kMaxHudPrograms and fits in the 8-byte buffer.
      std::snprintf(number, sizeof(number), "%02d", i);
      const std::string file = HudsPath + number + ".fs";
      auto record = std::make_unique<HudProgram>();
      ReadShaderFile(file, record->source, record->resolvedPath);
      // The first missing or empty file ends the scan; with Hud00, Hud01 and Hud03 on disk, the
      // set holds two programs.
      if (record->source.empty()) break;
      LogPrintf(GetLog(), "[fxHuds] compil shader %s\n", file.c_str());
      record->path = file;
      ShaderStage& stage = record->shader.stages[SHADER_FRAGMENT];
      stage.text = record->source;
      // textPointer points into stage.text, so it must be set again whenever the text is replaced,
      // as the editor's reload does.
      stage.textPointer = stage.text.c_str();
      stage.path = file;
      stage.origin = StageOrigin::File;
      // A failed compile keeps the record: its errors are in the log, and the editor may fix it.
      if (IsGlContextAlive()) record->shader.Compile();
      set->programs.push_back(std::move(record));
    }
    // index is the set's position in the class-wide list; OnEndDemo renumbers the sets after a
    // removal.
    set->index = static_cast<int32_t>(sets.size());
    shaderSet = set.get();
    sets.push_back(std::move(set));
    // Panels laid out earlier may point at programs of another set, so both lists are emptied and
    // Layout builds them again.
    panels.clear();
    editorPanels.clear();
  }
  // users counts the instances holding this set, and OnEndDemo deletes the set when the count
  // falls to zero.
  ++shaderSet->users;
  // Read with the load, so that the first frame does not stop for the picture.
  BufferTexture.ResolveTextureName(ownerSequence);
  // Because the panels may have just been cleared, Layout cannot return early here, and it assigns
  // programs from this set.
  Layout(LayoutValue());
}

void fxHuds::OnEndDemo() {
  // The panels point into the set's programs: they go first, and the next start lays out anew.
  panels.clear();
  editorPanels.clear();
  // Dropping the selection also leaves no preview pointing into a set that may be deleted just
  // below.
  selected = -1;
  if (!shaderSet) return;
  HudShaderSet* set = shaderSet;
  shaderSet = nullptr;
  // While other instances still use the set, it and its programs stay.
  if (--set->users > 0) return;
  auto& sets = HudShaderSets();
  // The set is removed by identity, and the indices are then rewritten so that each one equals its
  // position again.
  sets.erase(std::remove_if(sets.begin(), sets.end(), [&](const auto& s) { return s.get() == set; }), sets.end());
  for (size_t i = 0; i < sets.size(); ++i) sets[i]->index = static_cast<int32_t>(i);
}

// ---- layout ----

float fxHuds::LayoutValue() const {
  SeedItem* seed = FindSeed("Hud_Shape", nullptr);
  if (!seed) return Seed;
  const VariableItem* v = seed->variable;
  // When Hud_Shape exists but holds no float storage, or less than one float, the value is 0 and
  // not "Seed".
  return v && v->floatValues && v->valueSize >= sizeof(float) ? v->floatValues[0] : 0.0f;
}

float fxHuds::Draw() {
  // Each call uses one generator step, so the number and order of Draw calls during Layout decide
  // the whole mosaic.
  generator = SeedNextState(generator);
  return SeedRandomFloat(generator);
}

size_t fxHuds::AddPanel(const HudPanel& panel) {
  HudPanel added = panel;
  uint32_t s[4];
  // Four states are taken in order and read back reversed, so seeds[0] comes from the fourth step;
  // Layout later overwrites these floats for untextured panels when the set has programs.
  for (uint32_t& step : s) step = generator = SeedNextState(generator);
  for (int i = 0; i < 4; ++i) added.seeds[i] = SeedRandomFloat(s[3 - i]);
  panels.push_back(added);
  return panels.size() - 1;
}

void fxHuds::Cut(size_t index, bool acrossY, int32_t at, bool clearOld) {
  // The copy becomes the upper or right part, and the original entry becomes the lower or left
  // part.
  HudPanel upper = panels[index];
  if (clearOld) {
    // The new part loses its program and texture; its floats are replaced anyway when AddPanel
    // draws them.
    upper.program = nullptr;
    upper.texture = nullptr;
  }
  // For example, a panel with y from 0 to 9 cut across y at 4 keeps 0..4, and the new panel gets
  // 4..9.
  if (acrossY) {
    panels[index].y1 = at;
    upper.y0 = at;
  } else {
    panels[index].x1 = at;
    upper.x0 = at;
  }
  if (clearOld) {
    HudPanel& kept = panels[index];
    kept.program = nullptr;
    kept.texture = nullptr;
    std::fill(std::begin(kept.seeds), std::end(kept.seeds), 0.0f);
  }
  // The new part is appended, so the indices of existing panels do not change; callers can keep
  // scanning by index after a cut.
  AddPanel(upper);
}

bool fxHuds::Halve() {
  int64_t chosen = -1;
  int32_t chosenLong = 0;
  // A panel wins when its longer side is at least the best so far and its area is strictly larger;
  // after a 4x2 panel (side 4, area 8), a 3x3 panel (side 3, area 9) does not win.
  int64_t chosenArea = 1;  // a panel needs 2 cells or more
  for (size_t i = 0; i < panels.size(); ++i) {
    const HudPanel& p = panels[i];
    // Textured panels are never split.
    if (p.texture) continue;
    if (LongerSide(p) >= chosenLong && Area(p) > chosenArea) {
      chosen = static_cast<int64_t>(i);
      chosenLong = LongerSide(p);
      chosenArea = Area(p);
    }
  }
  if (chosen < 0) return false;
  const HudPanel& p = panels[static_cast<size_t>(chosen)];
  const int32_t w = p.x1 - p.x0, h = p.y1 - p.y0;
  // The cut crosses the longer side, so a tall panel is cut across y; a square panel uses one Draw
  // as a coin flip.
  bool acrossY = h > w;
  if (w == h) acrossY = Draw() > 0.5f;
  const int32_t a = acrossY ? p.y0 : p.x0, b = acrossY ? p.y1 : p.x1;
  const double m = (static_cast<double>(a) + b) / 2.0;
  // A second coin picks the floor or the ceiling of the midpoint, and the clamp keeps the cut
  // strictly inside; for 3..8, m is 5.5, so the cut is at 5 or 6, and for 0..2 both choices give
  // 1.
  const int32_t c = std::clamp(static_cast<int32_t>(Draw() > 0.5f ? std::floor(m) : std::ceil(m)), a + 1, b - 1);
  Cut(static_cast<size_t>(chosen), acrossY, c, false);
  return true;
}

void fxHuds::InsertRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Texture* texture) {
  // A grid of negative size (from a file) holds no cell.
  const int32_t gw = std::max(GridSize.x, 0), gh = std::max(GridSize.y, 0);
  // With the default 16x9 grid, BufferPos (4,2) and BufferSize (12,7), the rectangle 4..16 by 2..9
  // passes unchanged.
  x0 = std::clamp(x0, 0, gw);
  x1 = std::clamp(x1, 0, gw);
  y0 = std::clamp(y0, 0, gh);
  y1 = std::clamp(y1, 0, gh);
  // A rectangle left empty by the clamp is skipped without using the generator.
  if (x1 <= x0 || y1 <= y0) return;
  HudPanel rect;
  rect.texture = texture;
  rect.x0 = x0;
  rect.y0 = y0;
  rect.x1 = x1;
  rect.y1 = y1;
  // In Layout the first insertion is the whole grid, which becomes the only panel.
  if (panels.empty()) {
    AddPanel(rect);
    return;
  }

  // For each corner that lies strictly inside a panel, one Draw picks the axis on which that panel
  // is cut through the corner; the break stops at the first panel containing the corner.
  const int32_t corners[4][2] = {{x0, y0}, {x1, y1}, {x0, y1}, {x1, y0}};
  for (const auto& corner : corners) {
    const int32_t cx = corner[0], cy = corner[1];
    for (size_t i = 0; i < panels.size(); ++i) {
      const HudPanel& p = panels[i];
      if (!(p.x0 < cx && cx < p.x1 && p.y0 < cy && cy < p.y1)) continue;
      if (Draw() >= 0.5f)
        Cut(i, true, cy, true);
      else
        Cut(i, false, cx, true);
      break;
    }
  }

  // For each edge line, the first overlapping panel that straddles it is cut there, so the
  // rectangle's edges line up with panel boundaries.
  auto overlaps = [&](const HudPanel& p) { return p.x0 < x1 && x0 < p.x1 && p.y0 < y1 && y0 < p.y1; };
  const int32_t xs[2] = {x0, x1};
  for (int32_t x : xs) {
    for (size_t i = 0; i < panels.size(); ++i) {
      if (!overlaps(panels[i]) || !(panels[i].x0 < x && x < panels[i].x1)) continue;
      Cut(i, false, x, true);
      break;
    }
  }
  const int32_t ys[2] = {y0, y1};
  for (int32_t y : ys) {
    for (size_t i = 0; i < panels.size(); ++i) {
      if (!overlaps(panels[i]) || !(panels[i].y0 < y && y < panels[i].y1)) continue;
      Cut(i, true, y, true);
      break;
    }
  }

  // When a panel now matches the rectangle exactly, it takes the texture and loses its program and
  // floats; otherwise the rectangle is appended as a new panel.
  for (HudPanel& p : panels) {
    if (p.x0 == x0 && p.y0 == y0 && p.x1 == x1 && p.y1 == y1) {
      p.texture = texture;
      p.program = nullptr;
      std::fill(std::begin(p.seeds), std::end(p.seeds), 0.0f);
      return;
    }
  }
  AddPanel(rect);
}

void fxHuds::Layout(float v) {
  // A value that is not a number, or too large for the seed word, counts as 0 or as its limit.
  const double scaled =
      std::isfinite(v) ? std::clamp(static_cast<double>(v) * 65535.0, -2147483648.0, 2147483647.0) : 0.0;
  // For example, v = 0.5 scales to 32767.5, which truncates to 32767; the demo seed is added in
  // uint32 arithmetic, so the sum wraps instead of overflowing.
  const int32_t base =
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(scaled)) + static_cast<uint32_t>(DemoSeed));
  // Only the buffer placement, the seed and a non-empty list are compared; GridSize and
  // SplitIteration are not part of this check.
  if (cachedPos == BufferPos && cachedSize == BufferSize && !panels.empty() && base == lastLayoutSeed) return;
  cachedPos = BufferPos;
  cachedSize = BufferSize;
  // After a new layout, bSTATIC is 1 again for the next two frames.
  staticFrames = 0;
  // Seeding the generator from base makes the same inputs give the same mosaic.
  generator = static_cast<uint32_t>(base);
  lastLayoutSeed = base;
  panels.clear();

  InsertRect(0, 0, GridSize.x, GridSize.y, nullptr);
  if (BufferSize.x > 0 && BufferSize.y > 0)
    InsertRect(BufferPos.x, BufferPos.y, BufferPos.x + BufferSize.x, BufferPos.y + BufferSize.y, &BufferTexture);
  // With the default (8, 24) the count falls in that range, and the loop stops early once no panel
  // can be halved.
  const int32_t count = RandomIntRange(&generator, SplitIteration.x, SplitIteration.y);
  for (int32_t i = 0; i < count; ++i)
    if (!Halve()) break;

  // Without programs, panels keep a null program and DrawPanels skips them.
  if (!shaderSet || shaderSet->programs.empty()) return;
  const size_t n = shaderSet->programs.size();
  for (HudPanel& p : panels) {
    if (p.texture) continue;
    size_t index = 0;
    // With n = 5, a Draw of 0.97 gives 4.85, which becomes 4; the min keeps a float result of
    // exactly n within range.
    if (n > 1) index = std::min(static_cast<size_t>(Draw() * static_cast<float>(n)), n - 1);
    p.program = shaderSet->programs[index].get();
    for (float& seed : p.seeds) {
      const float r = Draw() + v;
      // The fractional part keeps each float in [0, 1): a Draw of 0.7 with v = 0.5 gives 0.2, and
      // a sum of -0.3 gives 0.7.
      seed = r - std::floor(r);
    }
  }
}

// ---- drawing ----

glm::ivec4 fxHuds::SubViewport(const glm::ivec4& viewport, const glm::vec4& rect) {
  if (rect == glm::vec4(0.0f, 0.0f, 1.0f, 1.0f)) return viewport;
  // An empty viewport is returned as it is, without computing a sub-rectangle.
  if (viewport.z <= 0 || viewport.w <= 0) return viewport;
  const int32_t in[4] = {viewport.x, viewport.y, viewport.z, viewport.w};
  int32_t out[4] = {0, 0, 0, 0};
  ComputePassViewport(in, rect, out);
  return glm::ivec4(out[0], out[1], out[2], out[3]);
}

glm::ivec4 fxHuds::PanelPixels(const HudPanel& panel, const glm::ivec2& grid, int32_t w, int32_t h) {
  auto at = [](int32_t cell, int32_t size, int32_t cells) {
    // Cell edges are rounded to pixels, and neighbouring panels share edges, so no gap opens; with
    // a grid of 16 across 1000 pixels, cell 5 maps to 312.5, which lround makes 313.
    return static_cast<int32_t>(std::lround(static_cast<double>(cell) * size / cells));
  };
  const int32_t X0 = at(panel.x0, w, grid.x), X1 = at(panel.x1, w, grid.x);
  const int32_t Y0 = at(panel.y0, h, grid.y), Y1 = at(panel.y1, h, grid.y);
  return glm::ivec4(X0, Y0, X1 - X0, Y1 - Y0);
}

void fxHuds::DrawPanels(const std::vector<HudPanel>& list, const glm::ivec4& area, const glm::vec3 colors[3], float k,
                        float kb, glm::ivec4& textureViewport, bool& textureMet) {
  for (const HudPanel& panel : list) {
    const glm::ivec4 r = PanelPixels(panel, GridSize, area.z, area.w);
    // On a small viewport, a panel can round to no pixels and is skipped.
    if (r.z <= 0 || r.w <= 0) continue;
    glm::ivec4 view(area.x + r.x, area.y + r.y, r.z, r.w);
    glViewport(view.x, view.y, view.z, view.w);
    if (editorOpen) {
      // While the editor is open, each panel first gets a dark backing so that its extent is
      // visible.
      shDrawRect2D::BindWithColor(DrawRectShader, 0.08f, 0.1f, 0.16f, 1.0f);
      DrawRectShader.DrawQuad(0);
      DrawRectShader.Unbind();
    }
    if (panel.texture) {
      if (BufferZoom != 1.0f) {
        // The zoom scales around the centre; a 400x200 view at zoom 1.5 becomes 600x300 with the
        // same centre, and never smaller than one pixel.
        const double cx = view.x + view.z * 0.5, cy = view.y + view.w * 0.5;
        const double zw = view.z * static_cast<double>(BufferZoom), zh = view.w * static_cast<double>(BufferZoom);
        view = glm::ivec4(
            static_cast<int32_t>(std::lround(cx - zw * 0.5)), static_cast<int32_t>(std::lround(cy - zh * 0.5)),
            std::max(1, static_cast<int32_t>(std::lround(zw))), std::max(1, static_cast<int32_t>(std::lround(zh))));
        glViewport(view.x, view.y, view.z, view.w);
      }
      // The viewport is recorded before the texture check, so it is kept even when the texture has
      // no GL object yet.
      textureViewport = view;
      textureMet = true;
      float uvScale[2] = {1.0f, 1.0f};
      const uint32_t id = panel.texture->GetGLTexture(uvScale);
      // A texture without a GL object draws nothing, and the blend mode has not been changed at
      // this point.
      if (id == 0) continue;
      shShader2D::BindWithTexture(CopyColorShader, id, uvScale[0], uvScale[1]);
      glDisable(GL_DEPTH_TEST);
      ApplyBlendMode(BufferColorBlend);
      // kb scales all four components, alpha included.
      for (float& m : CopyColorShader.vMulColor) m = kb;
      if (CopyColorShader.vMulColorLocation >= 0)
        glUniform4fv(CopyColorShader.vMulColorLocation, 1, CopyColorShader.vMulColor);
      // The crop scale compares the texture rectangle with the viewport just set to it.
      GLint current[4] = {0, 0, 0, 0};
      glGetIntegerv(GL_VIEWPORT, current);
      const float size[2] = {static_cast<float>(view.z), static_cast<float>(view.w)};
      for (int i = 0; i < 2; ++i) {
        const float viewportSize = static_cast<float>(std::max(current[2 + i], 1));
        // A crop of 0 gives a scale of 1, and a crop of 1 gives the size-to-viewport ratio; when
        // the two sizes are equal, the result is 1 for any crop.
        CopyColorShader.uvScale[i] = (size[i] / viewportSize - 1.0f) * BufferCrop + 1.0f;
      }
      CopyColorShader.DrawQuad(0);
      CopyColorShader.Unbind();
      // Blending is turned off again, so the HUD programs after this panel draw without it.
      glDisable(GL_BLEND);
      continue;
    }
    HudProgram* program = panel.program;
    // A program that failed to compile has no GL program, and its panel is skipped.
    if (!program || !program->shader.HasProgram()) continue;
    shShader2D& shader = program->shader;
    shader.timeSource = std::clamp(TimeMode, 0, 3);
    shader.Bind();
    // The lookup follows Bind because glUniform calls act on the bound program.
    FindUniforms(*program);
    // bSTATIC is 0 only when the option is on and more than one frame has passed since the last
    // reset, so frames 0 and 1 after a reset get 1.
    const float isStatic = StaticOptimisation && staticFrames > 1 ? 0.0f : 1.0f;
    SetUniform(program->uniforms[kHudStatic], &isStatic, 1);
    for (int i = 0; i < 3; ++i) {
      // Each colour is scaled by the fade times Intensity.
      const glm::vec3 c = colors[i] * k;
      const float values[3] = {c.x, c.y, c.z};
      SetUniform(program->uniforms[kHudColor0 + i], values, 3);
    }
    SetUniform(program->uniforms[kHudSeeds], panel.seeds, 4);
    shader.DrawQuad(0);
    shader.Unbind();
  }
}

void fxHuds::OnUpdate() {
  // Layout runs every frame but returns early while its inputs are unchanged.
  Layout(LayoutValue());
  // The editor runs before drawing, so a new selection or preview size shows in this same frame.
  if (editorOpen) DrawEditor();

  GLint saved[4] = {0, 0, 0, 0};
  // The incoming viewport is saved and restored at the end, unless ViewportToBuffer keeps the
  // texture's viewport.
  glGetIntegerv(GL_VIEWPORT, saved);
  const glm::ivec4 area =
      SubViewport(glm::ivec4(saved[0], saved[1], saved[2], saved[3]), PassRectInRange(*this, Viewport));
  glViewport(area.x, area.y, area.z, area.w);

  glActiveTexture(GL_TEXTURE0 + kFontUnit);
  // The font goes to unit 10 for the HUD programs, and unit 0 is made active again for the binds
  // that follow.
  glBindTexture(GL_TEXTURE_2D, HudsFontTexture().GetGLTexture());
  glActiveTexture(GL_TEXTURE0);
  BufferTexture.ResolveTextureName(ownerSequence);

  glm::vec3 colors[3] = {Color0, Color1, Color2};
  if (ColorSeed) {
    // Hud_Color's components low, mid and high each supply three floats starting at component
    // times 3; a missing component leaves that colour black.
    if (SeedItem* seed = FindSeed("Hud_Color", nullptr); seed && seed->variable) {
      const char* names[3] = {"low", "mid", "high"};
      for (int i = 0; i < 3; ++i) {
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        const int32_t component = seed->variable->FindComponent(names[i]);
        if (component >= 0) seed->variable->CopyValuesOut(rgb, 3, component * 3);
        colors[i] = glm::vec3(rgb[0], rgb[1], rgb[2]);
      }
    }
  }
  const float fade = GetFade();
  const float k = fade * Intensity, kb = fade * BufferIntensity;

  glm::ivec4 textureViewport(0);
  bool textureMet = false;
  // A grid without cells has nothing to divide the viewport by.
  if (GridSize.x > 0 && GridSize.y > 0) {
    // The editor's single preview panel replaces the mosaic only while the window is open and a
    // program is selected.
    const std::vector<HudPanel>& list = editorOpen && !editorPanels.empty() ? editorPanels : panels;
    DrawPanels(list, area, colors, k, kb, textureViewport, textureMet);
  }

  glActiveTexture(GL_TEXTURE0 + kFontUnit);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  // With ViewportToBuffer, the viewport stays on the texture panel's rectangle, so the items after
  // this one draw inside it.
  if (textureMet && ViewportToBuffer)
    glViewport(textureViewport.x, textureViewport.y, textureViewport.z, textureViewport.w);
  else
    glViewport(saved[0], saved[1], saved[2], saved[3]);
  // staticFrames counts frames since the last layout, reload or option change.
  ++staticFrames;
}
