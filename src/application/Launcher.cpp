// The launcher window is not built yet: start-up goes on with the real command line.
#include "application/Launcher.h"

#include "core/LogConsole.h"

bool RunLauncher(AppDescriptor& /*descriptor*/, std::string& /*commandLine*/, int32_t /*width*/,
                 int32_t /*height*/) {
  LogPrintf(GetLog(), "[Launcher] no launcher window in this build, starting with the command line\n");
  return true;
}
