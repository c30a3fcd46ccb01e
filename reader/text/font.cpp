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

// The walk shared by drawing and erasing: colour + 1 added or subtracted on every inked
// pixel, the cell's rows in one call.
void WalkGlyph(Display& display, bool add, uint16_t x, uint16_t y, uint8_t glyph, uint8_t colour,
               const FontRecord& font) {
  if (glyph >= kGlyphCount) return;
  // Columns past the cell's gap column, or past the glyph's 40 bits and 48 rows, hold no ink.
  const uint32_t width = font.cellWidth();
  const uint32_t columns = std::min<uint32_t>(width == 0 ? 0 : width - 1, FontRecord::kColumns);
  const uint32_t rows = std::min<uint32_t>(font.cellHeight(), FontRecord::kRows);
  const uint64_t cellColumns = columns < 64 ? (uint64_t(1) << columns) - 1 : ~uint64_t(0);
  std::array<uint64_t, FontRecord::kRows> ink;
  if (const std::span<const uint8_t> bits = font.GlyphBytes(glyph); !bits.empty()) {
    const uint8_t* p = bits.data();
    if (columns <= 8) {  // the columns in each row's first byte
      for (uint32_t r = 0; r < rows; ++r, p += FontRecord::kRowBytes) ink[r] = p[0] & cellColumns;
    } else {
      for (uint32_t r = 0; r < rows; ++r, p += FontRecord::kRowBytes)  // bit j for column j
        ink[r] = (uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16 |
                  uint64_t(p[3]) << 24 | uint64_t(p[4]) << 32) & cellColumns;
    }
  } else {
    for (uint32_t r = 0; r < rows; ++r) ink[r] = font.InkRow(glyph, r) & cellColumns;
  }
  // Subtracting is adding the amount's complement, modulo 256.
  const uint8_t amount = uint8_t(colour + 1);
  display.AddRowsMasked(x, y, std::span<const uint64_t>(ink.data(), rows), columns,
                        add ? amount : uint8_t(0u - amount));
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
  for (size_t k = 0; k < glyphs.size(); ++k) {
    const uint8_t column = uint8_t(firstColumn + k);
    const uint16_t x = uint16_t((handle.columnMargin + column) * font.cellWidth());
    WalkGlyph(display, style == TextStyle::Draw, x, y, glyphs[k], colour, font);
  }
}

uint16_t CellX(platform::Dos& dos, uint8_t column, const FontHandle& handle) {
  return uint16_t((handle.columnMargin + column) * RecordOf(dos, handle).cellWidth());
}

uint16_t CellY(platform::Dos& dos, uint8_t row, const FontHandle& handle) {
  return uint16_t((handle.rowMargin + row) * RecordOf(dos, handle).cellHeight());
}

}  // namespace reader
