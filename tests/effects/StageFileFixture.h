// Stage files for the shader-file reader held in memory by the test, and the shipped files of the
// data folder read straight from the source tree.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/TestPaths.h"

// The test's stage files by data path; a test fills it before it installs ReadStageFile.
inline std::map<std::string, std::string>& StageFiles() {
  static std::map<std::string, std::string> files;
  return files;
}

// A shader-file reader over StageFiles: a path it does not hold reads as missing.
inline void ReadStageFile(const std::string& path, std::string& text, std::string& resolvedPath) {
  const auto found = StageFiles().find(path);
  if (found == StageFiles().end()) return;
  text = found->second;
  resolvedPath = "DataFarvoyage/" + path;
}

inline std::string ShippedDataFile(const std::string& path) {
  std::ifstream in(SourceDir() + "/data/DataFarvoyage/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
