// Fonts: loading the FontRecord (library entry before plain file) and additive glyph drawing.
#include "reader/text/font.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/library.h"
#include "platform/machine.h"
#include "reader/graphics/display.h"
#include "reader/text/glyph_table.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define KLT_FONT_X86 1
#include <immintrin.h>
#endif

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

#ifdef KLT_FONT_X86
// The sixteen-glyph gather below permutes bytes (AVX-512 VBMI), which the display's vector
// path (AVX-512 F and BW) does not need: processors with the one but not the other exist.
bool HasBytePermutes() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512vbmi") != 0;
  }();
  return has;
}

// GlyphRowBytes for sixteen glyphs of up to twelve rows whose bytes are all in the font,
// row r at rows + r * stride, with byte permutes: each glyph's rows (every fifth byte) into sixteen
// bytes, four glyphs to a register, then those turned row by row, eight rows of eight glyphs at a
// time.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void SixteenGlyphRowsAvx512(
    const FontRecord& font, const CellShape& cell, std::span<const uint8_t> glyphs, uint8_t* rows,
    size_t stride) {
  struct Tables {
    alignas(64) uint8_t fifth[64];      // lane r from byte 5r
    alignas(64) uint8_t low_rows[64];   // row r < 8 of glyph g < 8 at r * 8 + g
    alignas(64) uint8_t by_row[2][64];  // row r of glyph g at r * 16 + g, four rows each
  };
  static constexpr Tables kTables = [] {
    Tables t{};
    for (uint32_t i = 0; i < 64; ++i) {
      t.fifth[i] = uint8_t(i < 16 ? 5 * i : 0);
      const uint32_t r = i / 8, g = i % 8;
      t.low_rows[i] = uint8_t(g / 4 * 64 + g % 4 * 16 + r);
      for (uint32_t half = 0; half < 2; ++half) {
        const uint32_t row = 4 * half + i / 16, glyph = i % 16;
        t.by_row[half][i] = uint8_t(glyph < 8 ? row * 8 + glyph : 64 + row * 8 + glyph - 8);
      }
    }
    return t;
  }();
  const __mmask64 in_glyph = _cvtu64_mask64((uint64_t(1) << (5 * (cell.rows - 1) + 1)) - 1);
  const __mmask64 row_lanes = _cvtu64_mask64((uint64_t(1) << cell.rows) - 1);
  const __m512i fifth = _mm512_load_si512(kTables.fifth);
  const __m512i columns = _mm512_set1_epi8(char(cell.cellColumns));
  __m512i four[4];  // glyphs 4j .. 4j + 3, sixteen bytes each
  for (uint32_t j = 0; j < 4; ++j) {
    four[j] = _mm512_setzero_si512();
    for (uint32_t b = 0; b < 4; ++b) {
      const uint8_t glyph = glyphs[4 * j + b];
      if (glyph >= kGlyphCount) continue;
      const __m512i bytes = _mm512_maskz_loadu_epi8(in_glyph, font.GlyphBytes(glyph).data());
      const __m512i ink =
          _mm512_and_si512(_mm512_maskz_permutexvar_epi8(row_lanes, fifth, bytes), columns);
      four[j] = _mm512_mask_blend_epi64(__mmask8(3u << (2 * b)), four[j],
                                        _mm512_maskz_shuffle_i64x2(__mmask8(0xFF), ink, ink, 0));
    }
  }
  const __m512i low = _mm512_load_si512(kTables.low_rows);
  const __m512i high = _mm512_add_epi8(low, _mm512_set1_epi8(8));  // rows 8 .. 15
  const __m512i first_rows[2] = {_mm512_permutex2var_epi8(four[0], low, four[1]),
                                 _mm512_permutex2var_epi8(four[0], high, four[1])};
  const __m512i last_rows[2] = {_mm512_permutex2var_epi8(four[2], low, four[3]),
                                _mm512_permutex2var_epi8(four[2], high, four[3])};
  for (uint32_t q = 0; 4 * q < cell.rows; ++q) {
    const __m512i out = _mm512_permutex2var_epi8(
        first_rows[q / 2], _mm512_load_si512(kTables.by_row[q % 2]), last_rows[q / 2]);
    const uint32_t left = std::min<uint32_t>(4, cell.rows - 4 * q);
    if (stride == 16) {
      _mm512_mask_storeu_epi8(rows + 64 * q, _cvtu64_mask64(~0ull >> (64 - 16 * left)), out);
      continue;
    }
    alignas(64) uint8_t four_rows[64];
    _mm512_store_si512(four_rows, out);
    for (uint32_t i = 0; i < left; ++i)
      std::memcpy(rows + (4 * q + i) * stride, four_rows + 16 * i, 16);
  }
}
#endif

// For cells up to eight columns: the glyphs' ink row by row, row r of glyph i in
// rows[r * glyphs.size() + i], as GlyphInk gives it; false where a glyph's bytes are not all
// in the font (GlyphInk then reads them bit by bit).
bool GlyphRowBytes(const FontRecord& font, const CellShape& cell, std::span<const uint8_t> glyphs,
                   uint8_t* rows) {
  const size_t n = glyphs.size();
  size_t i = 0;
#ifdef KLT_FONT_X86
  if (cell.rows >= 1 && cell.rows <= 12 && Display::Vectors() == Display::VectorPath::kAvx512 &&
      HasBytePermutes()) {
    for (; i + 16 <= n; i += 16) {
      const std::span<const uint8_t> sixteen = glyphs.subspan(i, 16);
      if (!std::all_of(sixteen.begin(), sixteen.end(), [&](uint8_t g) {
            return g >= kGlyphCount || !font.GlyphBytes(g).empty();
          }))
        return false;
      SixteenGlyphRowsAvx512(font, cell, sixteen, rows + i, n);
    }
  }
#endif
  for (; i < n; ++i) {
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
  constexpr size_t kCellsAtOnce = 16, kEightWideAtOnce = 64;
  std::array<uint64_t, kCellsAtOnce * FontRecord::kRows> ink;
  std::array<uint8_t, kEightWideAtOnce * FontRecord::kRows> rows;  // eight-pixel cells row by row
  const bool eight = font.cellWidth() == 8;
  for (size_t k = 0; k < glyphs.size();) {
    const uint8_t column = uint8_t(firstColumn + k);
    const size_t n = std::min(
        {eight ? kEightWideAtOnce : kCellsAtOnce, glyphs.size() - k, size_t(256 - column)});
    const uint16_t x = uint16_t((handle.columnMargin + column) * font.cellWidth());
    if (eight && GlyphRowBytes(font, cell, glyphs.subspan(k, n), rows.data()) &&
        display.AddEightWideCells(x, y, cell.rows, uint32_t(n),
                                  std::span<const uint8_t>(rows.data(), n * cell.rows),
                                  cell.columns, Amount(add, colour))) {
      k += n;
      continue;
    }
    for (const size_t end = k + n; k < end;) {  // sixteen cells at a time, as one by one
      const size_t m = std::min(kCellsAtOnce, end - k);
      const uint16_t at =
          uint16_t((handle.columnMargin + uint8_t(firstColumn + k)) * font.cellWidth());
      for (size_t i = 0; i < m; ++i)
        GlyphInk(font, cell, glyphs[k + i], ink.data() + i * cell.rows);
      display.AddCellsMasked(at, y, font.cellWidth(), cell.rows,
                             std::span<const uint64_t>(ink.data(), m * cell.rows), cell.columns,
                             Amount(add, colour));
      k += m;
    }
  }
}

uint16_t CellX(platform::Dos& dos, uint8_t column, const FontHandle& handle) {
  return uint16_t((handle.columnMargin + column) * RecordOf(dos, handle).cellWidth());
}

uint16_t CellY(platform::Dos& dos, uint8_t row, const FontHandle& handle) {
  return uint16_t((handle.rowMargin + row) * RecordOf(dos, handle).cellHeight());
}

}  // namespace reader
