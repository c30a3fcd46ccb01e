// Fonts: the 26454-byte FontRecord in a DOS heap block, its handle, and additive glyph drawing.
//
//   FontRecord (file and memory image, byte for byte)
//   offset  0   52 bytes    not interpreted
//   offset 52    1 byte     cellWidth  (valid 1..41)
//   offset 53    1 byte     cellHeight (valid 1..48)
//   offset 54   110 x 240   glyphs 0..109; glyph g at 54 + 240 g, 48 rows of 5 bytes,
//                           row r at 5 r; column j is bit (j mod 8) of byte (j div 8), LSB first
//
// Only rows 0..cellHeight-1 and columns 0..cellWidth-2 are drawn; the cell's last column is
// the gap between characters.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/counted_string.h"
#include "platform/dos/dos.h"
#include "reader/text/glyph_table.h"

namespace common {
class Library;
}

namespace reader {

class Display;

// The colour every text caller passes: an inked pixel shows the entry TextColour + 1 above.
inline constexpr uint8_t TextColour = 22;

// 0 draws (adds), 1 erases (subtracts).
enum class TextStyle : uint8_t { Draw = 0, Erase = 1 };

// A read-only view of a FontRecord. A view shorter than the record reads 0 (no ink) beyond
// its end; glyphs above 109 have no ink, and a cell larger than the 40-column, 48-row glyph
// reaches only the glyph's own bits.
class FontRecord {
 public:
  static constexpr uint32_t kBytes = 26454;
  static constexpr uint32_t kCellWidthOffset = 52;
  static constexpr uint32_t kCellHeightOffset = 53;
  static constexpr uint32_t kGlyphsOffset = 54;
  static constexpr uint32_t kGlyphBytes = 240;
  static constexpr uint32_t kRowBytes = 5;
  static constexpr uint32_t kRows = 48;
  static constexpr uint32_t kColumns = kRowBytes * 8;  // 40

  explicit FontRecord(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t cellWidth() const { return At(kCellWidthOffset); }
  uint8_t cellHeight() const { return At(kCellHeightOffset); }
  bool Ink(uint8_t glyph, uint32_t row, uint32_t column) const {
    if (glyph >= kGlyphCount || row >= kRows || column >= kColumns) return false;
    const uint32_t byte = kGlyphsOffset + kGlyphBytes * glyph + kRowBytes * row + column / 8;
    return (At(byte) >> (column % 8)) & 1;
  }
  // The glyph's 240 bytes when the view holds them all (glyph < kGlyphCount); else empty.
  std::span<const uint8_t> GlyphBytes(uint8_t glyph) const {
    const size_t first = kGlyphsOffset + size_t(kGlyphBytes) * glyph;
    if (glyph >= kGlyphCount || first + kGlyphBytes > bytes_.size()) return {};
    return bytes_.subspan(first, kGlyphBytes);
  }
  // The ink of a glyph row: bit j for column j (40 columns; 0 where Ink is false).
  uint64_t InkRow(uint8_t glyph, uint32_t row) const {
    if (glyph >= kGlyphCount || row >= kRows) return 0;
    const uint32_t first = kGlyphsOffset + kGlyphBytes * glyph + kRowBytes * row;
    if (first + kRowBytes <= bytes_.size()) {  // the whole row in the view
      const uint8_t* p = bytes_.data() + first;
      return uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 24 |
             uint64_t(p[4]) << 32;
    }
    uint64_t bits = 0;
    for (uint32_t b = 0; b < kRowBytes; ++b) bits |= uint64_t(At(first + b)) << (8 * b);
    return bits;
  }

 private:
  uint8_t At(uint32_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }
  std::span<const uint8_t> bytes_;
};

// The reference all drawing goes through, copied by value into every document that draws
// text. Only the owner (SystemFont, BigFont) frees the record; copies never do.
struct FontHandle {
  platform::HeapBlock data;  // the FontRecord, kBytes bytes; shared by all copies
  uint8_t columnMargin = 0;  // cells left of text column 1 (CellX)
  uint8_t rowMargin = 0;     // cells above text row 1 (CellY)
};

// The handle's record as a view (empty for a handle that holds no block).
FontRecord RecordOf(platform::Dos& dos, const FontHandle& handle);

// Takes a zeroed block of FontRecord::kBytes, then fills it from the library entry `name`
// when the library is open and holds it, else from the plain file `name`. Finding neither is
// no error: the zeroed record has no ink and cells of 0 x 0, so drawing with it draws
// nothing. A short entry or file fills only its length. Margins become 0.
void LoadFont(common::Library& library, platform::Dos& dos, std::string_view name,
              FontHandle& handle);
// Gives the record back (kBytes); the handle then holds no block.
void FreeFont(platform::Dos& dos, FontHandle& handle);

// Adds (DrawGlyph) or subtracts (EraseGlyph) colour + 1, modulo 256, on every inked pixel of
// the glyph's cell whose top-left pixel is (x, y). Coordinates wrap at 16 bits; nothing clips.
void DrawGlyph(Display& display, uint16_t x, uint16_t y, uint8_t glyph, uint8_t colour,
               const FontHandle& handle);
void EraseGlyph(Display& display, uint16_t x, uint16_t y, uint8_t glyph, uint8_t colour,
                const FontHandle& handle);
// DrawGlyph for TextStyle::Draw, EraseGlyph for TextStyle::Erase.
void PaintGlyph(Display& display, TextStyle style, uint16_t x, uint16_t y, uint8_t glyph,
                uint8_t colour, const FontHandle& handle);

// PaintGlyph of glyphs[k] at (CellX(firstColumn + k), y) for each k in order: a line of
// text (the column counts in 8 bits, as CellX's does).
void PaintGlyphs(Display& display, TextStyle style, uint8_t firstColumn, uint16_t y,
                 std::span<const uint8_t> glyphs, uint8_t colour, const FontHandle& handle);

// (columnMargin + column) x cellWidth and (rowMargin + row) x cellHeight, 16-bit.
uint16_t CellX(platform::Dos& dos, uint8_t column, const FontHandle& handle);
uint16_t CellY(platform::Dos& dos, uint8_t row, const FontHandle& handle);

}  // namespace reader
