// DemoTruth: a small BDF reader, a text finder over an ink mask, the menu source's lines.
#include "demo_truth.h"

#include <fstream>
#include <sstream>

namespace e2e {

// Supplies the expected side of the screen tests: glyph bitmaps parsed from BDF text, UTF-8
// decoded to one code point per cell, and the menu source's lines. FindText then searches an ink
// mask for such a text, using the font map that ReadBdf returns. A glyph with no set bit counts
// there as absent, so the search is anchored on the first character that has ink.
bool BdfGlyph::Blank() const {
  for (const auto& row : bits)
    for (bool b : row)
      if (b) return false;
  return true;
}

BdfFont ReadBdf(const std::filesystem::path& file) {
  BdfFont font;
  std::ifstream in(file);
  std::string line;
  long encoding = -1;
  BdfGlyph glyph;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "ENCODING") {
      words >> encoding;
    } else if (key == "BBX") {
      words >> glyph.w >> glyph.h >> glyph.xoff >> glyph.yoff;
    } else if (key == "BITMAP") {
      glyph.bits.clear();
      // The row count is tested before the line is read, so the line after the bitmap stays for
      // the outer loop to see as ENDCHAR.
      for (int r = 0; r < glyph.h && std::getline(in, line); ++r) {
        std::vector<bool> row(size_t(glyph.w));
        for (int c = 0; c < glyph.w; ++c) {
          const size_t digit = size_t(c / 4);
          // Each hex digit holds four pixels, the leftmost in its high bit: column 5 is bit 2 of
          // digit 1, which the row "04" sets. Digits missing at the end of a row count as clear.
          const int v = digit < line.size() ? std::stoi(line.substr(digit, 1), nullptr, 16) : 0;
          row[size_t(c)] = (v >> (3 - c % 4)) & 1;
        }
        glyph.bits.push_back(std::move(row));
      }
    } else if (key == "ENDCHAR") {
      // A glyph with a negative encoding is dropped, and a repeated encoding replaces the earlier
      // glyph.
      if (encoding >= 0) font[char32_t(encoding)] = glyph;
      glyph = {};
      encoding = -1;
    }
  }
  return font;
}

namespace {

// The glyph's box with its top-left pixel at (left, top) shows exactly its bits.
bool GlyphAt(const InkMask& mask, const BdfGlyph& g, int left, int top) {
  for (int r = 0; r < g.h; ++r)
    for (int c = 0; c < g.w; ++c)
      if (mask.at(left + c, top + r) != g.bits[size_t(r)][size_t(c)]) return false;
  return true;
}

}  // namespace

std::optional<TextPlace> FindText(const InkMask& mask, const BdfFont& font, const std::u32string& text,
                                  int x1, int y1, int x2, int y2) {
  auto glyphOf = [&](char32_t c) -> const BdfGlyph* {
    auto it = font.find(c);
    return it == font.end() || it->second.Blank() ? nullptr : &it->second;
  };
  size_t first = 0;
  while (first < text.size() && !glyphOf(text[first])) ++first;
  if (first == text.size()) return std::nullopt;
  const BdfGlyph& g0 = *glyphOf(text[first]);
  for (int top = y1; top + g0.h <= y2; ++top) {
    for (int left = x1; left + g0.w <= x2; ++left) {
      if (!GlyphAt(mask, g0, left, top)) continue;
      // The offset yoff runs upwards from the baseline to the box's bottom: top 20, height 10 and
      // yoff -2 give baseline 28.
      const int baseline = top + g0.h + g0.yoff;
      // The smallest pitch that fits wins, so a text with a single inked character reports pitch
      // 4.
      for (int pitch = 4; pitch <= 48; ++pitch) {
        const int x0 = left - g0.xoff - int(first) * pitch;
        bool all = true;
        for (size_t i = first + 1; all && i < text.size(); ++i) {
          const BdfGlyph* g = glyphOf(text[i]);
          if (!g) continue;
          const int gl = x0 + int(i) * pitch + g->xoff, gt = baseline - g->yoff - g->h;
          all = gl >= x1 && gl + g->w <= x2 && gt >= y1 && gt + g->h <= y2 && GlyphAt(mask, *g, gl, gt);
        }
        if (all) return TextPlace{x0, baseline, pitch};
      }
    }
  }
  return std::nullopt;
}

std::u32string Utf32(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The mask strips the length bits of the lead byte: C5h 91h gives 5, then 5 << 6 | 11h = 151h.
    char32_t c = n == 1 ? char32_t(b) : char32_t(b & (0x3F >> (n - 1)));
    for (int k = 1; k < n && i + size_t(k) < s.size(); ++k) c = c << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
    out += c;
    i += size_t(n);
  }
  return out;
}

MenuSource ReadMenuSource(const std::filesystem::path& file) {
  MenuSource menu;
  std::ifstream in(file);
  std::string line;
  int column = 0;
  while (std::getline(in, line)) {
    if (line.rfind("@#", 0) == 0) continue;
    if (line.rfind("@title ", 0) == 0) {
      menu.title = line.substr(7);
      continue;
    }
    if (line == "@right") {
      column = 1;
      continue;
    }
    const size_t arrow = line.find(" -> ");
    std::string text = arrow == std::string::npos ? line : line.substr(0, arrow);
    // Trailing blanks go, and a line with nothing else before its arrow is dropped.
    const size_t end = text.find_last_not_of(' ');
    if (end == std::string::npos) continue;
    menu.lines.push_back({text.substr(0, end + 1), column});
  }
  return menu;
}

}  // namespace e2e
