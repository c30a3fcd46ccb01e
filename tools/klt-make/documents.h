// The menu ("MENU.MNU") and article files: their in-memory form, binary encodings, sources.
//
//   menu:    0 page count N (1..10) | 1 title, counted 30 | 32 + 2250 (k-1) page k:
//            50 entry texts (counted 30) | 50 link flags | 50 article names (counted 12)
//   article: 0 title, counted 30 | 31 page count N (1..255) | 32 + 1520 (k-1) page k:
//            0 free | 1 picture flag | 2 x | 4 y | 6 scale | 7 picture name (counted 12) |
//            20 text: 25 lines of 60 glyph indices
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/klt-make/diagnostics.h"
#include "tools/klt-make/reader_geometry.h"

namespace tools::make {

inline constexpr size_t kMenuPageBytes = 2250;
inline constexpr size_t kArticlePageBytes = 1520;

struct MenuEntry {
  std::vector<uint8_t> text;  // character codes
  bool link = false;
  std::string target;         // article entry name
  SourcePos where;
};

struct MenuDocument {
  std::vector<uint8_t> title;  // character codes
  SourcePos titleWhere;
  std::vector<std::array<MenuEntry, kMenuEntries>> pages;
};

struct ArticlePage {
  bool picture = false;
  int x = 0, y = 0, scale = 0;   // as stored: the picture is drawn at x + 36
  std::string pictureName;
  std::array<uint8_t, kPageLines * kPageColumns> text{};  // glyph indices
  SourcePos where;                                        // where the page begins
  SourcePos pictureWhere;
  std::array<SourcePos, kPageLines> lineWhere{};
  ArticlePage();
};

struct ArticleDocument {
  std::vector<uint8_t> title;
  SourcePos titleWhere;
  std::vector<ArticlePage> pages;
};

std::vector<uint8_t> EncodeMenu(const MenuDocument& menu);
std::vector<uint8_t> EncodeArticle(const ArticleDocument& article);
// Decoding for export and checks; false with a reason when the entry is not of the format.
bool DecodeMenu(std::span<const uint8_t> bytes, MenuDocument& menu, std::string& error);
bool DecodeArticle(std::span<const uint8_t> bytes, ArticleDocument& article, std::string& error);

// Sources (UTF-8 text). Parsing throws CompileError; findings collect what is cut short.
MenuDocument ParseMenuSource(std::string_view text, const std::string& file, Findings& findings);
std::string WriteMenuSource(const MenuDocument& menu);

// The system font's cell, which article layout flows text in.
struct TextCell {
  int width = 0, height = 0;
};
ArticleDocument ParseArticleSource(std::string_view text, const std::string& file, TextCell cell, Findings& findings);
std::string WriteArticleSource(const ArticleDocument& article);

}  // namespace tools::make
