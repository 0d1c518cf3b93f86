// Locations that tests need: the source tree, the build tree and the program.
#pragma once

#include <string>

std::string SourceDir();
std::string BinaryDir();
std::string NocturnExecutable();

// Runs a command line, returns its exit code and fills output with what it wrote to stdout and stderr.
int RunCommand(const std::string& command, std::string& output);
