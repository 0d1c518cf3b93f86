// Event and thread stand-ins over the standard library.
#include "platform/Sync.h"

#include <chrono>
#include <system_error>

namespace platform {

// The flag changes under the lock and the notify comes after it is released; a woken waiter
// rechecks set_ under the mutex.
void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  cv_.notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

// The predicate forms recheck set_ after every wake-up, so a spurious wake never returns true.
bool Event::Wait(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [this] { return set_; };
  if (timeoutMs < 0) {
    cv_.wait(lock, ready);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
    return false;
  }
  // Auto-reset: the first waiter clears the flag under the lock, so the others woken by notify_all
  // see it false and keep waiting.
  if (!manualReset_) set_ = false;
  return true;
}

ThreadHandle StartThread(std::function<void()> body) {
  ThreadHandle handle;
  try {
    handle.thread = std::make_unique<std::thread>(std::move(body));
  } catch (const std::system_error&) {
    handle.thread.reset();
  }
  return handle;
}

void JoinThread(ThreadHandle& handle) {
  if (handle.thread && handle.thread->joinable()) handle.thread->join();
  // After the reset the handle is invalid, so a second JoinThread does nothing.
  handle.thread.reset();
}

}  // namespace platform
