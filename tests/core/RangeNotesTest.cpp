/*
 * Tests the fx range notes: NoteValueOutOfRange writes one "[Fx]" log line per item pointer and
 * property name and returns true only when it writes one, until ForgetRangeNotes drops that item's
 * notes; RangeNoteNumber gives the number text those lines use.
 */
#include "core/RangeNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/LogConsole.h"

namespace {
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes one past each match's start, so overlapping occurrences are counted too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
}  // namespace

TEST(RangeNotes, OneLinePerItemAndPropertyUntilTheItemGoes) {
  // The log is cleared first so the four "[Fx]" lines counted below are only this test's: two for
  // A's Count, one for A's Size, one for B's Count.
  ClearLog();
  int a = 0, b = 0;
  EXPECT_TRUE(NoteValueOutOfRange(&a, "fxTest \"A\"", "Count", 100000, 20));
  EXPECT_FALSE(NoteValueOutOfRange(&a, "fxTest \"A\"", "Count", 100000, 20));
  EXPECT_FALSE(NoteValueOutOfRange(&a, "fxTest \"A\"", "Count", -3, 1));  // once per property, whatever value
  EXPECT_TRUE(NoteValueOutOfRange(&a, "fxTest \"A\"", "Size", 1e12f, 2000));
  EXPECT_TRUE(NoteValueOutOfRange(&b, "fxTest \"B\"", "Count", 100000, 20));
  ForgetRangeNotes(&a);
  EXPECT_TRUE(NoteValueOutOfRange(&a, "fxTest \"A\"", "Count", 100000, 20));
  // Forgetting a's notes leaves b's in place, so b stays silent.
  EXPECT_FALSE(NoteValueOutOfRange(&b, "fxTest \"B\"", "Count", 100000, 20));
  const std::string log = CopyLogText(GetLog());
  EXPECT_EQ(Count(log, "[Fx] fxTest \"A\": property \"Count\" is 100000, out of range: 20 used\n"), 2) << log;
  EXPECT_EQ(Count(log, "[Fx] fxTest \"A\": property \"Size\" is 1e+12, out of range: 2000 used\n"), 1) << log;
  EXPECT_EQ(Count(log, "[Fx] fxTest \"B\": property \"Count\" is 100000, out of range: 20 used\n"), 1) << log;
  EXPECT_EQ(Count(log, "[Fx]"), 4) << log;
  // Both items are forgotten so no notes are left behind for later tests.
  ForgetRangeNotes(&a);
  ForgetRangeNotes(&b);
}

TEST(RangeNotes, NumbersAsTheLinesShowThem) {
  EXPECT_EQ(RangeNoteNumber(2147483647.0), "2147483647");
  EXPECT_EQ(RangeNoteNumber(-2147483648.0), "-2147483648");
  EXPECT_EQ(RangeNoteNumber(0.01f), "0.01");
  EXPECT_EQ(RangeNoteNumber(-1e12f), "-1e+12");
  EXPECT_EQ(RangeNoteNumber(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(RangeNoteNumber(-std::nan("")), "nan");
  EXPECT_EQ(RangeNoteNumber(std::nan("")), "nan");
}
