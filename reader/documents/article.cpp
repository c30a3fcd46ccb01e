// Article: loading an article page by page, its title, and showing and hiding its pages.
#include "reader/documents/article.h"

#include <algorithm>

#include "common/library.h"
#include "platform/machine.h"
#include "reader/documents/title.h"
#include "reader/graphics/pcx.h"
#include "reader/graphics/screen_block.h"
#include "reader/text/glyph_table.h"

namespace reader {

namespace {

constexpr uint16_t kPictureInset = 36;  // the picture's left edge lies 36 pixels right of x
constexpr uint16_t kPictureWidth = 320, kPictureHeight = 200;
constexpr uint8_t kPictureFirstColour = 0, kPictureLastColour = 125, kPictureOffset = 125;
constexpr uint8_t kDarkenedEntries = 21;    // ClearPalette(0, 21): entries 0..20
constexpr uint32_t kPcxBufferBytes = 2048;  // LoadPcx's read buffer, from the heap
constexpr uint8_t kBlankGlyph = GlyphOf(' ');

// The 1520 bytes of page k, empty when the article does not hold it.
std::span<const uint8_t> PageBytes(platform::Dos& dos, const ArticleDocument& article, uint8_t k) {
  if (k == 0 || k > article.pageCount) return {};
  std::span<const uint8_t> page = dos.Bytes(article.pages[k - 1]);
  if (page.size() < kArticlePageBytes) return {};
  return page.first(kArticlePageBytes);
}

const std::array<common::CountedString<12>, 2> kNextImages = {std::string_view("NEXT0.GFX"),
                                                              std::string_view("NEXT1.GFX")};
const std::array<common::CountedString<12>, 2> kPrevImages = {std::string_view("PREW0.GFX"),
                                                              std::string_view("PREW1.GFX")};

// Bytes the saved background of a picture at scale s takes, 0 when it cannot be held in one
// block of at most 65535 bytes (scale 0 saves nothing; 2 and above need more than 64 KiB).
uint16_t SavedBackgroundBytes(uint16_t x, uint16_t y, uint8_t scale) {
  if (scale == 0) return 0;
  const uint32_t bytes = (kPictureWidth * scale + 1u) * (kPictureHeight * scale + 1u) + 4u;
  if (bytes > 0xFFFF) return 0;
  return BlockSize(x, y, uint16_t(x + kPictureWidth * scale), uint16_t(y + kPictureHeight * scale));
}

}  // namespace

PagePicture PagePictureOf(platform::Dos& dos, const ArticleDocument& article, uint8_t k) {
  std::span<const uint8_t> page = PageBytes(dos, article, k);
  if (page.empty()) return {};
  PagePicture p;
  p.flag = page[1];
  p.x = uint16_t(page[2] | page[3] << 8);
  p.y = uint16_t(page[4] | page[5] << 8);
  p.scale = page[6];
  p.name = common::CountedString<12>::FromBytes(page.subspan(7, common::CountedString<12>::kBytes));
  return p;
}

bool LoadArticle(common::Library& library, platform::Dos& dos, std::string_view name,
                 const FontHandle& textFont, const FontHandle& titleFont,
                 ArticleDocument& article) {
  if (!library.LibraryIsOpen() || !library.SelectEntry(name)) return false;
  std::array<uint8_t, kArticleHeaderBytes> header{};
  uint16_t got = 0;
  library.ReadEntry(std::span(header).first(31), 31, got);
  library.ReadEntry(std::span(header).subspan(31), 1, got);
  const uint8_t pageCount = header[31];
  if (pageCount == 0) return false;  // nothing to show: the menu stays as it was

  // Every page or none: the reader has no soft failure of its own for a full heap, so when
  // a page, or then one of the indicator pictures, would not fit, what was taken is given
  // back and the load fails. Each block is checked as it is taken, as first fit places it.
  std::array<platform::HeapBlock, 255> pages{};
  auto giveBack = [&](uint32_t taken) {
    for (uint32_t j = taken; j >= 1; --j) dos.FreeMem(pages[j - 1], kArticlePageBytes);
    return false;
  };
  for (uint32_t k = 1; k <= pageCount; ++k) {
    if (dos.MaxAvail() < kArticlePageBytes) return giveBack(k - 1);
    pages[k - 1] = dos.GetMem(kArticlePageBytes);
    // What a short entry leaves unread is a page without picture and with blank text.
    std::span<uint8_t> page = dos.Bytes(pages[k - 1]).first(kArticlePageBytes);
    std::fill(page.begin(), page.begin() + kPageTextOffset, uint8_t(0));
    std::fill(page.begin() + kPageTextOffset, page.end(), kBlankGlyph);
    library.ReadEntry(page, uint16_t(kArticlePageBytes), got);
  }
  ImageButton next, prev;
  if (!LoadButtonIfRoom(library, dos, kNextImages[0], kNextImages[1], 716, 13, 0, next))
    return giveBack(pageCount);
  if (!LoadButtonIfRoom(library, dos, kPrevImages[0], kPrevImages[1], 15, 13, 0, prev)) {
    FreeButton(dos, next);
    return giveBack(pageCount);
  }

  article.title = common::CountedString<30>::FromBytes(std::span(header).first(31));
  article.pageCount = pageCount;
  article.pages = pages;
  article.textFont = textFont;
  article.textFont.columnMargin = 5;
  article.textFont.rowMargin = 3;
  article.titleFont = titleFont;
  article.currentPage = 1;
  article.pictureShown = false;
  article.NextIndicator = next;
  article.PrevIndicator = prev;
  return true;
}

void FreeArticle(platform::Dos& dos, ArticleDocument& article) {
  while (article.pageCount > 0) {
    dos.FreeMem(article.pages[article.pageCount - 1], kArticlePageBytes);
    --article.pageCount;
  }
  if (article.pictureShown) {  // only when HidePage was skipped: nothing is drawn here
    dos.FreeMem(article.savedBackground, article.savedBackgroundSize);
    article.pictureShown = false;
  }
  FreeButton(dos, article.PrevIndicator);
  FreeButton(dos, article.NextIndicator);
}

void DrawArticleTitle(Display& display, const ArticleDocument& article) {
  DrawTitle(display, kArticleTitleBandRight, article.title, article.titleFont);
}

namespace {

void DrawIndicators(Display& display, const ArticleDocument& article) {
  DrawButton(display, article.currentPage > 1 ? 2 : 1, article.PrevIndicator);
  DrawButton(display, article.currentPage < article.pageCount ? 2 : 1, article.NextIndicator);
}

}  // namespace

void ShowPage(Display& display, PcxLoader& pcx, ArticleDocument& article) {
  DrawIndicators(display, article);
  if (PagePictureOf(display.machine().dos(), article, article.currentPage).flag != 0) {
    ShowPagePicture(display, pcx, article);
  }
  DrawPageText(display, TextStyle::Draw, article);
}

void HidePage(Display& display, ArticleDocument& article) {
  DrawIndicators(display, article);
  HidePagePicture(display, article);  // does nothing unless a picture was shown
  DrawPageText(display, TextStyle::Erase, article);
}

void DrawPageText(Display& display, TextStyle style, const ArticleDocument& article) {
  for (uint8_t a = 1; a <= kPageLines; ++a) DrawPageLine(display, a, style, article);
}

void DrawPageLine(Display& display, uint8_t line, TextStyle style, const ArticleDocument& article) {
  if (line < 1 || line > kPageLines) return;
  platform::Dos& dos = display.machine().dos();
  std::span<const uint8_t> page = PageBytes(dos, article, article.currentPage);
  if (page.empty()) return;
  const uint16_t y = CellY(dos, line, article.textFont);
  const uint32_t start = kPageTextOffset + kPageColumns * (line - 1u);
  PaintGlyphs(display, style, 1, y, page.subspan(start, kPageColumns), TextColour,
              article.textFont);
}

void ShowPagePicture(Display& display, PcxLoader& pcx, ArticleDocument& article) {
  platform::Dos& dos = display.machine().dos();
  article.pictureShown = false;
  if (dos.MaxAvail() <= kPictureMemoryNeeded) return;
  const PagePicture p = PagePictureOf(dos, article, article.currentPage);
  const uint16_t size = SavedBackgroundBytes(p.x, p.y, p.scale);
  if (size == 0) return;
  // The picture's read buffer is taken after the saved background: a largest block just
  // above 65000 bytes must not leave the decoder without it (the heap would be exhausted).
  // A picture that cannot be opened takes no buffer and needs no such room.
  const common::CountedString<255> name(p.name.view());
  platform::HeapBlock saved = dos.GetMem(size);
  if (dos.MaxAvail() < kPcxBufferBytes && pcx.WouldRead(name)) {
    dos.FreeMem(saved, size);
    return;
  }
  article.pictureShown = true;
  article.savedBackground = saved;
  article.savedBackgroundSize = size;

  article.savedPalette = display.WorkingPalette;
  display.ClearPalette(0, kDarkenedEntries);
  display.TargetPalette = display.WorkingPalette;
  display.UploadPalette();

  const uint16_t left = uint16_t(p.x + kPictureInset);
  article.savedX = left;
  article.savedY = p.y;
  SaveBlock(display, left, p.y, uint16_t(left + kPictureWidth * p.scale),
            uint16_t(p.y + kPictureHeight * p.scale), dos.Bytes(article.savedBackground));

  uint16_t result = 0;
  pcx.LoadPcx(result, name, left, p.y, kPictureFirstColour,
              kPictureLastColour, 0, 0, kPictureOffset, p.scale);
}

void HidePagePicture(Display& display, ArticleDocument& article) {
  if (!article.pictureShown) return;
  platform::Dos& dos = display.machine().dos();
  article.pictureShown = false;
  PutBlock(display, article.savedX, article.savedY, dos.Bytes(article.savedBackground));
  dos.FreeMem(article.savedBackground, article.savedBackgroundSize);
  display.WorkingPalette = article.savedPalette;
  display.UploadPalette();
}

}  // namespace reader
