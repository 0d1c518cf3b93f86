// Worker threads: shared control block with a reference count under its own lock.
#include "core/WorkerThread.h"

#include <functional>
#include <thread>

// The block starts with two references. If the thread cannot start, it never runs, so the block is
// deleted here.
bool StartWorkerThread(WorkerThread& out, void (*entry)(void* user), void* user) {
  auto* block = new WorkerControlBlock;
  block->entry = entry;
  block->user = user;
  out.thread = platform::StartThread([block] { WorkerThreadEntry(block); });
  if (!out.thread.IsValid()) {
    delete block;
    out.control = nullptr;
    out.threadId = 0;
    return false;
  }
  out.control = block;
  // The id is a hash of std::thread::id cut to 32 bits, not the system's thread number.
  out.threadId = static_cast<uint32_t>(std::hash<std::thread::id>{}(out.thread.thread->get_id()));
  return true;
}

void WorkerThreadEntry(WorkerControlBlock* block) {
  // An exception escaping the entry ends the process (std::thread calls terminate).
  block->entry(block->user);
  // The thread or the owner, whichever releases second, deletes the block.
  if (ReleaseWorkerThread(block)) delete block;
}

bool IsWorkerThreadRunning(WorkerControlBlock* block) {
  if (!block) return false;
  std::lock_guard<std::mutex> guard(block->lock);
  // A count of 2 means both the owner and the thread still hold their references.
  return block->referenceCount > 1;
}

bool ReleaseWorkerThread(WorkerControlBlock* block) {
  if (!block) return false;
  std::lock_guard<std::mutex> guard(block->lock);
  return --block->referenceCount == 0;
}

void JoinWorkerThread(WorkerThread& worker) {
  platform::JoinThread(worker.thread);
  // After the join the thread has already released, so the owner's release reaches 0 and deletes
  // the block.
  if (worker.control && ReleaseWorkerThread(worker.control)) delete worker.control;
  worker.control = nullptr;
}

// The count is read under the lock, but the event is set after the lock is let go.
void WakeSignal::Broadcast() {
  int32_t waiting;
  {
    std::lock_guard<std::mutex> guard(lock);
    waiting = waitingCount;
  }
  if (waiting != 0) broadcast.Set();
}
