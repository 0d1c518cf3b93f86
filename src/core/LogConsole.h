// The engine-wide log: every subsystem writes through LogPrintf, from any thread.
// Lines are kept in memory (with the offset of every line start) and copied to the debugger output.
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct LogConsole {
  std::string text;             // every message ever logged, one after another
  char filter[256] = {};        // kept for a log viewer; the player draws none
  std::vector<int> lineStarts;  // offset of the first character of every line; begins with 0
  std::mutex lock;              // guards text and lineStarts
  bool autoScroll = true;       // kept for a log viewer
};

LogConsole& GetLog();
void ClearLog();

// printf-style; the message carries its own tag and newline. Empty messages log nothing. Each call
// is one whole entry: a message without a final newline gets one, so entries never share a line.
void LogPrintf(LogConsole& log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A consistent copy of the text, for readers on other threads (tests, tools).
std::string CopyLogText(LogConsole& log);
