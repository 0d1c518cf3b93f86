// A fake video decoder for the atlas tests. The "file" is a text: "W H FRAMES NUM DEN [TAG]"
// (FRAMES 1 with NUM 0 is a still). Every pixel of frame f is (f + 1, TAG, row & 255, 255), so a
// test reads in the atlas which frame of which video a cell shows. Calls are counted per tag.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "effects/VideoDecodePool.h"

struct FakeVideoCounts {
  int decodes = 0;
  int starts = 0;  // successful StartFrame calls
};

// Installs the fake source (files are their own path text; "missing" reads as empty) and clears
// the counts; Uninstall puts the real source back.
void InstallFakeVideoSource();
void UninstallFakeVideoSource();
FakeVideoCounts FakeCounts(int tag);
std::string FakeVideo(int w, int h, int frames, int num, int den, int tag);
