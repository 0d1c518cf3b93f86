// HUD panels: a seeded mosaic of small head-up-display programs over the viewport (or a part of
// it). A grid of cells is cut into rectangles by random halving from the seed item Hud_Shape and
// the demo seed; each rectangle runs one of the HUD fragment programs found under a path prefix
// (prefix + "00.fs", "01.fs", ... up to the first missing file), which are compiled once per prefix
// and shared by every instance. One rectangle may show a texture instead, and the items after this
// one may be confined to it. The "Huds Editor" window previews one program and reloads its file
// when it changes on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "effects/fxBase.h"
#include "gpu/Texture.h"
#include "shaders/Shader.h"

constexpr int32_t kMaxHudPrograms = 100;

// The uniforms the effect sets on a HUD program where it declares them.
enum HudUniformId : int32_t { kHudStatic = 0, kHudColor0 = 1, kHudSeeds = 4, kHudUniformCount = 5 };
struct HudUniform {
  int32_t location = -1;
  uint32_t type = 0;  // GL type, 0 when unknown
};

// One HUD program: the path it was read from, the archive name the data layer read, its text and
// the program (the engine's 2D vertex stage with this fragment stage).
struct HudProgram {
  std::string path;
  std::string resolvedPath;
  std::string source;
  shShader2D shader;
  int64_t modifiedTime = 0;   // the newest disk time the editor has seen (file clock, nanoseconds)
  bool modifiedSeen = false;  // false until the editor has seen the file on disk
  uint32_t uniformsOf = 0;    // the GL program the uniform records belong to
  HudUniform uniforms[kHudUniformCount];
};

// The programs of one prefix, shared by every instance whose "HudsPath" is that prefix.
struct HudShaderSet {
  std::string prefix;
  std::vector<std::unique_ptr<HudProgram>> programs;
  int32_t users = 0;
  int32_t index = 0;
};

// One rectangle of the mosaic, in whole cells (x1 and y1 exclusive).
struct HudPanel {
  HudProgram* program = nullptr;
  Texture* texture = nullptr;  // the effect's own "Buffer/Texture" (not owned)
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float seeds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The class-wide objects: every live shader set, and the font texture the programs read on unit 10.
std::vector<std::unique_ptr<HudShaderSet>>& HudShaderSets();
Texture& HudsFontTexture();
// Exit releases: the font texture back to an empty texture (its image freed, the GL object only
// while a context exists), every set and its programs deleted.
void ReleaseHudsFontTexture();
void ReleaseHudShaderSets();

class fxHuds : public fxBase {
 public:
  explicit fxHuds(ClassDesc* desc);
  ~fxHuds() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // The properties; run once (a second call returns the descriptor as it is).
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnUpdate() override;
  void OnPropertyChanged(ParamDesc* desc) override;

  // The layout seed value: Hud_Shape's first float, or "Seed" without that seed item.
  float LayoutValue() const;
  // Rebuilds the panel list from v unless its inputs are those of the current one.
  void Layout(float v);
  // Draws a uniform in [0, 1) from the layout generator.
  float Draw();
  // Appends a panel (four generator steps give its floats); returns its index.
  size_t AddPanel(const HudPanel& panel);
  // Cuts the largest untextured panel in two; false when none has two cells or more.
  bool Halve();
  // Puts a rectangle with a texture into the mosaic, cutting the panels around its corners and
  // edges first.
  void InsertRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Texture* texture);

  // The sub-rectangle "Viewport" of a viewport (x, y, w, h) in pixels.
  static glm::ivec4 SubViewport(const glm::ivec4& viewport, const glm::vec4& rect);
  // The pixel rectangle (x, y, w, h) of a panel inside a viewport of size (w, h) with a grid.
  static glm::ivec4 PanelPixels(const HudPanel& panel, const glm::ivec2& grid, int32_t w, int32_t h);

  // The editor window (Dear ImGui; only inside an editor frame): the program selector, the preview
  // size and its presets, and the reload of the selected program's file.
  void DrawEditor();
  // Rebuilds the editor's list: one panel of the selected program, centred, of the preview size.
  void RebuildEditorPanels();
  // Reads the selected program's file again when it changed on disk (checked every 2 s, or at once
  // while the program has none).
  void ReloadSelectedWhenChanged();

  // ---- properties ----
  ParamButtonFn EditorButton;
  std::string HudsPath = "mood/huds/Hud";
  int32_t TimeMode = TIME_FX;
  glm::vec4 Viewport = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  glm::ivec2 GridSize = glm::ivec2(16, 9);
  glm::vec3 Color0 = glm::vec3(0.0f, 0.0f, 0.0f);
  glm::vec3 Color1 = glm::vec3(0.0f, 1.0f, 1.0f);
  glm::vec3 Color2 = glm::vec3(1.0f, 1.0f, 1.0f);
  bool ColorSeed = true;
  float Intensity = 1.0f;
  float Seed = 0.0f;
  glm::ivec2 SplitIteration = glm::ivec2(8, 24);
  bool StaticOptimisation = false;
  bool ViewportToBuffer = false;
  Texture BufferTexture;
  glm::ivec2 BufferPos = glm::ivec2(4, 2);
  glm::ivec2 BufferSize = glm::ivec2(12, 7);
  float BufferIntensity = 1.0f;
  float BufferCrop = 0.0f;
  float BufferZoom = 1.0f;
  int32_t BufferColorBlend = 0;

  // ---- own state ----
  HudShaderSet* shaderSet = nullptr;
  glm::ivec2 cachedPos = glm::ivec2(0, 0);
  glm::ivec2 cachedSize = glm::ivec2(0, 0);
  int32_t lastLayoutSeed = 0;
  uint32_t generator = 0;
  int32_t staticFrames = 0;
  std::vector<HudPanel> panels;
  std::vector<HudPanel> editorPanels;
  int32_t selected = -1;
  glm::ivec2 previewSize = glm::ivec2(5, 5);
  int64_t reloadClock = 0;  // steady nanoseconds of the last disk check, 0 before the first
  bool editorOpen = false;

 private:
  // Cuts a panel at a cell coordinate across x (vertical cut) or y; the panel keeps the lower or
  // left part, a new panel takes the rest. clearOld drops the kept part's program, texture, floats.
  void Cut(size_t index, bool acrossY, int32_t at, bool clearOld);
  void DrawPanels(const std::vector<HudPanel>& list, const glm::ivec4& area, const glm::vec3 colors[3], float k,
                  float kb, glm::ivec4& textureViewport, bool& textureMet);
};

// Toggles the editor window of an fxHuds (the editor button's action).
void ToggleHudsEditor(fxBase* owner);
