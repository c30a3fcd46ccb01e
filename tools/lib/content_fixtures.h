// Content fixtures: font records, menu files and article files built from readable descriptions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// --- Fonts ------------------------------------------------------------------------------

// One glyph's bitmap: rows top first, '#' ink and '.' none, column 0 leftmost; at most 48
// rows of at most 40 columns. Glyphs not drawn have no ink.
struct GlyphDrawing {
  uint8_t glyph = 0;
  std::vector<std::string> rows;
};

struct FontDescription {
  uint8_t cellWidth = 8;
  uint8_t cellHeight = 10;
  std::vector<GlyphDrawing> glyphs;
};

// The 26454-byte font record (bytes 0..51 are zero).
std::vector<uint8_t> BuildFontRecord(const FontDescription& font);

// --- Menus ------------------------------------------------------------------------------

// Texts are in the reader's character codes (Latin letters, digits and punctuation as in
// ASCII; accented letters as "\x8F" and so on).
struct MenuEntry {
  std::string text;     // at most 30 characters
  bool link = false;    // the entry opens an article
  std::string article;  // library entry name, at most 12 characters
};

struct MenuPageDescription {
  std::map<int, MenuEntry> entries;  // by entry number 1..50; the others stay empty
};

struct MenuDescription {
  std::string title;                       // at most 30 characters
  std::vector<MenuPageDescription> pages;  // stored in this order
  std::optional<uint8_t> pageCount;        // the count byte, when it should lie about pages
};

// The menu file: count, title, then 2250 bytes per page.
std::vector<uint8_t> BuildMenuFile(const MenuDescription& menu);

// --- Articles ---------------------------------------------------------------------------

struct PagePictureDescription {
  uint16_t x = 0;  // the picture is drawn from x + 36
  uint16_t y = 0;
  uint8_t scale = 1;
  std::string name;  // PCX entry or file name, at most 12 characters
};

struct ArticlePageDescription {
  std::optional<PagePictureDescription> picture;
  // Up to 25 lines of up to 60 characters, turned into glyph indices through GlyphOf; every
  // other position holds the space glyph (108).
  std::vector<std::string> lines;
};

struct ArticleDescription {
  std::string title;                          // at most 30 characters
  std::vector<ArticlePageDescription> pages;  // stored in this order
  std::optional<uint8_t> pageCount;           // the count byte, when it should lie about pages
};

// The article file: title, count, then 1520 bytes per page.
std::vector<uint8_t> BuildArticleFile(const ArticleDescription& article);

// Byte offset in an article file of page k's glyph at line a, column i (all 1-based).
uint32_t ArticleGlyphOffset(uint32_t k, uint32_t a, uint32_t i);

}  // namespace tools
