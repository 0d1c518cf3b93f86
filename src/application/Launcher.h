// The launcher window that runs before start-up when "-launcher" is given.
#pragma once

#include <cstdint>
#include <string>

#include "application/AppDescriptor.h"

// Runs the launcher; on "START DEMO" replaces commandLine with the assembled switches and returns
// true; false when the launcher was closed or could not open.
bool RunLauncher(AppDescriptor& descriptor, std::string& commandLine, int32_t width, int32_t height);
