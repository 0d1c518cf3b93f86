// The editor parts of the attribute drivers (Dear ImGui): the type chooser of every driver window
// and each kind's own controls. They run only inside an editor frame.
#include <imgui.h>

#include <cmath>
#include <cstdlib>

#include "core/EditorUi.h"
#include "model/AttribDriver.h"
#include "model/ExpressionDriver.h"
#include "model/KeyFrameDriver.h"
#include "model/Seed.h"
#include "model/SeedDriver.h"
#include "model/Variable.h"
#include "model/VariableDriver.h"
#include "model/WaveDrivers.h"
#include "platform/Platform.h"

namespace {

// The property's range as two numbers (an int slider's ints taken as floats); false without one.
bool TargetRange(const ParamDesc* target, float& lo, float& hi) {
  if (!target || !target->range) return false;
  // An int slider keeps its bounds in minInt/maxInt; every other type uses the float min/max.
  if (target->type == ParamIntSlider) {
    lo = static_cast<float>(target->range->minInt);
    hi = static_cast<float>(target->range->maxInt);
  } else {
    lo = target->range->min;
    hi = target->range->max;
  }
  return true;
}

// The logarithmic flag is used for the Min/Max and Period sliders.
bool Slider(const char* label, float* v, float lo, float hi, const char* format, bool logarithmic = false) {
  const bool changed =
      ImGui::SliderFloat(label, v, lo, hi, format, logarithmic ? ImGuiSliderFlags_Logarithmic : ImGuiSliderFlags_None);
  NoteEditorItem(label);
  return changed;
}

bool SliderInt(const char* label, int32_t* v, int32_t lo, int32_t hi) {
  const bool changed = ImGui::SliderInt(label, v, lo, hi, "%d");
  NoteEditorItem(label);
  return changed;
}

void Text(const char* text) {
  ImGui::TextUnformatted(text);
  NoteEditorItem(text);
}

void ColoredText(const ImVec4& colour, const std::string& text) {
  ImGui::TextColored(colour, "%s", text.c_str());
  NoteEditorItem(text);
}

// "Min" and "Max" of the periodic kinds, bounded by the property's range or by +-100.
void DrawMinMax(NoneDriver& driver) {
  // TargetRange writes lo and hi only when the property has a range, so otherwise these defaults
  // stay.
  float lo = -100.0f, hi = 100.0f;
  TargetRange(driver.target, lo, hi);
  Slider("Min", &driver._fMin, lo, hi, "%.2f", true);
  Slider("Max", &driver._fMax, lo, hi, "%.2f", true);
}

bool MinMaxInputs(float* remap) {
  const bool changed = ImGui::InputFloat2("##minmax", remap, "%.3f");
  NoteEditorItem("##minmax");
  return changed;
}

}  // namespace

void NoneDriver::DrawTypeCombo() {
  const std::string preview = GetDriverTypeLabel(_eType);
  if (ImGui::BeginCombo("##Type", preview.c_str())) {
    NoteEditorItem("##Type");
    // Every type code is tried in turn, and those that IsDriverTypeAllowed rejects for this
    // property are skipped.
    for (uint8_t code = 0; code < DriverTypeCount; ++code) {
      if (!IsDriverTypeAllowed(code, target)) continue;
      const std::string label = GetDriverTypeLabel(code);
      const bool current = code == _eType;
      // Picking the current type asks for nothing. Any other pick is only stored in requestedType;
      // the driver's type is not changed here.
      if (ImGui::Selectable(label.c_str(), current) && code != _eType) requestedType = code;
      NoteEditorItem(label);
      if (current) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  } else {
    // The combo is noted whether or not its list is open.
    NoteEditorItem("##Type");
  }
}

void KeyFrameDriver::DrawEditor() {
  const ImGuiIO& io = ImGui::GetIO();
  // Ctrl is tested before Alt, so Ctrl+Alt acts as Ctrl.
  const char* createLabel = io.KeyCtrl ? "Create First" : (io.KeyAlt ? "Create Last" : "Create Key");
  bool sort = false;
  if (ImGui::Button(createLabel)) {
    // Ctrl gives frame 0 and Alt the owner's last frame (119 for 120 frames). Plain click passes
    // -1, which SetKey turns into the current frame. With a frame count of 0, Alt also gives -1
    // and so the current frame.
    const int32_t frame = io.KeyCtrl ? 0 : (io.KeyAlt ? GetDriverOwnerFrameCount(owner) - 1 : -1);
    SetKey(frame);
    sort = true;
  }
  NoteEditorItem(createLabel);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Create a key\nclick : ...at current fx frame\nCtrl+click : ...at first fx frame\nAlt+click : "
        "...at last fx frame");
  ImGui::SameLine();
  const char* modeName = GetInterpolationName(_eInterpolation);
  if (ImGui::BeginCombo("##Interpo", modeName)) {
    // Each mode code from InterpNone through InterpEasyInOut is listed by its name.
    for (int32_t mode = InterpNone; mode <= InterpEasyInOut; ++mode) {
      if (ImGui::Selectable(GetInterpolationName(mode), mode == _eInterpolation)) _eInterpolation = mode;
      NoteEditorItem(GetInterpolationName(mode));
    }
    ImGui::EndCombo();
  }
  NoteEditorItem("##Interpo");

  const char* paramLabels[2] = {nullptr, nullptr};
  // The three ease modes take one parameter and Bounce takes two. The slider loop below stops at
  // the first empty label, so every other mode shows none.
  if (_eInterpolation >= InterpEasyIn && _eInterpolation <= InterpEasyInOut) {
    paramLabels[0] = "Power";
  } else if (_eInterpolation == InterpBounce) {
    paramLabels[0] = "Amplitude";
    paramLabels[1] = "Attenuation";
  }
  if (paramLabels[0]) {
    ImGui::Columns(2, "##params", false);
    for (int i = 0; i < 2 && paramLabels[i]; ++i) {
      Text(paramLabels[i]);
      ImGui::NextColumn();
      const std::string id = "##param" + std::to_string(i);
      // The sliders store 0..1. Evaluate turns Power into the exponent 2..12 and Amplitude into
      // 0..10.
      Slider(id.c_str(), &_fParams[i], 0.0f, 1.0f, "%.3f");
      ImGui::NextColumn();
    }
    ImGui::Columns(1);
    ImGui::Separator();
  }

  float lo = 0.0f, hi = 0.0f;
  // With a ranged property each key's value is a slider bounded like the property; without one it
  // is a free number field.
  const bool ranged = TargetRange(target, lo, hi);
  if (ImGui::BeginTable("##keys", 2)) {
    ImGui::TableSetupColumn("Frame Fx");
    ImGui::TableSetupColumn("Value");
    ImGui::TableHeadersRow();
    const std::string deleteIcon = Utf8Icon(0xE14C);
    for (size_t i = 0; i < keys.size(); ++i) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      // A nonzero key id scopes the row's widgets, so they keep their identity while frame edits
      // reorder the keys. Id 0 falls back to the row index.
      ImGui::PushID(keys[i].id != 0 ? static_cast<int>(keys[i].id) : static_cast<int>(i));
      const std::string row = "key" + std::to_string(i);
      if (ImGui::SmallButton(deleteIcon.c_str())) {
        DeleteKeyAt(static_cast<int32_t>(i));
        // The ID pushed for this row must be popped before leaving the loop, or the ID stack stays
        // unbalanced.
        ImGui::PopID();
        break;  // the list changed under the loop: the rest is drawn next frame
      }
      NoteEditorItem(row + ".delete");
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Delete key");
      ImGui::SameLine();
      ImGui::SetNextItemWidth(-1.0f);
      const int32_t step = 1, fastStep = 100;
      // Editing a frame only marks the list for sorting, so the indices stay stable while the rest
      // of the table is drawn.
      if (ImGui::InputScalar("##frame", ImGuiDataType_S32, &keys[i].frame, &step, &fastStep, "%d")) sort = true;
      NoteEditorItem(row + ".frame");
      ImGui::TableSetColumnIndex(1);
      ImGui::SetNextItemWidth(-1.0f);
      if (ranged)
        ImGui::SliderFloat("##float", &keys[i].value, lo, hi, "%.3f");
      else
        ImGui::InputFloat("##float", &keys[i].value, 0.0f, 0.0f, "%.3f");
      NoteEditorItem(row + ".value");
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  // The sort runs after the table, once per frame, for either a new key or an edited frame.
  if (sort) SortKeys();
}

void SinusDriver::DrawEditor() {
  // The slider holds Count to 1..4. The loop below also stops at 4, since the arrays have four
  // entries.
  SliderInt("Count", &_Count, 1, 4);
  ImGui::Separator();
  DrawMinMax(*this);
  for (int32_t k = 0; k < _Count && k < 4; ++k) {
    ImGui::Separator();
    const std::string digit = std::to_string(k + 1);
    Slider(("Period" + digit).c_str(), &_Period[k], 0.01f, 10.0f, "%.2f", true);
    Slider(("Phase" + digit).c_str(), &_Phase[k], 0.0f, 1.0f, "%.3f");
    // A single sine has no amplitude factor to weight, so that slider appears only from two sines
    // up.
    if (_Count > 1) Slider(("Amplitude" + digit).c_str(), &_AmplitudeFactor[k], 0.01f, 1.0f, "%.3f");
  }
  ImGui::Separator();
  if (ImGui::Button("Random Values")) RandomizeSines();
  NoteEditorItem("Random Values");
}

void TriangleDriver::DrawEditor() {
  DrawMinMax(*this);
  Slider("Period", &_fPeriod, 0.01f, 10.0f, "%.2f", true);
  Slider("Phase", &_fPhase, 0.0f, 1.0f, "%.3f");
  Slider("Symmetry", &_fSymmetry, 0.0f, 1.0f, "%.3f");
}

void NoiseDriver::DrawEditor() {
  DrawMinMax(*this);
  Slider("Period", &_fPeriod, 0.01f, 10.0f, "%.2f", true);
  Slider("Offset", &_fPhase, 0.0f, 10.0f, "%.3f");
  SliderInt("Octaves", &_nOctaves, 0, 8);
  Slider("Persistence", &_fPersistence, 0.0f, 1.0f, "%.3f");
  ImGui::Separator();
  SliderInt("FreezePerPeriod", &_nFreezePerPeriod, 0, 100);
  Slider("FreezeRatio", &_fFreezeRatio, 0.0f, 1.0f, "%.3f");
  static const char* const easings[] = {"None", "Linear", "Smoothstep", "EaseOutBack"};
  // The four names match the index stored in _iFreezeEasing, from 0 for None to 3 for EaseOutBack.
  ImGui::Combo("FreezeEasing", &_iFreezeEasing, easings, 4);
  NoteEditorItem("FreezeEasing");
}

void ExpressionDriver::DrawEditor() {
  // The help link: text in the hovered-button colour, underlined, opening the syntax page.
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::TextColored(style.Colors[ImGuiCol_ButtonHovered], "Exprtk help");
  NoteEditorItem("Exprtk help");
  const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
  const bool hovered = ImGui::IsItemHovered();
  // The underline runs along the bottom edge of the text's rectangle, in the hovered colour while
  // the mouse is over it.
  ImGui::GetWindowDrawList()->AddLine(ImVec2(lo.x, hi.y), hi,
                                      ImGui::GetColorU32(hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button), 1.0f);
  if (hovered) {
    const std::string page = ExpressionHelpPage();
    ImGui::SetTooltip("Open in browser\n%s", page.c_str());
    // A left click while hovering opens the page with the platform's default handler.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) platform::ShellOpen(page.c_str());
  }
  // The text grows as the user types; the next evaluation recompiles it.
  ImGui::InputText(
      "##string", _sExpression.data(), _sExpression.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
      [](ImGuiInputTextCallbackData* data) {
        // ImGui asks for a resize when the text needs more room than the buffer. Resizing the
        // string can move its storage, so Buf must be pointed at the new data.
        if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
          auto* text = static_cast<std::string*>(data->UserData);
          text->resize(static_cast<size_t>(data->BufTextLen));
          data->Buf = text->data();
        }
        return 0;
      },
      &_sExpression);
  NoteEditorItem("##string");
  for (size_t i = 0; i < variables.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    // Each variable's slider is scoped by its index, so its label cannot clash with other widgets
    // of the same name.
    Slider(variables[i].name.c_str(), &variables[i].value, -10.0f, 10.0f, "%.10f");
    ImGui::PopID();
  }
}

void VariableDriver::DrawEditor() {
  // The variable is looked up by name only once, on the first draw.
  if (!lookedUp) Lookup();
  Text("Variable: ");
  if (valid && variable) {
    ImGui::SameLine();
    ColoredText(kEditorYellow, variable->GetElementName(element));
    ImGui::SameLine();
    char text[64];
    std::snprintf(text, sizeof(text), "(%.3f)", ReadElement());
    ColoredText(kEditorGrey, text);
  }
  ImGui::InputFloat("Offset", &_fOffset, 0.0f, 0.0f, "%.3f");
  NoteEditorItem("Offset");
  ImGui::InputFloat("Scale", &_fScale, 0.0f, 0.0f, "%.3f");
  NoteEditorItem("Scale");
  ImGui::Separator();
  // The chooser works on copies. The driver changes only when a non-null variable is picked.
  VariableItem* picked = variable;
  int32_t pickedElement = element;
  if (DrawVariableChooser("Variable Selection", &picked, &pickedElement) && picked) {
    variable = picked;
    element = pickedElement;
    _sVarName = picked->GetElementName(pickedElement);
    lookedUp = true;
    // Valid only when the element indexes the variable's float values, with valueSize / 4 taken as
    // their count: valueSize 12 allows elements 0..2.
    valid = element >= 0 && picked->floatValues && static_cast<uint64_t>(element) < picked->valueSize / 4;
  }
}

namespace {

// The seed's element name and value in the colours of the seed editors.
void SeedElementLabel(SeedItem* seed, int32_t index) {
  // Nothing is drawn when the seed or its variable is missing.
  if (seed && seed->variable) ColoredText(kEditorYellow, seed->variable->GetElementName(index));
}

// A pick in the seed chooser binds directly; the lookup then only recomputes validity.
template <class Driver>
void SeedChooser(Driver& driver) {
  SeedItem* picked = driver.seed;
  int32_t index = driver._iIndex;
  if (DrawSeedChooser("Seed Selection", &picked, &index) && picked) {
    driver.seed = picked;
    driver._iIndex = index;
    // A seed without a variable leaves the name empty.
    driver._sSeedName = picked->variable ? picked->variable->name : std::string();
    driver.Lookup();
  }
}

}  // namespace

void SeedDriverKeyframe::DrawEditor() {
  if (!lookedUp) Lookup();
  char text[64];
  const bool hasKeys = !keys.empty();
  // ImGuiCond_Once sets the header open, if there are keys, only the first time it is shown; after
  // that the user's choice stands.
  ImGui::SetNextItemOpen(hasKeys, ImGuiCond_Once);
  const bool keysOpen = ImGui::CollapsingHeader("Keys (Offset)");
  NoteEditorItem("Keys (Offset)");
  if (hasKeys) {
    float v = 0.0f;
    // The base class's Evaluate is called by name to preview the keyframe curve alone at the
    // owner's time, or at 0 with no owner.
    KeyFrameDriver::Evaluate(owner ? GetDriverOwnerTime(owner) : 0.0f, &v);
    ImGui::SameLine();
    std::snprintf(text, sizeof(text), "(%.3f)", v);
    ColoredText(kEditorGrey, text);
  }
  if (keysOpen) KeyFrameDriver::DrawEditor();
  // The trailing space is part of the header's ImGui ID, and the same string is noted.
  const bool seedOpen = ImGui::CollapsingHeader("Seed (Base) ", ImGuiTreeNodeFlags_DefaultOpen);
  NoteEditorItem("Seed (Base) ");
  if (valid) {
    ImGui::SameLine();
    SeedElementLabel(seed, _iIndex);
    ImGui::SameLine();
    const float s = ReadSeedElement(seed, valid, _iIndex);
    // The seed value s is mapped linearly into the remap pair: with {2, 6} and s = 0.25 the
    // preview shows 3.
    std::snprintf(text, sizeof(text), "(%.3f)", _fRemap[0] + (_fRemap[1] - _fRemap[0]) * s);
    ColoredText(kEditorGrey, text);
  }
  if (seedOpen) {
    Text("Seed Remap ");
    ImGui::SameLine();
    MinMaxInputs(_fRemap);
    ImGui::Separator();
    SeedChooser(*this);
  }
}

void SeedDriverRange::DrawEditor() {
  if (!lookedUp) Lookup();
  Text("Seed: ");
  if (valid) {
    ImGui::SameLine();
    SeedElementLabel(seed, _iIndex);
    ImGui::SameLine();
    const float s = ReadSeedElement(seed, valid, _iIndex);
    char text[64];
    std::snprintf(text, sizeof(text), "(%.3f)", s);
    // The value shows green inside the range and red outside it.
    ColoredText(IsInRange(s) ? kEditorGreen : kEditorRed, text);
  }
  Text("True in range ");
  ImGui::SameLine();
  // Here the same pair holds the bounds of the range that IsInRange tests.
  MinMaxInputs(_fRemap);
  ImGui::Separator();
  SeedChooser(*this);
}
