// Profiler: a bounded in-memory list of closed blocks, filled only while recording is on.
#include "support/profiler/Profiler.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace profiler {
namespace {

// Read with relaxed order: a block only sees some recent value, so blocks open around a switch may
// or may not record.
std::atomic<bool> recording{false};
std::mutex recordsLock;
std::vector<BlockRecord> records;  // guarded by recordsLock
uint64_t dropped = 0;              // guarded by recordsLock

thread_local std::string threadName;
thread_local int32_t threadDepth = 0;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void SetRecording(bool enabled) { recording.store(enabled, std::memory_order_relaxed); }
bool IsRecording() { return recording.load(std::memory_order_relaxed); }

// Swapping under the lock hands the whole buffer to the caller and leaves an empty one; the
// dropped count restarts with it.
std::vector<BlockRecord> TakeRecords() {
  std::lock_guard<std::mutex> lock(recordsLock);
  std::vector<BlockRecord> out;
  out.swap(records);
  dropped = 0;
  return out;
}

uint64_t DroppedRecords() {
  std::lock_guard<std::mutex> lock(recordsLock);
  return dropped;
}

void SetThreadName(const char* name) { threadName = name ? name : ""; }

// Whether a block records is fixed here: one opened while recording stays active even if recording
// stops before it closes.
ScopedBlock::ScopedBlock(const char* name) : name(name) {
  if (!IsRecording()) return;
  active = true;
  ++threadDepth;
  startNs = NowNs();
}

ScopedBlock::~ScopedBlock() {
  if (!active) return;
  const int64_t end = NowNs();
  // Decrementing before storing makes the depth count only enclosing blocks: an outermost block
  // goes 0 to 1 and back, storing 0.
  --threadDepth;
  std::lock_guard<std::mutex> lock(recordsLock);
  if (records.size() >= kMaxRecords) {
    ++dropped;
    return;
  }
  records.push_back(BlockRecord{name ? name : "", threadName, startNs, end - startNs, threadDepth});
}

}  // namespace profiler
