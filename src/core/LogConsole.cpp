// Log console: time-prefixed messages appended to one buffer under one lock.
#include "core/LogConsole.h"

#include <cstdarg>
#include <ctime>
#include <string>

#include "core/StringUtils.h"
#include "platform/Platform.h"

namespace {
void ClearLocked(LogConsole& log) {
  log.text.clear();
  log.lineStarts.clear();
  log.lineStarts.push_back(0);
}
}  // namespace

LogConsole& GetLog() {
  // Never destroyed: objects with static storage made before the first line (the main render
  // buffer) still log from their destructors after main returns.
  static LogConsole* log = [] {
    auto* instance = new LogConsole;
    ClearLocked(*instance);
    return instance;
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
  std::string message;
  const bool formatted = FormatText(message, format, args);
  va_end(args);
  if (!formatted) return;

  char prefix[40] = {};
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const size_t p = std::strftime(prefix, sizeof(prefix), "[%X]", &local);
  std::string line = std::string(prefix, p) + message;
  // Every entry ends its line: a message written without its newline would otherwise run on into
  // the next entry, which may come from another thread.
  if (line.back() != '\n') line += '\n';

  const size_t oldSize = log.text.size();
  log.text.append(line);
  platform::DebugOutput(line.c_str());
  for (size_t i = oldSize; i < log.text.size(); ++i) {
    if (log.text[i] == '\n') log.lineStarts.push_back(static_cast<int>(i + 1));
  }
}

std::string CopyLogText(LogConsole& log) {
  std::lock_guard<std::mutex> guard(log.lock);
  return log.text;
}
