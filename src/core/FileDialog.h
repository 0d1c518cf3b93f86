// A modal file picker for the editor panels (Dear ImGui). It browses the real file system from the
// data folder, lists folders first, filters files by extension and returns folder + "/" + name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct FileDialogEntry {
  std::string name;
  std::filesystem::path path;
};

class FileDialog {
 public:
  // `filter`: extensions separated by '|', ';', ',' or ' ' (".png|.jpg"); `startFolder` is
  // relative to the data folder. Opens the popup named `title` (kept, not copied).
  FileDialog(const char* title, const std::string& filter, const std::string& startFolder);

  // One frame of the popup; true once it has closed, with `out` the chosen path or empty.
  bool Draw(std::string& out);
  // Selects a folder (entered) or a file (its name goes into the name field).
  void SetPath(const std::filesystem::path& p);
  // Lists a folder; a folder that cannot be listed leaves only "..".
  void Refresh(const std::filesystem::path& folder);
  // Folders before files, then by name without regard to case.
  static bool CompareEntries(const FileDialogEntry& a, const FileDialogEntry& b);

  const char* title;
  std::vector<std::string> filters;
  std::filesystem::path path;
  std::filesystem::path folder;
  std::string fileName;
  bool selectionIsFolder = true;
  std::vector<FileDialogEntry> entries;
  bool firstFrame = true;

 private:
  // The accepted path (a lone filter supplies a missing extension).
  std::string Accept();
};
