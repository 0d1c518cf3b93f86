// Seed-name buffer: invented names (of stars, places, machines) made of syllables of
// "font/common-syllables.txt", one per horizontal band of a render buffer of its own, each driven by
// one float value of a seed item. The names are drawn again only when those values change; other
// items show the buffer through a texture reference to the effect's instance name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "assets/FontStashRenderer.h"
#include "effects/fxBufferDisplay.h"

class VariableItem;

// A syllable list: the whole text and the start offset of every line that a line feed ends. Text
// after the last line feed is not a syllable; an empty line is an empty syllable.
struct SyllableList {
  std::string text;
  std::vector<uint32_t> offsets;  // 32-bit: a list past 64 KiB must not wrap onto earlier lines

  void Parse(std::string whole);
  void Clear();
  // True when some syllable has a character: the name builder can finish only then.
  bool HasLetters() const;
  size_t Count() const { return offsets.size(); }
};

class fxBufferSeedNames : public fxBufferDisplay {
 public:
  enum MajMode : int32_t { kMajNone = 0, kMajFirst = 1, kMajSyllable = 2, kMajAll = 3 };

  using fxBufferDisplay::fxBufferDisplay;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Colour and the own parameters after the buffer ones; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // Syllables (once per process), the buffer, the glyph atlas and font, then a first drawing.
  void OnStartDemo() override;
  // Draws again only when a value behind the names changed.
  void OnUpdate() override;
  // The next update draws every name again.
  void OnPropertyChanged(ParamDesc* desc) override;

  // The name of a value: lo to hi letters (NbLetterRange) of syllables chosen by the value's bits.
  static std::string BuildName(const SyllableList& syllables, float value, int32_t lo, int32_t hi, int32_t maj);

  // The class-wide syllables, read from the archive by the first start; released at exit.
  static SyllableList& Syllables();
  static void ReleaseSyllables();
  static const char* const kSyllablePath;

  FontStashRenderer Renderer;
  std::string Font = "Font/DroidSerif-Regular.ttf";
  glm::vec2 Pos = glm::vec2(0.5f, 0.5f);
  float Size = 0.1f;
  float Glow = 0.0f;
  glm::vec4 Color = glm::vec4(1.0f, 1.0f, 1.0f, 1.0f);
  int32_t Dpi = 1024;
  int32_t AlignH = 0;  // "Left", "Center", "Right"
  int32_t AlignV = 3;  // "Top", "Middle", "Bottom", "Baseline"
  bool DebugBack = false;
  std::string SeedName = "Seed_Names";
  std::vector<float> drawnValues;  // the values of the names last drawn
  int32_t NbNames = 1;
  int32_t NbLetterRange[2] = {5, 8};
  int32_t MajLetters = kMajNone;

  // Bands drawn: NbNames kept inside its range 1..16.
  int32_t BandCount() const;

 private:
  // Binds the buffer, draws when forced or changed, binds back the buffer that was current.
  void Draw(bool forced);
  void DrawNames(const VariableItem& values, int32_t bands);
};
