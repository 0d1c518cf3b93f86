// Instrumentation: named scoped blocks and thread names. The frame loop and the effect update
// mark their phases with PROFILE_BLOCK; nothing is recorded unless recording was switched on
// (a tool or a test asks for it), so a normal run pays one relaxed atomic load per block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace profiler {

// One closed block: its name, the name of the thread it ran on, and when it ran (steady clock).
struct BlockRecord {
  std::string name;
  std::string thread;
  int64_t startNs = 0;
  int64_t durationNs = 0;
  int32_t depth = 0;  // nesting level on its thread, 0 for an outermost block
};

// Recording keeps at most this many blocks; later blocks are counted as dropped.
constexpr size_t kMaxRecords = 1 << 16;

void SetRecording(bool enabled);
bool IsRecording();
// The blocks closed since the last call, in the order they closed; the buffer is emptied.
std::vector<BlockRecord> TakeRecords();
// Blocks that did not fit into the buffer since the last TakeRecords.
uint64_t DroppedRecords();

// Names the calling thread in later records ("Main" for the main thread).
void SetThreadName(const char* name);

// Marks the scope it lives in. `name` must outlive the block (a literal, as every caller uses).
class ScopedBlock {
 public:
  explicit ScopedBlock(const char* name);
  ~ScopedBlock();
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;

 private:
  const char* name = nullptr;
  int64_t startNs = 0;
  bool active = false;
};

}  // namespace profiler

#define NOCTURN_PROFILE_CONCAT2(a, b) a##b
#define NOCTURN_PROFILE_CONCAT(a, b) NOCTURN_PROFILE_CONCAT2(a, b)
// A block named by a string literal for the rest of the enclosing scope.
#define PROFILE_BLOCK(name) ::profiler::ScopedBlock NOCTURN_PROFILE_CONCAT(profileBlock_, __LINE__)(name)
