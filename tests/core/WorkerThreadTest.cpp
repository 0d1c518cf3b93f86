/*
 * Tests the worker thread's shared control block: StartWorkerThread fills worker.control and
 * worker.thread, IsWorkerThreadRunning tells whether the thread function has returned, and the
 * owner and the thread each hold a reference, so whichever releases last deletes the block.
 * WakeSignal's broadcast and the platform Event's two reset modes are tested too.
 */
#include "core/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
struct Job {
  std::atomic<bool> ran{false};
  // Lets the test hold WaitForRelease in its sleep loop until the test sets it.
  std::atomic<bool> release{false};
};

void RunAndReturn(void* user) { static_cast<Job*>(user)->ran = true; }

void WaitForRelease(void* user) {
  auto* job = static_cast<Job*>(user);
  job->ran = true;
  while (!job->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool WaitUntil(const std::function<bool()>& done) {
  // A bound only so that a thread that never finishes fails the test instead of hanging it.
  for (int i = 0; i < 60000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}
}  // namespace

TEST(WorkerThread, FinishedThreadIsStillJoinedAndTheOwnerDeletesTheBlock) {
  Job job;
  WorkerThread worker;
  ASSERT_TRUE(StartWorkerThread(worker, RunAndReturn, &job));
  ASSERT_NE(worker.control, nullptr);
  // Waiting for the function to return means the owner's release during the join is the last one.
  ASSERT_TRUE(WaitUntil([&] { return !IsWorkerThreadRunning(worker.control); }));
  EXPECT_TRUE(job.ran);
  JoinWorkerThread(worker);  // joins the finished thread; ASan reports a leak if nobody deletes the block
  EXPECT_EQ(worker.control, nullptr);
  EXPECT_FALSE(worker.thread.IsValid());
}

TEST(WorkerThread, OwnerReleasingFirstLeavesTheBlockToTheThread) {
  Job job;
  WorkerThread worker;
  ASSERT_TRUE(StartWorkerThread(worker, WaitForRelease, &job));
  ASSERT_TRUE(WaitUntil([&] { return job.ran.load(); }));
  EXPECT_TRUE(IsWorkerThreadRunning(worker.control));
  // False means the block was not deleted, since the thread's reference is still held.
  EXPECT_FALSE(ReleaseWorkerThread(worker.control));  // the thread still holds its reference
  // Cleared because the owner's reference is gone and the thread will delete the block.
  worker.control = nullptr;
  job.release = true;
  JoinWorkerThread(worker);  // the thread's own release deleted the block
  EXPECT_FALSE(worker.thread.IsValid());
}

TEST(WorkerThread, StopFlagJoinsARunningWorker) {
  Job job;
  WorkerThread worker;
  ASSERT_TRUE(StartWorkerThread(worker, WaitForRelease, &job));
  job.release = true;
  JoinWorkerThread(worker);
  EXPECT_TRUE(job.ran);
  EXPECT_EQ(worker.control, nullptr);
}

TEST(WakeSignal, BroadcastSetsTheEventOnlyWhenSomeoneWaits) {
  WakeSignal signal;
  // With nobody counted in waitingCount, the broadcast leaves the event clear.
  signal.Broadcast();
  EXPECT_FALSE(signal.broadcast.IsSet());

  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    {
      std::lock_guard<std::mutex> guard(signal.lock);
      // The waiter counts itself under the lock before waiting, so the broadcast below finds
      // someone waiting.
      ++signal.waitingCount;
    }
    signal.broadcast.Wait();
    woke = true;
  });
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> guard(signal.lock);
    return signal.waitingCount == 1;
  }));
  signal.Broadcast();
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_TRUE(signal.broadcast.IsSet());  // manual reset: stays set until a worker resets it
}

TEST(Event, AutoResetReleasesOneWaitAndClears) {
  platform::Event autoReset(false);
  // A zero timeout polls without blocking; an auto-reset event clears after releasing one wait.
  EXPECT_FALSE(autoReset.Wait(0));
  autoReset.Set();
  EXPECT_TRUE(autoReset.Wait(0));
  EXPECT_FALSE(autoReset.Wait(0));

  platform::Event manual(true);
  manual.Set();
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  manual.Reset();
  EXPECT_FALSE(manual.Wait(0));
}
