// Test data folders and encrypted archives: a scratch folder per test, files written into it,
// and a folder packed into a password-protected ZIP the way the build packs the show's data.
#pragma once

#include <string>

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file under the folder (relative path; parent folders are made).
  std::string Write(const std::string& relativePath, const std::string& content) const;

 private:
  std::string path_;
};

// Packs every file under folder into zipPath (entries relative to folder), each entry encrypted
// with password (traditional PKWARE). Returns false when zip fails.
bool PackEncryptedArchive(const std::string& folder, const std::string& zipPath, const std::string& password);
