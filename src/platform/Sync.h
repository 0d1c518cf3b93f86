// Synchronisation stand-ins: events with automatic or manual reset, and thread start/join.
// Used by the worker threads and the video decode pool.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// An event as the worker pool expects it: an auto-reset event releases one waiter and
// clears itself; a manual-reset event stays set (releasing every waiter) until Reset.
class Event {
 public:
  explicit Event(bool manualReset = false, bool initiallySet = false)
      : manualReset_(manualReset), set_(initiallySet) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Waits until set; with timeoutMs < 0 waits forever. Returns false on time-out.
  bool Wait(int timeoutMs = -1);
  bool IsSet() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool manualReset_ = false;
  bool set_ = false;
};

// A started thread; always joined, never detached.
struct ThreadHandle {
  std::unique_ptr<std::thread> thread;
  bool IsValid() const { return thread != nullptr; }
};

ThreadHandle StartThread(std::function<void()> body);
// Joins the thread when it is joinable and releases the handle.
void JoinThread(ThreadHandle& handle);

}  // namespace platform
