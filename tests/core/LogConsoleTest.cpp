#include "core/LogConsole.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Made before the log's first use, so destroyed after it if the log were an ordinary static: its
// destructor logs after main returns, as the main render buffer's does at the player's exit.
struct LogsAfterMain {
  ~LogsAfterMain() { LogPrintf(GetLog(), "[Test] a line from a destructor after main\n"); }
} logsAfterMain;
// Text and line starts appended since a mark, so tests do not depend on each other's lines.
struct LogMark {
  size_t textSize;
  size_t lineCount;
  LogMark() {
    LogConsole& log = GetLog();
    std::lock_guard<std::mutex> guard(log.lock);
    textSize = log.text.size();
    lineCount = log.lineStarts.size();
  }
  std::string NewText() const { return CopyLogText(GetLog()).substr(textSize); }
  std::vector<int> NewLineStarts() const {
    LogConsole& log = GetLog();
    std::lock_guard<std::mutex> guard(log.lock);
    return {log.lineStarts.begin() + static_cast<long>(lineCount), log.lineStarts.end()};
  }
};
}  // namespace

TEST(LogConsole, FirstLineStartIsZeroBeforeAnyLine) {
  LogConsole& log = GetLog();
  ASSERT_FALSE(log.lineStarts.empty());
  EXPECT_EQ(log.lineStarts[0], 0);
  EXPECT_TRUE(log.autoScroll);
}

TEST(LogConsole, EmptyMessageLogsNothing) {
  LogMark mark;
  LogPrintf(GetLog(), "%s", "");
  EXPECT_EQ(mark.NewText(), "");
  EXPECT_TRUE(mark.NewLineStarts().empty());
}

TEST(LogConsole, OneTimePrefixPerCallAndALineStartAfterEachNewline) {
  LogMark mark;
  LogPrintf(GetLog(), "[Test] first %d\nsecond\n", 7);
  const std::string added = mark.NewText();
  EXPECT_TRUE(std::regex_match(added, std::regex(R"(\[\d\d:\d\d:\d\d\]\[Test\] first 7\nsecond\n)")))
      << added;
  const std::vector<int> starts = mark.NewLineStarts();
  ASSERT_EQ(starts.size(), 2u);
  const int base = static_cast<int>(mark.textSize);
  EXPECT_EQ(starts[0], base + static_cast<int>(added.find('\n')) + 1);
  EXPECT_EQ(starts[1], base + static_cast<int>(added.size()));
}

TEST(LogConsole, MessageWithoutNewlineStillEndsItsLine) {
  LogMark mark;
  LogPrintf(GetLog(), "a");
  LogPrintf(GetLog(), "b\n");
  EXPECT_TRUE(std::regex_match(mark.NewText(), std::regex(R"(\[[^\]]+\]a\n\[[^\]]+\]b\n)"))) << mark.NewText();
  EXPECT_EQ(mark.NewLineStarts().size(), 2u);
}

TEST(LogConsole, LongMessageIsKeptWhole) {
  LogMark mark;
  const std::string big(10000, 'x');
  LogPrintf(GetLog(), "%s\n", big.c_str());
  EXPECT_NE(mark.NewText().find(big + "\n"), std::string::npos);
}

TEST(LogConsole, LinesFromSeveralThreadsStayWhole) {
  LogMark mark;
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Some callers leave the newline out: their entries must not run on into another thread's.
      for (int i = 0; i < kLines; ++i) {
        if (i % 2)
          LogPrintf(GetLog(), "[Thread] %d-%03d-end\n", t, i);
        else
          LogPrintf(GetLog(), "[Thread] %d-%03d-end", t, i);
      }
    });
  }
  for (auto& th : threads) th.join();
  const std::string added = mark.NewText();
  const std::regex line(R"(\[\d\d:\d\d:\d\d\]\[Thread\] \d-\d{3}-end)");
  int count = 0;
  size_t start = 0;
  for (size_t at = added.find('\n'); at != std::string::npos; at = added.find('\n', start)) {
    EXPECT_TRUE(std::regex_match(added.substr(start, at - start), line)) << added.substr(start, at - start);
    start = at + 1;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(mark.NewLineStarts().size(), static_cast<size_t>(kThreads * kLines));
}
