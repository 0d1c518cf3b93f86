// Helpers shared by the start-up and launcher tests.
#pragma once

#include <string>

#include "application/Application.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

// Puts the start-up globals that the engine's switches write back to their values at load.
inline void ResetSwitchGlobals() {
  ShowFpsOverlay = ShowResolutionOverlay = false;
  VSyncEnabled = true;
  FullscreenEnabled = false;
  RenderSizePresetIndex = -1;
  WindowWidth = WindowHeight = -1;
}

// Before a start-up in this process: the switch globals as at load, and the data archive layer
// started over. The program mounts its archive once per process, so without this the archive that
// an earlier test's start-up named (or its lack of one) would be what this one reads.
inline void PrepareInProcessStartUp() {
  ResetSwitchGlobals();
  ResetArchiveLayer();
}

// The command that starts the built player in the build folder (beside the archive). Its leak
// check is off: LeakSanitizer's thread suspension at exit can crash while the GL driver's worker
// threads are still going away right after the player's last call, which made these runs fail
// now and then for reasons that are not the player's. The same start-up, run and teardown are
// leak-checked in-process by the start-up and show-run tests.
inline std::string PlayerCommand(const std::string& switches) {
  return "cd '" + BinaryDir() + "'; ASAN_OPTIONS=detect_leaks=0 ./nocturn " + switches;
}

// Starts the built player with the given switches (in the build folder, beside the archive), waits
// for its window, then presses Escape in it (a real X key event through xdotool) until the player
// ends. Returns its exit status and what it wrote; output holds "no player window" (and the status
// is 90) when the window never appeared. A watchdog kills a player that never ends.
// The player gets an X server of its own: xdotool's key events go to whichever window holds the
// keyboard, so on a display shared with other tests they could reach (and close) their windows.
inline int RunPlayerPressingEscape(const std::string& switches, std::string& output) {
  const std::string script =
      "dfile=$(mktemp); Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>\"$dfile\" >/dev/null 2>&1 & "
      "xvfb=$!; "
      "for i in $(seq 300); do [ -s \"$dfile\" ] && break; sleep 0.1; done; "
      "export DISPLAY=:$(cat \"$dfile\"); rm -f \"$dfile\"; "
      "if [ \"$DISPLAY\" = : ]; then echo 'no X server'; kill $xvfb; exit 91; fi; " +
      PlayerCommand(switches) +
      " & pid=$!; "
      "{ sleep 120; kill -9 $pid; } >/dev/null 2>&1 & dog=$!; wid=; "
      "for i in $(seq 600); do wid=$(xdotool search --all --pid $pid --name NOCTURN | head -1); "
      "[ -n \"$wid\" ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
      "if [ -z \"$wid\" ]; then echo 'no player window'; kill $pid; pkill -P $dog; kill $dog; kill $xvfb; exit 90; fi; "
      "until ! kill -0 $pid 2>/dev/null; do xdotool key --window \"$wid\" Escape 2>/dev/null; sleep 0.2; done; "
      "wait $pid; code=$?; pkill -P $dog; kill $dog; kill $xvfb; exit $code";
  std::string quoted;
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return RunCommand("bash -c '" + quoted + "'", output);
}
