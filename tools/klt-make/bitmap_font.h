// Bitmap fonts as authors have them (BDF, PSF) and the reader's 26454-byte FontRecord.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/text/font.h"
#include "tools/klt-make/diagnostics.h"

namespace tools::make {

// One glyph of a source font: a bitmap placed against the baseline, as in BDF.
struct BitmapGlyph {
  int width = 0, height = 0;    // bitmap size
  int xOffset = 0, yOffset = 0; // bitmap's bottom-left corner from the origin (y up)
  int advance = 0;              // horizontal advance
  std::vector<uint8_t> bits;    // width * height, row-major from the top, 1 = ink
  int line = 0;                 // source line of its definition
  bool Ink(int x, int y) const { return bits[size_t(y * width + x)] != 0; }
};

struct BitmapFont {
  std::string name;   // family name, kept in the record's free header
  int ascent = 0;     // rows above the baseline
  int descent = 0;    // rows below it
  std::map<char32_t, BitmapGlyph> byChar;  // by Unicode character
  std::map<int, BitmapGlyph> byIndex;      // glyphs named "glyphNN": glyph NN of the record
};

// The reader's FontRecord layout.
inline constexpr size_t kFontRecordBytes = reader::FontRecord::kBytes;
inline constexpr size_t kFontHeaderBytes = reader::FontRecord::kCellWidthOffset;  // free header
inline constexpr size_t kFontGlyphBytes = reader::FontRecord::kGlyphBytes;
inline constexpr int kFontRows = int(reader::FontRecord::kRows);
inline constexpr int kFontColumns = int(reader::FontRecord::kColumns);

// Parse a BDF file (text). Throws CompileError with file:line.
BitmapFont ParseBdf(std::string_view text, const std::string& file);
// Parse a PSF1 or PSF2 console font (binary, not compressed). Throws CompileError.
BitmapFont ParsePsf(std::string_view bytes, const std::string& file);
// Parse a PCF font (the X server's binary form, not compressed) through FreeType. Throws
// CompileError.
BitmapFont ParsePcf(std::string_view bytes, const std::string& file);
// A font source by its file name: .bdf, .psf or .pcf, each also gzip-compressed (.gz), as
// Debian ships its bitmap fonts. Throws CompileError.
BitmapFont ParseFontFile(std::string_view bytes, const std::string& file);

// The Unicode character of code `code` in the 8-bit encoding registry-encoding of BDF and
// PCF fonts (ISO10646 and ISO8859-1 as they are, the high half of ISO8859-2 mapped); none
// for the high half of other 8-bit encodings.
std::optional<char32_t> CharacterOfCode(const std::string& registry, const std::string& encoding, int code);

// How a source font becomes a record.
struct FontBuild {
  std::vector<uint8_t> record;  // kFontRecordBytes
  Findings findings;            // missing glyphs, ink outside the cell
};
// Cell: width = the widest advance of the 110 glyphs + 1 (the gap column), height =
// ascent + descent. Glyph g is the font's "glyphNN" glyph if it has one, else the glyph of
// its Unicode character. Throws CompileError when the cell exceeds 41 x 48.
FontBuild BuildFontRecord(const BitmapFont& font, const std::string& file);

// A record back to a font whose BuildFontRecord gives the same record (for what BDF holds:
// the drawn columns and rows of each glyph, the cell and the name).
BitmapFont FontFromRecord(const std::vector<uint8_t>& record);
std::string WriteBdf(const BitmapFont& font);

// The record's cell and glyph ink, for checks.
struct FontMetrics {
  int cellWidth = 0, cellHeight = 0;
};
FontMetrics MetricsOf(const std::vector<uint8_t>& record);
bool RecordInk(const std::vector<uint8_t>& record, int glyph, int row, int column);
// True when glyph has ink in its drawn part (rows < cellHeight, columns < cellWidth - 1).
bool GlyphHasInk(const std::vector<uint8_t>& record, int glyph);

}  // namespace tools::make
