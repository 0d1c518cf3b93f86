// Thread launcher with a control block shared by the owner and the thread (the last one to let
// go deletes it), and a wake signal that releases every waiting worker at once.
// The video decode pool runs its workers on these.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/Sync.h"

struct WorkerControlBlock {
  void (*entry)(void* user) = nullptr;
  void* user = nullptr;
  std::mutex lock;
  int32_t referenceCount = 2;  // one for the owner, one for the thread
};

struct WorkerThread {
  platform::ThreadHandle thread;            // invalid when the start failed
  WorkerControlBlock* control = nullptr;    // null when the start failed
  uint32_t threadId = 0;
};

// Starts entry(user) on a new thread. On failure both the handle and the block are empty.
bool StartWorkerThread(WorkerThread& out, void (*entry)(void* user), void* user);
// The thread's start routine: runs the entry, then drops the thread's reference.
void WorkerThreadEntry(WorkerControlBlock* block);
// True while the thread still holds its reference (its entry has not returned).
bool IsWorkerThreadRunning(WorkerControlBlock* block);
// Drops one reference; true when it was the last, and the caller must delete the block.
bool ReleaseWorkerThread(WorkerControlBlock* block);
// The owner's side of a join, after it has asked the worker to stop and woken it: waits for the
// thread, drops the owner's reference and clears the block pointer. The thread is joined even
// when it has already finished, so no joinable thread is ever destroyed.
void JoinWorkerThread(WorkerThread& worker);

struct WakeSignal {
  platform::Event wake{false};       // auto-reset: wakes one worker
  platform::Event broadcast{true};   // manual-reset: wakes every waiting worker
  int32_t waitingCount = 0;
  std::mutex lock;                   // guards waitingCount

  // Sets the broadcast event only when some worker waits, so no wake-up is left pending.
  void Broadcast();
};
