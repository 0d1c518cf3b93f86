// The virus expansion: a colony of cells that buds from one start cell at a steady rate, pushes
// overlapping cells apart and grows them to a maximum size, optionally budding only on the light
// parts of a mask texture. Simulated on the CPU with a seeded generator (the same Seed gives the same
// colony); every cell is drawn as one rotated sprite, optionally as a glow pass of the vector layer.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "effects/fxBase.h"
#include "gpu/Texture.h"

class VariableItem;

// One cell, in the colony's square space -1..1 (y up).
struct VirusCell {
  glm::vec2 position = glm::vec2(0.0f);
  glm::vec4 pushBox = glm::vec4(1.0f, 1.0f, -1.0f, -1.0f);  // min x, min y, max x, max y; empty
  float angle = 0.0f;                                       // radians
  float size = 0.0f;                                        // radius
  float sizeSquared = 0.0f;
  float weight = 1.0f;
  int32_t contacts = 0;
  int32_t index = 0;  // place in the array at creation
  bool full = false;
};

// The colony never holds more cells than this: the relaxation compares every pair, so an unbounded
// rate would stall the frame.
constexpr int32_t kVirusMaxCells = 4096;

// Where the budding search may go on a mask of RGBA8 pixels (bottom row first): the position when
// its pixel is at least heightMin (alpha / 255), else the first light pixel of a widening ring of
// eight probes (step max(1, expandMap) pixels, at most 1024 rounds, wrapped at the edges), else the
// position unchanged. A mask without pixels or of size 0 leaves the position alone.
glm::vec2 SnapToMaskPixels(glm::vec2 position, const uint8_t* pixels, int32_t width, int32_t height, float heightMin,
                           int32_t expandMap);

class fxVirusExpansion : public fxBase {
 public:
  explicit fxVirusExpansion(ClassDesc* desc);
  ~fxVirusExpansion() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // Texture, mask and room for the cells of the item's duration.
  void OnStartDemo() override;
  // The texture's source is let go; its names stay for the next start.
  void OnEndDemo() override;
  // A new colony from the seed and the start cell.
  void OnItemEnter() override;
  // Spawn up to the local time's count, relax and grow by the frame's step, draw.
  void OnUpdate() override;

  // The simulation, callable without GL.
  void Restart();
  void Spawn(float localSeconds);
  void AddCell(glm::vec2 position, float size);
  void RelaxAndGrow(float dt);
  glm::vec2 SnapToMask(glm::vec2 position);
  // The cell count the local time asks for, bounded by the cap (logged once per colony).
  int32_t TargetCount(float localSeconds);
  float NextRandom();

  Texture VirusLogo;
  VariableItem* mask = nullptr;  // the texture variable named by HeightMap, once found
  std::string HeightMap;
  std::vector<VirusCell> cells;
  glm::vec2 StartPos = glm::vec2(0.0f);
  float StartSize = 0.0f;
  float SizeMax = 0.1f;
  float Zoom = 1.0f;
  float Seed = 0.0f;
  float MovePerSecond = 1.0f;
  float GrowPerSecond = 0.1f;
  float VirusPerSecond = 30.0f;
  float Intensity = 1.0f;
  int32_t ColorBlend = 1;  // Alpha*Copy
  glm::vec4 ColorMul = glm::vec4(1.0f);
  glm::vec4 ColorAdd = glm::vec4(0.0f);
  float HeightMin = 0.1f;
  int32_t ExpandMap = 1;
  bool Glow = false;
  bool Clear = true;
  bool StartLockPos = false;
  bool StartLockSize = false;
  uint32_t state = 0;
  bool capLogged = false;

 private:
  void Draw();
};
