// Tests of fonts: BDF and PSF reading, the FontRecord built from them, BDF export, and the
// record as the reader's LoadFont and DrawGlyph use it.
#include <gtest/gtest.h>

#include "reader/text/font.h"
#include "reader/text/scene_test_support.h"
#include "tools/klt-make/bitmap_font.h"
#include "tools/klt-make/klt_make_test_support.h"

namespace tools::make {
namespace {

using testing::TestBdf;

// With an advance of 9, ascent 13 and descent 3, the cell is 9 + 1 = 10 wide and 13 + 3 = 16 high.
TEST(Font, CellIsTheAdvancePlusAGapAndAscentPlusDescent) {
  FontBuild b = BuildFontRecord(ParseBdf(TestBdf(9, 13, 3), "t.bdf"), "t.bdf");
  ASSERT_EQ(b.record.size(), kFontRecordBytes);
  EXPECT_EQ(b.record[52], 10);
  EXPECT_EQ(b.record[53], 16);
  EXPECT_EQ(std::string(b.record.begin() + 1, b.record.begin() + 1 + b.record[0]), "Test");
  EXPECT_TRUE(b.findings.empty());
}

TEST(Font, GlyphsLandAgainstTheBaseline) {
  // 'A' is a 3 x 2 bitmap with its bottom row one above the baseline, shifted right by 2:
  // ascent 5 puts its top row at cell row 5 - (1 + 2) = 2.
  std::string bdf =
      "STARTFONT 2.1\nFONTBOUNDINGBOX 6 7 0 -2\nSTARTPROPERTIES 2\nFONT_ASCENT 5\nFONT_DESCENT 2\nENDPROPERTIES\n"
      "CHARS 1\nSTARTCHAR A\nENCODING 65\nDWIDTH 6 0\nBBX 3 2 2 1\nBITMAP\nA0\n40\nENDCHAR\nENDFONT\n";
  FontBuild b = BuildFontRecord(ParseBdf(bdf, "a.bdf"), "a.bdf");
  std::vector<std::pair<int, int>> ink;
  // Searches all 48 x 40 positions, not just the 7 x 7 cell, so that stray ink elsewhere in the
  // glyph would be found.
  for (int r = 0; r < 48; ++r)
    for (int c = 0; c < 40; ++c)
      if (RecordInk(b.record, 0, r, c)) ink.push_back({r, c});
  // Row A0 is binary 1010 0000, so columns 0 and 2 move to 2 and 4; row 40 has only column 1,
  // which moves to 3.
  EXPECT_EQ(ink, (std::vector<std::pair<int, int>>{{2, 2}, {2, 4}, {3, 3}}));
  EXPECT_EQ(b.record[52], 7);
}

// The bitmap reaches 3 + 2 = 5 rows above the baseline with an ascent of 4, so its upper row falls
// at cell row -1. It is also 6 wide where the advance leaves 4 columns for ink.
TEST(Font, InkOutsideTheCellIsCutAndReported) {
  std::string bdf =
      "STARTFONT 2.1\nSTARTPROPERTIES 2\nFONT_ASCENT 4\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\n"
      "STARTCHAR B\nENCODING 66\nDWIDTH 4 0\nBBX 6 2 0 3\nBITMAP\nFC\nFC\nENDCHAR\nENDFONT\n";
  FontBuild b = BuildFontRecord(ParseBdf(bdf, "b.bdf"), "b.bdf");
  ASSERT_EQ(b.findings.size(), 1u);
  EXPECT_EQ(b.findings[0].Format(), "b.bdf:7: glyph 'B' (glyph 2) has ink outside its cell; that part is cut off");
  EXPECT_TRUE(RecordInk(b.record, 2, 0, 3));   // row 0 is the bitmap's lower row
  EXPECT_FALSE(RecordInk(b.record, 2, 0, 4));  // column 4 is the gap
}

TEST(Font, BdfFaultsGiveFileAndLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The line number depends on the fault: a glyph left unfinished is reported at its STARTCHAR, a
  // bad value at its own line and a missing ENDFONT at the last line.
  const Case cases[] = {
      {"hello\n", "f.bdf:1: not a BDF font: it must begin with STARTFONT"},
      {"STARTFONT 2.1\nSTARTCHAR A\nBBX 1 1 0 0\nBITMAP\n", "f.bdf:2: glyph 'A' ends inside its bitmap"},
      {"STARTFONT 2.1\nSTARTCHAR A\nBBX x 1 0 0\n", "f.bdf:3: 'x' is not a number"},
      {"STARTFONT 2.1\nSTARTCHAR A\nBBX 8 1 0 0\nBITMAP\nZZ\nENDCHAR\n", "f.bdf:5: bitmap row 'ZZ' is not hexadecimal"},
      {"STARTFONT 2.1\nFONT_ASCENT 2\n", "f.bdf:2: the font has no ENDFONT"},
  };
  for (const Case& c : cases) {
    try {
      ParseBdf(c.text, "f.bdf");
      // Without this, a text that parses without an error would let the case pass.
      ADD_FAILURE() << c.message;
    } catch (const CompileError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// Code 213 is Ő only in ISO 8859-2, so the glyph is found under that character only if registry
// and encoding are both taken into account.
TEST(Font, Latin2EncodedFontsReachTheDoubleAcuteLetters) {
  std::string bdf =
      "STARTFONT 2.1\nSTARTPROPERTIES 4\nFONT_ASCENT 2\nFONT_DESCENT 0\nCHARSET_REGISTRY \"ISO8859\"\n"
      "CHARSET_ENCODING \"2\"\nENDPROPERTIES\nCHARS 1\nSTARTCHAR Odblacute\nENCODING 213\nDWIDTH 2 0\n"
      "BBX 2 2 0 0\nBITMAP\nC0\nC0\nENDCHAR\nENDFONT\n";
  BitmapFont f = ParseBdf(bdf, "l2.bdf");
  EXPECT_EQ(f.byChar.count(U'Ő'), 1u);
}

// Changes two glyphs whose characters also occur under other numbers, then sends the record
// through BDF. If FontFromRecord or WriteBdf merged the repeats, the changes would be lost.
TEST(Font, ExportedBdfBuildsTheSameRecord) {
  FontBuild first = BuildFontRecord(ParseBdf(TestBdf(7, 9, 2, "Round Trip"), "t.bdf"), "t.bdf");
  // Make the repeated characters differ, as a foreign record may: they travel as glyphNN.
  first.record[54 + 86 * 240] ^= 1;
  // Five bytes make a row, so this flips row 1, column 1 of glyph 105. Both changed pixels lie
  // inside the 7 ink columns; outside them BuildFontRecord would cut them off.
  first.record[54 + 105 * 240 + 5] ^= 2;
  std::string bdf = WriteBdf(FontFromRecord(first.record));
  FontBuild second = BuildFontRecord(ParseBdf(bdf, "e.bdf"), "e.bdf");
  EXPECT_EQ(second.record, first.record);
}

// Checks the demo fonts for three things: no ink is cut, each glyph but the blanks has ink, and
// export to BDF and back gives the same record, name included.
TEST(Font, DemoFontsGoBackAndForth) {
  for (const char* file : {"kilato-text-18b.bdf", "kilato-title-28b.bdf"}) {
    std::ifstream in(std::string(KLT_SOURCE_DIR) + "/content/demo/fonts/" + file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FontBuild b = BuildFontRecord(ParseBdf(text, file), file);
    EXPECT_TRUE(b.findings.empty()) << file;
    for (int g = 0; g < kGlyphs; ++g)
      EXPECT_EQ(GlyphHasInk(b.record, g), kGlyphUnicode[size_t(g)] != U' ') << file << " glyph " << g;
    EXPECT_EQ(BuildFontRecord(ParseBdf(WriteBdf(FontFromRecord(b.record)), "e"), "e").record, b.record);
  }
}

// Builds a small PSF2 font in memory. With `table` set, the header flag is 1 and a list follows
// the bitmaps that gives each glyph its character in UTF-8, ended by FF.
std::string Psf2(bool table) {
  // Two glyphs, 6 x 3: glyph 0 a top bar, glyph 1 a left column; table: 'X' and 'Ő'.
  std::string b = "\x72\xB5\x4A\x86";
  auto le = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
  };
  le(0), le(32), le(table ? 1 : 0), le(2), le(3), le(3), le(6);
  // The explicit lengths are needed because the bitmaps hold zero bytes, at which a plain literal
  // would end.
  b += std::string("\xFC\x00\x00", 3) + std::string("\x80\x80\x80", 3);
  if (table) b += std::string("X\xFF") + "\xC5\x90\xFF";
  return b;
}

TEST(Font, PsfGlyphsAndUnicodeTable) {
  BitmapFont f = ParsePsf(Psf2(true), "f.psf");
  ASSERT_EQ(f.byChar.count(U'X'), 1u);
  ASSERT_EQ(f.byChar.count(U'Ő'), 1u);
  // Ink takes the column first and then the row, the other way round from RecordInk. This is the
  // right end of the top bar.
  EXPECT_TRUE(f.byChar.at(U'X').Ink(5, 0));
  EXPECT_FALSE(f.byChar.at(U'X').Ink(0, 1));
  EXPECT_TRUE(f.byChar.at(U'Ő').Ink(0, 2));
  FontBuild b = BuildFontRecord(f, "f.psf");
  EXPECT_EQ(b.record[52], 7);
  EXPECT_EQ(b.record[53], 3);
  // PSF1 without a table: glyph i is character i.
  std::string psf1 = std::string("\x36\x04\x00\x02", 4) + std::string(256 * 2, '\0');
  // Skips the 4-byte header and two bytes for each earlier glyph. 0x81 sets the outermost pixels,
  // columns 0 and 7.
  psf1[4 + 2 * 'A'] = char(0x81);
  EXPECT_TRUE(ParsePsf(psf1, "g.psf").byChar.at(U'A').Ink(7, 0));
}

TEST(Font, PsfFaults) {
  EXPECT_THROW(ParsePsf("\x1F\x8B rest", "a.psf.gz"), CompileError);
  // The full font is 32 + 2 x 3 = 38 bytes, so 34 ends inside the first glyph.
  EXPECT_THROW(ParsePsf(Psf2(false).substr(0, 34), "short.psf"), CompileError);
  EXPECT_THROW(ParsePsf("nothing", "x.psf"), CompileError);
}

// Follows a font from BDF through a library to the screen, and compares the pixels with the source
// bitmap, not with the record, so that an error in the record's layout would show.
TEST(FontReadBack, LoadFontAndDrawGlyphShowTheBdfBitmap) {
  FontBuild b = BuildFontRecord(ParseBdf(TestBdf(8, 12, 4), "t.bdf"), "t.bdf");
  reader::fixture::TestScene scene;
  scene.OpenLibrary({{"SYSTEM.FNT", b.record}});
  reader::FontHandle font = scene.Font("SYSTEM.FNT");
  // Glyph 20 in the record has to be the character looked up as U'Ő' below.
  reader::DrawGlyph(scene.display, 100, 50, 20, reader::TextColour, font);  // 'Ő'
  BitmapFont source = ParseBdf(TestBdf(8, 12, 4), "t.bdf");
  const BitmapGlyph& g = source.byChar.at(U'Ő');
  // The cell is 12 + 4 = 16 rows by 8 + 1 = 9 columns; the ninth is the gap and must stay blank.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 9; ++x) {
      bool ink = x < 8 && g.Ink(x, y);
      EXPECT_EQ(scene.Pixel(uint32_t(100 + x), uint32_t(50 + y)), ink ? 23 : 0) << x << "," << y;
    }
  reader::FreeFont(scene.dos(), font);
}

}  // namespace
}  // namespace tools::make
