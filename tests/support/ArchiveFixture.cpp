// Scratch folders, archive packing and the data-layer scope for tests.
#include "support/ArchiveFixture.h"

#include <physfs.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/DataArchive.h"

namespace fs = std::filesystem;

// mkdtemp fills in the XXXXXX suffix and creates the folder; on failure path_ stays empty and the
// destructor removes nothing.
ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "nocturn-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  path_ = made ? made : "";
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps removal failures from throwing in a destructor.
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
  // Removed first, since zip would otherwise update an existing archive instead of starting
  // afresh.
  fs::remove(zipPath, ignored);
  // Made absolute before the command changes into folder, so relative paths still work.
  const fs::path absoluteZip = fs::absolute(zipPath);
  // zip reads the password from its argument; the fixture's passwords hold no quote.
  const std::string command = "cd '" + folder + "' && zip -q -r -P '" + password + "' '" + absoluteZip.string() + "' .";
  return std::system(command.c_str()) == 0;
}

bool PackPlainArchive(const std::string& folder, const std::string& zipPath) {
  std::error_code ignored;
  fs::remove(zipPath, ignored);
  const std::string command = "cd '" + folder + "' && zip -q -r '" + fs::absolute(zipPath).string() + "' .";
  return std::system(command.c_str()) == 0;
}

namespace {
// Little-endian read of count bytes, as ZIP headers store them: 0x34 0x12 gives 0x1234.
uint32_t ReadLe(const std::string& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}
}  // namespace

bool DamageEntryData(const std::string& zipPath, const std::string& entryName) {
  std::string zip;
  {
    std::ifstream in(zipPath, std::ios::binary);
    zip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    // A central directory header is 46 fixed bytes before its name.
    if (at + 46 > zip.size()) break;
    const uint32_t nameLength = ReadLe(zip, at + 28, 2);
    if (zip.compare(at + 46, nameLength, entryName) != 0 || nameLength != entryName.size()) continue;
    const uint32_t storedSize = ReadLe(zip, at + 20, 4);
    const size_t local = ReadLe(zip, at + 42, 4);
    // Flag bit 0 marks a traditionally encrypted entry, whose data begins with a 12-byte
    // encryption header left intact.
    const uint32_t header = (ReadLe(zip, at + 8, 2) & 1u) != 0 ? 12 : 0;
    if (storedSize <= header || local + 30 > zip.size()) return false;
    // Past the 30 fixed bytes, the local header's own name and extra field lengths decide where
    // the data begins.
    const size_t data = local + 30 + ReadLe(zip, local + 26, 2) + ReadLe(zip, local + 28, 2);
    if (data + storedSize > zip.size()) return false;
    // An encrypted entry of 112 stored bytes gets data + 12 + 50, the byte at data + 62.
    const size_t middle = data + header + (storedSize - header) / 2;
    zip[middle] = static_cast<char>(~zip[middle]);
    std::ofstream out(zipPath, std::ios::binary | std::ios::trunc);
    out.write(zip.data(), static_cast<std::streamsize>(zip.size()));
    return static_cast<bool>(out);
  }
  return false;
}

void ResetArchiveLayer() {
  delete SharedDataArchive;
  SharedDataArchive = nullptr;
  // Checked first so a reset with PhysicsFS never initialised does not call deinit.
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
    // Only the first change of working folder is saved, so Leave returns to the folder before any
    // Enter.
    if (savedWorkingDir_.empty()) savedWorkingDir_ = fs::current_path().string();
    fs::current_path(workingDir);
  }
  DataFolder = dataFolder;
  ArchivePath = archivePath;
  entered_ = true;
}

void DataArchiveScope::Leave() {
  ResetArchiveLayer();
  // The layer is reset even without a matching Enter; only restoring the saved state needs one.
  if (!entered_) return;
  entered_ = false;
  if (!savedWorkingDir_.empty()) fs::current_path(savedWorkingDir_);
  DataFolder = savedFolder_;
  ArchivePath = savedArchive_;
}

std::string NoiseBytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    // Fixed seed, so every call gives the same bytes; the top byte of the state is used as each
    // output.
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}
