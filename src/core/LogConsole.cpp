// Log console: time-prefixed messages appended to one buffer under one lock.
#include "core/LogConsole.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/Platform.h"

namespace {
void ClearLocked(LogConsole& log) {
  log.text.clear();
  log.lineStarts.clear();
  log.lineStarts.push_back(0);
}
}  // namespace

LogConsole& GetLog() {
  static LogConsole* log = [] {
    static LogConsole instance;
    ClearLocked(instance);
    return &instance;
  }();
  return *log;
}

void ClearLog() {
  LogConsole& log = GetLog();
  std::lock_guard<std::mutex> guard(log.lock);
  ClearLocked(log);
}

void LogPrintf(LogConsole& log, const char* format, ...) {
  if (!format) return;
  std::lock_guard<std::mutex> guard(log.lock);

  va_list args;
  va_start(args, format);
  va_list measureArgs;
  // The list is consumed by each formatting pass, so the measuring pass works on a copy.
  va_copy(measureArgs, args);
  const int n = std::vsnprintf(nullptr, 0, format, measureArgs);
  va_end(measureArgs);
  if (n <= 0) {
    va_end(args);
    return;
  }

  char prefix[40] = {};
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const size_t p = std::strftime(prefix, sizeof(prefix), "[%X]", &local);

  const size_t size = p + static_cast<size_t>(n) + 1;
  std::unique_ptr<char[]> line(new char[size]());
  std::memcpy(line.get(), prefix, p);
  std::vsnprintf(line.get() + p, static_cast<size_t>(n) + 1, format, args);
  va_end(args);

  const size_t oldSize = log.text.size();
  log.text.append(line.get(), size - 1);
  platform::DebugOutput(line.get());
  for (size_t i = oldSize; i < log.text.size(); ++i) {
    if (log.text[i] == '\n') log.lineStarts.push_back(static_cast<int>(i + 1));
  }
}

std::string CopyLogText(LogConsole& log) {
  std::lock_guard<std::mutex> guard(log.lock);
  return log.text;
}
