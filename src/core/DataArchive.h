// The data layer: every data file is read whole from one mounted, password-protected archive.
// Paths are written relative to the data folder (or with a leading "Data/" standing for it).
// Used by every asset reader (shaders, textures, timeline, configurations, fonts, models, effects).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The data folder inside the archive ("." when the production names none) and the archive file.
// Set at start-up, before the first read.
extern std::string DataFolder;
extern std::string ArchivePath;

// Every entry of the show's archive is encrypted with this sentence. The build reads it from this
// line (cmake/DataArchive.cmake), so it stays on one line between plain double quotes.
inline constexpr char kDataArchivePassword[] = "Quiet engines hum beneath the red moon.";

// The path under the data folder: unchanged when it already starts with the folder (followed by a
// separator); a leading "Data/", "data/", "./Data/" or ".\Data\" stands for the folder.
std::string MakeDataPath(const std::string& path);
// In place: drops one leading '.', turns '\' into '/', then one left-to-right pass of "//" -> "/".
void NormalizeDataPath(std::string& path);
// Replaces every occurrence of pattern in place, resuming after each inserted replacement.
// An empty pattern replaces nothing.
void ReplaceSubstring(std::string& text, const std::string& pattern, const std::string& replacement);
// The inverse of MakeDataPath for paths picked in the file dialog (separators become '/').
std::string MakeDataRelativePath(const std::string& path);
// True when the file is in the mounted archive; reports 0 bytes to the loading progress.
bool DataFileExists(const std::string& path);
// The resolved archive name of the most recent DataFileExists or DataArchive::ReadFile.
const std::string& LastResolvedDataPath();
// Empties it (its start value) and frees its memory; run at exit.
void ForgetLastResolvedDataPath();

// Receives the byte count of every read (the loader bar installs itself here, since it lives in a
// layer above this one). ReportDataRead is also what readers that count bytes themselves call.
using DataReadObserver = void (*)(int32_t bytes);
void SetDataReadObserver(DataReadObserver observer);
void ReportDataRead(int32_t bytes);

// Work that a layer above does with the bytes of a prefetched file on the prefetch's workers (the
// pictures layer decodes its images there), before the main thread can read them; and the end of
// the load, after which what that work kept can go. Several workers may call `prefetched` at once.
struct PrefetchHooks {
  void (*prefetched)(const std::string& resolvedName, const char* data, int32_t size) = nullptr;
  void (*loadEnded)() = nullptr;
};
void SetPrefetchHooks(const PrefetchHooks& hooks);

// One per process (SharedDataArchive, or GetDataArchive() which makes it on first use); never
// destroyed: the archive stays mounted until the process ends.
struct DataArchive {
  // Initialises PhysicsFS when needed and mounts ArchivePath (a failed mount is not retried); a
  // failure is logged with its cause (not found, a folder, not a zip, unreadable, not encrypted
  // with the show's key, which leaves it unmounted) and the folder
  // the archive was looked for in.
  DataArchive();

  // The whole file followed by one 0 byte, from malloc (the caller frees it), and its byte count;
  // null and size 0 when the path is empty, the file is missing, the archive is not mounted, or
  // the entry cannot be read whole and intact (wrong password, a damaged entry whose CRC-32 does
  // not match or whose headers disagree with the archive's directory, an entry that is not
  // encrypted). lastFailure then says which; only an entry that the archive lists and that cannot
  // be read is logged here (once per entry), the rest is the caller's to log.
  char* ReadFile(const std::string& path, int32_t& size);
  // Empties text, then fills it with the file's bytes when there are any.
  void ReadFileToString(const std::string& path, std::string& text);
  // True when the archive's own directory lists the resolved data path (leading '/' aside), even
  // an entry too damaged for PhysicsFS to find.
  bool Lists(const std::string& resolvedPath) const;

  // What the archive's central directory says of one entry.
  struct Entry {
    uint32_t crc32 = 0;
    bool encrypted = false;
    uint16_t flags = 0;       // general purpose bits
    uint16_t method = 0;      // 0 stored, 8 deflated
    uint32_t packedSize = 0;  // with the 12-byte encryption header
    uint32_t size = 0;        // of the file itself
    uint32_t localHeaderOffset = 0;
  };

  // Keeps the bytes of every file read whole from here on (up to kLoadCacheFileLimit bytes each) so
  // that a load which reads a font or a shared shader several times decrypts it once. Drops them
  // all when the load ends; nesting counts, the outermost end drops.
  void BeginLoad();
  void EndLoad();
  static constexpr int32_t kLoadCacheFileLimit = 16 << 20;
  // Within a load: decrypts the files that a loading list names ("path;bytes;" lines, in the order
  // the load reads them) on worker threads into the load's cache, ahead of the reads, while the
  // main thread does other work (making the window, compiling shaders). Once per load; a list that
  // cannot be read prefetches nothing. EndLoad waits for the workers' current files.
  void Prefetch(const std::string& listPath);
  // Within a load: the same for files about to be read, ahead of the list's that are still waiting.
  void PrefetchFiles(const std::vector<std::string>& paths);
  static constexpr int32_t kPrefetchWorkers = 4;

  // Which archive object this is: each one made takes the next number, so that what a layer above
  // remembers of the files of one (a font it refused) goes when another replaces it.
  const uint64_t serial = NextSerial();
  std::string password;     // empty unless the mount succeeded
  std::string failure;      // why the archive is not mounted (empty when it is); logged once
  std::string lastFailure;  // why the latest ReadFile gave nothing (empty after a whole read)
  // Every entry by its name in the archive; a read whose bytes do not match its CRC-32, or of an
  // entry that is not encrypted, gives nothing.
  std::unordered_map<std::string, Entry> entries;
  // Entry decryptions started since the archive object was made, the prefetch's included: one per
  // read, two when the direct read fails and PhysicsFS tries again, none for a read served by the
  // load's cache.
  std::atomic<int32_t> decryptions{0};

  DataArchive(const DataArchive&) = delete;
  DataArchive& operator=(const DataArchive&) = delete;
  ~DataArchive();

 private:
  static uint64_t NextSerial();
  struct LoadCache;
  // The entry's bytes, decrypted and inflated from the archive file directly; false when they
  // cannot be had that way (the slower PhysicsFS read then says why).
  bool ReadEntryDirect(const Entry& entry, char*& data, int32_t& size);
  // The directory's entry of a resolved data path (leading '/' aside); end() when it has none.
  std::unordered_map<std::string, Entry>::const_iterator FindEntry(const std::string& resolvedPath) const;
  // A copy of the bytes the load's cache holds for the name, once the prefetch is no longer
  // working on it (the bytes themselves at the loading list's last read of the name); false when
  // it holds none, after which the name is the caller's to read. keep: whether bytes read now are
  // worth keeping for a later read of the load.
  bool CopyFromLoadCache(const std::string& name, char*& data, int32_t& size, bool& keep);
  // Queues the archive's directly readable entries among the names (resolved data paths) for the
  // workers, in front of what waits or behind it, and starts the workers on the first call.
  void QueuePrefetch(const std::vector<std::string>& resolvedNames, bool inFront);

  // Logs why the entry of the latest read cannot be had, the first time only.
  void ReportReadFailure();

  std::unordered_set<std::string> reportedFailures;  // entries whose failed read was logged
  int32_t loadDepth = 0;
  std::unique_ptr<LoadCache> load;  // last: it stops the prefetch before the rest goes
};

// Brackets one load with BeginLoad and EndLoad on the shared archive.
struct DataLoadScope {
  DataLoadScope();
  ~DataLoadScope();
  DataLoadScope(const DataLoadScope&) = delete;
  DataLoadScope& operator=(const DataLoadScope&) = delete;
};

extern DataArchive* SharedDataArchive;
// SharedDataArchive, created with new on first use.
DataArchive& GetDataArchive();
