// The editor panels of the variables and seeds, and the lists that the variable and seed drivers
// pick an element from (Dear ImGui; they run only inside an editor frame).
#include <imgui.h>

#include <cmath>
#include <cstdio>

#include "core/EditorUi.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "model/Variable.h"

namespace {

// "[00]near": the component index as two digits, then its name.
std::string RowLabel(const VariableItem& v, int32_t i) {
  std::string label = "[";
  // Only the last two decimal digits are shown: index 7 gives "[07]" and index 123 gives "[23]".
  label += static_cast<char>('0' + (i / 10) % 10);
  label += static_cast<char>('0' + i % 10);
  label += "]";
  // A component without a name gets only its bracketed index.
  if (static_cast<size_t>(i) < v.componentNames.size()) label += v.componentNames[static_cast<size_t>(i)];
  return label;
}

// The fraction is taken toward minus infinity, so the result lies in [0, 1): Frac(-0.25) is 0.75.
float Frac(float x) { return x - std::floor(x); }

// The rows of each kind; each returns the index of the component that changed, or -1.
int32_t IntRows(VariableInt& v) {
  int32_t changed = -1;
  // Each edited row overwrites changed, so if several rows change in one frame the highest index
  // is reported.
  for (int32_t i = 0; i < static_cast<int32_t>(v.values.size()); ++i) {
    const std::string label = RowLabel(v, i);
    if (ImGui::InputInt(label.c_str(), &v.values[static_cast<size_t>(i)], 1, 100)) changed = i;
    NoteEditorItem(label);
  }
  return changed;
}

int32_t FloatRows(VariableFloat& v) {
  int32_t changed = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(v.values.size()); ++i) {
    const std::string label = RowLabel(v, i);
    if (ImGui::SliderFloat(label.c_str(), &v.values[static_cast<size_t>(i)], 0.0f, 1.0f, "%.3f")) changed = i;
    NoteEditorItem(label);
  }
  return changed;
}

int32_t ColorRows(VariableColor& v) {
  int32_t changed = -1;
  // hsv holds three floats per component, and the bound stops at the last complete triple even
  // when componentCount is larger.
  for (int32_t i = 0; i < v.componentCount && static_cast<size_t>(i * 3 + 2) < v.hsv.size(); ++i) {
    float* hsv = &v.hsv[static_cast<size_t>(i) * 3];
    float r = 0.0f, g = 0.0f, b = 0.0f;
    ColorHsvToRgb(hsv[0], hsv[1], hsv[2], r, g, b);
    const std::string label = RowLabel(v, i);
    // The ID scope keeps the shared "##swatch", "##hue", "##saturation" and "##value" ids of each
    // row distinct.
    ImGui::PushID(i);
    ImGui::ColorButton("##swatch", ImVec4(r, g, b, 1.0f), ImGuiColorEditFlags_NoTooltip);
    ImGui::SameLine();
    ImGui::TextUnformatted(label.c_str());
    NoteEditorItem(label);
    static const char* const names[3] = {"##hue", "##saturation", "##value"};
    bool edited = false;
    for (int k = 0; k < 3; ++k) {
      edited |= ImGui::SliderFloat(names[k], &hsv[k], 0.0f, 1.0f, "%.3f");
      NoteEditorItem(label + names[k]);
    }
    ImGui::PopID();
    if (edited) {
      // The component's RGB is refreshed only after one of its three sliders changed.
      v.UpdateRgb(i);
      changed = i;
    }
  }
  return changed;
}

int32_t StringRows(VariableString& v) {
  int32_t changed = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(v.values.size()); ++i) {
    const std::string label = RowLabel(v, i);
    ImGui::Text("%s:", label.c_str());
    NoteEditorItem(label + ":");
    ImGui::PushID(i);
    std::string& text = v.values[static_cast<size_t>(i)];
    // ImGui edits the string's own storage and is told it has capacity()+1 bytes. On a resize
    // request the callback resizes the string and hands ImGui the new data pointer, so the text
    // can grow past its old capacity.
    if (ImGui::InputTextMultiline(
            "##edit", text.data(), text.capacity() + 1, ImVec2(0, 0), ImGuiInputTextFlags_CallbackResize,
            [](ImGuiInputTextCallbackData* data) {
              if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
                auto* s = static_cast<std::string*>(data->UserData);
                s->resize(static_cast<size_t>(data->BufTextLen));
                data->Buf = s->data();
              }
              return 0;
            },
            &text))
      changed = i;
    NoteEditorItem(label + "##edit");
    ImGui::PopID();
  }
  return changed;
}

// Seeds draw their rows grey while they stand away from their Default number.
struct SeedRowStyle {
  // The grey is pushed in the constructor and popped in the destructor, so every return path of
  // the seed editors leaves the style stack balanced.
  explicit SeedRowStyle(const SeedItem& seed) : grey(seed.seedNumber != seed.defaultNumber) {
    if (grey) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(136, 136, 136, 255));
  }
  ~SeedRowStyle() {
    if (grey) ImGui::PopStyleColor();
  }
  bool grey;
};

// One row of a chooser: "[name] " as a tree node, the type name (and count) in grey after it.
bool ChooserNode(VariableItem& v, bool isSelected) {
  const std::string label = "[" + v.name + "] ";
  ImGui::PushStyleColor(ImGuiCol_Text, isSelected ? kEditorYellow : kEditorGrey);
  const bool open = ImGui::TreeNode(label.c_str());
  ImGui::PopStyleColor();
  NoteEditorItem(label);
  ImGui::SameLine();
  // Types outside 0..8 are shown as "?" instead of indexing VariableTypeNames.
  std::string typeText = (v.type >= 0 && v.type < 9) ? VariableTypeNames[v.type] : "?";
  // For example, a three-component variable shows its type name followed by "[3]".
  if (v.componentCount > 1) {
    typeText += '[';
    typeText += std::to_string(v.componentCount);
    typeText += ']';
  }
  ImGui::TextColored(kEditorGrey, "%s", typeText.c_str());
  NoteEditorItem(typeText);
  return open;
}

// valueSize counts bytes at four per element, so a variable with fewer than four bytes offers no
// element to pick.
bool HasFloatElements(const VariableItem& v) { return v.floatValues && v.valueSize / 4 > 0; }

}  // namespace

void VariableInt::DrawEditor() {
  if (IntRows(*this) < 0) return;
  // ParamsChanged is set, and linked seeds are reapplied, only when some row was edited.
  ParamsChanged = true;
  // Linked seeds add this value to their number: regenerate them as their own Apply does.
  for (SeedItem* seed : linkedSeeds)
    if (seed) seed->Apply();
}

void VariableFloat::DrawEditor() {
  if (FloatRows(*this) >= 0) ParamsChanged = true;
}

void VariableColor::DrawEditor() {
  if (ColorRows(*this) >= 0) ParamsChanged = true;
}

void VariableString::DrawEditor() {
  if (StringRows(*this) >= 0) ParamsChanged = true;
}

// At the Default number an edit also moves the offset, so that Default generates the edited value.
void SeedFloat::DrawEditor() {
  SeedRowStyle style(*this);
  const int32_t i = FloatRows(*this);
  if (i < 0) return;
  // For example, an edited value of 0.3 with a random of 0.8 gives the offset Frac(-0.5) = 0.5.
  if (seedNumber == defaultNumber && static_cast<size_t>(i) < seeds.size())
    seeds[static_cast<size_t>(i)].offset = Frac(values[static_cast<size_t>(i)] - seeds[static_cast<size_t>(i)].random);
  ParamsChanged = true;
}

void SeedInt::DrawEditor() {
  SeedRowStyle style(*this);
  const int32_t i = IntRows(*this);
  if (i < 0) return;
  if (seedNumber == defaultNumber && static_cast<size_t>(i) < seeds.size()) {
    const auto idx = static_cast<size_t>(i);
    // The subtraction is done in uint32_t so that it wraps instead of overflowing a signed int:
    // value 5 with random 9 gives 0xFFFFFFFC, stored as -4.
    seeds[idx].offset =
        static_cast<int32_t>(static_cast<uint32_t>(values[idx]) - static_cast<uint32_t>(seeds[idx].random));
  }
  ParamsChanged = true;
}

void SeedColor::DrawEditor() {
  SeedRowStyle style(*this);
  const int32_t i = ColorRows(*this);
  if (i < 0) return;
  if (seedNumber == defaultNumber && static_cast<size_t>(i) < seeds.size()) {
    const auto idx = static_cast<size_t>(i);
    // Only the hue, the first of the three HSV floats, takes the offset; UpdateRgb then recomputes
    // the component's RGB.
    seeds[idx].offset = Frac(hsv[idx * 3] - seeds[idx].random);
    UpdateRgb(i);
  }
  ParamsChanged = true;
}

bool VariableItem::DrawComponentSelector(VariableItem** selected, int32_t* element) {
  // A variable without float storage draws nothing and reports no click.
  if (!floatValues) return false;
  bool clicked = false;
  const int32_t count = static_cast<int32_t>(valueSize / 4);
  for (int32_t i = 0; i < count; ++i) {
    // A row is marked only when both the chosen variable is this one and the element matches; a
    // null out-pointer means no row is marked.
    const bool current = selected && *selected == this && element && *element == i;
    const std::string label = GetElementName(i);
    ImGui::PushID(i);
    ImGui::PushStyleColor(ImGuiCol_Text, current ? kEditorYellow : kEditorGrey);
    if (ImGui::Selectable(label.c_str(), current)) {
      // Null out-pointers are allowed: the click is still reported but nothing is stored.
      if (selected) *selected = this;
      if (element) *element = i;
      clicked = true;
    }
    ImGui::PopStyleColor();
    NoteEditorItem(label);
    ImGui::PopID();
  }
  return clicked;
}

bool DrawVariableChooser(const std::string& label, VariableItem** selected, int32_t* element) {
  const std::vector<VariableItem*>& list = VariableManager::List();
  if (list.empty()) return false;
  // The header opens by default; when it is collapsed, no rows are drawn and false is returned.
  const bool open = ImGui::CollapsingHeader(label.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
  NoteEditorItem(label);
  if (!open) return false;
  bool clicked = false;
  for (size_t n = 0; n < list.size(); ++n) {
    VariableItem* v = list[n];
    if (!v || !HasFloatElements(*v)) continue;
    // The list position serves as the ID, so rows stay distinct even when two variables share a
    // name.
    ImGui::PushID(static_cast<int>(n));
    if (ChooserNode(*v, selected && *selected == v)) {
      // |= keeps a click from an earlier node. TreePop runs only for an open node, as ImGui's
      // TreeNode requires.
      clicked |= v->DrawComponentSelector(selected, element);
      ImGui::TreePop();
    }
    ImGui::PopID();
  }
  return clicked;
}

bool DrawSeedChooser(const std::string& label, SeedItem** selected, int32_t* element) {
  const std::vector<SeedItem*>& list = SeedManager::List();
  if (list.empty()) return false;
  const bool open = ImGui::CollapsingHeader(label.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
  NoteEditorItem(label);
  if (!open) return false;
  bool clicked = false;
  for (size_t n = 0; n < list.size(); ++n) {
    SeedItem* seed = list[n];
    if (!seed || !seed->variable || !HasFloatElements(*seed->variable)) continue;
    VariableItem* v = seed->variable;
    const bool isSelected = selected && *selected == seed;
    ImGui::PushID(static_cast<int>(n));
    if (ChooserNode(*v, isSelected)) {
      // The selector marks the element of the seed currently selected.
      VariableItem* current = (selected && *selected && (*selected)->variable) ? (*selected)->variable : nullptr;
      if (v->DrawComponentSelector(&current, element)) {
        // The seed itself, not its variable, becomes the selection, and only after a row was
        // clicked.
        if (selected) *selected = seed;
        clicked = true;
      }
      ImGui::TreePop();
    }
    ImGui::PopID();
  }
  return clicked;
}
