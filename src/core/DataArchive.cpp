// The data layer over PhysicsFS: path rules, the one shared archive mount and whole-file reads
// that report their byte count to the loading progress.
#include "core/DataArchive.h"

#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <vector>

#include "core/LogConsole.h"

std::string DataFolder;
std::string ArchivePath;
DataArchive* SharedDataArchive = nullptr;

namespace {
// Resolved archive name of the most recent lookup or read; main thread only, like every read.
std::string lastResolvedPath;
DataReadObserver readObserver = nullptr;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// True when text starts with prefix and the character right after it is a separator.
bool StartsWithFolder(const std::string& text, const std::string& prefix, bool backslashToo) {
  const size_t n = prefix.size();
  if (text.size() <= n || text.compare(0, n, prefix) != 0) return false;
  return backslashToo ? IsSeparator(text[n]) : text[n] == '/';
}

std::string ResolveDataPath(const std::string& path) {
  std::string resolved = MakeDataPath(path);
  NormalizeDataPath(resolved);
  return resolved;
}

// PhysicsFS looks a mount up by the path it was given, so a plain string compare is the test.
bool IsInSearchPath(const std::string& archivePath) {
  char** paths = PHYSFS_getSearchPath();
  if (!paths) return false;
  bool found = false;
  for (char** entry = paths; *entry; ++entry) {
    if (archivePath == *entry) found = true;
  }
  PHYSFS_freeList(paths);
  return found;
}
}  // namespace

std::string MakeDataPath(const std::string& path) {
  const std::string& root = DataFolder;
  if (root.empty()) return path;
  if (path.empty()) return root + "/";
  if (StartsWithFolder(path, root, true)) return path;
  if ((StartsWith(path, "Data") || StartsWith(path, "data")) && path.size() > 4 && IsSeparator(path[4]))
    return root + "/" + path.substr(5);
  if ((StartsWith(path, "./Data") || StartsWith(path, ".\\Data")) && path.size() > 6 && IsSeparator(path[6]))
    return root + "/" + path.substr(7);
  return root + "/" + path;
}

void ReplaceSubstring(std::string& text, const std::string& pattern, const std::string& replacement) {
  if (pattern.empty()) return;
  size_t position = text.find(pattern);
  while (position != std::string::npos) {
    text.replace(position, pattern.size(), replacement);
    position = text.find(pattern, position + replacement.size());
  }
}

void NormalizeDataPath(std::string& path) {
  if (path.empty()) return;
  if (path[0] == '.') path.erase(0, 1);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  ReplaceSubstring(path, "//", "/");
}

std::string MakeDataRelativePath(const std::string& path) {
  std::string s = path;
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  const std::string& root = DataFolder;
  if (!root.empty() && StartsWithFolder(s, root, false)) return s.substr(root.size() + 1);
  if ((StartsWith(s, "Data") || StartsWith(s, "data")) && s.size() > 4 && s[4] == '/') return s.substr(5);
  if ((StartsWith(s, "./Data") || StartsWith(s, "./data")) && s.size() > 6 && s[6] == '/') return s.substr(7);
  return s;
}

const std::string& LastResolvedDataPath() { return lastResolvedPath; }

void ForgetLastResolvedDataPath() {
  lastResolvedPath.clear();
  lastResolvedPath.shrink_to_fit();
}

void SetDataReadObserver(DataReadObserver observer) { readObserver = observer; }

void ReportDataRead(int32_t bytes) {
  if (readObserver) readObserver(bytes);
}

bool DataFileExists(const std::string& path) {
  if (path.empty()) return false;
  lastResolvedPath = ResolveDataPath(path);
  const bool exists = PHYSFS_isInit() && PHYSFS_exists(lastResolvedPath.c_str());
  ReportDataRead(0);
  return exists;
}

namespace {
std::string WorkingFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("?");
}

uint32_t ReadLe(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// The archive's own record of every entry, read from its central directory: PhysicsFS neither
// checks an entry's CRC-32 nor says whether it is encrypted. Empty when the directory cannot be
// read (PhysicsFS then refuses the archive too, or it is a ZIP64 one, whose entries go unchecked).
std::unordered_map<std::string, DataArchive::Entry> ReadCentralDirectory(const std::string& path) {
  std::unordered_map<std::string, DataArchive::Entry> entries;
  std::ifstream in(path, std::ios::binary);
  if (!in) return entries;
  in.seekg(0, std::ios::end);
  const std::streamoff fileSize = in.tellg();
  if (fileSize < 22) return entries;
  // The end record sits in the last 22 bytes plus a comment of at most 65535 bytes.
  const std::streamoff tailSize = std::min<std::streamoff>(fileSize, 22 + 65535);
  std::vector<unsigned char> tail(static_cast<size_t>(tailSize));
  in.seekg(fileSize - tailSize);
  if (!in.read(reinterpret_cast<char*>(tail.data()), tailSize)) return entries;
  size_t end = std::string::npos;
  for (size_t at = tail.size() - 22 + 1; at-- > 0;) {
    if (ReadLe(&tail[at], 4) == 0x06054b50u) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) return entries;
  const uint32_t directorySize = ReadLe(&tail[end + 12], 4);
  const uint32_t directoryOffset = ReadLe(&tail[end + 16], 4);
  if (directoryOffset == 0xffffffffu || static_cast<std::streamoff>(directoryOffset) + directorySize > fileSize)
    return entries;
  std::vector<unsigned char> directory(directorySize);
  in.seekg(directoryOffset);
  if (!in.read(reinterpret_cast<char*>(directory.data()), directorySize)) return entries;
  for (size_t at = 0; at + 46 <= directory.size() && ReadLe(&directory[at], 4) == 0x02014b50u;) {
    const uint32_t nameLength = ReadLe(&directory[at + 28], 2);
    const size_t next = at + 46 + nameLength + ReadLe(&directory[at + 30], 2) + ReadLe(&directory[at + 32], 2);
    if (next > directory.size()) break;
    DataArchive::Entry entry;
    entry.encrypted = (ReadLe(&directory[at + 8], 2) & 1u) != 0;
    entry.crc32 = ReadLe(&directory[at + 16], 4);
    entries[std::string(reinterpret_cast<const char*>(&directory[at + 46]), nameLength)] = entry;
    at = next;
  }
  return entries;
}

// True when the archive holds files and none of them is encrypted (folder entries never are).
bool HoldsOnlyPlainFiles(const std::unordered_map<std::string, DataArchive::Entry>& entries) {
  bool anyFile = false;
  for (const auto& [name, entry] : entries) {
    if (name.empty() || name.back() == '/') continue;
    if (entry.encrypted) return false;
    anyFile = true;
  }
  return anyFile;
}

// Mounts the archive file; empty on success, else why it could not be.
std::string MountArchive(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "not found";
    return std::string("unreadable (") + std::strerror(errno) + ")";
  }
  // PhysicsFS would mount a folder as one: the data would then be read unencrypted from it.
  if (S_ISDIR(info.st_mode)) return "it is a folder, not an archive";
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
  } else {
    return std::string("unreadable (") + std::strerror(errno) + ")";
  }
  if (info.st_size == 0) return "the file is empty, not a zip archive";
  if (PHYSFS_mount(path.c_str(), "/", 1) != 0) return "";
  const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
  if (code == PHYSFS_ERR_UNSUPPORTED || code == PHYSFS_ERR_CORRUPT) return "not a zip archive (or a damaged one)";
  return std::string("unreadable (") + PHYSFS_getErrorByCode(code) + ")";
}
}  // namespace

DataArchive::DataArchive() {
  if (!PHYSFS_isInit()) PHYSFS_init(nullptr);
  if (!PHYSFS_isInit()) {
    failure = "the archive layer could not start";
    return;
  }
  if (ArchivePath.empty()) {
    failure = "no data archive is named";
    return;
  }
  const bool mountedBefore = IsInSearchPath(ArchivePath);
  std::string cause = mountedBefore ? std::string() : MountArchive(ArchivePath);
  if (cause.empty()) {
    entries = ReadCentralDirectory(ArchivePath);
    if (!HoldsOnlyPlainFiles(entries)) {
      password = kDataArchivePassword;
      return;
    }
    // Not the show's archive: its files would be read as they stand, unchecked against the key.
    cause = "it is not encrypted with the show's key";
    entries.clear();
    if (!mountedBefore) PHYSFS_unmount(ArchivePath.c_str());
  }
  failure = "the data archive " + ArchivePath + " is not open";
  LogPrintf(GetLog(), "[Archive] Can't open the data archive %s (looked for in %s): %s\n", ArchivePath.c_str(),
            WorkingFolder().c_str(), cause.c_str());
}

char* DataArchive::ReadFile(const std::string& path, int32_t& size) {
  size = 0;
  lastFailure = "no file named";
  if (path.empty()) return nullptr;
  lastResolvedPath = ResolveDataPath(path);

  char* data = nullptr;
  const bool exists = PHYSFS_isInit() && PHYSFS_exists(lastResolvedPath.c_str());
  if (!exists) lastFailure = password.empty() && !failure.empty() ? failure : "not in the data archive";
  // What the archive's own directory says of the entry (folders and unknown names: nothing).
  const size_t nameStart = std::min(lastResolvedPath.find_first_not_of('/'), lastResolvedPath.size());
  const auto entry = entries.find(lastResolvedPath.substr(nameStart));
  const bool known = entry != entries.end();
  if (exists && known && !entry->second.encrypted) {
    // Not written with the show's key: whatever it holds is not the show's data.
    lastFailure = "the entry is not encrypted with the show's key";
    LogPrintf(GetLog(), "[Archive] Can't read %s from the data archive %s: %s\n", lastResolvedPath.c_str(),
              ArchivePath.c_str(), lastFailure.c_str());
  } else if (exists) {
    const std::string name = password.empty() ? lastResolvedPath : lastResolvedPath + "$" + password;
    PHYSFS_File* file = PHYSFS_openRead(name.c_str());
    if (!file) {
      const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
      lastFailure = code == PHYSFS_ERR_BAD_PASSWORD ? "wrong password"
                                                    : std::string("unreadable (") + PHYSFS_getErrorByCode(code) + ")";
    } else {
      lastFailure = "unreadable (wrong password or a damaged entry)";
      // An unknown or oversized length, a failed allocation or a short read (wrong password,
      // corrupt entry) gives nothing: never a buffer with bytes that were not read.
      const PHYSFS_sint64 length = PHYSFS_fileLength(file);
      if (length >= 0 && length <= INT_MAX - 1) {
        data = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (data && PHYSFS_readBytes(file, data, static_cast<PHYSFS_uint64>(length)) == length) {
          data[length] = 0;
          size = static_cast<int32_t>(length);
          lastFailure.clear();
        }
        // The decryption and inflation take damaged bytes without a word: the CRC-32 that the
        // archive holds for the entry is the only check that the bytes are the ones packed.
        if (lastFailure.empty() && known &&
            crc32(0L, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)) != entry->second.crc32) {
          lastFailure = "damaged entry (its CRC-32 does not match)";
          size = 0;
        }
        if (!lastFailure.empty()) {
          std::free(data);
          data = nullptr;
        }
      }
      PHYSFS_close(file);
    }
    // The name is in the archive but its bytes cannot be had: an archive fault, said once here.
    if (!data)
      LogPrintf(GetLog(), "[Archive] Can't read %s from the data archive %s: %s\n", lastResolvedPath.c_str(),
                ArchivePath.c_str(), lastFailure.c_str());
  }
  ReportDataRead(size);
  return data;
}

void DataArchive::ReadFileToString(const std::string& path, std::string& text) {
  text.clear();
  int32_t size = 0;
  char* data = ReadFile(path, size);
  if (!data) return;
  text.assign(data, static_cast<size_t>(size));
  std::free(data);
}

DataArchive& GetDataArchive() {
  if (!SharedDataArchive) SharedDataArchive = new DataArchive();
  return *SharedDataArchive;
}
