// The data-file seam of the variable and seed readers; the data archive by default.
#include "model/VariableDataSource.h"

#include "core/DataArchive.h"

namespace {

DataTextReader& InstalledReader() {
  static DataTextReader reader;
  return reader;
}

}  // namespace

bool ReadDataText(const std::string& path, std::string& text) {
  text.clear();
  if (InstalledReader()) return InstalledReader()(path, text);
  GetDataArchive().ReadFileToString(path, text);
  return !text.empty();
}

void SetDataTextReader(DataTextReader reader) { InstalledReader() = std::move(reader); }
