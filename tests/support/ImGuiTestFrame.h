// Off-screen Dear ImGui frames for editor tests: a context with the editors' font atlas built, a fixed
// display, frames drawn into one window, and mouse/keyboard input given through the IO. No GL is
// needed: the panels only produce draw lists. Every drawn item is recorded by its label.
#pragma once

#include <imgui.h>

#include <functional>
#include <string>

#include "core/EditorUi.h"

class ImGuiTestFrame {
 public:
  ImGuiTestFrame() {
    context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1200.0f, 900.0f);
    io.DeltaTime = 1.0f / 60.0f;
    AddEditorFonts(io.Fonts);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.KeyMap[ImGuiKey_Enter] = 1;
    io.KeyMap[ImGuiKey_Backspace] = 2;
    io.KeyMap[ImGuiKey_Z] = 3;
    SetEditorItemRecording(true);
  }
  ~ImGuiTestFrame() {
    SetEditorItemRecording(false);
    ImGui::DestroyContext(context);
  }

  // One frame: `body` runs inside a window "panel" that covers the display.
  void Frame(const std::function<void()>& body) {
    ClearEditorItems();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 900));
    ImGui::Begin("panel");
    body();
    ImGui::End();
    ImGui::Render();
    for (char& c : typed) ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
    typed.clear();
  }

  bool Has(const std::string& label) const { return FindEditorItem(label) != nullptr; }

  // Moves the mouse onto an item of the last frame (at a fraction of its width), false when absent.
  // A widget with a visible label (`visible`) has it on its right, inside the item's rectangle:
  // the fraction then counts over the widget's frame only.
  bool Point(const std::string& label, float fx = 0.5f, const char* visible = nullptr) {
    const EditorItem* item = FindEditorItem(label);
    if (!item) return false;
    float right = item->max.x;
    if (visible) right -= ImGui::CalcTextSize(visible).x + ImGui::GetStyle().ItemInnerSpacing.x;
    ImGui::GetIO().MousePos = ImVec2(item->min.x + (right - item->min.x) * fx, (item->min.y + item->max.y) * 0.5f);
    return true;
  }

  // Press and release over an item across frames, `body` drawn each time.
  bool Click(const std::string& label, const std::function<void()>& body, float fx = 0.5f,
             const char* visible = nullptr) {
    // Windows and popups appearing this frame have no layout yet: place the pointer from the next.
    Frame(body);
    Frame(body);
    if (!Point(label, fx, visible)) return false;
    Frame(body);  // hover
    ImGui::GetIO().MouseDown[0] = true;
    Frame(body);
    ImGui::GetIO().MouseDown[0] = false;
    Frame(body);
    Frame(body);  // a popup opened by the click lays out its items in its second frame
    return true;
  }

  // Characters for the next frame.
  void Type(const std::string& text) { typed += text; }
  void PressKey(int key, const std::function<void()>& body) {
    ImGui::GetIO().KeysDown[key] = true;
    Frame(body);
    ImGui::GetIO().KeysDown[key] = false;
    Frame(body);
  }

 private:
  ImGuiContext* context = nullptr;
  std::string typed;
};
