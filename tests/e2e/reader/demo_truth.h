// DemoTruth: what the demo magazine's sources say its screens hold, read without the tools
// that compiled it: glyph bitmaps from the BDF fonts, the menu's texts, pictures as RGB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// One glyph as its BDF source draws it: w x h bits, its box offset from the origin.
struct BdfGlyph {
  int w = 0, h = 0, xoff = 0, yoff = 0;
  std::vector<std::vector<bool>> bits;  // [row][column], top row first
  bool Blank() const;
};
using BdfFont = std::map<char32_t, BdfGlyph>;
// The glyphs of a BDF file by their ENCODING (Unicode for the demo's fonts).
BdfFont ReadBdf(const std::filesystem::path& file);

// A screen-sized mask of inked pixels.
struct InkMask {
  int width = 800, height = 600;
  std::vector<bool> ink = std::vector<bool>(800 * 600);
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && ink[size_t(y) * size_t(width) + size_t(x)];
  }
};

// Where a text stands: its first cell's left edge, its baseline and the cell pitch.
struct TextPlace {
  int x = 0, baseline = 0, pitch = 0;
};
// Finds `text` drawn in `font` on one baseline, one character a cell at a constant pitch,
// every glyph's box exactly as its bits (ink where set, none where clear), inside the
// rectangle [x1, x2) x [y1, y2). Characters the font lacks, or blank ones, only take a cell.
std::optional<TextPlace> FindText(const InkMask& mask, const BdfFont& font, const std::u32string& text,
                                  int x1, int y1, int x2, int y2);

std::u32string Utf32(const std::string& utf8);

// The menu source: its title and its lines with text (leading blanks kept, as they take
// cells), each with its column (0 left, 1 right).
struct MenuLine {
  std::string text;
  int column = 0;
};
struct MenuSource {
  std::string title;
  std::vector<MenuLine> lines;
};
MenuSource ReadMenuSource(const std::filesystem::path& file);

}  // namespace e2e
