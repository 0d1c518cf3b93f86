// How the shader loaders read stage and include files: through the data archive by default, or
// through a reader that tests install to feed sources directly.
#pragma once

#include <string>

// Reads a whole data file (path relative to the data folder); resolvedPath receives the archive
// name that was read. Leaves text empty when the file is missing or empty.
using ShaderFileReader = void (*)(const std::string& path, std::string& text, std::string& resolvedPath);
// Replaces the reader; null restores the data-archive reader.
void SetShaderFileReader(ShaderFileReader reader);
// failure, when given, receives why nothing was read (empty when text was filled): the archive's
// cause, "the file is empty", or "not found or empty" from a reader that cannot tell.
void ReadShaderFile(const std::string& path, std::string& text, std::string& resolvedPath,
                    std::string* failure = nullptr);
