// Menu: loading "MENU.MNU" page by page, drawing its entries and title, and the hit test.
#include "reader/documents/menu.h"

#include <algorithm>

#include "common/library.h"
#include "platform/machine.h"
#include "reader/documents/title.h"
#include "reader/graphics/display.h"
#include "reader/text/glyph_table.h"

namespace reader {

namespace {

// Reads a menu into fixed-size heap blocks, paints its entries in two columns of text cells, and
// maps a screen point back to an article name. LoadMenu fills the MenuDocument that the other
// functions share, so it comes first; FreeMenu returns its blocks. Drawing and hit testing both go
// through ShownPage and use the same entry font margins, which keeps the clickable cells aligned
// with the painted text.
constexpr uint32_t kEntryTextBytes = common::CountedString<30>::kBytes;  // 31
constexpr uint32_t kEntryNameBytes = common::CountedString<12>::kBytes;  // 13
constexpr uint8_t kRightColumn = 31;                                     // first text column

// The bytes of the page shown, empty when the menu holds no such page.
std::span<const uint8_t> ShownPage(platform::Dos& dos, const MenuDocument& menu) {
  // The zero test must come first in effect: page numbers start at 1, so page 0 would index slot
  // -1. After FreeMenu the count is 0, so a leftover currentPage of 1 is rejected here too.
  if (menu.currentPage == 0 || menu.currentPage > menu.pageCount) return {};
  std::span<const uint8_t> page = dos.Bytes(menu.pages[menu.currentPage - 1]);
  if (page.size() < kMenuPageBytes) return {};
  return page.first(kMenuPageBytes);
}

}  // namespace

void LoadMenu(common::Library& library, platform::Dos& dos, std::string_view name,
              const FontHandle& entryFont, const FontHandle& titleFont, MenuDocument& menu) {
  if (!library.LibraryIsOpen()) return;
  // A library without the entry must not read on in whatever entry was current before.
  std::array<uint8_t, kMenuHeaderBytes> header{};
  if (library.SelectEntry(name)) {
    uint16_t got = 0;
    library.ReadEntry(std::span(header).first(1), 1, got);
    // Continues where the one-byte read stopped: 1 count byte plus 31 title bytes make the 32-byte
    // header, leaving the entry positioned at the first page.
    library.ReadEntry(std::span(header).subspan(1), uint16_t(kMenuHeaderBytes - 1), got);
  }
  menu.pageCount = std::min(header[0], kMenuPageSlots);
  menu.title = common::CountedString<30>::FromBytes(std::span(header).subspan(1));
  for (uint8_t k = 1; k <= menu.pageCount; ++k) {
    platform::HeapBlock& block = menu.pages[k - 1];
    block = dos.GetMem(kMenuPageBytes);
    std::span<uint8_t> page = dos.Bytes(block);
    // Zeros must be in place before the read, so that whatever a short entry does not reach counts
    // as empty text and a clear link flag.
    std::fill(page.begin(), page.end(), uint8_t(0));
    uint16_t got = 0;
    library.ReadEntry(page, uint16_t(kMenuPageBytes), got);
  }
  menu.entryFont = entryFont;
  menu.entryFont.columnMargin = 5;
  menu.entryFont.rowMargin = 3;
  menu.titleFont = titleFont;
  menu.currentPage = 1;
}

void FreeMenu(platform::Dos& dos, MenuDocument& menu) {
  // Counting down to 0 makes a second call harmless.
  while (menu.pageCount > 0) {
    dos.FreeMem(menu.pages[menu.pageCount - 1], kMenuPageBytes);
    --menu.pageCount;
  }
}

void DrawMenuEntry(Display& display, uint8_t n, TextStyle style, const MenuDocument& menu) {
  if (n < 1 || n > kMenuEntries) return;
  platform::Dos& dos = display.machine().dos();
  std::span<const uint8_t> page = ShownPage(dos, menu);
  if (page.empty()) return;
  // Entry 26 becomes row 1 starting at text column 31; entry 50 becomes row 25.
  const uint8_t row = n <= kMenuRows ? n : uint8_t(n - kMenuRows);
  const uint8_t first = n <= kMenuRows ? 1 : kRightColumn;
  const auto text = common::CountedString<30>::FromBytes(
      page.subspan(kEntryTextBytes * (n - 1), kEntryTextBytes));
  const uint16_t y = CellY(dos, row, menu.entryFont);
  for (size_t i = 1; i <= text.size(); ++i) {
    const uint16_t x = CellX(dos, uint8_t(first + i - 1), menu.entryFont);
    PaintGlyph(display, style, x, y, GlyphOf(text[i - 1]), TextColour, menu.entryFont);
  }
}

void DrawMenuEntries(Display& display, const MenuDocument& menu) {
  for (uint8_t n = 1; n <= kMenuEntries; ++n) DrawMenuEntry(display, n, TextStyle::Draw, menu);
}

void EraseMenuEntries(Display& display, const MenuDocument& menu) {
  for (uint8_t n = 1; n <= kMenuEntries; ++n) DrawMenuEntry(display, n, TextStyle::Erase, menu);
}

void DrawMenuTitle(Display& display, const MenuDocument& menu) {
  DrawTitle(display, kMenuTitleBandRight, menu.title, menu.titleFont);
}

common::CountedString<12> MenuHit(platform::Dos& dos, uint16_t x, uint16_t y,
                                  const MenuDocument& menu) {
  const FontRecord font = RecordOf(dos, menu.entryFont);
  const uint32_t width = font.cellWidth(), height = font.cellHeight();
  if (width == 0 || height == 0) return {};  // a font that was never read has no cells
  // Signed, because points above the margin go negative: y = 20 with 12-pixel cells gives 1 - 3 =
  // -2.
  const int32_t row = int32_t(y / height) - menu.entryFont.rowMargin;
  if (row < 1 || row > kMenuRows) return {};
  const int32_t column = int32_t(x / width) - menu.entryFont.columnMargin;
  if (column < 0) return {};
  // With 8-pixel cells, x = 288 gives 36 - 5 = 31, so row 1 means entry 26; x = 280 gives 30 and
  // stays with entry 1.
  const uint32_t n = uint32_t(column > 30 ? row + kMenuRows : row);
  std::span<const uint8_t> page = ShownPage(dos, menu);
  if (page.empty() || page[kMenuLinkOffset + n - 1] == 0) return {};
  return common::CountedString<12>::FromBytes(
      page.subspan(kMenuNameOffset + kEntryNameBytes * (n - 1), kEntryNameBytes));
}

}  // namespace reader
