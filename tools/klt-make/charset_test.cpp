// Tests of the Unicode view of the glyph order: the table, substitutions, escapes.
#include "tools/klt-make/charset.h"

#include <gtest/gtest.h>

#include "reader/text/glyph_table.h"

namespace tools::make {
namespace {

// The character of each glyph maps back to the glyph the reader picks for its code, so a
// repeated character ("&", "}", the space) compiles to the glyph GlyphOf gives.
TEST(Charset, EveryGlyphsCharacterComesBackAsTheReadersGlyphForItsCode) {
  for (uint8_t g = 0; g < kGlyphs; ++g) {
    auto back = GlyphOfUnicode(kGlyphUnicode[g]);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, reader::GlyphOf(reader::GlyphTable[g])) << "glyph " << int(g);
  }
  EXPECT_EQ(CodeOfGlyph(kGlyphs), 0);  // past the glyphs
}

TEST(Charset, HungarianLettersAndDuplicates) {
  struct Case {
    const char* text;
    std::vector<uint8_t> glyphs;
  };
  const Case cases[] = {
      {"ÁÉÍÓÖŐÚÜŰ", {1, 6, 11, 18, 19, 20, 27, 28, 29}},
      {"áéíóöőúüű", {36, 41, 46, 53, 54, 55, 62, 63, 64}},
      {"& } ", {93, 108, 103, 108}},   // the highest glyph of a repeated character
      {"õûÕÛ", {55, 64, 20, 29}},       // Latin-1 look-alikes of the double acute
      {"“a” – b…", {90, 90, 35, 90, 90, 108, 84, 108, 37, 82, 82, 82}},
      {"x\u00A0y", {67, 108, 68}},
      {"~086~104~x26", {86, 104, 93}},  // glyph and code escapes
  };
  for (const Case& c : cases) {
    std::string error;
    auto units = DecodeText(c.text, error);
    ASSERT_TRUE(units) << c.text << ": " << error;
    std::vector<uint8_t> glyphs;
    for (const auto& u : *units) glyphs.push_back(u.glyph);
    EXPECT_EQ(glyphs, c.glyphs) << c.text;
  }
}

TEST(Charset, NoBreakSpaceIsMarked) {
  std::string error;
  auto units = DecodeText("a\u00A0b c", error);
  ASSERT_TRUE(units);
  EXPECT_TRUE((*units)[1].noBreak);
  EXPECT_FALSE((*units)[3].noBreak);
}

TEST(Charset, FaultsNameTheCharacterAndColumn) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"ab+c", "column 3: the fonts have no glyph for '+' (U+002B)"},
      {"ß", "column 1: the fonts have no glyph for 'ß' (U+00DF)"},
      {"a~12", "column 2: '~' starts an escape"},
      {"~110", "column 1: glyph escape ~110 is above 109"},
      {"\xC3", "text is not valid UTF-8"},
      {"\xED\xA0\x80", "text is not valid UTF-8"},  // a surrogate
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(DecodeText(c.text, error)) << c.text;
    EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message) << c.text;
  }
}

TEST(Charset, TextBackAndForthKeepsEveryGlyphAndCode) {
  std::vector<uint8_t> glyphs;
  for (int g = 0; g < kGlyphs; ++g) glyphs.push_back(uint8_t(g));
  std::string error;
  auto units = DecodeText(GlyphsToText(glyphs), error);
  ASSERT_TRUE(units) << error;
  std::vector<uint8_t> back;
  for (const auto& u : *units) back.push_back(u.glyph);
  EXPECT_EQ(back, glyphs);

  std::vector<uint8_t> codes;
  for (int c = 0; c < 256; ++c) codes.push_back(uint8_t(c));
  auto again = DecodeCodes(CodesToText(codes), error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(*again, codes);
}

TEST(Charset, TrailingBlanksAreKeptAsEscapes) {
  EXPECT_EQ(KeepTrailingBlanks("ab  "), "ab~x20~x20");
  EXPECT_EQ(KeepTrailingBlanks(" a"), " a");
}

}  // namespace
}  // namespace tools::make
