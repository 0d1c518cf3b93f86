// Test data folders and encrypted archives: a scratch folder per test, files written into it,
// a folder packed into a password-protected ZIP the way the build packs the show's data, and the
// data layer pointed at such an archive for one test.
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

// Packs every file under folder into zipPath without encryption (not the show's kind of archive).
bool PackPlainArchive(const std::string& folder, const std::string& zipPath);
// Damages one entry of a ZIP file on disk: flips every bit of the byte in the middle of its stored
// data (past the 12-byte header of an encrypted entry; the last byte of a deflated stream may never
// be read), found through the central directory. False when there is no such entry or it holds no
// data past that header.
bool DamageEntryData(const std::string& zipPath, const std::string& entryName);

// Forgets the shared data archive and shuts PhysicsFS down: the program mounts once per process,
// so every test that mounts an archive of its own starts over.
void ResetArchiveLayer();

// Bytes that do not compress (a fixed pseudo-random run), so that a packer stores them as they are.
std::string NoiseBytes(size_t size);

// The data layer pointed at a test archive: Enter resets the archive layer, then sets the data
// folder and the archive path (and the working folder, when one is given, for relative archive
// paths); Leave resets the layer again and puts back everything Enter changed (if it ran).
class DataArchiveScope {
 public:
  void Enter(const std::string& dataFolder, const std::string& archivePath, const std::string& workingDir = "");
  void Leave();

 private:
  std::string savedFolder_;
  std::string savedArchive_;
  std::string savedWorkingDir_;  // empty: Enter left the working folder alone
  bool entered_ = false;
};
