// Linux implementations of the services declared in Platform.h.
#include "platform/Platform.h"

#include <dlfcn.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

// Passed to posix_spawnp so that the opener inherits this process's environment.
extern char** environ;

namespace platform {

namespace {
// A function-local static exists on first use, whatever the static initialisation order; the
// setters and GetCommandLine share this one text.
std::string& CommandLineStore() {
  static std::string text;
  return text;
}
}  // namespace

void SetCommandLine(int argc, const char* const* argv) {
  std::string text;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) text += ' ';
    // A null argv entry adds an empty word, so {"demo", null, "-loop"} gives "demo  -loop" with
    // two spaces.
    text += argv[i] ? argv[i] : "";
  }
  // Replaces rather than appends, so each call discards the text of the previous one.
  CommandLineStore() = text;
}

void SetCommandLineText(const std::string& text) { CommandLineStore() = text; }

const std::string& GetCommandLine() { return CommandLineStore(); }

void DebugOutput(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMilliseconds(int milliseconds) {
  // A negative count is treated as 0 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0));
}

void ShellOpen(const char* url) {
  if (!url) return;
  pid_t pid = 0;
  char program[] = "xdg-open";
  char* args[] = {program, const_cast<char*>(url), nullptr};
  // When the spawn fails, for example with no xdg-open on the PATH, nothing happens and no reaper
  // thread starts.
  if (posix_spawnp(&pid, program, nullptr, nullptr, args, environ) == 0) {
    // Reap it in the background so that no zombie is left behind.
    std::thread([pid] { int status = 0; waitpid(pid, &status, 0); }).detach();
  }
}

std::string ExecutableFolder() {
  char path[4096];
  // readlink writes no terminator, so the returned length alone builds the string.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  const std::string program(path, static_cast<size_t>(length));
  const size_t slash = program.rfind('/');
  // "/usr/bin/demo" gives "/usr/bin"; a path with no slash gives the empty text.
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

namespace {
// Called once per loaded object; returning 0 keeps dl_iterate_phdr walking through every module.
int PinMatchingModule(dl_phdr_info* info, size_t, void* data) {
  const char* name = info->dlpi_name;
  // The main program reports an empty name and is skipped.
  if (!name || !*name) return 0;
  for (const std::string& fragment : *static_cast<const std::vector<std::string>*>(data)) {
    if (std::strstr(name, fragment.c_str())) {
      // NOLOAD: only a module already loaded; NODELETE: a later dlclose keeps it mapped.
      dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
      // At most one dlopen per module, even when several fragments match its path.
      break;
    }
  }
  return 0;
}
}  // namespace

void KeepLoadedModulesMatching(const std::vector<std::string>& fragments) {
  // The cast only fits the void* parameter; the callback reads the vector through a const pointer.
  dl_iterate_phdr(PinMatchingModule, const_cast<std::vector<std::string>*>(&fragments));
}

}  // namespace platform
