// The properties panel: rows by property type, driver buttons and driver windows, the file
// selector of file-path properties and the transform gizmo.
#include "effects/PropertyPanel.h"

#include <imgui.h>

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/EditorUi.h"
#include "core/EditorWidgets.h"
#include "core/FileDialog.h"
#include "display/Transform.h"
#include "effects/fxBase.h"
#include "gpu/RenderBuffer.h"
#include "gpu/RenderBufferSeams.h"
#include "gpu/Texture.h"
#include "model/AttribDriver.h"
#include "model/KeyFrameDriver.h"
#include "model/Sequence.h"
#include "support/gizmo/Gizmo.h"

// One gizmo state for the whole process, created on first call. At most one transform property is
// its target at a time, so switching the gizmo on for one transform takes it off any other.
GizmoState& ActiveGizmo() {
  static GizmoState state;
  return state;
}

namespace {

// The open file selector of a File path property, kept in its descriptor.
struct FileSelectorState : ParamEditorState {
  // The dialog is created with the property's filter and start folder. It stays alive in the
  // descriptor's editor slot until a file is chosen.
  FileSelectorState(const std::string& filter, const std::string& folder) : dialog("file selection", filter, folder) {}
  FileDialog dialog;
};

// A property's field sits at desc.offset bytes from the start of the effect object. Every widget
// reads and writes the field in place through this address.
unsigned char* FieldBytes(fxBase* fx, const ParamDesc& desc) {
  return reinterpret_cast<unsigned char*>(fx) + desc.offset;
}

// Rounds the effect's local time to the nearest frame. For example, if FramesPerSecond were 30, a
// local time of 1.02 s gives 30.6, which rounds to frame 31.
int32_t CurrentFrame(const fxBase* fx) { return static_cast<int32_t>(std::lround(fx->localTime * FramesPerSecond)); }

// The item's length in frames, used as the plot's width. It is 0 when the effect has no item.
int32_t ItemFrames(const fxBase* fx) { return fx->item ? fx->item->FrameEnd - fx->item->FrameStart : 0; }

// Resize callback for text boxes backed by a std::string. ImGui is given capacity()+1 bytes,
// counting the terminator the string keeps, and asks through this callback when the text outgrows
// that.
int GrowString(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    // Grows or shrinks the string to the new text length. It then hands ImGui the string's
    // possibly moved buffer, so the edit continues in the string's own storage.
    text->resize(static_cast<size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

// The driver button of a value row and its popup; true when a type was picked.
bool DriverButton(ParamDesc* desc, fxBase* fx) {
  NoneDriver* driver = fx->FindDriver(desc);
  // A property with no driver shows the DriverNone icon and marks DriverNone as selected in the
  // popup.
  const uint8_t type = driver ? driver->_eType : static_cast<uint8_t>(DriverNone);
  int pushed = 0;
  // A keyframe driver with a key on the current frame gets a red button, and a property without a
  // driver gets a transparent one. pushed counts the one colour pushed, so the pop below matches
  // it in every case.
  if (driver && driver->_eType == DriverKeyframe && driver->HasKeyAtFrame(CurrentFrame(fx))) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(1.0f, 0.2f, 0.2f, 0.8f));
    pushed = 1;
  } else if (!driver) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    pushed = 1;
  }
  const std::string icon = GetDriverTypeIcon(type);
  const bool pressed = ImGui::SmallButton((icon + "##driver").c_str());
  ImGui::PopStyleColor(pushed);
  NoteEditorItem(desc->name + ".driver");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Driver configuration");
  if (pressed) ImGui::OpenPopup("DriverType_popup");
  bool picked = false;
  if (ImGui::BeginPopup("DriverType_popup")) {
    const std::string openLabel = Utf8Icon(0xE895) + " Open window";
    if (ImGui::Selectable(openLabel.c_str())) {
      // Opening the window on a property with no driver first gives it a keyframe driver, so there
      // is always an editor to show.
      NoneDriver* d = driver ? driver : fx->SetDriverType(desc, DriverKeyframe);
      if (d) d->editorOpen = true;
      picked = true;
    }
    NoteEditorItem("Open window");
    ImGui::Separator();
    for (uint8_t code = 0; code < DriverTypeCount; ++code) {
      // Only the driver types allowed for this property are offered. The current type is shown as
      // selected.
      if (!IsDriverTypeAllowed(code, desc)) continue;
      const std::string label = GetDriverTypeLabel(code);
      if (ImGui::Selectable(label.c_str(), code == type)) {
        NoneDriver* d = fx->SetDriverType(desc, code);
        if (d) d->editorOpen = true;
        picked = true;
      }
      NoteEditorItem(GetDriverTypeName(code));
    }
    ImGui::EndPopup();
  }
  return picked;
}

// Keeps an ordered component between its neighbours (the floats just before and after it).
void ClampOrdered(ParamDesc* desc, fxBase* fx) {
  // Precondition: the neighbour floats lie directly before and after this field in the effect.
  // lowerBound reads the float before it and upperBound the float after it. For example, with
  // neighbours 0.2 and 0.8, a value dragged to 0.9 is stored as 0.8.
  float v = ReadParamScalar<float>(fx, *desc);
  unsigned char* bytes = FieldBytes(fx, *desc);
  if (desc->lowerBound) {
    float before;
    std::memcpy(&before, bytes - sizeof(float), sizeof(float));
    v = std::max(v, before);
  }
  if (desc->upperBound) {
    float after;
    std::memcpy(&after, bytes + sizeof(float), sizeof(float));
    v = std::min(v, after);
  }
  WriteParamScalar(fx, *desc, v);
}

// Raises each component from the second on to the one before it.
template <typename T>
void OrderComponents(T* values, int count) {
  // The pass runs left to right, so each raise carries forward. For example, {3, 1, 5} becomes {3,
  // 3, 5}, and {5, 1, 2} becomes {5, 5, 5}.
  for (int i = 1; i < count; ++i) values[i] = std::max(values[i], values[i - 1]);
}

bool EditScalar(ParamDesc* desc, fxBase* fx) {
  if (desc->type == ParamButton) return false;
  if (desc->type == ParamSeparator) {
    ImGui::Separator();
    return false;
  }
  const int32_t t = desc->type;
  bool changed = false;
  // Only value types get a driver button: the range Bool through FilePath, plus Enum. Other rows
  // show just their label.
  if ((t >= ParamBool && t <= ParamFilePath) || t == ParamEnum) {
    ImGui::PushID(desc->name.c_str());
    // Picking a driver type counts as a change for the return value. It does not call
    // OnPropertyChanged, which follows only widget edits.
    changed |= DriverButton(desc, fx);
    ImGui::PopID();
    ImGui::SameLine();
  }
  ImGui::TextColored(kEditorWhite, "%s", desc->label.c_str());
  NoteEditorItem(desc->name + ".label");
  // The panel uses two columns, label on the left and widget on the right. Each row must advance
  // exactly two columns, the second advance coming after the widget.
  ImGui::NextColumn();
  ImGui::PushID(desc->name.c_str());
  ImGui::SetNextItemWidth(-1.0f);
  bool edited = false;
  unsigned char* bytes = FieldBytes(fx, *desc);
  switch (t) {
    case ParamBool: {
      bool v = ReadParamBool(fx, *desc);
      if (ImGui::Checkbox("##bool", &v)) {
        WriteParamBool(fx, *desc, v);
        edited = true;
      }
      break;
    }
    case ParamIntSlider:
    case ParamInt: {
      int32_t v = ReadParamScalar<int32_t>(fx, *desc);
      // A ranged int slider becomes a slider. Without a range it falls back to an input box with
      // step buttons. A plain Int gets a box without step buttons (steps 0, 0).
      if (t == ParamIntSlider && desc->range)
        edited = ImGui::SliderInt("##int", &v, desc->range->minInt, desc->range->maxInt, "%d");
      else if (t == ParamIntSlider)
        edited = ImGui::InputInt("##int", &v);
      else
        edited = ImGui::InputInt("##int", &v, 0, 0);
      if (edited) WriteParamScalar(fx, *desc, v);
      break;
    }
    case ParamFloat: {
      float v = ReadParamScalar<float>(fx, *desc);
      if (desc->range) {
        edited = ImGui::SliderFloat("##float", &v, desc->range->min, desc->range->max, "%.3f");
        if (edited) {
          WriteParamScalar(fx, *desc, v);
          // The value is written first because ClampOrdered reads it back from the field before
          // clamping it between its neighbours.
          ClampOrdered(desc, fx);
        }
      } else {
        edited = ImGui::InputFloat("##float", &v, 0.0f, 0.0f, "%.3f", ImGuiInputTextFlags_CharsScientific);
        if (edited) WriteParamScalar(fx, *desc, v);
      }
      break;
    }
    case ParamString: {
      std::string* s = ParamStringField(fx, *desc);
      if (desc->multiLine)
        edited = ImGui::InputTextMultiline(
            "##string", s->data(), s->capacity() + 1, ImVec2(-1.0f, ImGui::GetTextLineHeight() * 4.0f),
            ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_AllowTabInput, GrowString, s);
      else
        edited = ImGui::InputText("##string", s->data(), s->capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                                  GrowString, s);
      // A text box's help (its syntax, say) stays in view under it rather than in a hover tip.
      if (desc->multiLine && !desc->tooltip.empty()) {
        NoteEditorItem(desc->name);
        ImGui::PushStyleColor(ImGuiCol_Text, kEditorGrey);
        ImGui::TextWrapped("%s", desc->tooltip.c_str());
        ImGui::PopStyleColor();
        NoteEditorItem(desc->name + ".help");
      }
      break;
    }
    case ParamFilePath: {
      std::string* s = ParamStringField(fx, *desc);
      // A click opens a selector only when none is already open for this property. The button's
      // label is the current path.
      if (ImGui::Button((*s + "##path").c_str(), ImVec2(-1.0f, 0.0f)) && !desc->fileSelector)
        desc->fileSelector = std::make_unique<FileSelectorState>(desc->fileFilter, desc->startFolder);
      NoteEditorItem(desc->name + ".path");
      // The editor slot may hold another kind of state. The dynamic_cast makes sure only a file
      // selector is drawn here.
      if (auto* selector = dynamic_cast<FileSelectorState*>(desc->fileSelector.get())) {
        std::string chosen;
        // A choice replaces the path, closes the selector, and asks the effect to re-initialise so
        // the new file is loaded.
        if (selector->dialog.Draw(chosen)) {
          *s = chosen;
          desc->fileSelector.reset();
          RequestReInit(fx);
          edited = true;
        }
      }
      break;
    }
    case ParamEnum:
      // Without items the row stays empty, so an enum with no names can't be edited.
      if (desc->enumItems && desc->enumCount > 0) {
        int32_t v = ReadParamScalar<int32_t>(fx, *desc);
        if (ImGui::Combo("##enum", &v, desc->enumItems, desc->enumCount)) {
          WriteParamScalar(fx, *desc, v);
          edited = true;
        }
      }
      break;
    default:
      break;
  }
  (void)bytes;
  NoteEditorItem(desc->name);
  ImGui::PopID();
  ImGui::NextColumn();
  // The change notice follows only a widget edit, never a driver pick. The return value reports
  // either one.
  if (edited) fx->OnPropertyChanged(desc);
  return changed || edited;
}

// The view and projection map onto the picture, which the window shows in its letterbox rectangle
// (GL pixels, origin bottom-left); without one the gizmo covers the whole display.
void PlaceGizmoOverPicture() {
  const ImGuiIO& io = ImGui::GetIO();
  const FrameWindowRects& rects = GetFrameWindowRects();
  if (rects.letterboxWidth <= 0 || rects.letterboxHeight <= 0) {
    gizmo::SetRect(0.0f, 0.0f, io.DisplaySize.x, io.DisplaySize.y);
    return;
  }
  // A zero or missing framebuffer scale is treated as 1, so the division below never divides by
  // zero.
  const float sx = io.DisplayFramebufferScale.x > 0.0f ? io.DisplayFramebufferScale.x : 1.0f;
  const float sy = io.DisplayFramebufferScale.y > 0.0f ? io.DisplayFramebufferScale.y : 1.0f;
  // Converts the letterbox's top edge from GL's bottom-left origin to ImGui's top-left origin. For
  // example, with a client window at y 0 and 1080 high, and a letterbox at y 60 and 960 high, top
  // = 0 + 1080 − 1020 = 60, or 30 points at a scale of 2.
  const int32_t top = rects.clientY + rects.clientHeight - (rects.letterboxY + rects.letterboxHeight);
  gizmo::SetRect(static_cast<float>(rects.letterboxX - rects.clientX) / sx, static_cast<float>(top) / sy,
                 static_cast<float>(rects.letterboxWidth) / sx, static_cast<float>(rects.letterboxHeight) / sy);
}

// The " Guizmo " and " Reset " buttons of a transform, and the manipulator while it is active.
void EditTransform(ParamDesc* desc, fxBase* fx) {
  auto* transform = reinterpret_cast<rvTransform*>(FieldBytes(fx, *desc));
  GizmoState& gizmo = ActiveGizmo();
  // Only the transform that is the gizmo's target shows its button in green and draws the
  // manipulator.
  const bool active = gizmo.target == desc;
  if (active) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 1.0f, 0.0f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.0f, 0.0f, 0.0f, 1.0f));
  }
  const bool pressed = ImGui::Button(" Guizmo ");
  if (active) ImGui::PopStyleColor(2);
  NoteEditorItem(desc->name + ". Guizmo ");
  if (pressed) {
    if (active) {
      gizmo.target = nullptr;
    } else {
      gizmo.target = desc;
      // The matrix at switch-on is kept so that Ctrl+Z can put it back later.
      gizmo.saved = transform->matrix;
    }
  }
  ImGui::SameLine();
  if (ImGui::Button(" Reset ")) transform->SetMatrix(glm::mat4(1.0f), false);
  NoteEditorItem(desc->name + ". Reset ");
  // Buttons are drawn for every transform, but the manipulator only for the active one.
  if (gizmo.target != desc) return;
  PlaceGizmoOverPicture();
  RenderBuffer* buffer = RenderBuffer::Current;
  const glm::mat4 view = buffer ? buffer->view : glm::mat4(1.0f);
  const glm::mat4 projection = buffer ? buffer->projection : glm::mat4(1.0f);
  const ImGuiIO& io = ImGui::GetIO();
  gizmo::Operation op = gizmo::Translate;
  // The modifiers choose the operation. Shift+Ctrl rotates in screen space, Shift scales, Ctrl
  // rotates on every ring, and no modifier translates.
  if (io.KeyShift && io.KeyCtrl)
    op = gizmo::RotateScreen;
  else if (io.KeyShift)
    op = gizmo::Scale;
  else if (io.KeyCtrl)
    op = gizmo::RotateAll;  // the three axis rings and the screen ring
  // Only a plain translate works in world axes. Alt switches it to local axes, and every other
  // operation is always local.
  const gizmo::Mode mode = (op == gizmo::Translate && !io.KeyAlt) ? gizmo::World : gizmo::Local;
  glm::mat4 copy = transform->matrix;
  // The gizmo edits a copy. The transform is written and updated only when Manipulate reports a
  // change.
  if (gizmo::Manipulate(glm::value_ptr(view), glm::value_ptr(projection), op, mode, glm::value_ptr(copy))) {
    if (buffer) SetViewMatrix(view);
    transform->SetMatrix(copy, true);
    transform->Update();
  }
  // A key-press edge with no repeat, so holding Ctrl+Z restores the saved matrix once rather than
  // every frame.
  if (io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z), false)) {
    transform->SetMatrix(gizmo.saved, false);
    transform->Update();
  }
}

bool EditComposite(ParamDesc* desc, fxBase* fx) {
  ImGui::PushID(desc->name.c_str());
  // The icon reflects whether the children are shown. Clicking it flips desc->childrenOpen, which
  // is read further down.
  const std::string toggle = Utf8Icon(desc->childrenOpen ? 0xE5CF : 0xE5CC);
  if (ImGui::SmallButton(toggle.c_str())) desc->childrenOpen = !desc->childrenOpen;
  NoteEditorItem(desc->name + ".toggle");
  ImGui::SameLine();
  const std::string& label = fx->GetPropertyLabel(desc);
  ImGui::TextColored(kEditorWhite, "%s", label.c_str());
  NoteEditorItem(desc->name + ".label");
  ImGui::NextColumn();
  ImGui::SetNextItemWidth(-1.0f);
  unsigned char* bytes = FieldBytes(fx, *desc);
  bool changed = false;
  const int32_t t = desc->type;
  // The components are kept in order when the last child has a lower bound or the first child has
  // an upper bound.
  const bool ordered =
      !desc->children.empty() && (desc->children.back()->lowerBound || desc->children.front()->upperBound);
  // Component values are copied out and back: no typed pointer into the effect is formed.
  float f[4] = {};
  int32_t n[4] = {};
  // Component counts by type. Colour-with-alpha, Vec4 and Grading have 4. ColorStrength also has
  // 4: RGB plus a strength in f[3]. Colour, Vec3 and Scale3 have 3, and Vec2 and Scale2 have 2.
  // For each type at most one of floatCount and intCount is nonzero, so the copies in and out
  // never overlap.
  const int floatCount = (t == ParamColorAlpha || t == ParamVec4 || t == ParamGrading) ? 4
                         : (t == ParamColor || t == ParamColorStrength || t == ParamVec3 || t == ParamScale3)
                             ? (t == ParamColorStrength ? 4 : 3)
                         : (t == ParamVec2 || t == ParamScale2) ? 2
                                                                : 0;
  const int intCount = t == ParamInt2 ? 2 : t == ParamInt3 ? 3 : t == ParamInt4 ? 4 : 0;
  std::memcpy(f, bytes, sizeof(float) * floatCount);
  std::memcpy(n, bytes, sizeof(int32_t) * intCount);
  switch (t) {
    case ParamColor:
      changed = ImGui::ColorEdit3(
          "##Color", f, ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoDragDrop);
      break;
    case ParamColorAlpha:
      changed = ImGui::ColorEdit4("##Color", f,
                                  ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoInputs |
                                      ImGuiColorEditFlags_NoDragDrop | ImGuiColorEditFlags_AlphaBar |
                                      ImGuiColorEditFlags_AlphaPreview);
      break;
    case ParamColorStrength:
      changed = ImGui::ColorEdit3(
          "##Color", f, ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoDragDrop);
      NoteEditorItem(desc->name + "##Color");
      ImGui::SameLine();
      // The strength is the fourth float, edited on a slider from 0 to 10 next to the colour
      // swatch.
      changed |= ImGui::SliderFloat("##ColorS", &f[3], 0.0f, 10.0f, "%.3f");
      NoteEditorItem(desc->name + "##ColorS");
      break;
    case ParamInt2:
    case ParamInt3:
    case ParamInt4: {
      static const char* const ids[] = {"##Int2", "##Int3", "##Int4"};
      // intCount is 2, 3 or 4 here, so the id index runs from 0 to 2.
      changed = ImGui::InputScalarN(ids[intCount - 2], ImGuiDataType_S32, n, intCount, nullptr, nullptr, "%d");
      if (changed && ordered) OrderComponents(n, intCount);
      break;
    }
    case ParamVec2:
    case ParamVec3:
    case ParamVec4: {
      static const char* const ids[] = {"##Vec2", "##Vec3", "##Vec4"};
      changed = ImGui::InputScalarN(ids[floatCount - 2], ImGuiDataType_Float, f, floatCount, nullptr, nullptr, "%.3f");
      if (changed && ordered) OrderComponents(f, floatCount);
      break;
    }
    case ParamScale2:
    case ParamScale3: {
      const char* id = t == ParamScale2 ? "##Scale2" : "##Scale3";
      if (desc->range)
        changed =
            ImGui::SliderScalarN(id, ImGuiDataType_Float, f, floatCount, &desc->range->min, &desc->range->max, "%.3f");
      else
        changed = ImGui::InputScalarN(id, ImGuiDataType_Float, f, floatCount, nullptr, nullptr, "%.3f");
      // A Scale2 stays uniform: the second component always follows the first.
      if (changed && t == ParamScale2) f[1] = f[0];
      break;
    }
    case ParamTransform2D:
    case ParamTransform3D:
      EditTransform(desc, fx);
      break;
    case ParamTexture: {
      auto* texture = reinterpret_cast<Texture*>(bytes);
      ImGui::PushID(texture);
      Texture::DrawViewButton(texture, desc->name, nullptr, nullptr);
      ImGui::SameLine();
      texture->DrawSourceLabel();
      ImGui::PopID();
      break;
    }
    case ParamVideo: {
      const auto* video = reinterpret_cast<const VideoParam*>(bytes);
      ImGui::TextColored(kEditorYellow, "%s", video->file.c_str());
      break;
    }
    case ParamGrading:
      changed = DrawColorGradingControl("##Grading", f);
      break;
    default:
      break;
  }
  // The field is written back only after an edit, so untouched rows leave the effect's memory
  // alone.
  if (changed) {
    std::memcpy(bytes, f, sizeof(float) * floatCount);
    std::memcpy(bytes, n, sizeof(int32_t) * intCount);
  }
  NoteEditorItem(desc->name);
  ImGui::PopID();
  ImGui::NextColumn();
  if (desc->childrenOpen) {
    ImGui::Indent();
    size_t shown = desc->children.size();
    if (t == ParamArray && !desc->children.empty()) {
      const int32_t size = ReadParamScalar<int32_t>(fx, *desc->children.front());
      // For an array the first child holds the element count. That child plus that many elements
      // are shown. For example, a count of 3 shows 4 rows, and a negative count shows only the
      // count row.
      shown = std::min(shown, static_cast<size_t>(std::max(size, 0)) + 1);
    }
    for (size_t i = 0; i < shown; ++i) changed |= EditParam(desc->children[i].get(), fx);
    ImGui::Unindent();
  }
  // Changes in children bubble up, so the composite is also notified when one of its children was
  // edited.
  if (changed) fx->OnPropertyChanged(desc);
  return changed;
}

// Samples a driver for the value plot.
struct DriverPlotSource : ValuePlotSource {
  explicit DriverPlotSource(NoneDriver* d) : driver(d) {}
  // The plot samples the driver frame by frame. index is a frame number from 0 up to the item's
  // length.
  float Value(int32_t index) override { return driver->ValueAtFrame(index); }
  bool HasKey(int32_t index) override { return driver->HasKeyAtFrame(index); }
  NoneDriver* driver;
};

bool DrawDriverWindows(fxBase* fx) {
  bool changed = false;
  for (size_t i = 0; i < fx->drivers.size(); ++i) {
    NoneDriver* driver = fx->drivers[i].get();
    // Only drivers whose editor is open get a window.
    if (!driver || !driver->editorOpen) continue;
    const std::string title = driver->target ? driver->target->name : driver->_attribName;
    bool open = true;
    ImGui::SetNextWindowSize(ImVec2(420.0f, 420.0f), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(title.c_str(), &open)) {
      NoteEditorItem(title);
      driver->DrawTypeCombo();
      DriverPlotSource source(driver);
      ImGui::SetNextItemWidth(-1.0f);
      DrawValuePlot(source, ItemFrames(fx), FLT_MAX, FLT_MAX, ImVec2(0.0f, 100.0f), CurrentFrame(fx));
      driver->DrawEditor();
    }
    // End is called whether or not Begin returned true, as ImGui requires.
    ImGui::End();
    // Closing the window with its close box clears the driver's open flag, so the window is not
    // drawn next frame.
    if (!open) driver->editorOpen = false;
  }
  // Replacing a driver changes the list: collect the requests first.
  std::vector<std::pair<ParamDesc*, uint8_t>> requests;
  // Requests are gathered first because SetDriverType replaces entries of fx->drivers, which would
  // disturb a loop over that same list.
  for (const auto& driver : fx->drivers)
    if (driver && driver->requestedType != driver->_eType) requests.emplace_back(driver->target, driver->requestedType);
  for (const auto& [target, type] : requests) {
    NoneDriver* replaced = fx->SetDriverType(target, type);
    if (replaced) replaced->editorOpen = true;
    changed = true;
  }
  return changed;
}

}  // namespace

bool EditParam(ParamDesc* desc, fxBase* fx) {
  if (!desc || !fx) return false;
  // A property with children is drawn as a composite row that recurses into them. Any other
  // property is drawn as a single value row.
  return desc->HasChildren() ? EditComposite(desc, fx) : EditScalar(desc, fx);
}

bool fxBase::DrawButtons(ClassDesc* desc) {
  if (!desc) return false;
  // The parent's buttons are drawn first, so a base class's buttons come before those of its
  // subclasses.
  bool pressed = DrawButtons(desc->parent);
  for (const auto& param : desc->params) {
    if (param->type != ParamButton) continue;
    if (ImGui::Button(param->name.c_str())) {
      // A Button property's field holds a function pointer, which is called on the effect. A null
      // pointer still counts as a press.
      const ParamButtonFn fn = ReadParamScalar<ParamButtonFn>(this, *param);
      if (fn) fn(this);
      pressed = true;
    }
    NoteEditorItem(param->name);
    if (!param->tooltip.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", param->tooltip.c_str());
    // SameLine keeps all the buttons on one row. DrawPropertiesPanel ends that row with NewLine.
    ImGui::SameLine();
  }
  return pressed;
}

bool fxBase::DrawParamGroups(ClassDesc* desc) {
  if (!desc) return false;
  // The classes are drawn from the root of the chain down, one collapsing section each. Each
  // section is open by default.
  bool changed = DrawParamGroups(desc->parent);
  ImGui::PushID(desc->className.c_str());
  const bool open = ImGui::CollapsingHeader(desc->className.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
  NoteEditorItem(desc->className);
  if (open) {
    ImGui::Columns(2, "##params");
    const std::string* group = nullptr;
    const ParamDesc* groupHead = nullptr;
    static const std::string none;
    for (const auto& param : desc->params) {
      const std::string& g = param->group;
      // A consecutive run of properties with the same group name shares one header. The run's
      // first property holds the group's open flag for the whole run.
      if (!group || *group != g) {
        // The previous group's indent is undone only when that group was named and open, matching
        // the Indent call below.
        if (groupHead && !group->empty() && groupHead->groupOpen) ImGui::Unindent();
        group = &g;
        groupHead = param.get();
        if (!g.empty()) {
          const std::string icon = Utf8Icon(param->groupOpen ? 0xE2C8 : 0xE2C7);
          if (ImGui::SmallButton((icon + "##" + g).c_str())) param->groupOpen = !param->groupOpen;
          NoteEditorItem(g + ".toggle");
          ImGui::SameLine();
          ImGui::TextUnformatted(g.c_str());
          NoteEditorItem(g);
          ImGui::NextColumn();
          // Two column advances leave the header row's right column empty and start the next row
          // on the left.
          ImGui::NextColumn();
          if (param->groupOpen) ImGui::Indent();
        }
      }
      // Ungrouped properties are always shown. Grouped ones are shown only while their group is
      // open.
      if (g.empty() || groupHead->groupOpen) changed |= EditParam(param.get(), this);
    }
    // Closes the indent of the last group, which no group change follows.
    if (groupHead && group && !group->empty() && groupHead->groupOpen) ImGui::Unindent();
    // Returns to a single column so later widgets are not laid out in the two-column grid.
    ImGui::Columns(1);
  }
  ImGui::PopID();
  return changed;
}

bool DrawPropertiesPanel(fxBase* fx) {
  if (!fx) return false;
  bool changed = fx->DrawButtons(fx->descriptor);
  // Ends the row of buttons left open by their SameLine calls.
  ImGui::NewLine();
  changed |= fx->DrawParamGroups(fx->descriptor);
  // The driver windows are drawn after the rows, so a driver type picked in a row's popup already
  // has its window shown.
  changed |= DrawDriverWindows(fx);
  return changed;
}
