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
// Width and height of the window with the production's title that the process `pid` shows, or false
// when it shows none yet. Matching by process keeps other tests' windows on the same display out.
bool ProcessWindowSize(pid_t pid, uint32_t& width, uint32_t& height) {
  std::string output;
  const std::string command = "wid=$(xdotool search --all --pid " + std::to_string(pid) +
                              " --name 'Kalmeria 2023 - Lumicraft - NOCTURN' | head -1); "
                              "[ -n \"$wid\" ] && xdotool getwindowgeometry --shell \"$wid\"";
  if (RunCommand(command, output) != 0) return false;
  unsigned w = 0, h = 0;
  const size_t wAt = output.find("WIDTH="), hAt = output.find("HEIGHT=");
  if (wAt == std::string::npos || hAt == std::string::npos) return false;
  if (std::sscanf(output.c_str() + wAt, "WIDTH=%u", &w) != 1 || std::sscanf(output.c_str() + hAt, "HEIGHT=%u", &h) != 1)
    return false;
  width = w;
  height = h;
  return true;
}
}  // namespace

TEST(LauncherProcess, OpensTheLauncherWindowAndWaits) {
  const std::string program = NocturnExecutable();
  const char* const argv[] = {program.c_str(), "-launcher", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);

  bool found = false;
  uint32_t width = 0, height = 0;
  for (int attempt = 0; attempt < 300 && !found; ++attempt) {
    found = ProcessWindowSize(pid, width, height) && width == 500 && height == 400;
    if (!found) platform::SleepMilliseconds(100);
  }
  int status = 0;
  // Still running: the launcher waits for "START DEMO" or its window being closed.
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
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
