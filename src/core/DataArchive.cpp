// The data layer over PhysicsFS: path rules, the one shared archive mount and whole-file reads
// that report their byte count to the loading progress.
#include "core/DataArchive.h"

#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  const std::string cause = IsInSearchPath(ArchivePath) ? std::string() : MountArchive(ArchivePath);
  if (cause.empty()) {
    password = kDataArchivePassword;
    return;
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
  if (exists) {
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
        } else {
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
