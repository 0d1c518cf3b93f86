// The texture editor tools of the editor panels: the source label, the sampling editor, the view
// button and the texture viewer it opens.
#include "gpu/TexturePreview.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include "core/DataArchive.h"
#include "core/EditorUi.h"
#include "gpu/Framebuffer.h"
#include "gpu/Texture.h"

namespace {
// Each entry's index is the stored filter mode: picking "Linear Pixel / Nearest Mipmap" stores 3,
// which TexFilterToGL turns into GL_LINEAR_MIPMAP_NEAREST.
const char* const kFilterNames[] = {
    "Nearest Pixel / No Mipmap",     "Linear Pixel / No Mipmap",      "Nearest Pixel / Nearest Mipmap",
    "Linear Pixel / Nearest Mipmap", "Nearest Pixel / Linear Mipmap", "Linear Pixel / Linear Mipmap",
};
// Index 0 is clamp, 1 mirror and 2 repeat, the codes TexWrapToGL reads.
const char* const kWrapNames[] = {"Clamp", "Mirror", "Repeat"};

// A combo whose entries are recorded by their texts.
bool Combo(const char* id, int32_t* value, const char* const* items, int32_t count) {
  bool changed = false;
  // A stored value outside the list, such as 7 for six filters, shows an empty preview instead of
  // reading past the array, and it stays as it is until an entry is picked.
  const char* preview = (*value >= 0 && *value < count) ? items[*value] : "";
  if (ImGui::BeginCombo(id, preview)) {
    for (int32_t i = 0; i < count; ++i) {
      // Picking the entry that is already current does not count as a change, so callers do not
      // redo work for it.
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

// Only the first source that is set gets a label, in this order: file name, buffer name,
// framebuffer, then raw or cube map. A texture with none of these draws nothing.
void Texture::DrawSourceLabel() const {
  if (!settings.fileName.empty()) {
    // Yellow once the image is loaded, grey while the file has no image.
    Label(image ? kEditorYellow : kEditorGrey, MakeDataRelativePath(settings.fileName));
  } else if (!settings.bufferName.empty()) {
    const ImVec4 magenta(1.0f, 0.0f, 1.0f, 1.0f);
    // Green when the render buffer is resolved, magenta when only a variable holds the texture,
    // grey when neither does.
    Label(renderBuffer ? kEditorGreen : (variable ? magenta : kEditorGrey), settings.bufferName);
  } else if (framebuffer) {
    Label(kEditorRed, framebuffer->name);
  } else if (rawId != 0 || cubemap) {
    // A non-zero rawId decides the text even when the texture is also a cube map.
    Label(ImVec4(0.0f, 1.0f, 1.0f, 1.0f), rawId != 0 ? "External Texture" : "Raw Texture");
  }
}

// Each widget is combined with |= rather than ||, so every later widget is still drawn after an
// earlier one has changed.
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
  // In Dear ImGui, a minimum and maximum both 0 mean the four values are not clamped. Dragging
  // moves them one unit per pixel.
  changed |= ImGui::DragFloat4("##SetupUV", &SetupUV.x, 1.0f, 0.0f, 0.0f, "%.3f");
  NoteEditorItem("##SetupUV");
  row("SetupMat");
  changed |= ImGui::DragFloat4("##SetupMat", &SetupMat.x, 1.0f, 0.0f, 0.0f, "%.3f");
  NoteEditorItem("##SetupMat");
  // New settings mean another image record.
  if (changed) ResolveTextureName(nullptr);
  return changed;
}

namespace {
// Stays null until Get first runs; Existing relies on this to report that no viewer has been made.
TexturePreview* previewInstance = nullptr;
constexpr int32_t kPreviewSize = 512;
constexpr uint32_t kPreviewFlags = 0x401u;  // colour, 8 bits per channel
}  // namespace

TexturePreview& TexturePreview::Get() {
  // Lives until the process ends: textures ask for it from their destructors.
  if (!previewInstance) previewInstance = new TexturePreview();
  return *previewInstance;
}

TexturePreview* TexturePreview::Existing() { return previewInstance; }

// The flag is written false before it is dropped, so whoever owns it sees the viewer close.
void TexturePreview::Clear() {
  if (shown) *shown = false;
  shown = nullptr;
  texture = nullptr;
  name.clear();
}

// Needs both the same texture and a raised flag. A flag lowered elsewhere makes this false, even
// while texture still points at the candidate.
bool TexturePreview::Shows(const Texture* candidate) const {
  return candidate && texture == candidate && shown && *shown;
}

// Only acts when the viewer holds `from`. The flag pointer follows only if it pointed at from's
// own previewShown; a flag passed in from outside stays as it is.
void TexturePreview::Retarget(const Texture* from, Texture* to) {
  if (texture != from) return;
  if (shown == &from->previewShown) shown = &to->previewShown;
  texture = to;
}

uint32_t TexturePreview::Draw(Texture* target, const std::string& displayName, bool* flag, const char* fileFilter) {
  // Clearing first means a failed draw still leaves the previous texture closed.
  Clear();
  if (!target) return 0;
  // The framebuffer is made once at 512 and made again only if its width differs.
  if (framebuffer.width != kPreviewSize) framebuffer.Create("TextureViewer", kPreviewSize, kPreviewSize, kPreviewFlags);
  // A context torn down since took the GL objects with it: make them again in this one.
  if (framebuffer.width == kPreviewSize && !framebuffer.glObjects) framebuffer.CreateGLObjects();
  // An incomplete framebuffer returns before the texture, flag and name are recorded, so in that
  // case the viewer stays closed.
  if (!framebuffer.IsComplete()) return 0;
  filter = fileFilter ? fileFilter : ".png|.jpg";
  texture = target;
  // The flag is raised before the source checks below, so the viewer opens with the name even when
  // those checks return 0.
  shown = flag ? flag : &target->previewShown;
  *shown = true;
  name = displayName;
  if (!target->HasSource() || (!target->image && !target->variable)) return 0;
  const int32_t kind = target->GetKind();
  if (kind >= 4 && kind <= 7) return 0;  // cube maps are not previewed
  const uint32_t id = target->GetGLTexture();
  framebuffer.Bind(framebuffer.savedBinding, 0, glm::vec2(1.0f, 1.0f));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, id);
  const CopyColorDrawer drawer = GetCopyColorDrawer();
  // Copies the texture into the viewer at scale 1 with a white tint. Without a copy drawer nothing
  // is drawn, but the colour texture is still returned.
  if (drawer) drawer(id, glm::vec2(1.0f, 1.0f), glm::vec4(1.0f));
  framebuffer.RestoreBinding();
  return framebuffer.GetColorTexture(0);
}

// Pressing while this texture is shown closes the viewer. Otherwise the press opens the viewer,
// and Get makes it on the first press. Returns true only on a press.
bool Texture::DrawViewButton(Texture* texture, const std::string& name, bool* flag, const char* filter) {
  if (!texture) return false;
  TexturePreview* preview = TexturePreview::Existing();
  // Existing is used rather than Get, so drawing buttons never makes the viewer.
  const bool shown = preview && preview->Shows(texture);
  if (shown) {
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0xff, 0xff, 0x00, 0xff));  // 0xff00ffff
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0xff));
  }
  // The texture's address becomes part of the ID, which keeps the "##view" buttons of different
  // textures in one window apart.
  ImGui::PushID(texture);
  const bool pressed = ImGui::SmallButton((Utf8Icon(0xE8F4) + "##view").c_str());
  ImGui::PopID();
  // Pops exactly the two colours pushed above, and only when they were pushed.
  if (shown) ImGui::PopStyleColor(2);
  NoteEditorItem(name + "##view");
  if (!pressed) return false;
  if (shown)
    preview->Clear();
  else
    TexturePreview::Get().Draw(texture, name, flag, filter);
  return true;
}
