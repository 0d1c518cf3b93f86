// One fuzz target per fuzz_<name>.cpp file of this folder, written once for two builds:
// - `make fuzz` (clang, libFuzzer): each file is its own fuzzer and NOCTURN_FUZZ_TARGET(name) is
//   libFuzzer's entry point;
// - the normal test build: every file is linked into test_fuzz, each target registers itself under
//   its name, and the replay test runs it on every input in corpus/<name>/ and regressions/<name>/.
// A new parser gets fuzzed by adding fuzz_<name>.cpp (and a few seed inputs in corpus/<name>/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#if defined(NOCTURN_FUZZ_ENTRY)
#define NOCTURN_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#else
using FuzzTargetFunction = int (*)(const uint8_t* data, size_t size);
// Every target linked into the replay test, by name.
std::map<std::string, FuzzTargetFunction>& FuzzTargets();
inline bool RegisterFuzzTarget(const char* name, FuzzTargetFunction function) {
  FuzzTargets()[name] = function;
  return true;
}
#define NOCTURN_FUZZ_TARGET(name)                                                                                \
  static int FuzzTarget_##name(const uint8_t* data, size_t size);                                                \
  [[maybe_unused]] static const bool fuzzTargetRegistered_##name = RegisterFuzzTarget(#name, FuzzTarget_##name); \
  static int FuzzTarget_##name(const uint8_t* data, size_t size)
#endif

inline std::string FuzzText(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}
