// Small helpers shared by the editor panels (Dear ImGui): icon glyphs of the editor's icon font,
// the colours the panels use, and a record of the items drawn in a frame. The record is empty
// unless someone turned it on: tools and tests find a panel's widgets in it by their labels.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

// UTF-8 text of a code point (icons live in the font's private-use area).
std::string Utf8Icon(uint32_t codePoint);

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
