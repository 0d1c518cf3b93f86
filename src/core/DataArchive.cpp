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
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_set>
#include <utility>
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
  // An entry that the archive's directory lists exists, damaged or not: its read says what is wrong.
  const bool exists = PHYSFS_isInit() && (PHYSFS_exists(lastResolvedPath.c_str()) ||
                                          (SharedDataArchive && SharedDataArchive->Lists(lastResolvedPath)));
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
    entry.flags = static_cast<uint16_t>(ReadLe(&directory[at + 8], 2));
    entry.encrypted = (entry.flags & 1u) != 0;
    entry.method = static_cast<uint16_t>(ReadLe(&directory[at + 10], 2));
    entry.crc32 = ReadLe(&directory[at + 16], 4);
    entry.packedSize = ReadLe(&directory[at + 20], 4);
    entry.size = ReadLe(&directory[at + 24], 4);
    entry.localHeaderOffset = ReadLe(&directory[at + 42], 4);
    entries[std::string(reinterpret_cast<const char*>(&directory[at + 46]), nameLength)] = entry;
    at = next;
  }
  return entries;
}

// The traditional PKWARE cipher of the archive's entries, a byte at a time as it must be (each key
// step depends on the byte before), but with table CRC steps: PhysicsFS works each CRC out bit by
// bit, which made decryption most of the cost of a read.
class ZipDecipher {
 public:
  explicit ZipDecipher(const std::string& password) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1u ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    for (const char c : password) Update(static_cast<unsigned char>(c));
  }
  void Decrypt(unsigned char* bytes, size_t count) {
    uint32_t k0 = keys[0], k1 = keys[1], k2 = keys[2];
    for (size_t i = 0; i < count; ++i) {
      const uint32_t t = (k2 | 2u) & 0xFFFFu;
      const unsigned char plain = static_cast<unsigned char>(bytes[i] ^ ((t * (t ^ 1u)) >> 8));
      bytes[i] = plain;
      k0 = table[(k0 ^ plain) & 0xFFu] ^ (k0 >> 8);
      k1 = (k1 + (k0 & 0xFFu)) * 134775813u + 1u;
      k2 = table[(k2 ^ (k1 >> 24)) & 0xFFu] ^ (k2 >> 8);
    }
    keys[0] = k0;
    keys[1] = k1;
    keys[2] = k2;
  }

 private:
  void Update(unsigned char plain) {
    keys[0] = table[(keys[0] ^ plain) & 0xFFu] ^ (keys[0] >> 8);
    keys[1] = (keys[1] + (keys[0] & 0xFFu)) * 134775813u + 1u;
    keys[2] = table[(keys[2] ^ (keys[1] >> 24)) & 0xFFu] ^ (keys[2] >> 8);
  }
  uint32_t table[256] = {};
  uint32_t keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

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

uint64_t DataArchive::NextSerial() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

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

namespace {
// Encrypted entries, stored or deflated, of a 32-bit size that the load's cache may hold: the rest
// goes the PhysicsFS way, which knows them and says what is wrong.
bool IsDirectlyReadable(const DataArchive::Entry& entry) {
  return entry.encrypted && (entry.method == 0 || entry.method == 8) && entry.packedSize >= 12 &&
         entry.packedSize != 0xFFFFFFFFu && entry.size <= static_cast<uint32_t>(INT_MAX - 1) &&
         (entry.method != 0 || entry.packedSize - 12 == entry.size);
}

// The entry's bytes read, decrypted and inflated from the archive file itself, from malloc with a 0
// byte after them; false on any fault (the PhysicsFS read then names it). Any thread.
bool DecryptEntry(const std::string& archivePath, const std::string& password, const DataArchive::Entry& entry,
                  char*& data, int32_t& size) {
  data = nullptr;
  size = 0;
  FILE* file = std::fopen(archivePath.c_str(), "rb");
  if (!file) return false;
  // A stored entry is read and decrypted in place in the caller's buffer; a deflated one goes
  // through a buffer of its packed bytes (neither is zero-filled first: every byte is read over).
  unsigned char header[30] = {};
  unsigned char cipherHeader[12] = {};
  char* out = static_cast<char*>(std::malloc(static_cast<size_t>(entry.size) + 1));
  const size_t packedBody = entry.packedSize - 12;
  std::unique_ptr<unsigned char[]> packed(entry.method == 0 ? nullptr : new (std::nothrow) unsigned char[packedBody]);
  unsigned char* body = entry.method == 0 ? reinterpret_cast<unsigned char*>(out) : packed.get();
  bool read = out && body && std::fseek(file, static_cast<long>(entry.localHeaderOffset), SEEK_SET) == 0 &&
              std::fread(header, 1, sizeof header, file) == sizeof header && ReadLe(header, 4) == 0x04034b50u;
  if (read) {
    const long skip = static_cast<long>(ReadLe(header + 26, 2) + ReadLe(header + 28, 2));
    read = std::fseek(file, skip, SEEK_CUR) == 0 && std::fread(cipherHeader, 1, 12, file) == 12 &&
           std::fread(body, 1, packedBody, file) == packedBody;
  }
  std::fclose(file);
  ZipDecipher decipher(password);
  decipher.Decrypt(cipherHeader, 12);
  // The last header byte checks the password: the CRC's top byte, or the time's with a trailing
  // data descriptor (whose CRC was not known when the header was written).
  const uint32_t check = (entry.flags & 8u) != 0 ? ReadLe(header + 10, 2) >> 8 : entry.crc32 >> 24;
  bool whole = read && cipherHeader[11] == check;
  if (whole) decipher.Decrypt(body, packedBody);
  if (whole && entry.method == 8) {
    whole = false;
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) == Z_OK) {
      stream.next_in = body;
      stream.avail_in = static_cast<uInt>(packedBody);
      stream.next_out = reinterpret_cast<Bytef*>(out);
      stream.avail_out = static_cast<uInt>(entry.size);
      const int status = inflate(&stream, Z_FINISH);
      whole = status == Z_STREAM_END && stream.total_out == entry.size;
      inflateEnd(&stream);
    }
  }
  if (!whole || crc32(0L, reinterpret_cast<const Bytef*>(out), static_cast<uInt>(entry.size)) != entry.crc32) {
    std::free(out);
    return false;
  }
  out[entry.size] = 0;
  data = out;
  size = static_cast<int32_t>(entry.size);
  return true;
}

// A copy from malloc of bytes that have a 0 after them, that 0 included; null when out of memory.
char* CopyReadBytes(const char* bytes, int32_t size) {
  char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
  if (copy) std::memcpy(copy, bytes, static_cast<size_t>(size) + 1);
  return copy;
}

// Why an entry that the archive's directory lists cannot be had: PhysicsFS refuses (as if it were
// not there) an entry whose local header disagrees with the directory, and hands over the bytes of
// one whose data was damaged. Compares the local header, then the data descriptor that follows the
// data when the entry has one, with the directory; then decrypts and checks the bytes.
std::string DescribeEntryDamage(const std::string& archivePath, const std::string& password,
                                const DataArchive::Entry& entry) {
  FILE* file = std::fopen(archivePath.c_str(), "rb");
  if (!file) return std::string("unreadable (") + std::strerror(errno) + ")";
  unsigned char header[30] = {};
  unsigned char descriptor[16] = {};
  bool headerRead = std::fseek(file, static_cast<long>(entry.localHeaderOffset), SEEK_SET) == 0 &&
                    std::fread(header, 1, sizeof header, file) == sizeof header &&
                    ReadLe(header, 4) == 0x04034b50u;
  size_t descriptorBytes = 0;
  if (headerRead && (entry.flags & 8u) != 0) {
    const long skip = static_cast<long>(ReadLe(header + 26, 2) + ReadLe(header + 28, 2)) + entry.packedSize;
    if (std::fseek(file, skip, SEEK_CUR) == 0) descriptorBytes = std::fread(descriptor, 1, sizeof descriptor, file);
  }
  std::fclose(file);
  if (!headerRead) return "damaged entry (no local header where the archive's directory places it)";
  if (ReadLe(header + 8, 2) != entry.method)
    return "damaged entry (its compression method differs from the archive's directory)";
  // A writer that streams leaves these 0 in the local header and puts them in the descriptor.
  const uint32_t localCrc = ReadLe(header + 14, 4), localPacked = ReadLe(header + 18, 4),
                 localSize = ReadLe(header + 22, 4);
  if (localCrc != 0 && localCrc != entry.crc32)
    return "damaged entry (its CRC-32 in the archive's directory differs from its local header's)";
  if ((localPacked != 0 && localPacked != entry.packedSize) || (localSize != 0 && localSize != entry.size))
    return "damaged entry (its size in the archive's directory differs from its local header's)";
  if ((entry.flags & 8u) != 0) {
    // The descriptor's signature is optional.
    const size_t at = descriptorBytes >= 4 && ReadLe(descriptor, 4) == 0x08074b50u ? 4 : 0;
    if (descriptorBytes < at + 12) return "damaged entry (its data descriptor is missing)";
    if (ReadLe(descriptor + at, 4) != entry.crc32)
      return "damaged entry (its CRC-32 in the archive's directory differs from its data descriptor's)";
    if (ReadLe(descriptor + at + 4, 4) != entry.packedSize || ReadLe(descriptor + at + 8, 4) != entry.size)
      return "damaged entry (its size in the archive's directory differs from its data descriptor's)";
  }
  if (!IsDirectlyReadable(entry)) return "damaged entry (its sizes do not fit together)";
  char* data = nullptr;
  int32_t size = 0;
  if (DecryptEntry(archivePath, password, entry, data, size)) {
    std::free(data);
    return "unreadable (the archive layer refuses it)";
  }
  return "damaged entry (its CRC-32 does not match)";
}

}  // namespace

std::unordered_map<std::string, DataArchive::Entry>::const_iterator DataArchive::FindEntry(
    const std::string& resolvedPath) const {
  return entries.find(resolvedPath.substr(std::min(resolvedPath.find_first_not_of('/'), resolvedPath.size())));
}

bool DataArchive::ReadEntryDirect(const Entry& entry, char*& data, int32_t& size) {
  data = nullptr;
  size = 0;
  if (password.empty() || !IsDirectlyReadable(entry)) return false;
  ++decryptions;
  return DecryptEntry(ArchivePath, password, entry, data, size);
}

// The load's cache, and the prefetch that fills it from worker threads. A name is read once: by a
// worker, or by the main thread when it gets there first (it then claims the name).
struct DataArchive::LoadCache {
  ~LoadCache() {
    {
      const std::lock_guard<std::mutex> guard(lock);
      stop = true;
    }
    queued.notify_all();
    for (std::thread& worker : workers) worker.join();
  }

  std::mutex lock;
  std::condition_variable changed;  // a worker finished a file
  std::condition_variable queued;   // names were queued, or the load ends
  struct FreeBytes {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  // Bytes from malloc with a 0 after them, as ReadFile hands them out.
  struct CachedFile {
    std::unique_ptr<char, FreeBytes> bytes;
    int32_t size = 0;
  };
  std::unordered_map<std::string, CachedFile> files;
  // Reads the loading list still has of a name: the last one takes the cached bytes instead of a
  // copy, and a file read for the last time is not kept. Names the list lacks are kept.
  std::unordered_map<std::string, int32_t> readsLeft;
  std::unordered_set<std::string> claimed;  // read (or being read) by the main thread
  std::unordered_set<std::string> working;  // the names the workers decrypt now
  std::deque<std::pair<std::string, Entry>> waiting;
  bool listFetched = false;
  bool stop = false;
  std::vector<std::thread> workers;
};

namespace {
PrefetchHooks prefetchHooks;
}  // namespace

void SetPrefetchHooks(const PrefetchHooks& hooks) { prefetchHooks = hooks; }

bool DataArchive::CopyFromLoadCache(const std::string& name, char*& data, int32_t& size, bool& keep) {
  std::unique_lock<std::mutex> guard(load->lock);
  load->changed.wait(guard, [&] { return load->working.count(name) == 0; });
  const auto left = load->readsLeft.find(name);
  const bool lastRead = left != load->readsLeft.end() && --left->second <= 0;
  keep = !lastRead;
  const auto cached = load->files.find(name);
  if (cached == load->files.end()) {
    load->claimed.insert(name);
    return false;
  }
  if (lastRead) {
    data = cached->second.bytes.release();
    size = cached->second.size;
    load->files.erase(cached);
    load->claimed.insert(name);
    return true;
  }
  data = CopyReadBytes(cached->second.bytes.get(), cached->second.size);
  if (!data) return false;
  size = cached->second.size;
  return true;
}

void DataArchive::QueuePrefetch(const std::vector<std::string>& resolvedNames, bool inFront) {
  std::vector<std::pair<std::string, Entry>> named;
  for (const std::string& resolved : resolvedNames) {
    const auto entry = FindEntry(resolved);
    if (entry == entries.end() || !IsDirectlyReadable(entry->second) ||
        entry->second.size > static_cast<uint32_t>(kLoadCacheFileLimit))
      continue;
    named.emplace_back(resolved, entry->second);
  }
  if (named.empty()) return;
  LoadCache* cache = load.get();
  {
    const std::lock_guard<std::mutex> guard(cache->lock);
    cache->waiting.insert(inFront ? cache->waiting.begin() : cache->waiting.end(), named.begin(), named.end());
  }
  cache->queued.notify_all();
  if (!cache->workers.empty()) return;
  std::atomic<int32_t>* counter = &decryptions;
  for (int32_t i = 0; i < kPrefetchWorkers; ++i) {
    cache->workers.emplace_back([cache, counter, archivePath = ArchivePath, key = password] {
      for (;;) {
        std::pair<std::string, Entry> next;
        {
          std::unique_lock<std::mutex> guard(cache->lock);
          cache->queued.wait(guard, [&] { return cache->stop || !cache->waiting.empty(); });
          if (cache->stop) return;
          next = std::move(cache->waiting.front());
          cache->waiting.pop_front();
          const std::string& name = next.first;
          // Queued twice, already read, or being read: one decryption per name.
          if (cache->files.count(name) != 0 || cache->claimed.count(name) != 0 || cache->working.count(name) != 0)
            continue;
          cache->working.insert(name);
        }
        ++*counter;
        char* data = nullptr;
        int32_t size = 0;
        const bool read = DecryptEntry(archivePath, key, next.second, data, size);
        // Before the bytes are published: a reader that gets them finds the hook's work done.
        if (read && prefetchHooks.prefetched) prefetchHooks.prefetched(next.first, data, size);
        {
          const std::lock_guard<std::mutex> guard(cache->lock);
          if (read) {
            LoadCache::CachedFile& file = cache->files[next.first];
            file.bytes.reset(data);
            file.size = size;
          }
          cache->working.erase(next.first);
        }
        cache->changed.notify_all();
      }
    });
  }
}

void DataArchive::Prefetch(const std::string& listPath) {
  if (!load || load->listFetched || password.empty()) return;
  load->listFetched = true;
  std::string list;
  ReadFileToString(listPath, list);
  // Resolved here: the path rules read globals that belong to the main thread.
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  size_t position = 0;
  while (position < list.size()) {
    size_t end = list.find_first_of("\r\n", position);
    if (end == std::string::npos) end = list.size();
    const std::string line = list.substr(position, end - position);
    position = end + 1;
    const std::string name = line.substr(0, line.find(';'));
    if (name.empty()) continue;
    std::string resolved = ResolveDataPath(name);
    ++load->readsLeft[resolved];
    if (seen.insert(resolved).second) names.push_back(std::move(resolved));
  }
  QueuePrefetch(names, false);
}

void DataArchive::PrefetchFiles(const std::vector<std::string>& paths) {
  if (!load || password.empty()) return;
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const std::string& path : paths)
    if (!path.empty()) names.push_back(ResolveDataPath(path));
  QueuePrefetch(names, true);
}

char* DataArchive::ReadFile(const std::string& path, int32_t& size) {
  size = 0;
  lastFailure = "no file named";
  if (path.empty()) return nullptr;
  lastResolvedPath = ResolveDataPath(path);

  char* data = nullptr;
  bool fromCache = false;
  bool keep = true;
  const bool exists = PHYSFS_isInit() && PHYSFS_exists(lastResolvedPath.c_str());
  if (!exists) lastFailure = password.empty() && !failure.empty() ? failure : "not in the data archive";
  // What the archive's own directory says of the entry (folders and unknown names: nothing).
  const auto entry = FindEntry(lastResolvedPath);
  const bool known = entry != entries.end();
  if (!exists && known && !password.empty()) {
    // Listed, yet PhysicsFS does not find it: its headers disagree with the directory.
    lastFailure = DescribeEntryDamage(ArchivePath, password, entry->second);
    ReportReadFailure();
  } else if (exists && known && !entry->second.encrypted) {
    // Not written with the show's key: whatever it holds is not the show's data.
    lastFailure = "the entry is not encrypted with the show's key";
    ReportReadFailure();
  } else if (exists && load && CopyFromLoadCache(lastResolvedPath, data, size, keep)) {
    fromCache = true;
    lastFailure.clear();
  } else if (exists && known && ReadEntryDirect(entry->second, data, size)) {
    lastFailure.clear();
  } else if (exists) {
    ++decryptions;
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
      // Damaged bytes may fail to inflate (a short read) or inflate to the wrong ones, as the
      // damage falls: the entry's own check says which fault it is, whichever way it fell.
      if (!data && known && lastFailure == "unreadable (wrong password or a damaged entry)")
        lastFailure = DescribeEntryDamage(ArchivePath, password, entry->second);
    }
    // The name is in the archive but its bytes cannot be had: an archive fault, said here.
    if (!data) ReportReadFailure();
  }
  if (data && !fromCache && keep && load && size <= kLoadCacheFileLimit) {
    if (char* copy = CopyReadBytes(data, size)) {
      const std::lock_guard<std::mutex> guard(load->lock);
      LoadCache::CachedFile& file = load->files[lastResolvedPath];
      file.bytes.reset(copy);
      file.size = size;
    }
  }
  ReportDataRead(size);
  return data;
}

void DataArchive::ReportReadFailure() {
  // Once per entry: a damaged file that an effect asks for at every start stays one line.
  if (!reportedFailures.insert(lastResolvedPath).second) return;
  LogPrintf(GetLog(), "[Archive] Can't read %s from the data archive %s: %s\n", lastResolvedPath.c_str(),
            ArchivePath.c_str(), lastFailure.c_str());
}

bool DataArchive::Lists(const std::string& resolvedPath) const { return FindEntry(resolvedPath) != entries.end(); }

DataArchive::~DataArchive() = default;

void DataArchive::BeginLoad() {
  if (loadDepth++ == 0) load = std::make_unique<LoadCache>();
}

void DataArchive::EndLoad() {
  if (loadDepth > 0 && --loadDepth == 0) {
    load.reset();
    if (prefetchHooks.loadEnded) prefetchHooks.loadEnded();
  }
}

DataLoadScope::DataLoadScope() { GetDataArchive().BeginLoad(); }

DataLoadScope::~DataLoadScope() { GetDataArchive().EndLoad(); }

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
