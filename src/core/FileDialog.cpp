// The file picker: listing, ordering and the popup.
#include "core/FileDialog.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/DataArchive.h"
#include "core/EditorUi.h"
#include "core/StringUtils.h"

namespace fs = std::filesystem;

namespace {

// _stricmp order: bytes compared after lower-casing.
int CompareNoCase(const std::string& a, const std::string& b) {
  // Compares up to the shorter length, then the shorter string sorts first, so "ab" comes before
  // "ABC". For "abc" against "ABD" it returns 'c' - 'd' = -1. The cast to unsigned char keeps
  // bytes above 0x7F valid for tolower.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool IsDirectory(const fs::path& p) {
  std::error_code error;
  return fs::is_directory(p, error);
}

// ImGui calls this when the typed text outgrows the buffer. The string is resized to the new
// length, and Buf is pointed at its data again because the resize may have moved it.
int GrowString(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

}  // namespace

// Every separator becomes '|', and the text is split with empty pieces dropped. For example,
// ".png; .jpg" becomes ".png||.jpg", which gives the two filters ".png" and ".jpg". An empty
// filter string leaves the list empty, which keeps every file.
FileDialog::FileDialog(const char* title, const std::string& filter, const std::string& startFolder)
    : title(title ? title : "file selection") {
  std::string text = filter;
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == ';' || c == ',' || c == ' '; }, '|');
  size_t start = 0;
  while (start <= text.size()) {
    const size_t bar = text.find('|', start);
    const std::string piece = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!piece.empty()) filters.push_back(piece);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // A start folder that does not exist, or whose status cannot be read (type none), falls back to
  // the current directory.
  fs::path p = MakeDataPath(startFolder);
  std::error_code error;
  const fs::file_status status = fs::status(p, error);
  if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::unknown ||
      status.type() == fs::file_type::none) {
    p = fs::current_path(error);
  }
  SetPath(p);
  // Uses the member rather than the parameter, because the parameter may be null while the member
  // holds the default title.
  ImGui::OpenPopup(this->title);
}

// For a folder, the name field is cleared and that folder is listed. For a file, its name goes
// into the field and its parent folder is listed.
void FileDialog::SetPath(const fs::path& p) {
  path = p;
  selectionIsFolder = IsDirectory(p);
  folder = p;
  if (selectionIsFolder) {
    fileName.clear();
  } else {
    fileName = p.filename().string();
    folder = p.parent_path();
  }
  Refresh(folder);
}

// Folders are always kept. Files are kept only when their full path ends with one of the filters,
// compared byte for byte, so ".PNG" does not pass ".png".
void FileDialog::Refresh(const fs::path& listed) {
  entries.clear();
  if (listed.has_parent_path()) entries.push_back({"..", listed.parent_path()});
  std::error_code error;
  fs::directory_iterator it(listed, error);
  const fs::directory_iterator end;
  // Errors end the listing quietly: an unreadable folder shows what was read so far.
  for (; !error && it != end; it.increment(error)) {
    const fs::path& item = it->path();
    if (!IsDirectory(item) && !filters.empty()) {
      const std::string text = item.string();
      const bool kept =
          std::any_of(filters.begin(), filters.end(), [&](const std::string& f) { return EndsWith(text, f); });
      if (!kept) continue;
    }
    entries.push_back({item.filename().string(), item});
  }
  std::sort(entries.begin(), entries.end(), CompareEntries);
}

// ".." counts as a folder. Each comparison asks the file system whether a path is a directory.
bool FileDialog::CompareEntries(const FileDialogEntry& a, const FileDialogEntry& b) {
  const bool da = a.name == ".." || IsDirectory(a.path);
  const bool db = b.name == ".." || IsDirectory(b.path);
  if (da != db) return da;
  return CompareNoCase(a.name, b.name) < 0;
}

// A name without an extension gets the filter only when there is exactly one. With the single
// filter ".json", "scene" becomes folder + "/scene.json"; with two filters the name stays "scene".
std::string FileDialog::Accept() {
  std::string name = fileName;
  if (fs::path(name).extension().empty() && filters.size() == 1) name += filters.front();
  return folder.string() + "/" + name;
}

bool FileDialog::Draw(std::string& out) {
  bool done = false;
  bool open = true;
  // open is cleared when the popup's close button is used, so BeginPopupModal returns false on a
  // later frame and the else branch reports a cancel.
  if (ImGui::BeginPopupModal(title, &open, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::TextUnformatted(folder.string().c_str());
    NoteEditorItem("folder");
    bool accept = false;
    if (ImGui::BeginListBox("##FileList", ImVec2(250.0f, 250.0f))) {
      // The listing may change under the loop (a folder entered): pick first, apply after.
      const FileDialogEntry* clicked = nullptr;
      bool doubleClicked = false;
      for (const FileDialogEntry& entry : entries) {
        const bool isFolder = entry.name == ".." || IsDirectory(entry.path);
        const std::string label = isFolder ? "[" + entry.name + "]" : entry.name;
        const bool selected = entry.path == path;
        if (isFolder) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.9f, 0.7f, 0.0f, 1.0f));
        if (selected) ImGui::PushStyleColor(ImGuiCol_Header, ImGui::GetStyleColorVec4(ImGuiCol_HeaderActive));
        // Double-click is allowed only while the current selection is a file. A click on a folder
        // already enters it through SetPath.
        const ImGuiSelectableFlags flags = selectionIsFolder ? 0 : ImGuiSelectableFlags_AllowDoubleClick;
        // Only the first clicked entry of the frame is kept.
        if (ImGui::Selectable(label.c_str(), selected, flags) && !clicked) {
          clicked = &entry;
          doubleClicked = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
        }
        NoteEditorItem(label);
        if (selected) ImGui::PopStyleColor();
        if (isFolder) ImGui::PopStyleColor();
      }
      ImGui::EndListBox();
      if (clicked) {
        // The path is copied first, because SetPath refills entries and leaves clicked pointing at
        // a removed element.
        const fs::path chosen = clicked->path;
        SetPath(chosen);
        if (doubleClicked) accept = true;
      }
    }
    NoteEditorItem("##FileList");
    if (firstFrame) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-1.0f);
    // The buffer size counts the terminator that std::string keeps past its capacity. Enter
    // accepts, and blanks cannot be typed.
    if (ImGui::InputText("##filename", fileName.data(), fileName.capacity() + 1,
                         ImGuiInputTextFlags_CharsNoBlank | ImGuiInputTextFlags_EnterReturnsTrue |
                             ImGuiInputTextFlags_CallbackResize,
                         GrowString, &fileName))
      accept = true;
    NoteEditorItem("##filename");
    ImGui::NewLine();
    ImGui::SameLine(ImGui::GetWindowWidth() - 100.0f);
    // With an empty name the Ok button is greyed out. A click on it still sets accept, but the
    // check below ignores it.
    const bool noName = fileName.empty();
    if (noName) {
      const ImVec4 grey(0.3f, 0.3f, 0.3f, 1.0f);
      ImGui::PushStyleColor(ImGuiCol_Button, grey);
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, grey);
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, grey);
    }
    if (ImGui::Button("Ok")) accept = true;
    NoteEditorItem("Ok");
    if (noName) ImGui::PopStyleColor(3);
    if (accept && !fileName.empty()) {
      out = Accept();
      ImGui::CloseCurrentPopup();
      done = true;
    }
    ImGui::SameLine();
    // Cancel is skipped on the frame that Ok accepted, so out keeps the chosen path.
    if (!done && ImGui::Button("Cancel")) {
      out.clear();
      ImGui::CloseCurrentPopup();
      done = true;
    }
    if (!done) NoteEditorItem("Cancel");
    ImGui::EndPopup();
  } else if (!firstFrame) {
    out.clear();
    done = true;
  }
  firstFrame = false;
  return done;
}
