// Stage and include files come from the mounted data archive (made on first use, kept until exit).
#include "shaders/ShaderFiles.h"

#include "core/DataArchive.h"

namespace {
void ReadFromArchive(const std::string& path, std::string& text, std::string& resolvedPath) {
  GetDataArchive().ReadFileToString(path, text);
  resolvedPath = LastResolvedDataPath();
}

ShaderFileReader currentReader = ReadFromArchive;
}  // namespace

void SetShaderFileReader(ShaderFileReader reader) { currentReader = reader ? reader : ReadFromArchive; }

void ReadShaderFile(const std::string& path, std::string& text, std::string& resolvedPath, std::string* failure) {
  text.clear();
  resolvedPath.clear();
  currentReader(path, text, resolvedPath);
  if (!failure) return;
  failure->clear();
  if (!text.empty()) return;
  if (currentReader != ReadFromArchive) {
    *failure = "not found or empty";
    return;
  }
  const std::string& cause = GetDataArchive().lastFailure;
  *failure = cause.empty() ? "the file is empty" : cause;
}
