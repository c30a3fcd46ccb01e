// Menu: the "MENU.MNU" file, its document in DOS heap blocks, and the two-column menu screen.
//
//   menu file                              MenuPage (2250 bytes)
//   offset  0   page count N (1..10)       offset    0  50 x 31  entry texts, CountedString<30>
//   offset  1   title, CountedString<30>   offset 1550  50 x 1   link flags (nonzero: article)
//   offset 32   N x 2250  MenuPage         offset 1600  50 x 13  article names, CountedString<12>
//
// Entries 1..25 are the left column top to bottom, 26..50 the right column.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/counted_string.h"
#include "platform/dos/dos.h"
#include "reader/text/font.h"

namespace common {
class Library;
}

namespace reader {

class Display;

inline constexpr uint8_t kMenuPageSlots = 10;
inline constexpr uint8_t kMenuEntries = 50;
inline constexpr uint8_t kMenuRows = 25;
inline constexpr uint32_t kMenuHeaderBytes = 32;
inline constexpr uint32_t kMenuPageBytes = 2250;
inline constexpr uint32_t kMenuLinkOffset = 1550;
inline constexpr uint32_t kMenuNameOffset = 1600;

struct MenuDocument {
  uint8_t pageCount = 0;  // pages held (at most 10)
  common::CountedString<30> title;
  std::array<platform::HeapBlock, kMenuPageSlots> pages;  // page k at index k - 1
  FontHandle entryFont;                                   // margins 5 / 3
  FontHandle titleFont;
  uint8_t currentPage = 0;  // the page shown; 1 after LoadMenu
};

// Reads the menu from the library (nothing happens when it is not open). A count above 10
// reads the first ten pages; a library without the entry, or a count of 0, gives a menu
// without pages, which draws nothing and opens nothing. A short entry leaves the rest of
// the title and pages empty.
void LoadMenu(common::Library& library, platform::Dos& dos, std::string_view name,
              const FontHandle& entryFont, const FontHandle& titleFont, MenuDocument& menu);
// Gives the pages back (2250 bytes each).
void FreeMenu(platform::Dos& dos, MenuDocument& menu);

// Entry n (1..50) of the current page at its cells; any other n draws nothing.
void DrawMenuEntry(Display& display, uint8_t n, TextStyle style, const MenuDocument& menu);
void DrawMenuEntries(Display& display, const MenuDocument& menu);
void EraseMenuEntries(Display& display, const MenuDocument& menu);
// Clears the band (100, 15)-(600, 47) and centres the title in it.
void DrawMenuTitle(Display& display, const MenuDocument& menu);

// The article name of the entry under (x, y), empty when the point opens no article.
common::CountedString<12> MenuHit(platform::Dos& dos, uint16_t x, uint16_t y,
                                  const MenuDocument& menu);

}  // namespace reader
