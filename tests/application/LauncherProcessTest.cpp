// The real program with "-launcher": its launcher window (the production's title, 500 by 400)
// opens and waits for the viewer instead of starting the show.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Platform.h"
#include "AppTestSupport.h"
#include "support/TestPaths.h"

extern char** environ;

namespace {
// Width and height of a window dump in X's dump format (big-endian header words 4 and 5), or
// false when no window of that name exists.
bool DumpWindowSize(const std::string& name, const std::string& dumpPath, uint32_t& width, uint32_t& height) {
  std::string output;
  if (RunCommand("xwd -silent -name '" + name + "' -out '" + dumpPath + "'", output) != 0) return false;
  FILE* file = std::fopen(dumpPath.c_str(), "rb");
  if (!file) return false;
  unsigned char header[24] = {};
  const bool complete = std::fread(header, 1, sizeof(header), file) == sizeof(header);
  std::fclose(file);
  auto word = [&](int index) {
    const unsigned char* b = header + index * 4;
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  };
  width = word(4);
  height = word(5);
  return complete;
}
}  // namespace

TEST(LauncherProcess, OpensTheLauncherWindowAndWaits) {
  const std::string program = NocturnExecutable();
  const char* const argv[] = {program.c_str(), "-launcher", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);

  // Other tests may show a window of the same title meanwhile: look for the launcher's size.
  const std::string dumpPath = BinaryDir() + "/launcher_process_test.xwd";
  bool found = false;
  uint32_t width = 0, height = 0;
  for (int attempt = 0; attempt < 200 && !found; ++attempt) {
    found =
        DumpWindowSize("Kalmeria 2023 - Lumicraft - NOCTURN", dumpPath, width, height) && width == 500 && height == 400;
    if (!found) platform::SleepMilliseconds(100);
  }
  int status = 0;
  // Still running: the launcher waits for "START DEMO" or its window being closed.
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  std::remove(dumpPath.c_str());
  EXPECT_TRUE(found) << "last window seen: " << width << "x" << height;
}

// Escape in the launcher window leaves it as closing it does: the player says so and ends with
// status 1. The launcher never ends by itself, so that line proves the key arrived; a window that
// never appears fails the test, and a watchdog stops a player that never saw the key.
TEST(LauncherProcess, EscapeClosesTheLauncher) {
  std::string output;
  const int code = RunPlayerPressingEscape("-launcher", output);
  ASSERT_EQ(output.find("no player window"), std::string::npos) << output;
  EXPECT_EQ(code, 1) << output;
  EXPECT_NE(output.find("[Launcher] Escape pressed: closed without starting the demo\n"), std::string::npos) << output;
}
