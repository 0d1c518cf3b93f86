// The data archive read back from encrypted fixture archives packed by the test, and from the
// show's own archive that the build packs.
#include <gtest/gtest.h>
#include <physfs.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {
std::vector<int32_t> reports;
void RecordRead(int32_t bytes) { reports.push_back(bytes); }

std::string ReadDiskFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string AllByteValues() {
  std::string bytes;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

std::string Compressible(size_t lines) {
  std::string text;
  for (size_t i = 0; i < lines; ++i) text += "vec4 colour = texture(sampler, uv) * " + std::to_string(i % 7) + ";\n";
  return text;
}

// Every test starts without PhysicsFS, the shared archive or a read observer, in a scratch folder
// that holds the archive (the program mounts "./name" relative to its working folder).
class DataArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archiveScope.Enter("DataFarvoyage", "./fixture.sts", scratch.path());
    reports.clear();
    SetDataReadObserver(&RecordRead);
  }
  void TearDown() override {
    SetDataReadObserver(nullptr);
    archiveScope.Leave();
  }
  // Packs files (paths under the data folder) into name, encrypted with password.
  void Pack(const std::map<std::string, std::string>& files, const std::string& name = "fixture.sts",
            const std::string& password = kDataArchivePassword) {
    const std::string folder = scratch.path() + "/pack-" + name;
    for (const auto& [path, content] : files) scratch.Write("pack-" + name + "/DataFarvoyage/" + path, content);
    ASSERT_TRUE(PackEncryptedArchive(folder, scratch.path() + "/" + name, password));
  }

  ScratchDir scratch;
  DataArchiveScope archiveScope;
};

TEST_F(DataArchiveTest, ReadsEveryEntryBackByteExact) {
  const std::map<std::string, std::string> files = {
      {"seq/_DemoFull_.seq", "{\"Tracks\": []}\n"},
      {"bin/bytes.bin", AllByteValues()},
      {"shader/big.glsl", Compressible(4000)},  // deflated
      {"img/noise.raw", NoiseBytes(70000)},          // stored: does not compress
      {"txt/empty.txt", ""},
  };
  Pack(files);
  DataArchive& archive = GetDataArchive();
  EXPECT_EQ(&archive, SharedDataArchive);
  EXPECT_EQ(&GetDataArchive(), &archive);
  EXPECT_EQ(archive.password, kDataArchivePassword);

  std::vector<int32_t> expectedReports;
  for (const auto& [path, content] : files) {
    int32_t size = -7;
    char* data = archive.ReadFile(path, size);
    ASSERT_NE(data, nullptr) << path;  // an empty file is data of size 0, unlike a missing one
    ASSERT_EQ(size, static_cast<int32_t>(content.size())) << path;
    EXPECT_EQ(std::memcmp(data, content.data(), content.size()), 0) << path;
    EXPECT_EQ(data[size], '\0') << path;
    std::free(data);
    expectedReports.push_back(size);
    EXPECT_EQ(LastResolvedDataPath(), "DataFarvoyage/" + path);
  }
  EXPECT_EQ(reports, expectedReports);

  // The same entry through the other spellings of the data folder.
  for (const char* spelling : {"Data/bin/bytes.bin", "./Data/bin/bytes.bin", "DataFarvoyage\\bin\\bytes.bin",
                               "data\\bin\\bytes.bin", "bin//bytes.bin"}) {
    std::string text = "stale";
    archive.ReadFileToString(spelling, text);
    EXPECT_EQ(text, files.at("bin/bytes.bin")) << spelling;
    EXPECT_TRUE(DataFileExists(spelling)) << spelling;
  }
}

// Within one load an entry read again comes from the load's cache: decrypted once, the same bytes,
// each read still reported to the loader bar. Failed reads are not kept, and the cache goes with
// the outermost end of the load.
TEST_F(DataArchiveTest, LoadReadsEachEntryOnceAndForgetsItAfterwards) {
  const std::string font = NoiseBytes(50000), shader = Compressible(800);
  Pack({{"Font/a.ttf", font}, {"shader/a.vs", shader}, {"seq/a.seq", "{}"}});
  const std::string zip = scratch.path() + "/fixture.sts";
  ASSERT_TRUE(DamageEntryData(zip, "DataFarvoyage/seq/a.seq"));
  DataArchive& archive = GetDataArchive();
  ASSERT_EQ(archive.password, kDataArchivePassword);

  auto read = [&](const std::string& path) {
    std::string text = "stale";
    archive.ReadFileToString(path, text);
    return text;
  };
  const int32_t before = archive.decryptions;
  {
    DataLoadScope load;
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(read("Font/a.ttf"), font) << round;
      EXPECT_EQ(read("Data/shader/a.vs"), shader) << round;  // another spelling, the same entry
      EXPECT_EQ(read("seq/a.seq"), "") << round;
      EXPECT_EQ(archive.lastFailure, "damaged entry (its CRC-32 does not match)") << round;
    }
    {
      DataLoadScope inner;  // a nested load ends without dropping the outer one's bytes
    }
    EXPECT_EQ(read("Font/a.ttf"), font);
    // Two entries once each; the damaged one is tried (at least once) on every read.
    EXPECT_GE(archive.decryptions - before, 2 + 3);
    EXPECT_LE(archive.decryptions - before, 2 + 3 * 2);
  }
  const int32_t afterLoad = archive.decryptions;
  EXPECT_EQ(read("Font/a.ttf"), font);
  EXPECT_EQ(read("Font/a.ttf"), font);
  EXPECT_EQ(archive.decryptions - afterLoad, 2);

  const int32_t f = static_cast<int32_t>(font.size()), s = static_cast<int32_t>(shader.size());
  EXPECT_EQ(reports, (std::vector<int32_t>{f, s, 0, f, s, 0, f, s, 0, f, f, f}));
}

// A prefetched load: every file the list names is decrypted once, by the worker or by a read that
// gets there first, and reads give the same bytes (and the same refusal for a damaged entry) as
// without it. Names the list lacks or the archive lacks are read as usual.
TEST_F(DataArchiveTest, PrefetchDecryptsEachListedFileOnceAhead) {
  const std::map<std::string, std::string> files = {
      {"music/a.mp3", NoiseBytes(300000)}, {"seq/a.seq", Compressible(500)}, {"shader/a.vs", Compressible(40)},
      {"Font/a.ttf", NoiseBytes(20000)},   {"seq/b.seq", "{}"},              {"unlisted.txt", "not in the list"}};
  std::map<std::string, std::string> packed = files;
  packed["csv/list.csv"] =
      "seq/a.seq;1;\r\nmusic/a.mp3;2;\nshader/a.vs;3;\nFont/a.ttf;4;\nshader/a.vs;3;\nmissing.bin;5;\n\n"
      "seq/b.seq;6;\n";
  Pack(packed);
  ASSERT_TRUE(DamageEntryData(scratch.path() + "/fixture.sts", "DataFarvoyage/seq/b.seq"));
  DataArchive& archive = GetDataArchive();
  const int32_t before = archive.decryptions;
  archive.BeginLoad();
  archive.Prefetch("csv/list.csv");
  archive.Prefetch("csv/list.csv");  // once per load
  auto read = [&](const std::string& path) {
    std::string text = "stale";
    archive.ReadFileToString(path, text);
    return text;
  };
  for (const char* path : {"seq/a.seq", "music/a.mp3", "shader/a.vs", "Font/a.ttf", "shader/a.vs", "unlisted.txt"})
    EXPECT_EQ(read(path), files.at(path)) << path;
  // The list's last read of a name took the kept bytes themselves: a read beyond the list decrypts.
  const int32_t beyond = archive.decryptions;
  EXPECT_EQ(read("shader/a.vs"), files.at("shader/a.vs"));
  EXPECT_EQ(archive.decryptions - beyond, 1);
  EXPECT_EQ(read("missing.bin"), "");
  EXPECT_EQ(archive.lastFailure, "not in the data archive");
  EXPECT_EQ(read("seq/b.seq"), "");
  EXPECT_EQ(archive.lastFailure, "damaged entry (its CRC-32 does not match)");
  archive.EndLoad();
  // The list and five listed files (the damaged one tried by the worker, the direct read or both,
  // and PhysicsFS), the unlisted file and the read beyond the list; nothing twice for the others.
  const int32_t count = archive.decryptions - before;
  EXPECT_GE(count, 1 + 4 + 1 + 2 + 1);
  EXPECT_LE(count, 1 + 4 + 1 + 3 + 1);

  // After the load nothing is kept, and a list outside a load prefetches nothing.
  archive.Prefetch("csv/list.csv");
  const int32_t afterLoad = archive.decryptions;
  EXPECT_EQ(read("Font/a.ttf"), files.at("Font/a.ttf"));
  EXPECT_EQ(archive.decryptions - afterLoad, 1);
}

std::mutex hookLock;
std::vector<std::string> hooked;
int loadEnds = 0;
void RecordPrefetched(const std::string& name, const char* data, int32_t size) {
  const std::lock_guard<std::mutex> guard(hookLock);
  hooked.push_back(name + "=" + std::string(data, static_cast<size_t>(size)));
}
void RecordLoadEnd() { ++loadEnds; }
size_t HookedCount() {
  const std::lock_guard<std::mutex> guard(hookLock);
  return hooked.size();
}

// Files named ahead of their reads: the hooks see each one once, with its bytes, on a worker
// before a read can have it, and the load's end once. Outside a load nothing is prefetched.
TEST_F(DataArchiveTest, PrefetchedFilesReachTheHooksBeforeTheirReads) {
  const std::string noise = NoiseBytes(3000);
  Pack({{"img/a.png", "AAAA"}, {"img/b.png", noise}, {"seq/c.seq", "{}"}});
  hooked.clear();
  loadEnds = 0;
  SetPrefetchHooks({&RecordPrefetched, &RecordLoadEnd});
  DataArchive& archive = GetDataArchive();
  archive.BeginLoad();
  const int32_t before = archive.decryptions;
  archive.PrefetchFiles({"img/a.png", "Data/img/b.png", "missing.png", "", "img/a.png"});
  for (int i = 0; i < 2000 && HookedCount() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string text;
  archive.ReadFileToString("img/b.png", text);
  EXPECT_EQ(text, noise);
  archive.ReadFileToString("img/a.png", text);
  EXPECT_EQ(text, "AAAA");
  EXPECT_EQ(archive.decryptions - before, 2);
  {
    const std::lock_guard<std::mutex> guard(hookLock);
    std::vector<std::string> seen = hooked;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"DataFarvoyage/img/a.png=AAAA", "DataFarvoyage/img/b.png=" + noise}));
  }
  EXPECT_EQ(loadEnds, 0);
  archive.EndLoad();
  EXPECT_EQ(loadEnds, 1);

  archive.PrefetchFiles({"seq/c.seq"});
  archive.ReadFileToString("seq/c.seq", text);
  EXPECT_EQ(text, "{}");
  EXPECT_EQ(HookedCount(), 2u);
  SetPrefetchHooks({});
}

// The archive's own decryption against PhysicsFS's, entry by entry: stored and deflated, of every
// byte value and of sizes around the cipher's 12-byte header.
TEST_F(DataArchiveTest, DirectReadsMatchPhysicsFs) {
  const std::map<std::string, std::string> files = {{"a.bin", AllByteValues()},      {"b.raw", NoiseBytes(200001)},
                                                    {"c.txt", Compressible(3000)},   {"d.txt", "x"},
                                                    {"e.txt", std::string(12, 'e')}, {"f.txt", ""}};
  Pack(files);
  DataArchive& archive = GetDataArchive();
  for (const auto& [path, content] : files) {
    const int32_t before = archive.decryptions;
    std::string text = "stale";
    archive.ReadFileToString(path, text);
    EXPECT_EQ(text, content) << path;
    EXPECT_EQ(archive.decryptions - before, 1) << path;  // no second try through PhysicsFS

    PHYSFS_File* file = PHYSFS_openRead(("DataFarvoyage/" + path + "$" + kDataArchivePassword).c_str());
    ASSERT_NE(file, nullptr) << path;
    std::string theirs(static_cast<size_t>(PHYSFS_fileLength(file)), '\0');
    EXPECT_EQ(PHYSFS_readBytes(file, theirs.data(), theirs.size()), static_cast<PHYSFS_sint64>(theirs.size()));
    PHYSFS_close(file);
    EXPECT_EQ(text, theirs) << path;
  }
}

TEST_F(DataArchiveTest, MissingFileAndEmptyPathGiveNothing) {
  Pack({{"seq/a.seq", "{}"}});
  DataArchive& archive = GetDataArchive();

  int32_t size = 99;
  EXPECT_EQ(archive.ReadFile("seq/missing.seq", size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(LastResolvedDataPath(), "DataFarvoyage/seq/missing.seq");
  EXPECT_FALSE(DataFileExists("seq/missing.seq"));
  // Names are case-sensitive.
  EXPECT_EQ(archive.ReadFile("SEQ/a.seq", size), nullptr);
  EXPECT_TRUE(DataFileExists("seq/a.seq"));
  EXPECT_EQ(reports, (std::vector<int32_t>{0, 0, 0, 0}));  // the loader bar still moves, by 0

  // An empty path returns at once: nothing is resolved and the loader bar is not told.
  reports.clear();
  size = 99;
  EXPECT_EQ(archive.ReadFile("", size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(DataFileExists(""));
  std::string text = "stale";
  archive.ReadFileToString("", text);
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(LastResolvedDataPath(), "DataFarvoyage/seq/a.seq");
}

TEST_F(DataArchiveTest, WrongPasswordReturnsNothingAndSaysWhy) {
  // Deflated, so that even a password that passes the one-byte check cannot yield the full length.
  Pack({{"shader/a.glsl", Compressible(2000)}}, "fixture.sts", "Another sentence of the wrong password.");
  DataArchive& archive = GetDataArchive();
  EXPECT_FALSE(archive.password.empty());  // mounted: the archive itself is fine

  const std::string logBefore = CopyLogText(GetLog());
  int32_t size = 99;
  char* data = archive.ReadFile("shader/a.glsl", size);
  EXPECT_EQ(data, nullptr);
  std::free(data);
  EXPECT_EQ(size, 0);
  std::string text = "stale";
  archive.ReadFileToString("shader/a.glsl", text);
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(DataFileExists("shader/a.glsl"));  // the name is there; its bytes are not readable
  EXPECT_EQ(reports, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_NE(
      CopyLogText(GetLog()).find(
          "[Archive] Can't read DataFarvoyage/shader/a.glsl from the data archive ./fixture.sts: wrong password\n",
          logBefore.size()),
      std::string::npos);
  EXPECT_EQ(archive.lastFailure, "wrong password");
}

TEST_F(DataArchiveTest, EntriesCannotBeReadWithoutThePassword) {
  Pack({{"a.txt", "secret"}});
  GetDataArchive();
  PHYSFS_File* plain = PHYSFS_openRead("DataFarvoyage/a.txt");
  EXPECT_EQ(plain, nullptr);
  if (plain) PHYSFS_close(plain);
}

TEST_F(DataArchiveTest, UnmountedArchiveFindsNothingAndIsNotRetried) {
  // Before any archive object exists, PhysicsFS is not even initialised.
  EXPECT_FALSE(DataFileExists("a.txt"));
  EXPECT_EQ(reports, (std::vector<int32_t>{0}));

  DataArchive& archive = GetDataArchive();  // ./fixture.sts does not exist yet
  EXPECT_TRUE(archive.password.empty());
  int32_t size = 99;
  EXPECT_EQ(archive.ReadFile("a.txt", size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(DataFileExists("a.txt"));

  Pack({{"a.txt", "late"}});
  EXPECT_EQ(GetDataArchive().ReadFile("a.txt", size), nullptr);
  EXPECT_EQ(size, 0);
}

TEST_F(DataArchiveTest, SecondObjectFindsTheArchiveMounted) {
  Pack({{"a.txt", "one"}});
  GetDataArchive();
  DataArchive second;
  EXPECT_EQ(second.password, kDataArchivePassword);
  char** paths = PHYSFS_getSearchPath();
  int count = 0;
  for (char** p = paths; *p; ++p) ++count;
  PHYSFS_freeList(paths);
  EXPECT_EQ(count, 1);
  std::string text;
  second.ReadFileToString("a.txt", text);
  EXPECT_EQ(text, "one");
}

// Lengths in the central directory that the entry cannot deliver: more bytes than it holds (a
// short read), and more than a 32-bit size can carry (nothing is allocated for those).
TEST_F(DataArchiveTest, CorruptLengthsGiveNothing) {
  const std::string kept = "kept entry";
  Pack({{"a.bin", Compressible(500)}, {"b.txt", kept}, {"c.bin", Compressible(100)}});
  std::string zip = ReadDiskFile(scratch.path() + "/fixture.sts");
  const std::map<std::string, uint32_t> claimed = {{"DataFarvoyage/a.bin", 0}, {"DataFarvoyage/c.bin", 0x80000000u}};
  int patched = 0;
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    const uint16_t nameLength = static_cast<uint8_t>(zip[at + 28]) | static_cast<uint8_t>(zip[at + 29]) << 8;
    const auto entry = claimed.find(zip.substr(at + 46, nameLength));
    if (entry == claimed.end()) continue;
    uint32_t length = 0;
    std::memcpy(&length, &zip[at + 24], 4);
    length = entry->second != 0 ? entry->second : length + 1000;
    std::memcpy(&zip[at + 24], &length, 4);
    ++patched;
  }
  ASSERT_EQ(patched, 2);
  scratch.Write("fixture.sts", zip);

  DataArchive& archive = GetDataArchive();
  for (const char* path : {"a.bin", "c.bin"}) {
    int32_t size = 99;
    char* data = archive.ReadFile(path, size);
    EXPECT_EQ(data, nullptr) << path;
    std::free(data);
    EXPECT_EQ(size, 0) << path;
  }
  std::string text;
  archive.ReadFileToString("b.txt", text);
  EXPECT_EQ(text, kept);
  EXPECT_EQ(reports, (std::vector<int32_t>{0, 0, static_cast<int32_t>(kept.size())}));
}

// What PhysicsFS hands over unchecked: an entry whose bytes were damaged on disk (it decrypts and
// reads, to the wrong bytes), an entry added without the key, and a whole archive packed without
// it. Each is refused with a line naming it; the loader bar moves by 0 and the other entries read.
TEST_F(DataArchiveTest, DamagedOrUnencryptedEntriesAreRefusedAndTheRestStillRead) {
  const std::string kept = "kept entry";
  Pack({{"seq/a.seq", "{\"Tracks\": []}"}, {"shader/b.glsl", Compressible(300)}, {"c.txt", kept}});
  const std::string zip = scratch.path() + "/fixture.sts";
  ASSERT_TRUE(DamageEntryData(zip, "DataFarvoyage/seq/a.seq"));  // stored: it reads, to wrong bytes
  ASSERT_TRUE(DamageEntryData(zip, "DataFarvoyage/shader/b.glsl"));  // deflated
  scratch.Write("plain/DataFarvoyage/d.txt", "added later without the key");
  std::string output;
  ASSERT_EQ(RunCommand("cd '" + scratch.path() + "/plain' && zip -q '" + zip + "' DataFarvoyage/d.txt", output), 0)
      << output;

  DataArchive& archive = GetDataArchive();
  ASSERT_EQ(archive.password, kDataArchivePassword);
  const struct {
    const char* path;
    const char* cause;  // null: any cause, as long as the entry is named
  } refused[] = {{"seq/a.seq", "damaged entry (its CRC-32 does not match)"},
                 {"shader/b.glsl", nullptr},
                 {"d.txt", "the entry is not encrypted with the show's key"}};
  for (const auto& r : refused) {
    const std::string logBefore = CopyLogText(GetLog());
    int32_t size = 99;
    char* data = archive.ReadFile(r.path, size);
    EXPECT_EQ(data, nullptr) << r.path;
    std::free(data);
    EXPECT_EQ(size, 0) << r.path;
    const std::string line = std::string("[Archive] Can't read DataFarvoyage/") + r.path +
                             " from the data archive ./fixture.sts: " + (r.cause ? r.cause : "");
    EXPECT_NE(CopyLogText(GetLog()).find(line, logBefore.size()), std::string::npos)
        << line << "\n" << CopyLogText(GetLog()).substr(logBefore.size());
    if (r.cause) {
      EXPECT_EQ(archive.lastFailure, r.cause);
    }
  }
  std::string text;
  archive.ReadFileToString("c.txt", text);
  EXPECT_EQ(text, kept);
  EXPECT_EQ(reports, (std::vector<int32_t>{0, 0, 0, static_cast<int32_t>(kept.size())}));
}

// Headers that disagree with the archive's directory on an entry that has a data descriptor (as
// the packer writes every entry): PhysicsFS then acts as if the entry were not there. The read says
// the entry is damaged and why, once, through the loading list's prefetch as through a plain read,
// and the other entries still read.
TEST_F(DataArchiveTest, EntriesWhoseHeadersDisagreeAreReportedDamagedNotMissing) {
  const std::string kept = "kept entry";
  Pack({{"a.txt", "first entry"}, {"b.bin", Compressible(200)}, {"c.txt", "third entry"}, {"d.txt", kept},
        {"list.csv", "a.txt;1;\nb.bin;1;\nc.txt;1;\nd.txt;1;\n"}});
  const struct {
    const char* path;
    bool local;      // patch the local header instead of the directory
    size_t offset;   // of the field in that record
    const char* cause;
  } damaged[] = {
      {"a.txt", false, 16, "damaged entry (its CRC-32 in the archive's directory differs from its local header's)"},
      {"b.bin", false, 24, "damaged entry (its size in the archive's directory differs from its local header's)"},
      {"c.txt", true, 14, "damaged entry (its CRC-32 in the archive's directory differs from its local header's)"},
  };
  std::string zip = ReadDiskFile(scratch.path() + "/fixture.sts");
  for (const auto& d : damaged) {
    const std::string name = std::string("DataFarvoyage/") + d.path;
    size_t record = std::string::npos;
    for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
      const uint16_t nameLength = static_cast<uint8_t>(zip[at + 28]) | static_cast<uint8_t>(zip[at + 29]) << 8;
      if (zip.compare(at + 46, nameLength, name) == 0 && nameLength == name.size()) record = at;
    }
    ASSERT_NE(record, std::string::npos) << name;
    ASSERT_NE(static_cast<uint8_t>(zip[record + 8]) & 8, 0) << name << " has no data descriptor";
    uint32_t local = 0;
    std::memcpy(&local, &zip[record + 42], 4);
    zip[(d.local ? local : record) + d.offset] ^= 0x5a;
  }
  scratch.Write("fixture.sts", zip);

  DataArchive& archive = GetDataArchive();
  ASSERT_EQ(archive.password, kDataArchivePassword);
  const size_t logStart = CopyLogText(GetLog()).size();
  auto readAll = [&](const char* how) {
    for (const auto& d : damaged) {
      int32_t size = 99;
      char* data = archive.ReadFile(d.path, size);
      EXPECT_EQ(data, nullptr) << how << " " << d.path;
      std::free(data);
      EXPECT_EQ(size, 0) << how << " " << d.path;
      EXPECT_EQ(archive.lastFailure, d.cause) << how << " " << d.path;
      EXPECT_TRUE(DataFileExists(d.path)) << how << " " << d.path;
    }
    std::string text;
    archive.ReadFileToString("d.txt", text);
    EXPECT_EQ(text, kept) << how;
  };
  readAll("plain read");
  {
    DataLoadScope load;
    archive.Prefetch("list.csv");
    readAll("prefetched");
  }
  const std::string log = CopyLogText(GetLog()).substr(logStart);
  for (const auto& d : damaged) {
    const std::string line = std::string("[Archive] Can't read DataFarvoyage/") + d.path +
                             " from the data archive ./fixture.sts: " + d.cause + "\n";
    const size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << line << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged twice: " << line;
  }
}

TEST_F(DataArchiveTest, UnencryptedArchiveIsNotOpened) {
  scratch.Write("plain/DataFarvoyage/a.txt", "plain text");
  ASSERT_TRUE(PackPlainArchive(scratch.path() + "/plain", scratch.path() + "/fixture.sts"));
  const std::string logBefore = CopyLogText(GetLog());
  DataArchive& archive = GetDataArchive();
  EXPECT_TRUE(archive.password.empty());
  EXPECT_NE(CopyLogText(GetLog()).find("[Archive] Can't open the data archive ./fixture.sts (looked for in " +
                                           scratch.path() + "): it is not encrypted with the show's key\n",
                                       logBefore.size()),
            std::string::npos)
      << CopyLogText(GetLog()).substr(logBefore.size());
  // Nothing of it is read, not even as plain text.
  int32_t size = 99;
  EXPECT_EQ(archive.ReadFile("a.txt", size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(DataFileExists("a.txt"));
  EXPECT_EQ(archive.lastFailure, "the data archive ./fixture.sts is not open");
}

// The archive that the build packs next to the program: mounted and read the way the program does.
TEST_F(DataArchiveTest, ShowArchiveHoldsTheDataAndTheLoadingList) {
  const std::string archiveFile = BinaryDir() + "/Lumicraft-Nocturn.sts";
  ASSERT_TRUE(fs::exists(archiveFile)) << "the build packs it (target data_archive)";
  fs::current_path(BinaryDir());
  ArchivePath = "./Lumicraft-Nocturn.sts";
  DataArchive& archive = GetDataArchive();
  ASSERT_EQ(archive.password, kDataArchivePassword);

  const std::string dataDir = SourceDir() + "/data/DataFarvoyage";
  std::string text;
  archive.ReadFileToString("seq/_DemoFull_.seq", text);
  EXPECT_EQ(text, ReadDiskFile(dataDir + "/seq/_DemoFull_.seq"));

  // Every line of the loading list names a file of the archive with its exact byte count.
  std::string list;
  archive.ReadFileToString("csv/demo.csv", list);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.rfind("seq/_DemoFull_.seq;", 0), 0u) << list;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find(';'), second = line.find(';', first + 1);
    ASSERT_NE(second, std::string::npos) << line;
    int32_t size = -1;
    char* data = archive.ReadFile(line.substr(0, first), size);
    EXPECT_NE(data, nullptr) << line;
    std::free(data);
    EXPECT_EQ(std::to_string(size), line.substr(first + 1, second - first - 1)) << line;
  }

  // Every data file is in the archive, and no entry opens without the password.
  for (const auto& entry : fs::recursive_directory_iterator(dataDir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = "DataFarvoyage/" + fs::relative(entry.path(), dataDir).generic_string();
    EXPECT_TRUE(PHYSFS_exists(name.c_str())) << name;
    PHYSFS_File* plain = PHYSFS_openRead(name.c_str());
    EXPECT_EQ(plain, nullptr) << name;
    if (plain) PHYSFS_close(plain);
  }

  std::string output;
  EXPECT_EQ(RunCommand("unzip -l '" + archiveFile + "'", output), 0) << output;
  EXPECT_NE(output.find("DataFarvoyage/seq/_DemoFull_.seq"), std::string::npos) << output;
  EXPECT_NE(output.find("DataFarvoyage/csv/demo.csv"), std::string::npos) << output;
  EXPECT_NE(RunCommand("unzip -p '" + archiveFile + "' DataFarvoyage/seq/_DemoFull_.seq < /dev/null", output), 0)
      << output;
  EXPECT_NE(RunCommand("unzip -P wrong -p '" + archiveFile + "' DataFarvoyage/seq/_DemoFull_.seq", output), 0)
      << output;
}
// The build's packing step: the loading list has one line per read of the load, following the
// references from the timeline item by item (a file named twice is read twice, but a font of two
// test scenes or two texts once: the font cache reads it; the font of two boot texts once: they
// share its glyph atlas; a text drawn in the stroke font reads none; the font of two bitmap texts
// twice, but a file that is no font once: it is refused at its first read;
// a texture slot's picture that a texture variable already holds none).
TEST_F(DataArchiveTest, PackingListsTheFilesTheLoadReads) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const std::map<std::string, std::string> files = {
      {"seq/_DemoFull_.seq",
       "{\"Tracks\": [{\"Items\": [{\"FX\": {\"Class\": \"fxShader\", \"Properties\": {"
       "\"Fragment\": \"Data/shader/a.fs\", \"Texture\": \"img/a.png\", \"Missing\": \"img/none.png\","
       "\"Again\": \"DataFarvoyage/img/a.png\", \"Sequence\": \"seq/inner.seq\", \"Slot.TexFile\": \"img/v.png\"}}},"
       "{\"FX\": {\"Class\": \"fxBasicScene\"}}, {\"FX\": {\"Class\": \"fxBasicScene\"}},"
       "{\"FX\": {\"Class\": \"fxText\", \"Properties\": {\"Font\": \"font/other.ttf\"}}},"
       "{\"FX\": {\"Class\": \"fxText\", \"Properties\": {\"Font\": \"font/other.ttf\"}}},"
       "{\"FX\": {\"Class\": \"fxText\", \"Properties\": {\"Render Simplex\": true,"
       "\"Font\": \"font/simplex.ttf\"}}},"
       "{\"FX\": {\"Class\": \"fxBootText\", \"Properties\": {\"Font\": \"font/boot.ttf\", \"TextFile\": \"\"}}},"
       "{\"FX\": {\"Class\": \"fxBootText\", \"Properties\": {\"Font\": \"font/boot.ttf\", \"TextFile\": \"\"}}},"
       "{\"FX\": {\"Class\": \"fxTextStash\", \"Properties\": {\"Font\": \"font/stash.ttf\"}}},"
       "{\"FX\": {\"Class\": \"fxTextStash\", \"Properties\": {\"Font\": \"font/stash.ttf\"}}},"
       "{\"FX\": {\"Class\": \"fxTextStash\", \"Properties\": {\"Font\": \"font/notafont.ttf\"}}},"
       "{\"FX\": {\"Class\": \"fxTextStash\", \"Properties\": {\"Font\": \"font/notafont.ttf\"}}}]}]}"},
      {"font/boot.ttf", "boot"},
      {"font/stash.ttf", std::string("\0\1\0\0font", 8)},
      {"font/notafont.ttf", "text"},
      {"font/other.ttf", "other"},
      {"font/simplex.ttf", "unread"},
      {"Font/Retronoid.ttf", "font"},
      {"img/Shadertoy/Pebbles512.png", png},
      {"shader/a.fs", "SHADER_HEADER\n#include \"shader/common.glsl\"\nvoid main() {}\n"},
      {"shader/common.glsl", "float common;\n"},
      // Read by a shader item that names no vertex stage.
      {"shader/_lumicraft/_Default.vs", "SHADER_HEADER\nvoid main() {}\n"},
      // Nested deeper than Python's own JSON parser goes: its references are still found.
      {"seq/inner.seq", "{\"Text\": \"./Data/txt/t.txt\", \"Self\": \"seq/inner.seq\", \"Deep\": " +
                            std::string(5000, '[') + std::string(5000, ']') + "}"},
      {"txt/t.txt", "text"},
      {"img/a.png", png},
      {"unused/u.txt", "\"seq/_DemoFull_.seq\""},
      // A texture variable's picture is in the image cache before the load: a slot naming it reads nothing.
      {"VariableConfig.json", "[{\"Name\": \"Var_Tex1\", \"Texs\": [{\"file\": \"img/v.png\", \"slot\": 0}]}]"},
      {"img/v.png", png},
      {"csv/demo.csv", "stale;1;\n"},
  };
  for (const auto& [path, content] : files) scratch.Write("data/DataFarvoyage/" + path, content);
  const std::string command = "python3 '" + SourceDir() +
                              "/scripts/pack-data.py' --data-root data --folder DataFarvoyage"
                              " --timeline seq/_DemoFull_.seq --list csv/demo.csv --password-header '" +
                              SourceDir() + "/src/core/DataArchive.h' --stage stage --archive fixture.sts";
  std::string output;
  ASSERT_EQ(RunCommand(command, output), 0) << output;

  DataArchive& archive = GetDataArchive();
  std::string list;
  archive.ReadFileToString("csv/demo.csv", list);
  EXPECT_EQ(list.rfind("seq/_DemoFull_.seq;", 0), 0u) << list;  // the first read of the load
  std::multimap<std::string, std::string> listed;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find(';');
    EXPECT_EQ(line.back(), ';') << line;
    listed.emplace(line.substr(0, first), line.substr(first + 1, line.size() - first - 2));
  }
  const std::multimap<std::string, std::string> expected = {
      {"seq/_DemoFull_.seq", std::to_string(files.at("seq/_DemoFull_.seq").size())},
      {"shader/a.fs", std::to_string(files.at("shader/a.fs").size())},
      {"shader/common.glsl", std::to_string(files.at("shader/common.glsl").size())},
      {"seq/inner.seq", std::to_string(files.at("seq/inner.seq").size())},
      {"txt/t.txt", "4"},
      {"img/a.png", "16"},
      {"img/a.png", "16"},
      {"shader/_lumicraft/_Default.vs", std::to_string(files.at("shader/_lumicraft/_Default.vs").size())},
      {"img/Shadertoy/Pebbles512.png", "16"},
      {"img/Shadertoy/Pebbles512.png", "16"},
      {"Font/Retronoid.ttf", "4"},
      {"font/other.ttf", "5"},
      {"font/boot.ttf", "4"},
      {"font/stash.ttf", "8"},
      {"font/stash.ttf", "8"},
      {"font/notafont.ttf", "4"},
  };
  EXPECT_EQ(listed, expected) << list;

  // Unlisted files are packed too; the generated list replaces the one in the folder.
  std::string text;
  archive.ReadFileToString("unused/u.txt", text);
  EXPECT_EQ(text, files.at("unused/u.txt"));
  archive.ReadFileToString("img/a.png", text);
  EXPECT_EQ(text, png);

  // Without its timeline the list is empty, and the loader bar then stays off.
  fs::remove(scratch.path() + "/data/DataFarvoyage/seq/_DemoFull_.seq");
  ASSERT_EQ(RunCommand(command, output), 0) << output;
  EXPECT_NE(output.find("loading list is empty"), std::string::npos) << output;
  EXPECT_EQ(ReadDiskFile(scratch.path() + "/stage/DataFarvoyage/csv/demo.csv"), "");
}
}  // namespace
