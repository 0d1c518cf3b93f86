// The launcher: its own small GLFW window and GL context with one Dear ImGui window, destroyed
// before the main window exists. The switch assembly is kept apart from the drawing so that the
// text handed to start-up can be checked without a window.
#include "application/Launcher.h"

#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/LogConsole.h"
#include "gpu/GlContext.h"

const char* const LauncherSizeEntries[kLauncherSizeEntryCount] = {
    "Render Size Custom",
    "Render Size 640x480  (-640x480)",
    "Render Size 800x600  (-800x600)",
    "Render Size 1024x768  (-1024x768)",
    "Render Size 1280x720  (-1280x720)",
    "Render Size 1600x900  (-1600x900)",
    "Render Size 1920x1080  (-1920x1080)",
    "Render Size 3840x2160  (-3840x2160)",
};

LauncherChoices LauncherState;

namespace {
constexpr int32_t kMinCustomWidth = 640, kMaxCustomWidth = 3840;
constexpr int32_t kMinCustomHeight = 480, kMaxCustomHeight = 2160;
const ImVec4 kHeadingColor(0.0f, 1.0f, 0.0f, 1.0f);

LauncherFrameHook frameHook = nullptr;
std::vector<std::pair<std::string, LauncherItemRect>> drawnItems;

// Records the rectangle of the widget just drawn, for the test seam.
void NoteItem(const char* label) {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  drawnItems.emplace_back(label, LauncherItemRect{min.x, min.y, max.x, max.y});
}

void Heading(const char* text) { ImGui::TextColored(kHeadingColor, "%s", text); }

// Draws the render choices (check boxes, size list, custom size).
void DrawRenderOptions(LauncherChoices& choices, int32_t launcherWidth) {
  ImGui::Checkbox("Render Fullscreen", &choices.fullscreen);
  NoteItem("Render Fullscreen");
  ImGui::Checkbox("Render VSync", &choices.vsync);
  NoteItem("Render VSync");

  ClampLauncherChoices(choices);
  ImGui::SetNextItemWidth(static_cast<float>(launcherWidth - 64));
  if (ImGui::BeginCombo("##Render Size", LauncherSizeEntries[choices.sizeIndex])) {
    for (int32_t i = 0; i < kLauncherSizeEntryCount; ++i) {
      const bool selected = i == choices.sizeIndex;
      ImGui::PushID(i);
      if (ImGui::Selectable(LauncherSizeEntries[i], selected)) choices.sizeIndex = i;
      NoteItem(LauncherSizeEntries[i]);
      if (selected) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  NoteItem("##Render Size");

  if (choices.sizeIndex == kLauncherCustomSizeIndex) {
    int size[2] = {choices.customWidth, choices.customHeight};
    ImGui::InputInt2("Custom Size", size);
    NoteItem("Custom Size");
    choices.customWidth = size[0];
    choices.customHeight = size[1];
    ClampLauncherChoices(choices);
  }
}
}  // namespace

void ClampLauncherChoices(LauncherChoices& choices) {
  choices.sizeIndex = std::clamp(choices.sizeIndex, 0, kLauncherSizeEntryCount - 1);
  choices.customWidth = std::clamp(choices.customWidth, kMinCustomWidth, kMaxCustomWidth);
  choices.customHeight = std::clamp(choices.customHeight, kMinCustomHeight, kMaxCustomHeight);
}

std::string LauncherSizeSwitch(const LauncherChoices& choices) {
  LauncherChoices clamped = choices;
  ClampLauncherChoices(clamped);
  const std::string entry = LauncherSizeEntries[clamped.sizeIndex];
  const size_t open = entry.find('(');
  // Appended piece by piece: g++ 12 sees an overlap that cannot happen in "literal" + a temporary
  // string (-Wrestrict, from the insert at the front that such a sum makes).
  std::string text = " ";
  if (open == std::string::npos) {
    text += '-';
    text += std::to_string(clamped.customWidth);
    text += 'x';
    text += std::to_string(clamped.customHeight);
    return text;
  }
  const size_t close = entry.find(')', open + 1);
  return text.append(entry, open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

std::string AssembleLauncherCommandLine(const LauncherChoices& choices, const std::string& productionSwitches) {
  std::string text = choices.fullscreen ? "" : " -win";
  text += LauncherSizeSwitch(choices);
  if (!choices.vsync) text += " -nosync";
  return text + productionSwitches;
}

void ApplyLauncherTheme() {
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0.0f;
  style.FrameRounding = 0.0f;
  style.GrabRounding = 0.0f;

  // Colours by name: the library's enumeration has no docking entries, so those two are skipped,
  // and the table colours keep the dark defaults.
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = ImVec4(0.95f, 0.96f, 0.98f, 1.00f);
  c[ImGuiCol_TextDisabled] = ImVec4(0.36f, 0.42f, 0.47f, 1.00f);
  c[ImGuiCol_WindowBg] = ImVec4(0.11f, 0.15f, 0.17f, 1.00f);
  c[ImGuiCol_ChildBg] = ImVec4(0.15f, 0.18f, 0.22f, 1.00f);
  c[ImGuiCol_PopupBg] = ImVec4(0.08f, 0.08f, 0.08f, 0.94f);
  c[ImGuiCol_Border] = ImVec4(0.08f, 0.10f, 0.12f, 1.00f);
  c[ImGuiCol_BorderShadow] = ImVec4(0.00f, 0.00f, 0.00f, 0.00f);
  c[ImGuiCol_FrameBg] = ImVec4(0.20f, 0.25f, 0.29f, 1.00f);
  c[ImGuiCol_FrameBgHovered] = ImVec4(0.12f, 0.20f, 0.28f, 1.00f);
  c[ImGuiCol_FrameBgActive] = ImVec4(0.09f, 0.12f, 0.14f, 1.00f);
  c[ImGuiCol_TitleBg] = ImVec4(0.09f, 0.12f, 0.14f, 0.65f);
  c[ImGuiCol_TitleBgActive] = ImVec4(0.08f, 0.10f, 0.12f, 1.00f);
  c[ImGuiCol_TitleBgCollapsed] = ImVec4(0.00f, 0.00f, 0.00f, 0.51f);
  c[ImGuiCol_MenuBarBg] = ImVec4(0.15f, 0.18f, 0.22f, 1.00f);
  c[ImGuiCol_ScrollbarBg] = ImVec4(0.02f, 0.02f, 0.02f, 0.39f);
  c[ImGuiCol_ScrollbarGrab] = ImVec4(0.20f, 0.25f, 0.29f, 1.00f);
  c[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.18f, 0.22f, 0.25f, 1.00f);
  c[ImGuiCol_ScrollbarGrabActive] = ImVec4(0.09f, 0.21f, 0.31f, 1.00f);
  c[ImGuiCol_CheckMark] = ImVec4(0.28f, 0.56f, 1.00f, 1.00f);
  c[ImGuiCol_SliderGrab] = ImVec4(0.28f, 0.56f, 1.00f, 1.00f);
  c[ImGuiCol_SliderGrabActive] = ImVec4(0.37f, 0.61f, 1.00f, 1.00f);
  c[ImGuiCol_Button] = ImVec4(0.20f, 0.25f, 0.29f, 1.00f);
  c[ImGuiCol_ButtonHovered] = ImVec4(0.28f, 0.56f, 1.00f, 1.00f);
  c[ImGuiCol_ButtonActive] = ImVec4(0.06f, 0.53f, 0.98f, 1.00f);
  c[ImGuiCol_Header] = ImVec4(0.20f, 0.25f, 0.29f, 0.55f);
  c[ImGuiCol_HeaderHovered] = ImVec4(0.26f, 0.59f, 0.98f, 0.80f);
  c[ImGuiCol_HeaderActive] = ImVec4(0.26f, 0.59f, 0.98f, 1.00f);
  c[ImGuiCol_Separator] = ImVec4(0.20f, 0.25f, 0.29f, 1.00f);
  c[ImGuiCol_SeparatorHovered] = ImVec4(0.10f, 0.40f, 0.75f, 0.78f);
  c[ImGuiCol_SeparatorActive] = ImVec4(0.10f, 0.40f, 0.75f, 1.00f);
  c[ImGuiCol_ResizeGrip] = ImVec4(0.26f, 0.59f, 0.98f, 0.25f);
  c[ImGuiCol_ResizeGripHovered] = ImVec4(0.26f, 0.59f, 0.98f, 0.67f);
  c[ImGuiCol_ResizeGripActive] = ImVec4(0.26f, 0.59f, 0.98f, 0.95f);
  c[ImGuiCol_Tab] = ImVec4(0.11f, 0.15f, 0.17f, 1.00f);
  c[ImGuiCol_TabHovered] = ImVec4(0.26f, 0.59f, 0.98f, 0.80f);
  c[ImGuiCol_TabActive] = ImVec4(0.20f, 0.25f, 0.29f, 1.00f);
  c[ImGuiCol_TabUnfocused] = ImVec4(0.11f, 0.15f, 0.17f, 1.00f);
  c[ImGuiCol_TabUnfocusedActive] = ImVec4(0.11f, 0.15f, 0.17f, 1.00f);
  c[ImGuiCol_PlotLines] = ImVec4(0.61f, 0.61f, 0.61f, 1.00f);
  c[ImGuiCol_PlotLinesHovered] = ImVec4(1.00f, 0.43f, 0.35f, 1.00f);
  c[ImGuiCol_PlotHistogram] = ImVec4(0.90f, 0.70f, 0.00f, 1.00f);
  c[ImGuiCol_PlotHistogramHovered] = ImVec4(1.00f, 0.60f, 0.00f, 1.00f);
  c[ImGuiCol_TextSelectedBg] = ImVec4(0.26f, 0.59f, 0.98f, 0.35f);
  c[ImGuiCol_DragDropTarget] = ImVec4(1.00f, 1.00f, 0.00f, 0.90f);
  c[ImGuiCol_NavHighlight] = ImVec4(0.26f, 0.59f, 0.98f, 1.00f);
  c[ImGuiCol_NavWindowingHighlight] = ImVec4(1.00f, 1.00f, 1.00f, 0.70f);
  c[ImGuiCol_NavWindowingDimBg] = ImVec4(0.80f, 0.80f, 0.80f, 0.20f);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0.80f, 0.80f, 0.80f, 0.35f);
}

void SetLauncherFrameHook(LauncherFrameHook hook) { frameHook = hook; }

bool FindLauncherItem(const std::string& label, LauncherItemRect& rect) {
  for (const auto& [name, itemRect] : drawnItems) {
    if (name != label) continue;
    rect = itemRect;
    return true;
  }
  return false;
}

bool RunLauncher(AppDescriptor& descriptor, std::string& commandLine, int32_t width, int32_t height) {
  GLFWwindow* window = glfwCreateWindow(width, height, descriptor.title.c_str(), nullptr, nullptr);
  if (!window) {
    LogPrintf(GetLog(), "Couldn't create the window.\n");
    glfwTerminate();
    return false;
  }
  glfwSetWindowSizeLimits(window, width, height, width, height);
  if (!MakeGlContextCurrent(window)) {
    LogPrintf(GetLog(), "Failed to initialize OpenGL context\n");
    glfwDestroyWindow(window);
    return false;
  }

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // the launcher reads and writes no settings file
  // Dear ImGui's default font alone: the launcher draws no icon, so the editors' icon fonts are
  // neither read nor reported missing here.
  ApplyLauncherTheme();
  const bool glfwBackend = ImGui_ImplGlfw_InitForOpenGL(window, true);
  const bool glBackend = glfwBackend && ImGui_ImplOpenGL3_Init("#version 450");
  if (!glBackend) {
    LogPrintf(GetLog(), "[Launcher] couldn't start the UI back ends\n");
    if (glfwBackend) ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    return false;
  }
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glfwSwapBuffers(window);

  // The production's block always reads the real command line, never the assembled text.
  const std::string realCommandLine = commandLine;
  std::string working = commandLine;
  bool started = false;
  bool escape = false;
  // Sticky: a press and release within one poll is still seen.
  glfwSetInputMode(window, GLFW_STICKY_KEYS, GLFW_TRUE);
  for (int32_t frame = 0; !started && !glfwWindowShouldClose(window); ++frame) {
    glfwPollEvents();
    // Escape leaves the launcher as closing its window does.
    if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
      escape = true;
      glfwSetWindowShouldClose(window, GLFW_TRUE);
      break;
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    if (frameHook) frameHook(frame, window);
    ImGui::NewFrame();
    drawnItems.clear();

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    // A collapsed window draws nothing and keeps the text of the last frame that drew.
    if (ImGui::Begin("Lumicraft Launcher")) {
      Heading("Render Options");
      ImGui::Separator();
      ImGui::NewLine();
      ImGui::Indent();
      DrawRenderOptions(LauncherState, width);

      std::string productionSwitches;
      if (descriptor.launcherOptionsHook) {
        ImGui::Unindent();
        ImGui::NewLine();
        ImGui::Separator();
        Heading("Demo Options");
        ImGui::Separator();
        ImGui::NewLine();
        ImGui::Indent();
        std::string out;
        productionSwitches = descriptor.launcherOptionsHook(out, realCommandLine);
      }
      working = AssembleLauncherCommandLine(LauncherState, productionSwitches);

      ImGui::Unindent();
      ImGui::NewLine();
      ImGui::Separator();
      ImGui::Text("Associated command line : %s", working.c_str());
      started = ImGui::Button(" \n      START DEMO      \n ");
      NoteItem("START DEMO");
    }
    ImGui::End();

    ImGui::Render();
    // No clear: the launcher's UI window covers the whole viewport.
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
    glFinish();
  }

  if (!started)
    LogPrintf(GetLog(), escape ? "[Launcher] Escape pressed: closed without starting the demo\n"
                               : "[Launcher] Window closed without starting the demo\n");
  commandLine = working;
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  drawnItems.clear();
  glfwDestroyWindow(window);
  return started;
}
