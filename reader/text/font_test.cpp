// Tests of fonts: loading (library before plain file, nothing found), cells and glyph drawing.
#include "reader/text/font.h"

#include <gtest/gtest.h>

#include "reader/text/glyph_table.h"
#include "reader/text/scene_test_support.h"

namespace reader {
namespace {

using fixture::Bytes;
using fixture::SolidFont;
using fixture::TestScene;

// The screen `before` with amount added to every pixel of the rectangle at (x, y).
Bytes WithInk(Bytes before, uint32_t x, uint32_t y, uint32_t width, uint32_t height, int amount) {
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t c = 0; c < width; ++c) {
      // Rows lie 800 bytes apart, one byte to a pixel, so (100, 100) is index 100 * 800 + 100 =
      // 80100.
      uint8_t& p = before[(y + r) * 800 + x + c];
      // The cast keeps the sum modulo 256, as the drawing does: 250 + 23 = 273 is stored as 17.
      p = uint8_t(p + amount);
    }
  return before;
}

TEST(DrawGlyph, InksOnlyColumnsBeforeTheGapAndRowsOfTheCell) {
  struct Case {
    uint8_t cellWidth, cellHeight;
    uint32_t columns, rows;  // the inked rectangle
  };
  // The expected rectangle is min(cellWidth - 1, 40) by min(cellHeight, 48), with width 0 giving
  // no columns instead of wrapping below zero: 8 x 12 inks 7 x 12, and 42 x 49 is cut to 40 x 48.
  const Case cases[] = {
      {8, 12, 7, 12},                    // the reader's shape: the last column is the gap
      {5, 4, 4, 4},       {1, 1, 0, 0},  // a cell of nothing but the gap
      {0, 0, 0, 0},                      // a record that was never filled
      {41, 48, 40, 48},                  // the largest valid cell uses every bit of the glyph
      {42, 49, 40, 48},                  // larger cells reach only the glyph's own 40 x 48 bits
      {255, 255, 40, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cell " << int(c.cellWidth) << " x " << int(c.cellHeight));
    TestScene scene;
    scene.OpenLibrary({{"F.FNT", tools::BuildFontRecord(SolidFont(c.cellWidth, c.cellHeight))}});
    FontHandle font = scene.Font("F.FNT");
    scene.PaintBackground();
    const Bytes before = scene.Screen();
    DrawGlyph(scene.display, 100, 100, GlyphOf('W'), TextColour, font);
    // 23 is TextColour + 1. Comparing the whole screen, not the rectangle alone, also catches ink
    // that strays into the gap column or below the cell.
    EXPECT_EQ(scene.Screen(), WithInk(before, 100, 100, c.columns, c.rows, 23));
  }
}

TEST(DrawGlyph, DrawsTheBitsOfTheGlyphLeastSignificantFirst) {
  TestScene scene;
  tools::FontDescription desc{12, 3, {}};
  // A 12-wide cell draws 11 columns, so GlyphInk assembles the row from its five bytes. Column 8
  // is bit 0 of the second byte and column 10 its bit 2; a reversed bit order would move both.
  // Column 11 is set so that the test sees it dropped.
  desc.glyphs.push_back({GlyphOf('T'), {"#.........##", "..#.....#...", "........#"}});
  scene.OpenLibrary({{"F.FNT", tools::BuildFontRecord(desc)}});
  FontHandle font = scene.Font("F.FNT");
  DrawGlyph(scene.display, 10, 20, GlyphOf('T'), TextColour, font);
  const char* expected[] = {"#.........#.", "..#.....#...", "........#..."};  // column 11: gap
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 12; ++c)
      EXPECT_EQ(scene.Pixel(10 + c, 20 + r), expected[r][c] == '#' ? 23 : 0) << r << "," << c;
  EXPECT_EQ(scene.Pixel(10, 23), 0);
}

TEST(DrawGlyph, AddsAndEraseGlyphSubtractsModulo256) {
  TestScene scene;
  scene.OpenLibrary({{"F.FNT", tools::BuildFontRecord(SolidFont(3, 1))}});
  FontHandle font = scene.Font("F.FNT");
  // One value stays below 256 through both draws and the other wraps: 7 goes to 30 and 53, while
  // 250 goes to 17 and 40.
  scene.display.PutPixel(0, 0, 7);
  scene.display.PutPixel(1, 0, 250);
  DrawGlyph(scene.display, 0, 0, 0, TextColour, font);
  DrawGlyph(scene.display, 0, 0, 0, TextColour, font);
  EXPECT_EQ(scene.Pixel(0, 0), 7 + 46);
  EXPECT_EQ(scene.Pixel(1, 0), uint8_t(250 + 46));
  // Erasing adds the complement of 23, 256 - 23 = 233: 40 + 233 = 273 is 17 again, so a wrapped
  // pixel comes back exactly.
  EraseGlyph(scene.display, 0, 0, 0, TextColour, font);
  EXPECT_EQ(scene.Pixel(0, 0), 7 + 23);
  EXPECT_EQ(scene.Pixel(1, 0), uint8_t(250 + 23));
  EraseGlyph(scene.display, 0, 0, 0, TextColour, font);
  EXPECT_EQ(scene.Pixel(0, 0), 7);
  EXPECT_EQ(scene.Pixel(1, 0), 250);
  EXPECT_EQ(scene.Pixel(2, 0), 0);  // the gap column
}

TEST(DrawGlyph, GlyphsAbove109AreBlank) {
  TestScene scene;
  scene.OpenLibrary({{"F.FNT", tools::BuildFontRecord(SolidFont(8, 10))}});
  FontHandle font = scene.Font("F.FNT");
  const Bytes before = scene.Screen();
  // 110 is the first glyph past the table and 255 the largest a byte holds. Drawing and erasing
  // use different places; at one place the subtraction would undo the addition and hide stray ink.
  for (int g : {110, 111, 200, 255}) {
    DrawGlyph(scene.display, 50, 50, uint8_t(g), TextColour, font);
    EraseGlyph(scene.display, 80, 50, uint8_t(g), TextColour, font);
  }
  EXPECT_EQ(scene.Screen(), before);
  DrawGlyph(scene.display, 50, 50, 109, TextColour, font);  // the last glyph of the record
  EXPECT_EQ(scene.Pixel(50, 50), 23);
  // Column 6 is the last before the gap of an 8-wide cell, and row 9 the last of ten.
  EXPECT_EQ(scene.Pixel(56, 59), 23);
}

TEST(DrawGlyph, CoordinatesWrapAt16Bits) {
  TestScene scene;
  scene.OpenLibrary({{"F.FNT", tools::BuildFontRecord(SolidFont(3, 2))}});
  FontHandle font = scene.Font("F.FNT");
  // A 3 x 2 cell has two inked columns and two rows, so x and y both step from 65535 to 0 inside
  // the glyph.
  DrawGlyph(scene.display, 65535, 65535, 0, TextColour, font);
  // (65535, 65535), (0, 65535), (65535, 0) and (0, 0) as the display addresses them.
  EXPECT_EQ(scene.Pixel(0, 0), 23);
  EXPECT_EQ(scene.Pixel(65535, 0), 23);
  EXPECT_EQ(scene.Pixel(65535, 65535), 23);
  EXPECT_EQ(scene.Pixel(0, 65535), 23);
}

TEST(LoadFont, TheLibraryEntryWinsOverAPlainFile) {
  TestScene scene;
  // The two records differ in cell size so that the size read back tells which source was loaded.
  scene.folder.Write("BIG.FNT", tools::BuildFontRecord(SolidFont(4, 4)));
  scene.OpenLibrary({{"BIG.FNT", tools::BuildFontRecord(SolidFont(8, 12))}});
  FontHandle font = scene.Font("BIG.FNT");
  EXPECT_EQ(RecordOf(scene.dos(), font).cellWidth(), 8);
  EXPECT_EQ(RecordOf(scene.dos(), font).cellHeight(), 12);
  EXPECT_EQ(font.columnMargin, 0);
  EXPECT_EQ(font.rowMargin, 0);
}

TEST(LoadFont, APlainFileServesWhenTheLibraryLacksTheEntryOrIsNotOpen) {
  // LoadFont reaches the plain file by two routes: an open library whose SelectEntry fails, and a
  // closed one that is not asked for the entry.
  for (bool open : {true, false}) {
    TestScene scene;
    scene.folder.Write("SYSTEM.FNT", tools::BuildFontRecord(SolidFont(6, 9)));
    if (open) scene.OpenLibrary({{"OTHER.FNT", tools::BuildFontRecord(SolidFont(8, 12))}});
    FontHandle font = scene.Font("SYSTEM.FNT");
    EXPECT_EQ(RecordOf(scene.dos(), font).cellWidth(), 6) << open;
    DrawGlyph(scene.display, 0, 0, 0, TextColour, font);
    EXPECT_EQ(scene.Pixel(4, 8), 23) << open;
  }
}

TEST(LoadFont, FindingNothingLeavesAZeroedBlockThatDrawsNothing) {
  TestScene scene;
  scene.OpenLibrary({});
  // Garbage where the block will be taken, so that zeroing is seen.
  platform::HeapBlock junk = scene.dos().GetMem(FontRecord::kBytes);
  auto bytes = scene.dos().Bytes(junk);
  std::fill(bytes.begin(), bytes.end(), uint8_t(0xFF));
  scene.dos().FreeMem(junk, FontRecord::kBytes);
  const uint32_t free_before = scene.dos().MemAvail();

  FontHandle font = scene.Font("MISSING.FNT");
  ASSERT_FALSE(font.data.IsNull());
  EXPECT_GE(font.data.size, FontRecord::kBytes);
  EXPECT_EQ(free_before - scene.dos().MemAvail(), 26456u);  // 26454 in 8-byte granules
  // The block may be larger than the record, and LoadFont clears no more than kBytes of it.
  auto record = scene.dos().Bytes(font.data).first(FontRecord::kBytes);
  EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0; }));

  scene.PaintBackground();
  const Bytes before = scene.Screen();
  for (uint8_t g = 0; g < kGlyphCount; ++g) DrawGlyph(scene.display, 300, 300, g, TextColour, font);
  EXPECT_EQ(scene.Screen(), before);
  EXPECT_EQ(CellX(scene.dos(), 60, font), 0);

  FreeFont(scene.dos(), font);
  EXPECT_TRUE(font.data.IsNull());
  EXPECT_EQ(scene.dos().MemAvail(), free_before);
}

TEST(LoadFont, AShortEntryFillsOnlyItsLength) {
  TestScene scene;
  Bytes record = tools::BuildFontRecord(SolidFont(8, 12));
  // At 294 bytes the entry ends exactly where glyph 1 would begin. That glyph's bytes come from
  // LoadFont's zero fill, which is why drawing it leaves no ink.
  record.resize(54 + 240);  // the header and glyph 0 only
  scene.OpenLibrary({{"SHORT.FNT", record}});
  FontHandle font = scene.Font("SHORT.FNT");
  DrawGlyph(scene.display, 0, 0, 0, TextColour, font);
  DrawGlyph(scene.display, 20, 0, 1, TextColour, font);
  EXPECT_EQ(scene.Pixel(0, 0), 23);
  EXPECT_EQ(scene.Pixel(20, 0), 0);
}

TEST(LoadFont, CopiesOfTheHandleShareTheRecordAndFreeFontGivesItBack) {
  TestScene scene;
  scene.OpenLibrary({{"F.FNT", tools::BuildFontRecord(SolidFont(8, 12))}});
  const uint32_t free_before = scene.dos().MemAvail();
  FontHandle font = scene.Font("F.FNT");
  FontHandle copy = font;
  copy.columnMargin = 5;
  EXPECT_EQ(copy.data.linear, font.data.linear);
  EXPECT_EQ(font.columnMargin, 0);
  // FreeFont clears the block in the handle it is given; copy.data still names the returned block
  // and must not be drawn with after this.
  FreeFont(scene.dos(), font);
  EXPECT_EQ(scene.dos().MemAvail(), free_before);
}

TEST(CellXY, CountMarginsAndCellsIn16Bits) {
  TestScene scene;
  scene.OpenLibrary({{"F.FNT", tools::BuildFontRecord(SolidFont(8, 12))},
                     {"W.FNT", tools::BuildFontRecord(SolidFont(255, 48))}});
  FontHandle font = scene.Font("F.FNT");
  EXPECT_EQ(CellX(scene.dos(), 1, font), 8);
  EXPECT_EQ(CellY(scene.dos(), 1, font), 12);
  font.columnMargin = 5;
  font.rowMargin = 3;
  EXPECT_EQ(CellX(scene.dos(), 1, font), 48);
  EXPECT_EQ(CellX(scene.dos(), 60, font), 520);
  EXPECT_EQ(CellY(scene.dos(), 1, font), 48);
  EXPECT_EQ(CellY(scene.dos(), 25, font), 336);
  FontHandle wide = scene.Font("W.FNT");
  wide.columnMargin = 255;
  wide.rowMargin = 255;
  EXPECT_EQ(CellY(scene.dos(), 255, wide), 510 * 48);             // the largest valid product
  // Margin and column are added as int, so 255 + 255 is 510 and does not wrap at 8 bits; the
  // product 130050 is then cut to 16 bits, 130050 - 65536 = 64514.
  EXPECT_EQ(CellX(scene.dos(), 255, wide), uint16_t(510 * 255));  // outside: wraps
}

}  // namespace
}  // namespace reader
