// Article: an article file in DOS heap blocks and its page viewer (text, picture, indicators).
//
//   article file                           ArticlePage (1520 bytes)
//   offset  0   title, CountedString<30>   offset  0  not interpreted
//   offset 31   page count N (1..255)      offset  1  picture flag (nonzero: a picture)
//   offset 32   N x 1520  ArticlePage      offset  2  picture x (16-bit LE; drawn at x + 36)
//                                          offset  4  picture y (16-bit LE)
//                                          offset  6  picture scale s (covers 320 s x 200 s)
//                                          offset  7  picture name, CountedString<12>
//                                          offset 20  25 x 60 glyph indices, line by line
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/counted_string.h"
#include "platform/dos/dos.h"
#include "reader/graphics/display.h"
#include "reader/graphics/image_button.h"
#include "reader/text/font.h"

namespace common {
class Library;
}

namespace reader {

class PcxLoader;

inline constexpr uint32_t kArticleHeaderBytes = 32;
inline constexpr uint32_t kArticlePageBytes = 1520;
inline constexpr uint32_t kPageTextOffset = 20;
inline constexpr uint8_t kPageLines = 25;
inline constexpr uint8_t kPageColumns = 60;
// The picture is tried only when the largest free block is larger than this.
inline constexpr uint32_t kPictureMemoryNeeded = 65000;

// The picture fields of one ArticlePage.
struct PagePicture {
  uint8_t flag = 0;
  uint16_t x = 0, y = 0;
  uint8_t scale = 0;
  common::CountedString<12> name;
};

struct ArticleDocument {
  uint8_t pageCount = 0;
  common::CountedString<30> title;
  std::array<platform::HeapBlock, 255> pages;  // page k at index k - 1
  FontHandle textFont;                         // margins 5 / 3
  FontHandle titleFont;
  uint8_t currentPage = 0;  // 1..pageCount; the main loop turns it
  uint16_t savedBackgroundSize = 0;
  platform::HeapBlock savedBackground;  // ScreenBlock under the picture
  bool pictureShown = false;
  Palette savedPalette{};           // WorkingPalette from before the picture
  ImageButton PrevIndicator;        // "PREW0.GFX"/"PREW1.GFX" at (15, 13)
  ImageButton NextIndicator;        // "NEXT0.GFX"/"NEXT1.GFX" at (716, 13)
  uint16_t savedX = 0, savedY = 0;  // where savedBackground goes back
};

// Loads the article `name` from the library. Fails with the document and the heap as they
// were when the library is not open, the entry is missing, its page count is 0, or the heap
// cannot hold every page (the pages taken so far are given back). What a short entry leaves
// unread is blank text without a picture.
bool LoadArticle(common::Library& library, platform::Dos& dos, std::string_view name,
                 const FontHandle& textFont, const FontHandle& titleFont, ArticleDocument& article);
// Gives the pages and the indicator pictures back (and a saved background still held).
// The indicator images stay on the screen.
void FreeArticle(platform::Dos& dos, ArticleDocument& article);

// Clears the band (100, 15)-(700, 47) and centres the title in it.
void DrawArticleTitle(Display& display, const ArticleDocument& article);

// Indicators, the picture, then the text of currentPage.
void ShowPage(Display& display, PcxLoader& pcx, ArticleDocument& article);
// Indicators, the picture put back, then the text erased.
void HidePage(Display& display, ArticleDocument& article);

// The 25 lines (or one line, 1..25) of currentPage at their cells; glyph indices above 109
// are blanks.
void DrawPageText(Display& display, TextStyle style, const ArticleDocument& article);
void DrawPageLine(Display& display, uint8_t line, TextStyle style, const ArticleDocument& article);

// Saves the screen under the picture and the palette, darkens entries 0..20 and draws the
// picture into entries 125..250. Shows nothing (and touches neither the heap nor the
// palette) when the largest free block is 65000 bytes or less, when what is left after the
// saved block cannot hold the picture's 2048-byte read buffer, or when the scale is 0 or so
// large that the saved block would not fit 65535 bytes.
void ShowPagePicture(Display& display, PcxLoader& pcx, ArticleDocument& article);
// Puts back the screen and the palette that ShowPagePicture saved, if it saved them.
void HidePagePicture(Display& display, ArticleDocument& article);

// The picture fields of page k (all 0 for a page the article does not hold).
PagePicture PagePictureOf(platform::Dos& dos, const ArticleDocument& article, uint8_t k);

}  // namespace reader
