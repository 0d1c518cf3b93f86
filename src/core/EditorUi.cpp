// Editor helpers: icon text and the record of drawn items.
#include "core/EditorUi.h"

namespace {
bool recording = false;
std::vector<EditorItem>& Items() {
  static std::vector<EditorItem> items;
  return items;
}
}  // namespace

std::string Utf8Icon(uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

void SetEditorItemRecording(bool on) {
  recording = on;
  Items().clear();
}
bool IsEditorItemRecording() { return recording; }

void NoteEditorItem(const std::string& label) {
  if (!recording) return;
  Items().push_back({label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

void ClearEditorItems() { Items().clear(); }
const std::vector<EditorItem>& EditorItems() { return Items(); }

const EditorItem* FindEditorItem(const std::string& label) {
  for (const EditorItem& item : Items())
    if (item.label == label) return &item;
  return nullptr;
}
