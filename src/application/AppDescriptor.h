// The record that the entry point fills before start-up: what the engine needs to know of the
// production (names, data paths, render-buffer flags, hooks and loop range).
#pragma once

#include <cstdint>
#include <string>

class FxClassRegistry;

struct AppDescriptor {
  std::string title;
  std::string shortName;
  std::string dataFolder;       // folder inside the archive; empty means "."
  std::string archivePath;
  std::string loadingListPath;
  int32_t launcherWidth = 600;
  int32_t launcherHeight = 500;
  int32_t renderBufferFlags = 0x01000000;  // display layer 0 on "Default"
  int32_t framebufferFlags = 0x400;        // 8-bit RGBA
  void (*commandLineHook)(const std::string& commandLine) = nullptr;
  // Draws the production's launcher block; returns extra switch text.
  std::string (*launcherOptionsHook)(std::string& out, const std::string& commandLine) = nullptr;
  void (*setupHook)(FxClassRegistry& registry) = nullptr;
  std::string sequencePath;
  void (*frameHook)() = nullptr;
  int32_t loopStartFrame = 0;
  int32_t loopEndFrame = -1;  // negative: the timeline's end frame
  bool loopEnabled = false;
};
