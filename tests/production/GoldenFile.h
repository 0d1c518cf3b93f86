// The checked-in golden files of tests/production/golden/: what a test made is compared with its
// file word by word, or written into it when NOCTURN_UPDATE_GOLDEN is set. Numbers may be compared
// within a tolerance, for values that went through the C library's sine and cosine.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TestPaths.h"

namespace golden {

inline bool ParseNumber(const std::string& word, double& value) {
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return !word.empty() && end == word.c_str() + word.size();
}

// Words that both read as numbers match when they differ by at most tolerance (0: exactly the same
// text); any other words match when they are the same. Reports the first line that differs.
inline void Check(const std::string& name, const std::string& text, double tolerance = 0.0) {
  const std::string path = SourceDir() + "/tests/production/golden/" + name;
  if (std::getenv("NOCTURN_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  std::stringstream expected;
  expected << in.rdbuf();
  std::istringstream a(expected.str()), b(text);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ga = static_cast<bool>(std::getline(a, la));
    const bool gb = static_cast<bool>(std::getline(b, lb));
    if (!ga && !gb) break;
    ASSERT_EQ(ga, gb) << name << ":" << line << " one side ends here";
    std::istringstream wa(la), wb(lb);
    std::string x, y;
    bool same = true;
    while (same) {
      const bool hx = static_cast<bool>(wa >> x);
      const bool hy = static_cast<bool>(wb >> y);
      if (!hx || !hy) {
        same = hx == hy;
        break;
      }
      double u = 0.0, v = 0.0;
      if (tolerance > 0.0 && ParseNumber(x, u) && ParseNumber(y, v))
        same = std::fabs(u - v) <= tolerance;
      else
        same = x == y;
    }
    ASSERT_TRUE(same) << name << ":" << line << "\n  golden: " << la << "\n  made:   " << lb;
  }
}

inline std::string Fixed(double v, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v);
  return text;
}

}  // namespace golden
