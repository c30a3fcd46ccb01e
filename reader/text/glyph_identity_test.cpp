// Glyphs drawn a row at a time against pixel by pixel: the same VRAM, bank and window
// changes, at every bank granularity, across bank edges and for every shape of cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "reader/graphics/graphics_test_support.h"
#include "reader/text/font.h"

namespace reader {
namespace {

using testing::Int10Spy;
using testing::Screen;

// A record of `bytes` (a full one or a shorter block) with random ink and the given cell.
FontHandle RandomFont(platform::Dos& dos, uint32_t bytes, uint8_t cellWidth, uint8_t cellHeight) {
  FontHandle handle;
  handle.data = dos.GetMem(uint16_t(bytes));
  std::span<uint8_t> record = dos.Bytes(handle.data);
  // The seed is fixed, so two calls with the same arguments give identical records; the tests rely
  // on that to compare two machines.
  uint32_t seed = 7;
  for (uint8_t& b : record) {
    seed = seed * 1103515245u + 12345u;
    // The byte comes from bits 16 to 23 because the low bits of such a generator repeat after
    // short periods.
    b = uint8_t(seed >> 16);
  }
  // The cell size is written after the random fill, which covers these two bytes as well; a block
  // that ends before offset 53 is left as filled.
  if (record.size() > FontRecord::kCellHeightOffset) {
    record[FontRecord::kCellWidthOffset] = cellWidth;
    record[FontRecord::kCellHeightOffset] = cellHeight;
  }
  return handle;
}

// The walk as it was written first: one AddPixel or SubPixel per inked pixel.
void PlainGlyph(Display& d, bool add, uint16_t x, uint16_t y, uint8_t glyph, uint8_t colour,
                const FontHandle& handle) {
  if (glyph >= kGlyphCount) return;
  const FontRecord font = RecordOf(d.machine().dos(), handle);
  const uint32_t width = font.cellWidth();
  const uint32_t columns = std::min<uint32_t>(width == 0 ? 0 : width - 1, FontRecord::kColumns);
  const uint32_t rows = std::min<uint32_t>(font.cellHeight(), FontRecord::kRows);
  // Rows run top to bottom and columns left to right: the order fixes when the bank changes, and
  // the row-wise drawing is held to the same changes.
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t j = 0; j < columns; ++j) {
      if (!font.Ink(glyph, r, j)) continue;
      if (add)
        d.AddPixel(uint16_t(x + j), uint16_t(y + r), uint8_t(colour + 1));
      else
        d.SubPixel(uint16_t(x + j), uint16_t(y + r), uint8_t(colour + 1));
    }
}

TEST(GlyphRows, DrawAndEraseAsPixelByPixel) {
  struct Case {
    const char* what;
    uint16_t x, y;
    uint8_t glyph, cellWidth, cellHeight, colour;
    uint32_t recordBytes;
  };
  // With 800 bytes to a row, the first 64 KB edge, byte 65536, is pixel (736, 81), which the cells
  // at (730, 76) and (720, 70) straddle. In the short record glyph 2 begins at 54 + 480 = 534 and
  // breaks off in its fourth row, so GlyphBytes is empty and GlyphInk reads through InkRow.
  const Case cases[] = {
      {"the reader's cell", 40, 40, 3, 8, 12, 22, FontRecord::kBytes},
      {"across the first bank edge", 730, 76, 50, 12, 16, 22, FontRecord::kBytes},
      {"the widest cell across the edge", 720, 70, 0, 41, 48, 100, FontRecord::kBytes},
      {"cells beyond the glyph's bits", 700, 60, 109, 255, 255, 3, FontRecord::kBytes},
      {"a cell of only the gap", 735, 81, 5, 1, 30, 22, FontRecord::kBytes},
      {"colour 255 adds nothing", 735, 81, 5, 9, 9, 255, FontRecord::kBytes},
      {"x wrapping at 16 bits", 65530, 10, 20, 16, 16, 22, FontRecord::kBytes},
      {"a glyph beyond the table", 10, 10, 110, 8, 12, 22, FontRecord::kBytes},
      {"a record shorter than its glyphs", 730, 78, 2, 20, 20, 22, 54 + 240 * 2 + 17},
      {"y wrapping at 16 bits", 300, 65530, 7, 10, 14, 22, FontRecord::kBytes},
      {"across the end of VRAM", 700, 1305, 8, 24, 16, 22, FontRecord::kBytes},
      {"the last glyph's last row at the record's end", 700, 70, 109, 9, 48, 22, FontRecord::kBytes},
  };
  for (uint8_t g : {uint8_t(64), uint8_t(16), uint8_t(4), uint8_t(1)}) {
    for (const Case& c : cases) {
      for (bool add : {true, false}) {
        SCOPED_TRACE(::testing::Message() << c.what << (add ? ", draw" : ", erase") << ", " << int(g)
                                          << " KB banks");
        // 13 is odd, so 256 bytes in a row hold 256 different values, and a result computed from
        // the wrong neighbour shows.
        static const std::vector<uint8_t> pattern = [] {
          std::vector<uint8_t> v(platform::Vga::kVramSize);
          for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 13);
          return v;
        }();
        Screen a(g), b(g);
        std::memcpy(a.machine.vga().vram().data(), pattern.data(), pattern.size());
        std::memcpy(b.machine.vga().vram().data(), pattern.data(), pattern.size());
        const FontHandle fa = RandomFont(a.machine.dos(), c.recordBytes, c.cellWidth, c.cellHeight);
        const FontHandle fb = RandomFont(b.machine.dos(), c.recordBytes, c.cellWidth, c.cellHeight);
        Int10Spy spy_a(a.machine), spy_b(b.machine);
        // Taken after the pattern and the fonts are in place, so that the changes compared below
        // are those of the glyph alone.
        const uint64_t since_a = a.machine.vga().generation(), since_b = b.machine.vga().generation();
        PlainGlyph(a.display, add, c.x, c.y, c.glyph, c.colour, fa);
        PaintGlyph(b.display, add ? TextStyle::Draw : TextStyle::Erase, c.x, c.y, c.glyph,
                   c.colour, fb);
        EXPECT_EQ(a.display.CurrentBank, b.display.CurrentBank);
        // Equal pixels are not enough: drawing by rows must also set the window just as the
        // pixel-by-pixel walk does.
        EXPECT_EQ(spy_a.WindowSets(), spy_b.WindowSets());
        EXPECT_EQ(std::memcmp(a.machine.vga().vram().data(), b.machine.vga().vram().data(),
                              platform::Vga::kVramSize), 0);
        // Every inked pixel changes (or, adding 0, none does): the same chunks changed.
        EXPECT_TRUE(testing::ChangesSince(a.machine.vga(), since_a) ==
                    testing::ChangesSince(b.machine.vga(), since_b));
      }
    }
  }
}

// A line of text in one call against its glyphs one by one at their cells, the column
// counting in 8 bits.
TEST(GlyphRows, LineAsGlyphByGlyph) {
  struct Case {
    const char* what;
    uint8_t firstColumn, columnMargin, cellWidth, cellHeight;
    uint16_t y;
  };
  // Eight-pixel cells try GlyphRowBytes and AddEightWideCells first; widths 12 and 9 go through
  // AddCellsMasked, up to sixteen cells a call. In the last case column 240 + 16 wraps to 0, so
  // the first run ends after 16 cells and the next starts at x = (3 + 0) * 9 = 27.
  const Case cases[] = {
      {"a page line", 1, 5, 8, 12, 156},
      {"a line across bank edges", 0, 0, 12, 16, 76},
      {"eight-pixel cells across a bank edge", 2, 0, 8, 12, 76},
      {"eight-pixel cells with a row split by a bank edge", 70, 0, 8, 12, 76},
      {"columns wrapping at 8 bits", 240, 3, 9, 10, 300},
  };
  for (Display::VectorPath path : {Display::VectorPath::kPlain, Display::VectorPath::kAvx512}) {
    // A path beyond what this machine offers is skipped; the comparison relies on kPlain being
    // ordered before kAvx512.
    if (path > Display::FastestVectors()) continue;
    SCOPED_TRACE(path == Display::VectorPath::kPlain ? "plain" : "AVX-512");
    Display::LimitVectors(path);
    for (const Case& c : cases) {
      for (TextStyle style : {TextStyle::Draw, TextStyle::Erase}) {
        SCOPED_TRACE(c.what);
        Screen a(4), b(4);
        FontHandle fa = RandomFont(a.machine.dos(), FontRecord::kBytes, c.cellWidth, c.cellHeight);
        FontHandle fb = RandomFont(b.machine.dos(), FontRecord::kBytes, c.cellWidth, c.cellHeight);
        fa.columnMargin = fb.columnMargin = c.columnMargin;
        std::vector<uint8_t> glyphs(60);
        // Sixty glyphs leave a remainder of 12 after three groups of sixteen. The values reach
        // past the table, 16 * 7 % 115 = 112 and 49 * 7 % 115 = 113, so blank glyphs are mixed in
        // with real ones.
        for (size_t k = 0; k < glyphs.size(); ++k) glyphs[k] = uint8_t(k * 7 % 115);
        Int10Spy spy_a(a.machine), spy_b(b.machine);
        for (size_t k = 0; k < glyphs.size(); ++k) {
          const uint8_t column = uint8_t(c.firstColumn + k);
          // PaintGlyph can serve as the reference because the test above holds it to the
          // pixel-by-pixel walk.
          PaintGlyph(a.display, style, CellX(a.machine.dos(), column, fa), c.y, glyphs[k], 22, fa);
        }
        PaintGlyphs(b.display, style, c.firstColumn, c.y, glyphs, 22, fb);
        EXPECT_EQ(a.display.CurrentBank, b.display.CurrentBank);
        EXPECT_EQ(spy_a.WindowSets(), spy_b.WindowSets());
        EXPECT_EQ(std::memcmp(a.machine.vga().vram().data(), b.machine.vga().vram().data(),
                              platform::Vga::kVramSize),
                  0);
      }
    }
  }
  // The limit outlives this test, and stays at kPlain when the AVX-512 pass was skipped, so it is
  // raised again for whatever runs next.
  Display::LimitVectors(Display::VectorPath::kAvx512);
}

}  // namespace
}  // namespace reader
