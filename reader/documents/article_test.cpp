// Tests of articles: loading and its failures, the title, pages, indicators and page pictures.
#include "reader/documents/article.h"

#include <gtest/gtest.h>

#include "reader/graphics/pcx.h"
#include "reader/graphics/screen_block.h"
#include "reader/text/glyph_table.h"
#include "reader/text/scene_test_support.h"

namespace reader {
namespace {

using fixture::Bytes;
using fixture::Entries;
using fixture::SolidFont;
using fixture::TestScene;
using tools::ArticleDescription;
using tools::ArticlePageDescription;

// Builds article files in memory, loads them through a library and checks what loading, showing
// and hiding leave on the screen, in the palette and in the heap. ArticleScene supplies the fonts,
// pictures and a known background; each test adds its own articles and compares the state with a
// copy taken beforehand. The expected coordinates and byte counts follow from the sizes of the
// fixture fonts and pictures, so changing those means working the numbers out again.
constexpr uint8_t kPrev1 = 201, kPrev2 = 202, kNext1 = 203, kNext2 = 204;  // indicator colours

// Picture pixel (c, r); drawn 125 higher.
uint8_t PicturePixel(uint32_t c, uint32_t r) { return uint8_t((c + 2 * r) % 120 + 1); }

// The palette follows a formula, so that an entry loaded into the wrong place shows up: entry 10
// is {40, 245, 80}.
Bytes Picture() {
  return fixture::MakePcx(320, 200, PicturePixel, [](int i) {
    return std::array<int, 3>{(i * 4) % 256, 255 - i, (i * 8) % 256};
  });
}

// A scene with SYSTEM.FNT (8 x 12 cells: text line a at y = 12 (3 + a), column i at
// x = 8 (5 + i)), BIG.FNT (11 x 32), the four indicator pictures (20 x 10, one colour each),
// the page picture "PIC.PCX" and the articles given; the screen painted and a palette set.
struct ArticleScene : TestScene {
  // Without `open` the entries are plain files and no library is open.
  explicit ArticleScene(const Entries& articles, bool open = true,
                        uint32_t heap = platform::MachineProfile::kDefaultHeapBytes)
      : TestScene(heap), pcx(display, library) {
    // An entry of `articles` named like one of these takes its place.
    const Entries defaults = {{"SYSTEM.FNT", tools::BuildFontRecord(SolidFont(8, 12))},
                              {"BIG.FNT", tools::BuildFontRecord(SolidFont(11, 32))},
                              {"PREW0.GFX", fixture::SolidGfx(20, 10, kPrev1)},
                              {"PREW1.GFX", fixture::SolidGfx(20, 10, kPrev2)},
                              {"NEXT0.GFX", fixture::SolidGfx(20, 10, kNext1)},
                              {"NEXT1.GFX", fixture::SolidGfx(20, 10, kNext2)},
                              {"PIC.PCX", Picture()}};
    Entries entries = articles;
    for (const auto& entry : defaults) {
      // Names are compared exactly, so a test that replaces a default must spell it in capitals as
      // above.
      if (std::none_of(articles.begin(), articles.end(),
                       [&](const auto& a) { return a.first == entry.first; }))
        entries.push_back(entry);
    }
    if (open) {
      OpenLibrary(entries);
    } else {
      // The entries exist even without a library, so a load that fails then does not fail for want
      // of the files.
      for (const auto& [name, bytes] : entries) folder.Write(name, bytes);
    }
    // The fonts are loaded before a test measures the heap, so whatever they take stays out of its
    // comparisons.
    systemFont = Font("SYSTEM.FNT");
    bigFont = Font("BIG.FNT");
    PaintBackground();
    // The values stay within 0 to 63, the range of a 6-bit DAC component; index 9, for example,
    // gives 66 % 64 = 2.
    for (uint32_t i = 0; i < 768; ++i) display.WorkingPalette[i] = uint8_t((i * 7 + 3) % 64);
    display.TargetPalette = display.WorkingPalette;
    display.UploadPalette();
  }
  // Loads into the scene's single article. Loading again without FreeArticle in between would
  // overwrite the handles of the blocks it still holds.
  bool Load(const std::string& name) {
    return LoadArticle(library, dos(), name, systemFont, bigFont, article);
  }
  // Port writes to the DAC since the last call.
  size_t DacWrites() {
    // Port 3C8h takes the index and 3C9h the colour components. Clearing the record makes the next
    // call count only what follows; tests switch recording on first.
    size_t n = 0;
    for (const auto& w : machine.ports().recorded()) n += w.port == 0x3C8 || w.port == 0x3C9;
    machine.ports().recorded().clear();
    return n;
  }

  PcxLoader pcx;
  FontHandle systemFont, bigFont;
  ArticleDocument article;
};

ArticlePageDescription TextPage(const std::string& first, const std::string& last) {
  ArticlePageDescription page;
  page.lines.resize(25);
  page.lines[0] = first;
  page.lines[24] = last;
  return page;
}

ArticlePageDescription PicturePage(uint16_t x, uint16_t y, uint8_t scale, const std::string& name) {
  // A hex escape swallows every hex digit that follows it; it ends here because p is not one.
  ArticlePageDescription page = TextPage("K\x82p", "");
  page.picture = tools::PagePictureDescription{x, y, scale, name};
  return page;
}

// The empty third field lets the page count follow from the pages; FailureChangesNothing sets it
// to 0 instead.
Bytes Article(const std::string& title, std::vector<ArticlePageDescription> pages) {
  return tools::BuildArticleFile(ArticleDescription{title, std::move(pages), {}});
}

// The article is asked for in lower case although its entry is in capitals, so this also covers
// the lookup ignoring case.
TEST(LoadArticle, ReadsTitlePagesFontsAndIndicators) {
  ArticleScene scene({{"A.ART", Article("Cikk", {TextPage("Egy", ""), TextPage("Kett\x93", "")})}});
  ASSERT_TRUE(scene.Load("a.art"));
  EXPECT_EQ(scene.article.pageCount, 2);
  EXPECT_EQ(scene.article.title.str(), "Cikk");
  EXPECT_EQ(scene.article.currentPage, 1);
  EXPECT_FALSE(scene.article.pictureShown);
  EXPECT_EQ(scene.article.textFont.columnMargin, 5);
  EXPECT_EQ(scene.article.textFont.rowMargin, 3);
  // The article holds handles to the scene's font data, not fonts of its own; only the margins in
  // its copy of the handle differ.
  EXPECT_EQ(scene.article.textFont.data.linear, scene.systemFont.data.linear);
  EXPECT_EQ(scene.article.titleFont.data.linear, scene.bigFont.data.linear);
  EXPECT_EQ(scene.article.PrevIndicator.x, 15);
  EXPECT_EQ(scene.article.PrevIndicator.y, 13);
  EXPECT_EQ(scene.article.NextIndicator.x, 716);
  EXPECT_EQ(scene.article.NextIndicator.y, 13);
  // 20 x 10 pixels and 4 bytes in front of them make 204.
  EXPECT_EQ(scene.article.NextIndicator.size2, 204);
  EXPECT_EQ(scene.article.NextIndicator.keyColour, 0);
}

TEST(LoadArticle, FailureChangesNothing) {
  Bytes noCount = Article("Cikk", {TextPage("Egy", "")});
  // Keeps the whole title, offsets 0 to 30, and cuts off the count byte at offset 31. LoadArticle
  // reads into a zeroed header, so the count comes out as 0.
  noCount.resize(31);
  // A page needs no rounding: 1520 is 190 granules of 8 bytes.
  constexpr uint32_t kPage = 1520, kIndicators = 4 * 208;  // 204-byte pictures, 8-byte granules
  struct Case {
    const char* what;
    std::string name;
    bool open;
    uint32_t largest;  // what the largest free block keeps (0: as it is)
  };
  // The last two rows fail midway. With room for nine pages the tenth is refused; with 15200 + 832
  // - 8 = 16024 bytes the fourth indicator picture is refused, when all pages and both NEXT
  // pictures are already taken and must be given back.
  const Case cases[] = {
      {"library not open", "A.ART", false, 0},
      {"entry missing", "B.ART", true, 0},
      {"page count 0", "ZERO.ART", true, 0},
      {"entry ends before its page count", "SHORT.ART", true, 0},
      {"heap holds 9 of 10 pages", "TEN.ART", true, 9 * kPage},
      {"heap holds the pages but not the indicators", "TEN.ART", true,
       10 * kPage + kIndicators - 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ArticlePageDescription> ten(10, TextPage("Egy", ""));
    ArticleDescription zero{"Semmi", {TextPage("Egy", "")}, 0};
    ArticleScene scene({{"A.ART", Article("Cikk", {TextPage("Egy", "")})},
                        {"ZERO.ART", tools::BuildArticleFile(zero)},
                        {"SHORT.ART", noCount},
                        {"TEN.ART", Article("T\xA1z", ten)}},
                       c.open);
    // Takes all but the wanted size from the largest block and keeps it, so the load sees exactly
    // that much room. This has to precede the measurements below.
    if (c.largest != 0) scene.dos().GetMem(scene.dos().MaxAvail() - c.largest);
    // Marks the document with values that a load would overwrite.
    scene.article.title = common::CountedString<30>("kept");
    scene.article.currentPage = 9;
    // The total alone would not show blocks given back in pieces; the largest block is the same
    // again only if they have joined up.
    const uint32_t free = scene.dos().MemAvail(), largest = scene.dos().MaxAvail();
    const Bytes screen = scene.Screen();
    EXPECT_FALSE(scene.Load(c.name));
    EXPECT_EQ(scene.article.title.str(), "kept");
    EXPECT_EQ(scene.article.pageCount, 0);
    EXPECT_EQ(scene.article.currentPage, 9);
    EXPECT_TRUE(scene.article.NextIndicator.image1.IsNull());
    EXPECT_EQ(scene.dos().MemAvail(), free);
    EXPECT_EQ(scene.dos().MaxAvail(), largest);
    EXPECT_EQ(scene.Screen(), screen);
  }
}

// The counterpart of the last failing row above: 15200 + 832 = 16032 bytes, a single granule more,
// are enough and are used up to the last byte.
TEST(LoadArticle, LoadsWhenTheHeapHoldsExactlyThePagesAndIndicators) {
  ArticleScene scene({{"TEN.ART", Article("T\xA1z", std::vector(10, TextPage("Egy", "")))}});
  scene.dos().GetMem(scene.dos().MaxAvail() - (10 * 1520 + 4 * 208));
  ASSERT_TRUE(scene.Load("TEN.ART"));
  EXPECT_EQ(scene.article.pageCount, 10);
  EXPECT_EQ(scene.article.PrevIndicator.size2, 204);
  EXPECT_EQ(scene.dos().MaxAvail(), 0u);
}

// Free blocks of 416 and then 1936 bytes: the two 208-byte NEXT pictures fit the first, the
// two 968-byte PREW pictures the second, though all four (2352 bytes) fit no single block.
TEST(LoadArticle, IndicatorPicturesAreCheckedOneByOneAsFirstFitTakesThem) {
  for (const uint32_t prevBytes : {964u, 969u}) {  // 968 bytes in the heap; 976 do not fit
    SCOPED_TRACE(prevBytes);
    Bytes prev = fixture::SolidGfx(20, 48, kPrev1);
    // Only the length matters here. Two pictures of 969 bytes take 2 x 976 = 1952 bytes, so the
    // second finds 960 left of the 1936 and is refused.
    prev.resize(prevBytes, kPrev1);
    ArticleScene scene({{"A.ART", Article("Cikk", {TextPage("Egy", "")})},
                        {"PREW0.GFX", prev},
                        {"PREW1.GFX", prev}});
    platform::Dos& dos = scene.dos();
    // This gap will hold the page, 1520 bytes, and then the two NEXT pictures, 2 x 208 = 416.
    platform::HeapBlock low = dos.GetMem(1520 + 416);
    dos.GetMem(8);  // keeps the two free blocks apart
    platform::HeapBlock high = dos.GetMem(1936);
    while (dos.MaxAvail() > 0) dos.GetMem(dos.MaxAvail());
    // Everything else is in use by now, so these two gaps are the whole free heap: 3872 bytes, of
    // which no block is larger than 1936.
    dos.FreeMem(low, 1520 + 416);
    dos.FreeMem(high, 1936);
    ASSERT_EQ(dos.MaxAvail(), 1936u);
    const uint32_t free = dos.MemAvail();
    ASSERT_EQ(free, 2u * 1936);
    if (prevBytes == 964) {
      ASSERT_TRUE(scene.Load("A.ART"));
      EXPECT_EQ(scene.article.NextIndicator.size2, 204);
      EXPECT_EQ(scene.article.PrevIndicator.size2, 964);
      EXPECT_EQ(dos.MemAvail(), 0u);
      FreeArticle(dos, scene.article);
    } else {
      EXPECT_FALSE(scene.Load("A.ART"));
      EXPECT_EQ(scene.article.pageCount, 0);
      EXPECT_TRUE(scene.article.NextIndicator.image1.IsNull());
      EXPECT_TRUE(scene.article.PrevIndicator.image1.IsNull());
    }
    // Both outcomes must end with the same two gaps, whether FreeArticle or the failed load gave
    // the blocks back.
    EXPECT_EQ(dos.MemAvail(), free);
    EXPECT_EQ(dos.MaxAvail(), 1936u);
  }
}

// 255 is the most that the count byte can say and the size of the page array. The pages alone take
// 255 x 1520 = 387600 bytes, hence the largest heap.
TEST(LoadArticle, HoldsAndGivesBack255Pages) {
  ArticleScene scene({{"LONG.ART", Article("Hossz\xA3", std::vector(255, TextPage("", "V\x82g")))}},
                     true, platform::MachineProfile::kMaxHeapBytes);
  const uint32_t free = scene.dos().MemAvail();
  ASSERT_TRUE(scene.Load("LONG.ART"));
  EXPECT_EQ(scene.article.pageCount, 255);
  scene.article.currentPage = 255;
  const Bytes before = scene.Screen();
  DrawPageLine(scene.display, 25, TextStyle::Draw, scene.article);
  EXPECT_EQ(scene.Pixel(48, 336), uint8_t(before[336 * 800 + 48] + 23));
  FreeArticle(scene.dos(), scene.article);
  EXPECT_EQ(scene.dos().MemAvail(), free);
}

TEST(LoadArticle, WhatAShortEntryLeavesUnreadIsBlankWithoutPicture) {
  Bytes file = Article("Cikk", {TextPage("Egy", ""), PicturePage(0, 360, 1, "PIC.PCX")});
  // Five bytes of page 2 remain, offsets 0 to 4: the flag, x and the low byte of y. As 360 is
  // 168h, y reads as 68h = 104.
  file.resize(32 + 1520 + 5);  // page 2 ends inside its picture fields
  ArticleScene scene({{"A.ART", file}});
  ASSERT_TRUE(scene.Load("A.ART"));
  EXPECT_EQ(scene.article.pageCount, 2);
  const PagePicture p = PagePictureOf(scene.dos(), scene.article, 2);
  EXPECT_EQ(p.flag, 1);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 104);  // the low byte of 360 arrived, the high one did not
  EXPECT_EQ(p.scale, 0);
  scene.article.currentPage = 2;
  // The unread text was filled with the blank glyph before reading, so drawing all 25 lines must
  // not change a pixel.
  const Bytes before = scene.Screen();
  DrawPageText(scene.display, TextStyle::Draw, scene.article);
  EXPECT_EQ(scene.Screen(), before);
}

TEST(FreeArticle, GivesEverythingBackAndLeavesTheIndicatorsOnScreen) {
  ArticleScene scene(
      {{"A.ART", Article("Cikk", {TextPage("Egy", ""), PicturePage(100, 360, 1, "PIC.PCX")})}});
  const uint32_t free = scene.dos().MemAvail();
  ASSERT_TRUE(scene.Load("A.ART"));
  ShowPage(scene.display, scene.pcx, scene.article);
  HidePage(scene.display, scene.article);
  // The page is turned between HidePage and ShowPage. HidePage erases the text of currentPage, so
  // turning first would erase the wrong text.
  scene.article.currentPage = 2;
  ShowPage(scene.display, scene.pcx, scene.article);
  ASSERT_TRUE(scene.article.pictureShown);
  // The picture has to be hidden before the article is freed: FreeArticle would give back the
  // saved background without drawing it.
  HidePage(scene.display, scene.article);
  FreeArticle(scene.dos(), scene.article);
  EXPECT_EQ(scene.article.pageCount, 0);
  EXPECT_EQ(scene.dos().MemAvail(), free);
  // On page 2 of 2 there is a page before and none after, and these pixels outlive the images they
  // came from.
  EXPECT_EQ(scene.Pixel(15, 13), kPrev2);
  EXPECT_EQ(scene.Pixel(716, 13), kNext1);
}

TEST(DrawArticleTitle, ClearsTheBandToX700AndCentresTheTitle) {
  ArticleScene scene({{"A.ART", Article("Cikk c\xA1mei", {TextPage("", "")})}});  // 10 x 11 = 110
  ASSERT_TRUE(scene.Load("A.ART"));
  const Bytes before = scene.Screen();
  DrawArticleTitle(scene.display, scene.article);
  // x0 = (500 - 110) / 2 + 100 = 295; the first glyph at 306.
  EXPECT_EQ(scene.Pixel(305, 15), 0);
  EXPECT_EQ(scene.Pixel(306, 15), 23);
  // The glyph's ink is 10 pixels wide in a cell of 11 and 32 high, so (315, 46) is its bottom
  // right corner.
  EXPECT_EQ(scene.Pixel(306 + 9, 46), 23);
  EXPECT_EQ(scene.Pixel(306 + 10, 46), 0);      // the gap
  EXPECT_EQ(scene.Pixel(306 + 4 * 11, 30), 0);  // the space
  // The band covers columns 100 to 699 and rows 15 to 46. The checks below take the pixels just
  // outside its left, right and lower edges, which must keep the background.
  EXPECT_EQ(scene.Pixel(100, 15), 0);
  EXPECT_EQ(scene.Pixel(699, 46), 0);
  EXPECT_EQ(scene.Pixel(99, 20), before[20 * 800 + 99]);
  EXPECT_EQ(scene.Pixel(700, 20), before[20 * 800 + 700]);
  EXPECT_EQ(scene.Pixel(300, 47), before[47 * 800 + 300]);
}

TEST(ShowPage, IndicatorsShowWhetherAPageLiesInEachDirection) {
  struct Case {
    uint8_t pages, page;
    uint8_t prev, next;
  };
  // The rows cover a single page and then the first, middle and last of three, so each indicator
  // is seen in both states.
  const Case cases[] = {{1, 1, kPrev1, kNext1},
                        {3, 1, kPrev1, kNext2},
                        {3, 2, kPrev2, kNext2},
                        {3, 3, kPrev2, kNext1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "page " << int(c.page) << " of " << int(c.pages));
    ArticleScene scene({{"A.ART", Article("Cikk", std::vector(c.pages, TextPage("Egy", "")))}});
    ASSERT_TRUE(scene.Load("A.ART"));
    scene.article.currentPage = c.page;
    ShowPage(scene.display, scene.pcx, scene.article);
    EXPECT_EQ(scene.Pixel(15, 13), c.prev);
    // The opposite corner of the 20 x 10 picture: 15 + 19 and 13 + 9.
    EXPECT_EQ(scene.Pixel(34, 22), c.prev);
    EXPECT_EQ(scene.Pixel(716, 13), c.next);
    EXPECT_EQ(scene.Pixel(735, 22), c.next);
    // HidePage draws the indicators again for the same currentPage, so they must not change.
    HidePage(scene.display, scene.article);
    EXPECT_EQ(scene.Pixel(15, 13), c.prev);
    EXPECT_EQ(scene.Pixel(716, 13), c.next);
  }
}

TEST(ShowPage, DrawsTheTextAtItsCellsAndHidePageErasesIt) {
  // The full last line puts ink into column 60, the far corner of the text area.
  ArticlePageDescription page = TextPage("Els\x93 sor", std::string(60, 'x'));
  ArticleScene scene({{"A.ART", Article("Cikk", {page})}});
  ASSERT_TRUE(scene.Load("A.ART"));
  // Recording starts after the scene has uploaded its own palette, so only the writes of the page
  // functions are counted.
  scene.machine.ports().RecordWrites(true);
  const Bytes before = scene.Screen();
  const auto dac = scene.Dac();
  ShowPage(scene.display, scene.pcx, scene.article);
  // Gives the difference from the background as a byte: 23 where text was drawn and 0 elsewhere,
  // even if the sum wrapped past 255.
  auto ink = [&](uint32_t x, uint32_t y) {
    return uint8_t(scene.Pixel(x, y) - before[y * 800 + x]);
  };
  EXPECT_EQ(ink(48, 48), 23);  // line 1, column 1
  EXPECT_EQ(ink(48 + 6, 59), 23);
  EXPECT_EQ(ink(48 + 7, 48), 0);             // the gap
  EXPECT_EQ(ink(48 + 4 * 8, 48), 0);         // the space after "Első"
  EXPECT_EQ(ink(48 + 8 * 8, 48), 0);         // the rest of line 1 is blank
  EXPECT_EQ(ink(48, 60), 0);                 // line 2 is blank
  EXPECT_EQ(ink(48, 336), 23);               // line 25
  // Column 60 starts at 48 + 59 x 8 = 520 and its ink is 7 pixels wide; row 347 is the last of the
  // 12 that begin at 336.
  EXPECT_EQ(ink(48 + 59 * 8 + 6, 347), 23);  // its column 60
  EXPECT_EQ(ink(48 + 60 * 8, 347), 0);
  EXPECT_EQ(ink(47, 336), 0);
  EXPECT_EQ(scene.DacWrites(), 0u);  // a page without picture never touches the palette

  HidePage(scene.display, scene.article);
  // HidePage leaves the indicators standing, so their two rectangles are overwritten from the
  // earlier copy before the whole screen is compared.
  Bytes after = scene.Screen();
  for (uint32_t y = 13; y < 23; ++y) {  // all but the indicators is back
    for (uint32_t x = 15; x < 35; ++x) after[y * 800 + x] = before[y * 800 + x];
    for (uint32_t x = 716; x < 736; ++x) after[y * 800 + x] = before[y * 800 + x];
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(scene.DacWrites(), 0u);
  EXPECT_EQ(scene.Dac(), dac);
}

TEST(ShowPage, GlyphIndicesAbove109AreBlank) {
  Bytes file = Article("Cikk", {TextPage("", "")});
  file[tools::ArticleGlyphOffset(1, 1, 1)] = 110;
  file[tools::ArticleGlyphOffset(1, 1, 2)] = 255;
  file[tools::ArticleGlyphOffset(1, 1, 3)] = 109;  // the last glyph is ink
  ArticleScene scene({{"A.ART", file}});
  ASSERT_TRUE(scene.Load("A.ART"));
  const Bytes before = scene.Screen();
  DrawPageLine(scene.display, 1, TextStyle::Draw, scene.article);
  EXPECT_EQ(scene.Pixel(48, 48), before[48 * 800 + 48]);
  EXPECT_EQ(scene.Pixel(56, 48), before[48 * 800 + 56]);
  EXPECT_EQ(scene.Pixel(64, 48), uint8_t(before[48 * 800 + 64] + 23));
  DrawPageLine(scene.display, 0, TextStyle::Draw, scene.article);  // no such lines
  DrawPageLine(scene.display, 26, TextStyle::Draw, scene.article);
  DrawPageLine(scene.display, 1, TextStyle::Erase, scene.article);
  EXPECT_EQ(scene.Screen(), before);
}

// The screen `before` with the picture drawn from (left, top) and the indicators of page
// 1 of 1.
Bytes WithPicture(Bytes screen, uint32_t left, uint32_t top) {
  // The column wraps at 16 bits before the row is added, and the sum is kept to 20 bits. With left
  // = 65530, c = 6 lands in column 0.
  for (uint32_t r = 0; r < 200; ++r)
    for (uint32_t c = 0; c < 320; ++c)
      screen[((top + r) * 800 + ((left + c) & 0xFFFF)) & 0xFFFFF] =
          uint8_t(PicturePixel(c, r) + 125);
  return screen;
}

TEST(ShowPagePicture, SavesTheRectangleAndPaletteAndHidePagePutsBothBack) {
  ArticleScene scene({{"A.ART", Article("Cikk", {PicturePage(100, 360, 1, "PIC.PCX")})}});
  ASSERT_TRUE(scene.Load("A.ART"));
  const Bytes before = scene.Screen();
  const auto dac = scene.Dac();
  const Palette working = scene.display.WorkingPalette;
  // Measured after loading, so the difference below is the picture's alone.
  const uint32_t free = scene.dos().MemAvail();

  ShowPagePicture(scene.display, scene.pcx, scene.article);
  ASSERT_TRUE(scene.article.pictureShown);
  EXPECT_EQ(scene.Screen(), WithPicture(before, 136, 360));  // x = 100 is drawn from 136
  // The size counts both edges of the rectangle: 321 x 201 + 4 = 64525.
  EXPECT_EQ(scene.article.savedBackgroundSize, 64525);
  // 64525 rounded up to a multiple of 8. Nothing more is missing, so the decoder's 2048-byte read
  // buffer has been given back by now.
  EXPECT_EQ(free - scene.dos().MemAvail(), 64528u);
  auto saved = scene.dos().Bytes(scene.article.savedBackground);
  uint16_t width, height;
  BlockExtent(saved, width, height);
  // The block holds 320 x 200 pixels in rows of 320 after 4 bytes, although its size leaves room
  // for one more column and row. Its last pixel is therefore the one at (136 + 319, 360 + 199) =
  // (455, 559).
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);
  EXPECT_EQ(saved[4], before[360 * 800 + 136]);
  EXPECT_EQ(saved[4 + 199 * 320 + 319], before[559 * 800 + 455]);
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    for (int k = 0; k < 3; ++k) {
      uint8_t expected = dac[size_t(i * 3 + k)];
      if (i <= 20) expected = 0;  // darkened while the picture shows
      if (i >= 125 && i <= 250) {
        // Picture colour p sits in entry 125 + p, and its 8-bit components are cut to 6 bits for
        // the DAC. Entry 135 holds colour 10, {40, 245, 80}, as {10, 61, 20}. Entries 21 to 124
        // and 251 to 255 keep their old values.
        const int p = i - 125, v[3] = {(p * 4) % 256, 255 - p, (p * 8) % 256};
        expected = uint8_t(v[k] / 4);
      }
      EXPECT_EQ(scene.Dac()[size_t(i * 3 + k)], expected);
    }
  }

  HidePagePicture(scene.display, scene.article);
  EXPECT_FALSE(scene.article.pictureShown);
  EXPECT_EQ(scene.Screen(), before);
  EXPECT_EQ(scene.Dac(), dac);
  EXPECT_EQ(scene.display.WorkingPalette, working);
  EXPECT_EQ(scene.dos().MemAvail(), free);
  // The cleared pictureShown makes this second call return at once; without that check the saved
  // block would be freed twice.
  HidePagePicture(scene.display, scene.article);  // nothing left to put back
  EXPECT_EQ(scene.Screen(), before);
}

TEST(ShowPagePicture, IsLeftOutWithoutTouchingHeapOrPalette) {
  struct Case {
    const char* what;
    uint8_t scale;
    uint32_t largest;  // largest free block, 0: as it is
    bool shown;
  };
  // 65000 fails because the largest block must be larger than that. 65008 passes this check, but
  // 64528 bytes of background leave 480 for a 2048-byte buffer; 66576 leaves exactly enough. Scale
  // 2 would need 641 x 401 + 4 = 257045 bytes, more than one block can hold.
  const Case cases[] = {
      {"largest block 65000", 1, 65000, false},
      {"largest block 65008: no room for the read buffer", 1, 65008, false},
      {"largest block 64528 + 2048", 1, 64528 + 2048, true},
      {"scale 0", 0, 0, false},
      {"scale 2 needs more than 64 KiB", 2, 0, false},
      {"scale 255", 255, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArticleScene scene({{"A.ART", Article("Cikk", {PicturePage(100, 360, c.scale, "PIC.PCX")})}});
    ASSERT_TRUE(scene.Load("A.ART"));
    if (c.largest != 0) scene.dos().GetMem(scene.dos().MaxAvail() - c.largest);
    ASSERT_TRUE(c.largest == 0 || scene.dos().MaxAvail() == c.largest);
    const uint32_t free = scene.dos().MemAvail();
    const Palette working = scene.display.WorkingPalette, target = scene.display.TargetPalette;
    scene.machine.ports().RecordWrites(true);
    ShowPage(scene.display, scene.pcx, scene.article);
    EXPECT_EQ(scene.article.pictureShown, c.shown);
    // This point is in the picture's first column and below the last text row, 347. Picture pixels
    // are drawn as 126 or more, while the background here is below 125.
    EXPECT_EQ(scene.Pixel(136, 400) >= 125, c.shown);
    if (c.shown) continue;
    EXPECT_EQ(scene.dos().MemAvail(), free);
    EXPECT_EQ(scene.DacWrites(), 0u);
    EXPECT_EQ(scene.display.WorkingPalette, working);
    EXPECT_EQ(scene.display.TargetPalette, target);
    // Hiding a page whose picture was left out must not upload a palette either; the count started
    // again at the previous DacWrites.
    HidePage(scene.display, scene.article);
    EXPECT_EQ(scene.DacWrites(), 0u);
  }
}

// Such a picture takes no read buffer: a largest block of 65001 to 66575 bytes holds the
// saved background and is enough.
TEST(ShowPagePicture, APictureThatCannotBeOpenedStillSavesAndRestores) {
  // 65008 leaves 480 bytes beside the saved background and 66568 leaves 2040, 8 short of the read
  // buffer. Both would refuse a picture that can be opened.
  for (const uint32_t largest : {0u, 65008u, 66568u}) {
    SCOPED_TRACE(largest);
    ArticleScene scene({{"A.ART", Article("Cikk", {PicturePage(100, 360, 1, "NOPIC.PCX")})}});
    ASSERT_TRUE(scene.Load("A.ART"));
    if (largest != 0) scene.dos().GetMem(scene.dos().MaxAvail() - largest);
    const uint32_t free = scene.dos().MemAvail();
    const auto dac = scene.Dac();
    const Bytes before = scene.Screen();
    ShowPage(scene.display, scene.pcx, scene.article);
    EXPECT_TRUE(scene.article.pictureShown);
    // The palette is darkened before the decoder is called, so entries 0 to 20 go black even
    // though no picture follows. Entry 21 is the first one left alone.
    for (size_t i = 0; i < 21 * 3; ++i) EXPECT_EQ(scene.Dac()[i], 0) << i;
    EXPECT_EQ(scene.Dac()[21 * 3], dac[21 * 3]);
    HidePage(scene.display, scene.article);
    EXPECT_EQ(scene.Dac(), dac);
    const Bytes after = scene.Screen();
    // Starting at row 100 leaves out the indicators in rows 13 to 22, which stay on the screen
    // after HidePage.
    EXPECT_TRUE(std::equal(after.begin() + 100 * 800, after.end(), before.begin() + 100 * 800))
        << "below the indicators the screen is as it was";
    EXPECT_EQ(scene.dos().MemAvail(), free);
  }
}

TEST(ShowPagePicture, APictureWhoseXRunsPast16BitsWrapsAndComesBack) {
  // 65500 is chosen so that adding 36 gives exactly 65536, which is 0 in 16 bits: the picture
  // stands in columns 0 to 319. Saving and putting back must use the same wrapped column.
  ArticleScene scene({{"A.ART", Article("Cikk", {PicturePage(65500, 360, 1, "PIC.PCX")})}});
  ASSERT_TRUE(scene.Load("A.ART"));
  const Bytes before = scene.Screen();
  ShowPagePicture(scene.display, scene.pcx, scene.article);
  ASSERT_TRUE(scene.article.pictureShown);
  EXPECT_EQ(scene.Screen(), WithPicture(before, 0, 360));  // 65500 + 36 wraps to 0
  HidePagePicture(scene.display, scene.article);
  EXPECT_EQ(scene.Screen(), before);
}

}  // namespace
}  // namespace reader
