// What a timeline's load reads against what the data packer lists for it: the reads are recorded as
// the loading list writes its lines ("DataFarvoyage/<name>;<bytes>;"), and the list is the one the
// build made for the timeline (timeline_loading_list in this folder's CMakeLists.txt).
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/DataArchive.h"
#include "model/Sequence.h"
#include "support/TestPaths.h"

namespace loading_list {

inline std::vector<std::string>& Recorded() {
  static std::vector<std::string> reads;
  return reads;
}

inline void Record(int32_t bytes) {
  if (bytes > 0) Recorded().push_back(LastResolvedDataPath() + ";" + std::to_string(bytes) + ";");
}

// Loads the timeline into root and returns its reads, sorted; false from the load fails the test.
inline std::vector<std::string> LoadAndRecord(Sequence& root, const char* timeline, bool& loaded) {
  Recorded().clear();
  SetDataReadObserver(&Record);
  loaded = root.LoadSequence(timeline, true, true);
  SetDataReadObserver(nullptr);
  std::vector<std::string> reads = Recorded();
  std::sort(reads.begin(), reads.end());
  return reads;
}

// The build's list for the timeline registered under name, sorted.
inline std::vector<std::string> Built(const std::string& name) {
  std::ifstream file(BinaryDir() + "/tests/production/" + name + "-stage/DataFarvoyage/csv/" + name + ".csv");
  std::vector<std::string> listed;
  for (std::string line; std::getline(file, line);)
    if (!line.empty()) listed.push_back("DataFarvoyage/" + line);
  std::sort(listed.begin(), listed.end());
  return listed;
}

// How many of the lines name this archive file.
inline int64_t CountOf(const std::vector<std::string>& lines, const std::string& name) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(name + ";", 0) == 0; });
}

}  // namespace loading_list
