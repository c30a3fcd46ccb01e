// Fonts: loading the FontRecord (library entry before plain file) and additive glyph drawing.
#include "reader/text/font.h"

#include <algorithm>
#include <array>

#include "common/library.h"
#include "platform/machine.h"
#include "reader/graphics/display.h"
#include "reader/text/glyph_table.h"

namespace reader {

FontRecord RecordOf(platform::Dos& dos, const FontHandle& handle) {
  if (handle.data.IsNull()) return FontRecord({});
  return FontRecord(dos.Bytes(handle.data));
}

void LoadFont(common::Library& library, platform::Dos& dos, std::string_view name,
              FontHandle& handle) {
  handle.data = dos.GetMem(FontRecord::kBytes);
  std::span<uint8_t> block = dos.Bytes(handle.data);
  std::span<uint8_t> record = block.first(std::min<size_t>(block.size(), FontRecord::kBytes));
  std::fill(record.begin(), record.end(), uint8_t(0));
  uint16_t got = 0;
  if (library.LibraryIsOpen() && library.SelectEntry(name)) {
    library.ReadEntry(record, FontRecord::kBytes, got);
  } else {
    platform::DosFile file;
    if (dos.Reset(file, name, 1) == 0) {
      dos.BlockRead(file, record, FontRecord::kBytes, &got);
      dos.Close(file);
    }
  }
  handle.columnMargin = 0;
  handle.rowMargin = 0;
}

void FreeFont(platform::Dos& dos, FontHandle& handle) {
  if (handle.data.IsNull()) return;
  dos.FreeMem(handle.data, FontRecord::kBytes);
  handle.data = {};
}

namespace {

// What a glyph's cell covers: columns past the cell's gap column, or past the glyph's 40 bits
// and 48 rows, hold no ink.
struct CellShape {
  uint32_t columns, rows;
  uint64_t cellColumns;
  explicit CellShape(const FontRecord& font)
      : columns(std::min<uint32_t>(font.cellWidth() == 0 ? 0 : font.cellWidth() - 1, FontRecord::kColumns)),
        rows(std::min<uint32_t>(font.cellHeight(), FontRecord::kRows)),
        cellColumns(columns < 64 ? (uint64_t(1) << columns) - 1 : ~uint64_t(0)) {}
};

// The glyph's ink, row r in ink[r] (bit j for column j); a glyph the font does not have has
// none.
void GlyphInk(const FontRecord& font, const CellShape& cell, uint8_t glyph, uint64_t* ink) {
  const uint32_t rows = cell.rows, columns = cell.columns;
  const uint64_t cellColumns = cell.cellColumns;
  if (glyph >= kGlyphCount) {
    std::fill_n(ink, rows, uint64_t(0));
    return;
  }
  if (const std::span<const uint8_t> bits = font.GlyphBytes(glyph); !bits.empty()) {
    const uint8_t* p = bits.data();
    if (columns <= 8) {  // the columns in each row's first byte, four rows at a time
      constexpr uint32_t kB = FontRecord::kRowBytes;
      uint32_t r = 0;
      for (; r + 4 <= rows; r += 4, p += 4 * kB) {
        ink[r] = p[0] & cellColumns;
        ink[r + 1] = p[kB] & cellColumns;
        ink[r + 2] = p[2 * kB] & cellColumns;
        ink[r + 3] = p[3 * kB] & cellColumns;
      }
      for (; r < rows; ++r, p += kB) ink[r] = p[0] & cellColumns;
    } else {
      for (uint32_t r = 0; r < rows; ++r, p += FontRecord::kRowBytes)  // bit j for column j
        ink[r] = (uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16 |
                  uint64_t(p[3]) << 24 | uint64_t(p[4]) << 32) & cellColumns;
    }
  } else {
    for (uint32_t r = 0; r < rows; ++r) ink[r] = font.InkRow(glyph, r) & cellColumns;
  }
}

// For cells up to eight columns: the glyphs' ink row by row, row r of glyph i in
// rows[r * glyphs.size() + i], as GlyphInk gives it; false where a glyph's bytes are not all
// in the font (GlyphInk then reads them bit by bit).
bool GlyphRowBytes(const FontRecord& font, const CellShape& cell, std::span<const uint8_t> glyphs,
                   uint8_t* rows) {
  const size_t n = glyphs.size();
  for (size_t i = 0; i < n; ++i) {
    if (glyphs[i] >= kGlyphCount) {
      for (uint32_t r = 0; r < cell.rows; ++r) rows[r * n + i] = 0;
      continue;
    }
    const std::span<const uint8_t> bits = font.GlyphBytes(glyphs[i]);
    if (bits.empty()) return false;
    for (uint32_t r = 0; r < cell.rows; ++r)
      rows[r * n + i] = uint8_t(bits[r * FontRecord::kRowBytes] & cell.cellColumns);
  }
  return true;
}

// Colour + 1, added when drawing; subtracting is adding its complement, modulo 256.
uint8_t Amount(bool add, uint8_t colour) {
  const uint8_t amount = uint8_t(colour + 1);
  return add ? amount : uint8_t(0u - amount);
}

// The walk shared by drawing and erasing: colour + 1 added or subtracted on every inked
// pixel, the cell's rows in one call.
void WalkGlyph(Display& display, bool add, uint16_t x, uint16_t y, uint8_t glyph, uint8_t colour,
               const FontRecord& font) {
  if (glyph >= kGlyphCount) return;
  const CellShape cell(font);
  std::array<uint64_t, FontRecord::kRows> ink;
  GlyphInk(font, cell, glyph, ink.data());
  display.AddRowsMasked(x, y, std::span<const uint64_t>(ink.data(), cell.rows), cell.columns,
                        Amount(add, colour));
}

}  // namespace

void DrawGlyph(Display& display, uint16_t x, uint16_t y, uint8_t glyph, uint8_t colour,
               const FontHandle& handle) {
  WalkGlyph(display, true, x, y, glyph, colour, RecordOf(display.machine().dos(), handle));
}

void EraseGlyph(Display& display, uint16_t x, uint16_t y, uint8_t glyph, uint8_t colour,
                const FontHandle& handle) {
  WalkGlyph(display, false, x, y, glyph, colour, RecordOf(display.machine().dos(), handle));
}

void PaintGlyph(Display& display, TextStyle style, uint16_t x, uint16_t y, uint8_t glyph,
                uint8_t colour, const FontHandle& handle) {
  WalkGlyph(display, style == TextStyle::Draw, x, y, glyph, colour,
            RecordOf(display.machine().dos(), handle));
}

void PaintGlyphs(Display& display, TextStyle style, uint8_t firstColumn, uint16_t y,
                 std::span<const uint8_t> glyphs, uint8_t colour, const FontHandle& handle) {
  const FontRecord font = RecordOf(display.machine().dos(), handle);
  const bool add = style == TextStyle::Draw;
  // A line of consecutive cells at a time, as cell by cell; a run of cells ends where the
  // column wraps at 8 bits and the cells start again at the left.
  const CellShape cell(font);
  constexpr size_t kCellsAtOnce = 16;
  std::array<uint64_t, kCellsAtOnce * FontRecord::kRows> ink;
  std::array<uint8_t, kCellsAtOnce * FontRecord::kRows> rows;  // eight-pixel cells row by row
  const bool eight = font.cellWidth() == 8;
  for (size_t k = 0; k < glyphs.size();) {
    const uint8_t column = uint8_t(firstColumn + k);
    const size_t n = std::min({kCellsAtOnce, glyphs.size() - k, size_t(256 - column)});
    const uint16_t x = uint16_t((handle.columnMargin + column) * font.cellWidth());
    if (eight && GlyphRowBytes(font, cell, glyphs.subspan(k, n), rows.data()) &&
        display.AddEightWideCells(x, y, cell.rows, uint32_t(n),
                                  std::span<const uint8_t>(rows.data(), n * cell.rows),
                                  cell.columns, Amount(add, colour))) {
      k += n;
      continue;
    }
    for (size_t i = 0; i < n; ++i) GlyphInk(font, cell, glyphs[k + i], ink.data() + i * cell.rows);
    display.AddCellsMasked(x, y, font.cellWidth(), cell.rows,
                           std::span<const uint64_t>(ink.data(), n * cell.rows), cell.columns,
                           Amount(add, colour));
    k += n;
  }
}

uint16_t CellX(platform::Dos& dos, uint8_t column, const FontHandle& handle) {
  return uint16_t((handle.columnMargin + column) * RecordOf(dos, handle).cellWidth());
}

uint16_t CellY(platform::Dos& dos, uint8_t row, const FontHandle& handle) {
  return uint16_t((handle.rowMargin + row) * RecordOf(dos, handle).cellHeight());
}

}  // namespace reader
