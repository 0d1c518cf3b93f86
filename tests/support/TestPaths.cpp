// Test locations are fixed when the tests are configured.
#include "support/TestPaths.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>

std::string SourceDir() { return NOCTURN_SOURCE_DIR; }
std::string BinaryDir() { return NOCTURN_BINARY_DIR; }
std::string NocturnExecutable() { return BinaryDir() + "/nocturn"; }

int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  // stderr is redirected into the pipe, so output gets both streams in the order written.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> chunk{};
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
  const int status = pclose(pipe);
  // A command ended by a signal, like a failed popen, gives -1 rather than an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
