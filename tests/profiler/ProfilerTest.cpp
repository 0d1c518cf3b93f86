// Profiler: silent unless recording, nested blocks with their thread names, a bounded buffer.
#include "support/profiler/Profiler.h"

#include <gtest/gtest.h>

#include <thread>

// TakeRecords also empties the buffer, so records left by an earlier test in this process cannot
// make the empty check below fail; with recording off, the Loop block adds nothing.
TEST(Profiler, RecordsNothingUnlessAsked) {
  profiler::TakeRecords();
  { PROFILE_BLOCK("Loop"); }
  EXPECT_TRUE(profiler::TakeRecords().empty());
}

TEST(Profiler, NestedBlocksWithThreadNames) {
  profiler::SetThreadName("Main");
  profiler::SetRecording(true);
  {
    PROFILE_BLOCK("Loop");
    { PROFILE_BLOCK("DrawEnd"); }
    { PROFILE_BLOCK("Swap"); }
  }
  std::thread worker([] {
    profiler::SetThreadName("Worker");
    PROFILE_BLOCK("Job");
  });
  worker.join();
  profiler::SetRecording(false);
  { PROFILE_BLOCK("AfterStop"); }
  const auto records = profiler::TakeRecords();
  // Four records: the three main-thread blocks and the worker's Job, while AfterStop ran with
  // recording off. Records come in closing order, so each inner block comes before the block
  // around it, and the worker's record comes last.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].name, "DrawEnd");
  EXPECT_EQ(records[0].depth, 1);
  EXPECT_EQ(records[1].name, "Swap");
  EXPECT_EQ(records[2].name, "Loop");
  EXPECT_EQ(records[2].depth, 0);
  EXPECT_EQ(records[2].thread, "Main");
  EXPECT_LE(records[2].startNs, records[0].startNs);
  EXPECT_GE(records[2].durationNs, records[0].durationNs);
  EXPECT_EQ(records[3].name, "Job");
  EXPECT_EQ(records[3].thread, "Worker");
  EXPECT_TRUE(profiler::TakeRecords().empty());
}

TEST(Profiler, BufferIsBounded) {
  profiler::SetRecording(true);
  // Ten blocks more than the buffer holds: those ten are only counted as dropped, and TakeRecords
  // clears that count along with the buffer.
  for (size_t i = 0; i < profiler::kMaxRecords + 10; ++i) {
    PROFILE_BLOCK("Tick");
  }
  profiler::SetRecording(false);
  EXPECT_EQ(profiler::DroppedRecords(), 10u);
  EXPECT_EQ(profiler::TakeRecords().size(), profiler::kMaxRecords);
  EXPECT_EQ(profiler::DroppedRecords(), 0u);
}
