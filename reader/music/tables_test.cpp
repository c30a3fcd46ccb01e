// Tests of the player's constant tables against what they are derived from: the module
// format's periods for the step table, the shape of the output curve for the output table.
#include "reader/music/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tools/lib/module_fixtures.h"

namespace reader {
namespace {

// StepTable[i] is 57600 / period, rounded, for the 36 notes C-1 to B-3 of the format; the
// 24th entry (B-2, period 226) is 256 where the rule gives 255.
TEST(StepTable, IsTheRoundedQuotientOfEveryPeriodButTheDocumentedEntry) {
  const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                  "F#", "G-", "G#", "A-", "A#", "B-"};
  for (int octave = 1; octave <= 3; ++octave) {
    for (int n = 0; n < 12; ++n) {
      const std::string note = kNames[n] + std::to_string(octave);
      const size_t i = size_t((octave - 1) * 12 + n);
      const uint16_t period = tools::PeriodOf(note);
      ASSERT_GT(period, 0) << note;
      const long rule = std::lround(57600.0 / period);
      if (i == 23) {
        EXPECT_EQ(rule, 255) << note;
        EXPECT_EQ(StepTable[i], 256) << note;
      } else {
        EXPECT_EQ(StepTable[i], rule) << note << " period " << period;
      }
      if (i > 0) {
        EXPECT_GT(StepTable[i], StepTable[i - 1]) << note;
      }
    }
  }
}

// Read as the signed sum it stands for (index 128 is -32768, 255 is -256, 0 is 0, 127 is
// 32512), the output byte falls as the sum rises: from 64 down to 1, 32 at silence, and one
// step per entry across the wrap between the negative and the positive sums.
TEST(OutputTable, FallsAsTheSignedSumRisesAcrossItsWrap) {
  auto bySum = [](int k) { return int(OutputTable[size_t(k & 0xFF)]); };  // k = -128 .. 127
  EXPECT_EQ(bySum(-128), 64);
  EXPECT_EQ(bySum(127), 1);
  EXPECT_EQ(bySum(0), 32);
  for (int k = -127; k <= 127; ++k) {
    EXPECT_LE(bySum(k), bySum(k - 1)) << "high byte " << ((k + 256) & 0xFF);
    EXPECT_GE(bySum(k), 1);
    EXPECT_LE(bySum(k), 64);
  }
  for (int k = -15; k <= 15; ++k) EXPECT_EQ(bySum(k), bySum(k - 1) - 1) << k;
}

}  // namespace
}  // namespace reader
