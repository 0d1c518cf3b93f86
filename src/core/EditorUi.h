// Small helpers shared by the editor panels (Dear ImGui): the editors' font with its icon glyphs,
// the colours the panels use, and a record of the items drawn in a frame. The record is empty
// unless someone turned it on: tools and tests find a panel's widgets in it by their labels.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

// UTF-8 text of a code point (icons live in the font's private-use area).
std::string Utf8Icon(uint32_t codePoint);

// The icon fonts of the editors, merged in this order into Dear ImGui's default font: Material Icons
// (Debian's fonts-material-design-icons-iconfont) for the whole private-use area, then Font Awesome
// 4 (fonts-font-awesome) for the code points of U+F000..U+F2FF that the first one lacks.
struct EditorIconFont {
  const char* path = nullptr;
  ImWchar first = 0;
  ImWchar last = 0;
  float pixels = 0.0f;   // size: the icons' full height, kept within the text's line
  float offsetY = 0.0f;  // pixels down, so that the icons stand where the text's letters do
};
extern const EditorIconFont kEditorIconFonts[2];

// Gives the atlas the editors' font: Dear ImGui's default font with the icon fonts merged into it,
// so that one text can hold words and icons. An icon font whose file is missing or unreadable is
// left out with a log line (its icons then draw as boxes); a null path leaves it out quietly.
// Returns how many icon fonts were merged.
// Call it on an atlas that has no font yet; the atlas is built on return.
int32_t AddEditorFonts(ImFontAtlas* atlas, const char* materialPath = kEditorIconFonts[0].path,
                       const char* awesomePath = kEditorIconFonts[1].path);

inline const ImVec4 kEditorWhite(1.0f, 1.0f, 1.0f, 1.0f);
inline const ImVec4 kEditorYellow(1.0f, 1.0f, 0.0f, 1.0f);
inline const ImVec4 kEditorGrey(0.5f, 0.5f, 0.5f, 1.0f);
inline const ImVec4 kEditorGreen(0.0f, 1.0f, 0.0f, 1.0f);
inline const ImVec4 kEditorRed(1.0f, 0.0f, 0.0f, 1.0f);

struct EditorItem {
  std::string label;
  ImVec2 min;
  ImVec2 max;
};

// Turns the record on or off; turning it on empties it.
void SetEditorItemRecording(bool on);
bool IsEditorItemRecording();
// Notes the last item ImGui drew under `label` (a no-op while the record is off).
void NoteEditorItem(const std::string& label);
// Empties the record (tests call it at the start of every frame).
void ClearEditorItems();
const std::vector<EditorItem>& EditorItems();
// The first item of that label, or null.
const EditorItem* FindEditorItem(const std::string& label);
