// The "Huds Editor" window of the HUD panel effect (Dear ImGui; it runs only inside an editor
// frame, which the player never draws): pick one program of the set, preview it alone in a panel
// of a chosen size, and get it recompiled whenever its file changes on disk.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/EditorUi.h"
#include "core/LogConsole.h"
#include "platform/Platform.h"
#include "production/fxHuds.h"
#include "shaders/ShaderFiles.h"

namespace {
constexpr int64_t kReloadPeriod = 2'000'000'000;  // nanoseconds between two looks at the file

// The file's modification time in nanoseconds of the file clock (whose epoch may lie ahead, so
// times can be negative); false when it is not on disk.
bool DiskTime(const std::string& path, int64_t& time) {
  if (path.empty()) return false;
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return false;
  time = std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count();
  return true;
}
}  // namespace

void fxHuds::RebuildEditorPanels() {
  editorPanels.clear();
  if (!shaderSet || selected < 0 || selected >= static_cast<int32_t>(shaderSet->programs.size())) return;
  // A preview larger than the grid, or of no cell, is brought back inside it.
  const int32_t w = std::clamp(previewSize.x, 1, std::max(GridSize.x, 1));
  const int32_t h = std::clamp(previewSize.y, 1, std::max(GridSize.y, 1));
  HudPanel panel;
  panel.program = shaderSet->programs[static_cast<size_t>(selected)].get();
  panel.x0 = (GridSize.x - w) / 2;
  panel.y0 = (GridSize.y - h) / 2;
  panel.x1 = panel.x0 + w;
  panel.y1 = panel.y0 + h;
  // The preview's floats come from the generator like any added panel's; it stays in its own list.
  std::vector<HudPanel> kept;
  kept.swap(panels);
  AddPanel(panel);
  editorPanels.swap(panels);
  panels.swap(kept);
}

void fxHuds::ReloadSelectedWhenChanged() {
  if (!shaderSet || selected < 0 || selected >= static_cast<int32_t>(shaderSet->programs.size())) return;
  HudProgram& program = *shaderSet->programs[static_cast<size_t>(selected)];
  const int64_t now = platform::SteadyNanoseconds();
  // reloadClock 0: not looked at since the selection changed.
  if (program.shader.HasProgram() && reloadClock != 0 && now - reloadClock < kReloadPeriod) return;
  reloadClock = now;
  int64_t modified = 0;
  if (!DiskTime(program.resolvedPath, modified)) return;
  if (program.modifiedSeen && modified <= program.modifiedTime) return;
  program.modifiedSeen = true;
  program.modifiedTime = modified;
  std::string text, resolved;
  ReadShaderFile(program.path, text, resolved);
  if (text.empty()) return;
  LogPrintf(GetLog(), "[Shader] Hud compile %s\n", program.path.c_str());
  program.source = text;
  if (!resolved.empty()) program.resolvedPath = resolved;
  ShaderStage& stage = program.shader.stages[SHADER_FRAGMENT];
  stage.text = program.source;
  stage.textPointer = stage.text.c_str();
  stage.path = program.path.empty() ? "noname" : program.path;
  stage.origin = StageOrigin::File;
  program.shader.Compile();
  // A new program may take the old one's GL name: its uniforms are looked up again.
  program.uniformsOf = 0;
  staticFrames = 0;
}

void fxHuds::DrawEditor() {
  if (!ImGui::Begin("Huds Editor", &editorOpen)) {
    ImGui::End();
    return;
  }
  const int32_t count = shaderSet ? static_cast<int32_t>(shaderSet->programs.size()) : 0;
  const int32_t before = selected;
  const glm::ivec2 sizeBefore = previewSize;
  if (selected >= count) selected = -1;

  ImGui::PushID("HudSelection");
  if (ImGui::Button(Utf8Icon(0xE5CD).c_str())) selected = -1;
  NoteEditorItem("Huds.clear");
  ImGui::SameLine();
  ImGui::BeginDisabled(count == 0);
  if (ImGui::Button(Utf8Icon(0xE5CB).c_str()) && count > 0) selected = selected <= 0 ? count - 1 : selected - 1;
  NoteEditorItem("Huds.previous");
  ImGui::SameLine();
  if (ImGui::Button(Utf8Icon(0xE5CC).c_str()) && count > 0) selected = selected + 1 >= count ? 0 : selected + 1;
  NoteEditorItem("Huds.next");
  ImGui::EndDisabled();
  ImGui::SameLine();
  std::string path = selected >= 0 ? shaderSet->programs[static_cast<size_t>(selected)]->path : std::string();
  ImGui::SetNextItemWidth(200.0f);
  ImGui::InputText("##hud", path.data(), path.size() + 1, ImGuiInputTextFlags_ReadOnly);
  NoteEditorItem("Huds.path");
  ImGui::SameLine();
  ImGui::Text("%d Huds", count);
  ImGui::InputInt("SizeX", &previewSize.x);
  NoteEditorItem("Huds.SizeX");
  ImGui::InputInt("SizeY", &previewSize.y);
  NoteEditorItem("Huds.SizeY");
  const glm::ivec2 g = GridSize;
  struct Preset {
    const char* label;
    glm::ivec2 size;
  };
  const Preset presets[] = {{"Horizontal", {g.x, 1}},        {"15%", {5 * g.x / 6, g.y / 6}},
                            {"25%", {3 * g.x / 4, g.y / 4}}, {"50%", {g.x / 2, g.y / 2}},
                            {"75%", {g.x / 4, 3 * g.y / 4}}, {"85%", {g.x / 6, 5 * g.y / 6}},
                            {"Vertical", {1, g.y}}};
  for (size_t i = 0; i < sizeof(presets) / sizeof(presets[0]); ++i) {
    if (i > 0) ImGui::SameLine();
    if (ImGui::Button(presets[i].label)) previewSize = presets[i].size;
    NoteEditorItem(std::string("Huds.") + presets[i].label);
  }
  ImGui::PopID();
  ImGui::End();

  if (selected != before) reloadClock = 0;
  if (selected != before || previewSize != sizeBefore) RebuildEditorPanels();
  if (selected >= 0) ReloadSelectedWhenChanged();
}
