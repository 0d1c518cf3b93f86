// Scratch folders, archive packing and the data-layer scope for tests.
#include "support/ArchiveFixture.h"

#include <physfs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/DataArchive.h"

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "nocturn-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  path_ = made ? made : "";
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& relativePath, const std::string& content) const {
  const fs::path full = fs::path(path_) / relativePath;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return full.string();
}

bool PackEncryptedArchive(const std::string& folder, const std::string& zipPath, const std::string& password) {
  std::error_code ignored;
  fs::remove(zipPath, ignored);
  const fs::path absoluteZip = fs::absolute(zipPath);
  // zip reads the password from its argument; the fixture's passwords hold no quote.
  const std::string command = "cd '" + folder + "' && zip -q -r -P '" + password + "' '" + absoluteZip.string() + "' .";
  return std::system(command.c_str()) == 0;
}

void ResetArchiveLayer() {
  delete SharedDataArchive;
  SharedDataArchive = nullptr;
  if (PHYSFS_isInit()) PHYSFS_deinit();
}

void DataArchiveScope::Enter(const std::string& dataFolder, const std::string& archivePath,
                             const std::string& workingDir) {
  ResetArchiveLayer();
  // A second Enter keeps what the first one saved, so Leave still goes back to the start.
  if (!entered_) {
    savedFolder_ = DataFolder;
    savedArchive_ = ArchivePath;
    savedWorkingDir_.clear();
  }
  if (!workingDir.empty()) {
    if (savedWorkingDir_.empty()) savedWorkingDir_ = fs::current_path().string();
    fs::current_path(workingDir);
  }
  DataFolder = dataFolder;
  ArchivePath = archivePath;
  entered_ = true;
}

void DataArchiveScope::Leave() {
  ResetArchiveLayer();
  if (!entered_) return;
  entered_ = false;
  if (!savedWorkingDir_.empty()) fs::current_path(savedWorkingDir_);
  DataFolder = savedFolder_;
  ArchivePath = savedArchive_;
}
