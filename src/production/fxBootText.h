// Boot text: a text typed onto the screen like a computer terminal, letter by letter and line after
// line, with pauses at the mark "¦" (bytes C2 A6), a blinking cursor, an optional background panel
// and an optional glow through the vector layer. The text is a file or a string variable's value
// (a planet card text, for instance); "{$Name.component}" inside it shows that variable's value.
// Typing follows the item's local time, so seeking and drivers on the time scale work as elsewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "assets/FontStashRenderer.h"
#include "effects/fxBase.h"
#include "shaders/BuiltinShaders.h"

// One step of the typing: from script second `time` on, line `line` shows its first `chars` bytes
// and every earlier line is complete.
struct BootTextKey {
  float time = 0.0f;
  int32_t line = 0;
  int32_t chars = 0;
};

// The typed text with its timing, built from a source text.
struct BootTextScript {
  std::string output;                // the text without line feeds, pause marks or brace groups
  std::vector<uint32_t> lineStarts;  // output offset of every line, the first 0
  std::vector<BootTextKey> keys;
  // The keys of line j are keys[lineKeys[j]] up to keys[lineKeys[j + 1]] (keys come in line order).
  std::vector<uint32_t> lineKeys;

  // Builds the script from a text with the three delays (seconds per letter, line feed, pause
  // mark). An empty text changes nothing: the previous script stays.
  void Build(const std::string& text, float delayLetter, float delayLine, float delayWait);
  int32_t LineCount() const { return static_cast<int32_t>(lineStarts.size()); }
  // The script time at which a line is typed to its end: the next line's first key (or its own last
  // key, when that comes later). A line's keys can miss what it ends with (a value, or letters
  // typed in no time before a line feed), and a line typed in no time has none: typed right or
  // left, the line shows whole from then on. Infinite for the last line, whose keys count it all.
  float LineEnd(int32_t line) const;
  // The text of a line (no line feed), empty outside the script; valid until the script changes.
  std::string_view LineView(int32_t line) const;
};

class fxBootText : public fxBase {
 public:
  enum WriteSide : int32_t { kWriteDown = 0, kWriteUp = 1, kWriteRight = 2, kWriteLeft = 3 };
  enum BackBlend : int32_t { kBackCopy = 0, kBackAlpha = 1, kBackAdd = 2, kBackMax = 3 };

  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Colour and properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // The glyph atlas and font; with a text file, its script.
  void OnStartDemo() override;
  // Without a text file, the script of the variable's current value.
  void OnItemEnter() override;
  // The background and the text typed so far.
  void OnUpdate() override;
  // Font, atlas size and alignment take effect through a restart of the effect.
  void OnPropertyChanged(ParamDesc* desc) override;

  // The text of "TextVar" as it is now; false when there is no such string component.
  bool ReadTextVar(std::string& text) const;
  // The lines drawn at a local time, top first as they are drawn (cursor included); empty texts
  // are left out, and so are those at whose y `outside` (when given) says true, before their text
  // is made. `outside` is false on one band of y at most (a window), so the lines beyond that band
  // are not visited. Exposed so that the typing can be checked without reading pixels.
  struct DrawnLine {
    std::string text;
    float y = 0.0f;  // added to Pos.y, a fraction of the viewport height
  };
  using LineFilter = std::function<bool(float y)>;
  std::vector<DrawnLine> LinesAt(float localTime, const LineFilter& outside = nullptr) const;
  // Whether the cursor shows at a local time.
  bool CursorShown(float localTime) const;

  BootTextScript script;
  FontStashRenderer Renderer;
  shDrawRect2D backShader;

  std::string Font = "Font/DroidSerif-Regular.ttf";
  std::string TextFile = "txt/BootSequenceScreen.txt";
  std::string TextVar;
  glm::vec2 Pos = glm::vec2(0.5f, 0.5f);
  float Size = 1.0f;
  float Interline = 0.25f;
  glm::vec4 Color = glm::vec4(1.0f, 1.0f, 1.0f, 1.0f);
  int32_t Dpi = 1024;
  int32_t AlignH = 0;  // "Left", "Center", "Right"
  int32_t AlignV = 3;  // "Top", "Middle", "Bottom", "Baseline"
  int32_t Side = kWriteDown;
  int32_t NbLineMax = 23;
  bool Glow = false;
  int32_t BackColorBlend = kBackAlpha;
  glm::vec4 BackColor = glm::vec4(0.0f, 0.0f, 0.0f, 0.0f);
  glm::vec2 BackSize = glm::vec2(0.5f, 0.5f);
  glm::vec2 BackMargin = glm::vec2(0.1f, 0.1f);
  std::string CursorChar = "_";
  float CursorBlink = 0.5f;
  float TimeScale = 1.0f;
  float DelayLetter = 0.0f;
  float DelayLine = 0.0f;
  float DelayWait = 0.1f;

 private:
  void DrawBackground();
};
