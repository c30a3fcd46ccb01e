// Tests of GlyphTable and GlyphOf: the reader's character order and its duplicated codes.
#include "reader/text/glyph_table.h"

#include <gtest/gtest.h>

namespace reader {
namespace {

TEST(GlyphOf, MapsCodesToTheHighestGlyphThatHoldsThem) {
  struct Case {
    uint8_t code;
    uint8_t glyph;
  };
  const Case cases[] = {
      {'A', 0},   {0x8F, 1},  {'H', 9},    {0xC1, 20},  {0xC2, 29},  {'Z', 34},  {'a', 35},
      {0x82, 41}, {0x93, 55}, {0x96, 64},  {'z', 69},   {'0', 70},   {'9', 79},  {'!', 80},
      {'/', 89},  {'\'', 90}, {'\\', 98},  {'[', 100},  {'{', 102},  {'@', 106}, {'#', 107},
      {'&', 93},  {'}', 103}, {' ', 108},  // duplicated codes: the highest glyph
      {'|', 109}, {'~', 109}, {0x01, 109}, {0x00, 109}, {0xFF, 109},  // 109 for the rest
  };
  for (const Case& c : cases) EXPECT_EQ(GlyphOf(c.code), c.glyph) << "code " << int(c.code);
}

TEST(GlyphOf, EveryGlyphOfAUniqueCodeIsReached) {
  for (uint8_t g = 0; g < kGlyphCount; ++g) {
    if (g == 86 || g == 99 || g == 104 || g == 105) continue;  // hidden by a higher duplicate
    EXPECT_EQ(GlyphOf(GlyphTable[g]), g) << "glyph " << int(g);
  }
}

}  // namespace
}  // namespace reader
