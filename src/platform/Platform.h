// Portable stand-ins for the operating-system services that the engine uses:
// process command line, debugger output, clock, sleeping, the shell and loaded modules.
// Nothing outside this folder includes OS headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The process command line as one text: argv joined with single spaces, argv[0] included.
// The entry point records it once; tests may replace it.
void SetCommandLine(int argc, const char* const* argv);
void SetCommandLineText(const std::string& text);
const std::string& GetCommandLine();

// One log line to the debugger output (stderr here).
void DebugOutput(const char* text);

// Steady clock in nanoseconds since an arbitrary start; never goes backwards.
int64_t SteadyNanoseconds();
void SleepMilliseconds(int milliseconds);

// Opens a URL with the desktop's handler; does nothing when none is installed.
void ShellOpen(const char* url);
// The folder that holds the running program (no trailing '/'); empty when it cannot be told.
std::string ExecutableFolder();

// Keeps every shared module already loaded whose path contains one of the fragments mapped until
// the process ends, whatever unloads it later. Modules not loaded yet are left alone.
void KeepLoadedModulesMatching(const std::vector<std::string>& fragments);

}  // namespace platform
