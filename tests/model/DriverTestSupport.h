// Shared by the driver tests: the value a driver yields at a time, with a failure (naming the
// time) when it yields none.
#pragma once

#include <gtest/gtest.h>

template <class Driver>
float At(Driver& driver, float seconds) {
  float value = -99.0f;
  EXPECT_TRUE(driver.Evaluate(seconds, &value)) << "at " << seconds;
  return value;
}
