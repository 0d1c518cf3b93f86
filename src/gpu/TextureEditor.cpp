// The texture editor tools of the editor panels: the source label and the sampling editor.
#include <imgui.h>

#include "core/DataArchive.h"
#include "core/EditorUi.h"
#include "gpu/Framebuffer.h"
#include "gpu/Texture.h"

namespace {
const char* const kFilterNames[] = {
    "Nearest Pixel / No Mipmap",     "Linear Pixel / No Mipmap",      "Nearest Pixel / Nearest Mipmap",
    "Linear Pixel / Nearest Mipmap", "Nearest Pixel / Linear Mipmap", "Linear Pixel / Linear Mipmap",
};
const char* const kWrapNames[] = {"Clamp", "Mirror", "Repeat"};

// A combo whose entries are recorded by their texts.
bool Combo(const char* id, int32_t* value, const char* const* items, int32_t count) {
  bool changed = false;
  const char* preview = (*value >= 0 && *value < count) ? items[*value] : "";
  if (ImGui::BeginCombo(id, preview)) {
    for (int32_t i = 0; i < count; ++i) {
      if (ImGui::Selectable(items[i], i == *value) && i != *value) {
        *value = i;
        changed = true;
      }
      NoteEditorItem(items[i]);
    }
    ImGui::EndCombo();
  }
  NoteEditorItem(id);
  return changed;
}

void Label(const ImVec4& colour, const std::string& text) {
  ImGui::TextColored(colour, "%s", text.c_str());
  NoteEditorItem(text);
}
}  // namespace

void Texture::DrawSourceLabel() const {
  if (!settings.fileName.empty()) {
    Label(image ? kEditorYellow : kEditorGrey, MakeDataRelativePath(settings.fileName));
  } else if (!settings.bufferName.empty()) {
    const ImVec4 magenta(1.0f, 0.0f, 1.0f, 1.0f);
    Label(renderBuffer ? kEditorGreen : (variable ? magenta : kEditorGrey), settings.bufferName);
  } else if (framebuffer) {
    Label(kEditorRed, framebuffer->name);
  } else if (rawId != 0 || cubemap) {
    Label(ImVec4(0.0f, 1.0f, 1.0f, 1.0f), rawId != 0 ? "External Texture" : "Raw Texture");
  }
}

bool Texture::EditTextureSampling() {
  bool changed = false;
  auto row = [](const char* label) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
  };
  row("TexFilter");
  changed |= Combo("##TexFilter", &settings.filter, kFilterNames, 6);
  row("TexWrapU");
  changed |= Combo("##TexWrapU", &settings.wrapU, kWrapNames, 3);
  row("TexWrapV");
  changed |= Combo("##TexWrapV", &settings.wrapV, kWrapNames, 3);
  row("SetupUV");
  changed |= ImGui::DragFloat4("##SetupUV", &SetupUV.x, 1.0f, 0.0f, 0.0f, "%.3f");
  NoteEditorItem("##SetupUV");
  row("SetupMat");
  changed |= ImGui::DragFloat4("##SetupMat", &SetupMat.x, 1.0f, 0.0f, 0.0f, "%.3f");
  NoteEditorItem("##SetupMat");
  // New settings mean another image record.
  if (changed) ResolveTextureName(nullptr);
  return changed;
}
