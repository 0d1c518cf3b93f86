// Scratch folders and archive packing for tests.
#include "support/ArchiveFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
