// The editors of the texture variables (Dear ImGui; they run only inside an editor frame): the
// selected texture with its view button, its name coloured by whether it resolves, the component
// chooser and the UV and matrix setup vectors.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "core/EditorUi.h"
#include "model/VariableTexture.h"

namespace {

// A reset button (back to (1, 1, 1, 1)) and a four-float slider over 0..2.
void SetupRow(const char* label, glm::vec4& value) {
  ImGui::PushID(label);
  if (ImGui::SmallButton((Utf8Icon(0xF230) + "##reset").c_str())) value = glm::vec4(1.0f);
  NoteEditorItem(std::string(label) + "##reset");
  ImGui::PopID();
  ImGui::SameLine();
  ImGui::SliderFloat4(label, &value.x, 0.0f, 2.0f, "%.3f");
  NoteEditorItem(label);
}

// The rows of the list kinds for the selected texture.
void ListRows(VariableItem& variable, Texture& texture, bool& preview, int32_t& selected, const char* caption,
              const char* filter) {
  Texture::DrawViewButton(&texture, variable.name, &preview, filter);
  ImGui::SameLine();
  ImGui::TextUnformatted(caption);
  NoteEditorItem(caption);
  ImGui::SameLine();
  const std::string shown = texture.GetDisplayName();
  ImGui::TextColored(texture.GetGLTexture() != 0 ? kEditorGreen : kEditorRed, "%s", shown.c_str());
  NoteEditorItem(shown);
  if (variable.componentCount > 1) {
    int32_t id = selected;
    if (ImGui::SliderInt("##id", &id, 0, variable.componentCount - 1, "id=%d")) variable.RefreshTexture(id);
    NoteEditorItem("##id");
  }
  SetupRow("UV", texture.SetupUV);
  SetupRow("MAT", texture.SetupMat);
}

}  // namespace

void VariableTexture::DrawEditor() {
  if (textures.empty()) return;
  ImGui::PushID(this);
  const size_t index = static_cast<size_t>(std::clamp(selected, 0, static_cast<int32_t>(textures.size()) - 1));
  ListRows(*this, textures[index], preview, selected, "Texture :", nullptr);
  ImGui::PopID();
}

void VariableTexturePbr::DrawEditor() {
  if (textures.size() < 2) return;
  ImGui::PushID(this);
  const int32_t pairs = static_cast<int32_t>(textures.size() / 2);
  const size_t first = static_cast<size_t>(std::clamp(selected, 0, pairs - 1)) * 2;
  SyncMapPair(&textures[first]);
  ListRows(*this, textures[first], preview, selected, "TexturePbr :", kPbrFilter);
  ImGui::PopID();
}

void VariableTextureBuf::DrawEditor() {
  ImGui::PushID(this);
  Texture::DrawViewButton(&texture, name, &preview, nullptr);
  ImGui::SameLine();
  const FramebufferGLObjects* gl = framebuffer.glObjects;
  const std::string size = "Size=" + std::to_string(framebuffer.width) + "x" + std::to_string(framebuffer.height) +
                           " Bpp=" + std::to_string(gl ? gl->bitsPerPixel : 0) +
                           " Bpc=" + std::to_string(gl ? gl->bitsPerChannel : 0);
  ImGui::TextUnformatted(size.c_str());
  NoteEditorItem(size);
  SetupRow("UV", texture.SetupUV);
  SetupRow("MAT", texture.SetupMat);
  ImGui::PopID();
}
