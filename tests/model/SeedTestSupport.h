// Shared by the variable and seed tests: fresh registries and globals for every test, in-memory
// data files, and an independent reference of the seed step for expected values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "core/LogConsole.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "model/VariableDataSource.h"

// The seed step and float draw written out the long way (64-bit product, byte array), so that
// expected values do not come from the code under test.
inline uint32_t ReferenceNext(uint32_t state) {
  return static_cast<uint32_t>((uint64_t{state} * 1664525ull + 1013904223ull) % 4294967296ull);
}
inline float ReferenceFloat(uint32_t state) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(state >> 24), static_cast<uint8_t>(state >> 16),
                            static_cast<uint8_t>(state >> 8), static_cast<uint8_t>(state)};
  const uint32_t reversed = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24);
  return static_cast<float>(static_cast<double>(reversed % 8388608u) / 8388608.0);
}

class SeedFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
    DemoSeed = BaseSeed = 8227;
    SeedGroupBase = 0;
    LoopMode = false;
    ParamsChanged = false;
    files.clear();
    SetDataTextReader([this](const std::string& path, std::string& text) {
      auto it = files.find(path);
      if (it == files.end()) return false;
      text = it->second;
      return true;
    });
    ClearLog();
  }
  void TearDown() override {
    SetDataTextReader(nullptr);
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
    DemoSeed = BaseSeed = 0;
    SeedGroupBase = 0;
    LoopMode = false;
  }
  static std::string Log() { return CopyLogText(GetLog()); }

  std::map<std::string, std::string> files;  // the in-memory data folder
};
