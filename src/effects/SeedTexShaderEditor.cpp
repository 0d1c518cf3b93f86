// The editors of the shader-generated seed textures (Dear ImGui; they run only inside an editor
// frame): a button that appends a pass chosen in a file dialog, the view button, the size, the
// sampling settings and one section per pass with its flags, its order, a forced compile and its
// properties panel. Any change rebuilds the render target and generates the seed again.
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/DataArchive.h"
#include "core/EditorUi.h"
#include "core/FileDialog.h"
#include "effects/PropertyPanel.h"
#include "effects/SeedTexShader.h"

namespace {

// The one open "Add Post Shader" dialog of a seed kind and the seed that opened it.
struct PassDialog {
  std::unique_ptr<FileDialog> dialog;
  const void* owner = nullptr;
};

// Largest face or side the editor accepts (GL's guaranteed minimum of 16384 is more than enough).
constexpr int32_t kMaxSeedTextureSize = 16384;

// Step 1: the append button and, while it is open for this seed, the dialog; the chosen file, made
// data-relative, goes to `add`. True when a pass was added.
bool AppendPassButton(PassDialog& state, const void* seed, const std::function<fxShader*(const std::string&)>& add) {
  ImGui::SameLine();
  const std::string label = Utf8Icon(0xE2C0) + " Append Post Shader";
  if (ImGui::Button(label.c_str(), ImVec2(0.0f, 18.0f)) && !state.dialog) {
    state.dialog = std::make_unique<FileDialog>("Add Post Shader", ".fs", "shader/post");
    state.owner = seed;
  }
  NoteEditorItem("Append Post Shader");
  if (!state.dialog || state.owner != seed) return false;
  std::string chosen;
  if (!state.dialog->Draw(chosen)) return false;
  state.dialog.reset();
  state.owner = nullptr;
  if (chosen.empty()) return false;  // cancelled
  return add(MakeDataRelativePath(chosen)) != nullptr;
}

// Step 5: one collapsible section per pass. True when a flag, the order, a compilation or a
// property changed.
bool PassSections(SeedShaderPasses& chain) {
  bool changed = false;
  size_t moveFrom = 0, moveTo = 0;
  bool move = false;
  for (size_t i = 0; i < chain.passes.size(); ++i) {
    fxShader& pass = *chain.passes[i];
    ImGui::PushID(&pass);
    ImVec4 colour = pass.PassEnabled ? kEditorWhite : kEditorGrey;
    if (!pass.Saved) colour.y = colour.z = 0.0f;
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    const bool open = ImGui::CollapsingHeader(pass.Name.c_str());
    ImGui::PopStyleColor();
    NoteEditorItem(pass.Name);
    if (open) {
      changed |= ImGui::Checkbox("Enabled", &pass.PassEnabled);
      NoteEditorItem(pass.Name + ".Enabled");
      ImGui::SameLine();
      changed |= ImGui::Checkbox("Saved", &pass.Saved);
      NoteEditorItem(pass.Name + ".Saved");
      // A pass that is not saved does not run either.
      pass.PassEnabled = pass.PassEnabled && pass.Saved;
      if (i > 0) {
        if (ImGui::SmallButton(Utf8Icon(0xE5D8).c_str())) {
          move = true;
          moveFrom = i;
          moveTo = i - 1;
        }
        NoteEditorItem(pass.Name + ".up");
        ImGui::SameLine();
      }
      if (i + 1 < chain.passes.size()) {
        if (ImGui::SmallButton(Utf8Icon(0xE5DB).c_str())) {
          move = true;
          moveFrom = i;
          moveTo = i + 1;
        }
        NoteEditorItem(pass.Name + ".down");
        ImGui::SameLine();
      }
      ImGui::NewLine();
      ImGui::Checkbox("AutoCompilation", &pass.AutoCompilation);
      NoteEditorItem(pass.Name + ".AutoCompilation");
      ImGui::SameLine();
      if (ImGui::Button("COMPILE")) {
        pass.Compile(true);
        changed = true;
      }
      NoteEditorItem(pass.Name + ".COMPILE");
      ImGui::Separator();
      changed |= DrawPropertiesPanel(&pass);
    }
    ImGui::PopID();
  }
  // Moved after the walk: the list must not change under it.
  if (move) {
    std::swap(chain.passes[moveFrom], chain.passes[moveTo]);
    changed = true;
  }
  return changed;
}

// One dialog per seed kind, process-wide; released at exit in the engine's fixed order.
PassDialog flatPassDialog;
PassDialog cubePassDialog;

}  // namespace

void ReleaseSeedTexShaderDialog() { flatPassDialog = PassDialog(); }
void ReleaseSeedTexCubeShaderDialog() { cubePassDialog = PassDialog(); }

void SeedTexShader::DrawEditor() {
  PassDialog& dialog = flatPassDialog;
  ImGui::PushID(static_cast<VariableItem*>(this));
  bool changed =
      AppendPassButton(dialog, this, [this](const std::string& path) { return AddPostShaderPass(path.c_str()); });
  ImGui::SameLine();
  Texture::DrawViewButton(&textures[0], VariableItem::name, &preview, nullptr);
  ImGui::Columns(2, "##size");
  ImGui::TextUnformatted("Size");
  NoteEditorItem("Size");
  ImGui::NextColumn();
  int32_t sizes[2] = {sizeX, sizeY};
  if (ImGui::InputInt2("##Size", sizes)) {
    sizeX = std::clamp(sizes[0], 1, kMaxSeedTextureSize);
    sizeY = std::clamp(sizes[1], 1, kMaxSeedTextureSize);
    if (framebuffer.flags != 0) framebuffer.Create(framebufferName, sizeX, sizeY, framebuffer.flags);
    changed = true;
  }
  NoteEditorItem("##Size");
  ImGui::NextColumn();
  ImGui::Columns(1);
  changed |= textures[0].EditTextureSampling();
  changed |= PassSections(chain);
  ImGui::PopID();
  if (!changed) return;
  RebuildFramebuffer();
  Apply();
}

void SeedTexCubeShader::DrawEditor() {
  PassDialog& dialog = cubePassDialog;
  ImGui::PushID(static_cast<VariableItem*>(this));
  bool changed =
      AppendPassButton(dialog, this, [this](const std::string& path) { return CreatePostShaderPass(path.c_str()); });
  ImGui::SameLine();
  Texture::DrawViewButton(&texture, VariableItem::name, &preview, nullptr);
  ImGui::Columns(2, "##size");
  ImGui::TextUnformatted("Size");
  NoteEditorItem("Size");
  ImGui::NextColumn();
  int32_t edge = size;
  if (ImGui::InputInt("##Size", &edge, 1, 100)) {
    size = std::clamp(edge, 1, kMaxSeedTextureSize);
    changed = true;
  }
  NoteEditorItem("##Size");
  ImGui::NextColumn();
  ImGui::Columns(1);
  changed |= texture.EditTextureSampling();
  changed |= PassSections(chain);
  ImGui::PopID();
  if (!changed) return;
  // The sampling settings stay: only the cube map is new.
  const TextureSettings sampling = texture.settings;
  RebuildCubemap(size);
  texture.settings = sampling;
  Apply();
}
