// The shared decode pool on its own: a slot is in at most one list, stop drains the lists, a
// restarted pool takes posts at once, and post/wait/stop/restart loops with two video effects
// (the loop test is the one to run under ThreadSanitizer). A gate decoder holds a worker inside a
// decode step, so the cases that need a busy worker need no timing.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "FakeVideoDecoder.h"
#include "effects/VideoDecodePool.h"
#include "effects/fxBufferVideo.h"
#include "support/GlTestWindow.h"

namespace {

// Rows block while the gate is closed. The gate decoder's one-pixel frame never ends, so every
// step writes exactly one row, which the test counts.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = true;
  int waiting = 0;
  void Close() {
    std::lock_guard<std::mutex> guard(lock);
    open = false;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> guard(lock);
      open = true;
    }
    changed.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> guard(lock);
    ++waiting;
    changed.notify_all();
    changed.wait(guard, [&] { return open; });
    --waiting;
  }
  void WaitForAWaiter() {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return waiting > 0; });
  }
};

class GateDecoder : public VideoDecoder {
 public:
  GateDecoder(Gate& gate, std::atomic<int>& rows) : gate_(gate), rows_(rows) {}
  int Decode(const uint8_t*, size_t) override { return 0; }
  bool HasPicture() const override { return true; }
  bpg::ImageInfo Info() const override {
    bpg::ImageInfo info;
    info.width = info.height = 1;
    info.hasAnimation = true;
    return info;
  }
  void FrameDuration(int32_t& num, int32_t& den) const override { num = 1, den = 10; }
  int StartFrame() override { return 0; }
  int GetLine(uint8_t* dst) override {
    gate_.Pass();
    dst[0] = 1;
    ++rows_;
    return 0;
  }

 private:
  Gate& gate_;
  std::atomic<int>& rows_;
};

struct TestSlot {
  uint8_t pixel[4] = {};
  std::atomic<int> rows{0};
  VideoSlot slot;
  TestSlot(Gate& gate) {
    slot.decoder = std::make_unique<GateDecoder>(gate, rows);
    slot.width = slot.height = 1;
    slot.rowStride = 4;
    slot.firstRow = pixel;
  }
};

TEST(VideoPool, ASlotStillInAListIsNotPostedAgain) {
  Gate gate;
  TestSlot a(gate), b(gate);
  ASSERT_TRUE(VideoPool::Acquire());
  gate.Close();
  ASSERT_TRUE(VideoPool::Worker(0).PostJob(&a.slot, 1));
  gate.WaitForAWaiter();  // worker 0 is inside a's step
  ASSERT_TRUE(VideoPool::Worker(0).PostJob(&b.slot, 3));
  EXPECT_FALSE(VideoPool::Worker(0).PostJob(&b.slot, 3)) << "would link b to itself";
  EXPECT_FALSE(VideoPool::Worker(1).PostJob(&b.slot, 3)) << "would cut worker 0's list";
  EXPECT_FALSE(VideoPool::Worker(1).PostJob(&a.slot, 1));
  EXPECT_FALSE(VideoPool::Worker(2).PostJob(nullptr, 1));
  gate.Open();
  VideoPool::WaitForAll();
  EXPECT_EQ(a.rows.load(), 1);
  EXPECT_EQ(b.rows.load(), 3) << "three steps, one row each";
  EXPECT_FALSE(b.slot.inList.load());
  EXPECT_TRUE(VideoPool::Worker(1).PostJob(&b.slot, 1)) << "free again once done";
  VideoPool::WaitForAll();
  VideoPool::Release();
  EXPECT_FALSE(VideoPool::Worker(0).PostJob(&a.slot, 1)) << "no pool: refused";
}

TEST(VideoPool, StopDrainsTheListsAndARestartTakesPostsAtOnce) {
  Gate gate;
  TestSlot a(gate), b(gate);
  ASSERT_TRUE(VideoPool::Acquire());
  gate.Close();
  ASSERT_TRUE(VideoPool::Worker(3).PostJob(&a.slot, 4));
  gate.WaitForAWaiter();
  ASSERT_TRUE(VideoPool::Worker(3).PostJob(&b.slot, 4));
  std::thread stopper([] { VideoPool::Release(); });
  // The stop flag is set before the join waits for the worker inside a's step.
  while (!VideoPool::Worker(3).stop.load()) std::this_thread::yield();
  gate.Open();
  stopper.join();
  EXPECT_FALSE(VideoPool::IsRunning());
  EXPECT_EQ(VideoPool::Worker(3).head, nullptr);
  EXPECT_FALSE(a.slot.inList.load());
  EXPECT_FALSE(b.slot.inList.load());
  EXPECT_EQ(b.slot.pendingSteps.load(), 0);
  EXPECT_EQ(b.rows.load(), 0) << "dropped, not decoded";
  EXPECT_EQ(a.rows.load(), 1) << "the step under way ends, the rest are dropped";
  ASSERT_TRUE(VideoPool::Acquire());
  EXPECT_TRUE(VideoPool::Worker(3).PostJob(&b.slot, 1));
  VideoPool::WaitForAll();
  EXPECT_EQ(b.rows.load(), 1);
  VideoPool::Release();
}

class VideoPoolLoopTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    InstallFakeVideoSource();
  }
  void TearDown() override { UninstallFakeVideoSource(); }
};

// Two effects with 12 videos each start, update, end and restart in turns; every update posts to
// all 8 workers, and skips posted at start overlap the other effect's updates.
TEST_F(VideoPoolLoopTest, PostWaitStopRestartWithTwoEffects) {
  fxBufferVideo a(fxBufferVideo::GetClassDesc()), b(fxBufferVideo::GetClassDesc());
  for (fxBufferVideo* fx : {&a, &b}) {
    fx->MaxWidth = fx->MaxHeight = 16;
    fx->videoCount = 12;
    for (int i = 0; i < 12; ++i) {
      fx->Videos[i].file = FakeVideo(16, 16, 5, 1, 50, 100 + i);
      fx->Videos[i].startFrame = i % 3;
    }
  }
  for (int round = 0; round < 12; ++round) {
    a.OnStartDemo();
    b.OnStartDemo();
    for (int i = 0; i < 6; ++i) {
      a.AdvanceVideos(0.05f);
      b.AdvanceVideos(0.05f);
    }
    fxBufferVideo& first = round % 2 ? a : b;
    fxBufferVideo& second = round % 2 ? b : a;
    first.OnEndDemo();
    for (int i = 0; i < 4; ++i) second.AdvanceVideos(0.05f);
    second.OnEndDemo();
    ASSERT_FALSE(VideoPool::IsRunning());
    for (int w = 0; w < kVideoWorkerCount; ++w) ASSERT_EQ(VideoPool::Worker(w).head, nullptr);
  }
  // Each video played, every update (no video stuck with a job that was never run).
  for (int i = 0; i < 12; ++i) EXPECT_GT(FakeCounts(100 + i).starts, 12) << i;
}

}  // namespace
