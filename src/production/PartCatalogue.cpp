// The part catalogue and its files: read from the archive, written to the disk under the data folder
// by the ship editor. Results go to the editor's part status line; a file that cannot be read whole
// is also said in the engine log, with its cause.
#include "production/PartCatalogue.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <streambuf>

#include "core/DataArchive.h"
#include "core/LogConsole.h"

const char* const kPartCatalogueNames[kPartCatalogueSize] = {
    "hull.knuckle",      "hull.joined",      "hull.horse",       "hull.lump",           "Fin Wing",
    "G block",           "Bridge.BeerBelly", "Bracket Engine",   "Block Engine single", "Bridge-1",
    "eng.body.splt.001", "eng.body.split",   "hull.beard",       "hull.block_split",    "hull.split",
    "Med Gun",           "Small Gun.001",    "Squirtgun",        "Turret Set",          "bridge.compact",
    "PE-Wing",           "Fish Engine",      "eng.strut.foot",   "eng.strut.vacuum",    "eng.body.Y-block",
    "Cube Engine",       "Dog Ear",          "double-block.001", "hull.cruise",         "Fore-Bridge"};

std::vector<ObjPart*> PartCatalogue;

namespace {

// An input stream over bytes in memory that can tell its length (the part reader bounds its counts
// by it) without copying them.
class MemoryReadBuffer : public std::streambuf {
 public:
  MemoryReadBuffer(char* data, size_t size) { setg(data, data, data + size); }

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    char* base = dir == std::ios_base::beg ? eback() : dir == std::ios_base::cur ? gptr() : egptr();
    if (offset < eback() - base || offset > egptr() - base) return pos_type(off_type(-1));
    setg(eback(), base + offset, egptr());
    return pos_type(gptr() - eback());
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }
};

void SetStatus(PartStatus& status, int32_t index, const char* what, bool damaged) {
  status.text = "Part " + std::to_string(index) + what + (damaged ? " (damaged)" : "");
  status.countdown = kPartStatusFrames;
}

}  // namespace

std::string PartFilePath(int32_t index, const std::string& name, bool reset) {
  if (index < 0 || index > 99) return {};
  std::string path = reset ? "mood/Spaceship/.work/" : "mood/Spaceship/";
  path += static_cast<char>('0' + index / 10);
  path += static_cast<char>('0' + index % 10);
  return path + "." + name + ".part";
}

bool LoadPart(PartStatus& status, int32_t index, const char* name, bool reset) {
  // Only the entry after the last may be made: an entry elsewhere would sit at a position other
  // than its index, and every later load of that index would append another.
  const int32_t size = static_cast<int32_t>(PartCatalogue.size());
  if (!name || index < 0 || index > size || index > 99) return false;
  if (index == size) PartCatalogue.push_back(nullptr);
  ObjPart*& entry = PartCatalogue[static_cast<size_t>(index)];
  if (!entry) entry = new ObjPart(name, index);

  int32_t bytes = 0;
  const std::string path = PartFilePath(index, name, reset);
  DataArchive& archive = GetDataArchive();
  char* data = archive.ReadFile(path, bytes);
  if (!data || bytes <= 0) {
    std::free(data);
    // Said once per load (the catalogue is filled once): a machine built from it lacks that part.
    LogPrintf(GetLog(), "[Parts] Can't read part %d from %s: %s; the part stays as it was\n", index, path.c_str(),
              data ? "the file is empty" : archive.lastFailure.c_str());
    return false;
  }
  entry->ClearGeometry();
  MemoryReadBuffer buffer(data, static_cast<size_t>(bytes));
  std::istream in(&buffer);
  std::string why;
  const bool whole = entry->Read(in, &why);
  std::free(data);
  if (!whole)
    LogPrintf(GetLog(), "[Parts] Part %d from %s is damaged: %s; kept what was whole\n", index, path.c_str(),
              why.c_str());
  SetStatus(status, index, reset ? " Reset" : " Loaded", !whole);
  return true;
}

bool SavePart(PartStatus& status, int32_t index, const char* name) {
  if (!name || index < 0 || index >= static_cast<int32_t>(PartCatalogue.size()) || index > 99) return false;
  ObjPart* part = PartCatalogue[static_cast<size_t>(index)];
  if (!part) return false;
  const std::string path = MakeDataPath(PartFilePath(index, name, false));
  const std::string temporary = path + ".tmp";
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    written = part->Write(out);
    out.close();
    written = written && !out.fail();
  }
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  SetStatus(status, index, " Saved", false);
  return true;
}

void LoadPartCatalogue(PartStatus& status) {
  if (!PartCatalogue.empty()) return;
  PartCatalogue.reserve(kPartCatalogueSize);
  for (int32_t i = 0; i < kPartCatalogueSize; ++i) LoadPart(status, i, kPartCatalogueNames[i], false);
}

void ReleasePartCatalogue() {
  for (ObjPart* part : PartCatalogue) delete part;
  std::vector<ObjPart*>().swap(PartCatalogue);
}
