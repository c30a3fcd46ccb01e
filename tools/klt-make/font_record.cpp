// The reader's FontRecord: built from a source font, and turned back into one.
//
//   offset  0   52 bytes   free header: here the font's name as a counted string (<= 51)
//   offset 52    1 byte    cellWidth
//   offset 53    1 byte    cellHeight
//   offset 54   110 x 240  glyphs; 48 rows of 5 bytes, column j = bit (j mod 8) of byte j div 8
#include <algorithm>

#include "tools/klt-make/bitmap_font.h"
#include "tools/klt-make/charset.h"

namespace tools::make {

namespace {

// Gives a glyph for messages as character and number, such as 'B' (glyph 2). The blank is spelled
// out, since it would not show between quotes.
std::string GlyphLabel(int g) {
  char32_t c = kGlyphUnicode[size_t(g)];
  std::string shown = c == U' ' ? "space" : "'" + EncodeUtf8(c) + "'";
  return shown + " (glyph " + std::to_string(g) + ")";
}

}  // namespace

// Works in two passes: the first picks a source glyph for each number and finds the widest
// advance, the second draws into the zeroed record. A cell that does not fit the format throws;
// ink that does not fit its cell is only cut and reported.
FontBuild BuildFontRecord(const BitmapFont& font, const std::string& file) {
  FontBuild build;
  std::array<const BitmapGlyph*, kGlyphs> chosen{};
  int glyphWidth = 0;
  for (int g = 0; g < kGlyphs; ++g) {
    // A glyph given by number wins over one given by character, so that numbers sharing a
    // character can keep different shapes.
    if (auto it = font.byIndex.find(g); it != font.byIndex.end()) {
      chosen[size_t(g)] = &it->second;
    } else if (auto jt = font.byChar.find(kGlyphUnicode[size_t(g)]); jt != font.byChar.end()) {
      chosen[size_t(g)] = &jt->second;
    }
    if (chosen[size_t(g)]) glyphWidth = std::max(glyphWidth, chosen[size_t(g)]->advance);
  }
  // The extra column is the gap between letters: an advance of 9 gives a cell 10 wide.
  int cellWidth = glyphWidth + 1;
  int cellHeight = font.ascent + font.descent;
  if (glyphWidth < 1) throw CompileError({file, 0}, "the font's glyphs have no width");
  if (cellWidth > 41)
    throw CompileError({file, 0}, "glyphs " + std::to_string(glyphWidth) + " pixels wide: the reader's cell holds at most 40 and a gap column");
  if (cellHeight < 1 || cellHeight > kFontRows)
    throw CompileError({file, 0}, "a cell of " + std::to_string(cellHeight) + " rows (ascent + descent): the reader's cell holds 1 to 48");

  std::vector<uint8_t>& rec = build.record;
  rec.assign(kFontRecordBytes, 0);
  std::string name;
  for (char c : font.name)
    if (c >= 0x20 && c < 0x7F) name += c;
  // One of the header's 52 bytes holds the length, which leaves 51 for the name.
  name.resize(std::min<size_t>(name.size(), kFontHeaderBytes - 1));
  rec[0] = uint8_t(name.size());
  std::copy(name.begin(), name.end(), rec.begin() + 1);
  rec[52] = uint8_t(cellWidth);
  rec[53] = uint8_t(cellHeight);
  for (int g = 0; g < kGlyphs; ++g) {
    const BitmapGlyph* src = chosen[size_t(g)];
    // A character the font lacks stays a blank cell, without a finding.
    if (!src) continue;
    bool outside = false;
    // Row 0 is the top of the cell, while offsets count up from the baseline. Ascent 14, offset -4
    // and height 18 give 14 - 14 = 0.
    int top = font.ascent - (src->yOffset + src->height);
    for (int r = 0; r < src->height; ++r) {
      for (int c = 0; c < src->width; ++c) {
        if (!src->Ink(c, r)) continue;
        int row = top + r, col = src->xOffset + c;
        if (row < 0 || row >= cellHeight || col < 0 || col >= cellWidth - 1) {
          outside = true;
          continue;
        }
        // The leftmost column is the lowest bit: row 3, column 10 is bit 2 of byte 16 of the
        // glyph.
        rec[54 + size_t(g) * kFontGlyphBytes + size_t(row) * 5 + size_t(col / 8)] |= uint8_t(1 << (col % 8));
      }
    }
    if (outside)
      build.findings.push_back({{file, src->line}, "glyph " + GlyphLabel(g) + " has ink outside its cell; that part is cut off"});
  }
  return build;
}

FontMetrics MetricsOf(const std::vector<uint8_t>& record) {
  if (record.size() < 54) return {};
  return {record[52], record[53]};
}

// Negative values must be turned away before the casts, which would make them large unsigned
// numbers.
bool RecordInk(const std::vector<uint8_t>& record, int glyph, int row, int column) {
  if (glyph < 0 || glyph >= kGlyphs || row < 0 || column < 0) return false;
  return reader::FontRecord(record).Ink(uint8_t(glyph), uint32_t(row), uint32_t(column));
}

// Leaves out the gap column: a cell 10 wide is searched in columns 0 to 8.
bool GlyphHasInk(const std::vector<uint8_t>& record, int glyph) {
  FontMetrics m = MetricsOf(record);
  for (int r = 0; r < std::min(m.cellHeight, kFontRows); ++r)
    for (int c = 0; c + 1 < std::min(m.cellWidth, kFontColumns + 1); ++c)
      if (RecordInk(record, glyph, r, c)) return true;
  return false;
}

// The reverse of BuildFontRecord. Sizes are clamped to what a record can hold, since this one may
// come from elsewhere.
BitmapFont FontFromRecord(const std::vector<uint8_t>& record) {
  BitmapFont font;
  FontMetrics m = MetricsOf(record);
  int width = std::clamp(m.cellWidth - 1, 0, kFontColumns);
  int height = std::clamp(m.cellHeight, 0, kFontRows);
  if (!record.empty()) {
    // The stored length is limited by both the header and the record's real size, so a false count
    // cannot read past either.
    size_t len = std::min<size_t>(record[0], std::min<size_t>(kFontHeaderBytes - 1, record.size() - 1));
    font.name.assign(record.begin() + 1, record.begin() + 1 + long(len));
  }
  // A record does not say where the baseline was. BuildFontRecord needs only the sum of the two,
  // so the whole height goes to the ascent.
  font.ascent = height;
  font.descent = 0;
  for (int g = 0; g < kGlyphs; ++g) {
    BitmapGlyph glyph;
    glyph.width = width;
    glyph.height = height;
    glyph.advance = width;
    glyph.bits.assign(size_t(width * height), 0);
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) glyph.bits[size_t(r * width + c)] = RecordInk(record, g, r, c) ? 1 : 0;
    char32_t ch = kGlyphUnicode[size_t(g)];
    // Where several glyph numbers share a character, just the one GlyphOfUnicode names goes in by
    // character. The others go in by number, as a second emplace under the same character would be
    // dropped.
    if (GlyphOfUnicode(ch) == g)
      font.byChar.emplace(ch, std::move(glyph));
    else
      font.byIndex.emplace(g, std::move(glyph));
  }
  return font;
}

}  // namespace tools::make
