// Tests of GlyphTable and GlyphOf: the reader's character order and its duplicated codes.
#include "reader/text/glyph_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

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

// Below 80h the reader's codes are ASCII: each glyph's code is the code point of the
// character it shows.
TEST(GlyphTable, CodesBelow80hAreTheCharactersTheGlyphsShow) {
  int ascii = 0;
  for (uint8_t g = 0; g < kGlyphCount; ++g) {
    if (GlyphTable[g] >= 0x80) continue;
    ++ascii;
    EXPECT_EQ(char32_t(GlyphTable[g]), GlyphUnicode[g]) << "glyph " << int(g);
  }
  EXPECT_EQ(ascii, kGlyphCount - 18);
}

// The accented letters, code by code as the menu and title files hold them.
TEST(GlyphTable, HungarianLettersHaveTheirCodesAndCharacters) {
  struct Case {
    uint8_t code;
    char32_t shown;
    uint8_t glyph;
  } cases[] = {
      {0x8F, U'Á', 1},  {0x90, U'É', 6},  {0xBE, U'Í', 11}, {0xBF, U'Ó', 18}, {0x99, U'Ö', 19},
      {0xC1, U'Ő', 20}, {0xC0, U'Ú', 27}, {0x9A, U'Ü', 28}, {0xC2, U'Ű', 29}, {0xA0, U'á', 36},
      {0x82, U'é', 41}, {0xA1, U'í', 46}, {0xA2, U'ó', 53}, {0x94, U'ö', 54}, {0x93, U'ő', 55},
      {0xA3, U'ú', 62}, {0x81, U'ü', 63}, {0x96, U'ű', 64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlyphOf(c.code), c.glyph) << "code " << int(c.code);
    EXPECT_EQ(GlyphTable[c.glyph], c.code) << "glyph " << int(c.glyph);
    EXPECT_EQ(GlyphUnicode[c.glyph], c.shown) << "glyph " << int(c.glyph);
  }
  for (uint8_t g = 0; g < kGlyphCount; ++g) {
    if (GlyphTable[g] < 0x80) continue;
    EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                            [&](const Case& c) { return c.glyph == g; }))
        << "glyph " << int(g) << " holds a code above 7Fh that is no Hungarian letter";
  }
}

}  // namespace
}  // namespace reader
