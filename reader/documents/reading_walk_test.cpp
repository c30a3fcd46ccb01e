// A walk through one article the way the reader goes: menu, entry, article, every page, back.
#include <gtest/gtest.h>

#include "reader/documents/article.h"
#include "reader/documents/menu.h"
#include "reader/graphics/pcx.h"
#include "reader/text/scene_test_support.h"

namespace reader {
namespace {

using fixture::Bytes;
using fixture::SolidFont;
using fixture::TestScene;

struct Rect {
  uint32_t x1, y1, x2, y2;  // x1 <= x < x2, y1 <= y < y2
  bool Holds(uint32_t x, uint32_t y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
};

constexpr Rect kMenuBand{100, 15, 600, 47}, kArticleBand{100, 15, 700, 47};
constexpr Rect kPrev{15, 13, 35, 23}, kNext{716, 13, 736, 23};
constexpr Rect kPicture{136, 360, 456, 560};  // page 2's picture at x = 100, y = 360
constexpr Rect kText{48, 48, 528, 348};       // 25 lines of 60 cells of 8 x 12
constexpr uint8_t kPrev1 = 201, kPrev2 = 202, kNext1 = 203, kNext2 = 204;

// The pixels where two screens differ, outside the rectangles that may differ.
size_t Differences(const Bytes& a, const Bytes& b, std::initializer_list<Rect> allowed = {}) {
  size_t n = 0;
  for (uint32_t y = 0; y < 600; ++y)
    for (uint32_t x = 0; x < 800; ++x) {
      bool skip = false;
      for (const Rect& r : allowed) skip = skip || r.Holds(x, y);
      n += !skip && a[y * 800 + x] != b[y * 800 + x];
    }
  return n;
}

bool Filled(const Bytes& screen, const Rect& r, uint8_t colour) {
  for (uint32_t y = r.y1; y < r.y2; ++y)
    for (uint32_t x = r.x1; x < r.x2; ++x)
      if (screen[y * 800 + x] != colour) return false;
  return true;
}

// Cells of SYSTEM.FNT are 8 x 12 with margins 5 / 3: text line a covers y 12 (3 + a) ..
// +11, column i covers x 8 (5 + i) .. +7.
uint32_t TextY(uint32_t line) { return 12 * (3 + line); }
uint32_t TextX(uint32_t column) { return 8 * (5 + column); }

tools::ArticlePageDescription Page(std::vector<std::string> lines) {
  return tools::ArticlePageDescription{std::nullopt, std::move(lines)};
}

TEST(ReadingWalk, TheMenuComesBackAsItWasAfterEveryPageOfAnArticle) {
  TestScene scene;
  tools::MenuDescription menu{"A magazin", {{}}, {}};
  menu.pages[0].entries[1] = {"El\x93sz\xA2", false, ""};
  menu.pages[0].entries[2] = {"S\x82ta", true, "SETA.ART"};
  menu.pages[0].entries[27] = {"Zene", true, "ZENE.ART"};
  tools::ArticlePageDescription withPicture = Page({"A k\x82p alatt", "", "sz\x94veg"});
  withPicture.picture = tools::PagePictureDescription{100, 360, 1, "PIC.PCX"};
  const tools::ArticleDescription article{"S\x82ta a parkban",
                                          {Page({"Els\x93 oldal",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 std::string(60, 'v')}),
                                           withPicture, Page({"Harmadik", "", "V\x82ge."})},
                                          {}};
  scene.OpenLibrary({{"SYSTEM.FNT", tools::BuildFontRecord(SolidFont(8, 12))},
                     {"BIG.FNT", tools::BuildFontRecord(SolidFont(11, 32))},
                     {"MENU.MNU", tools::BuildMenuFile(menu)},
                     {"SETA.ART", tools::BuildArticleFile(article)},
                     {"PREW0.GFX", fixture::SolidGfx(20, 10, kPrev1)},
                     {"PREW1.GFX", fixture::SolidGfx(20, 10, kPrev2)},
                     {"NEXT0.GFX", fixture::SolidGfx(20, 10, kNext1)},
                     {"NEXT1.GFX", fixture::SolidGfx(20, 10, kNext2)},
                     {"PIC.PCX", fixture::MakePcx(
                                     320, 200, [](int c, int r) { return (c + r) % 100 + 1; },
                                     [](int i) {
                                       return std::array<int, 3>{i, i, i};
                                     })}});
  const FontHandle systemFont = scene.Font("SYSTEM.FNT"), bigFont = scene.Font("BIG.FNT");
  scene.PaintBackground();
  for (uint32_t i = 0; i < 768; ++i) scene.display.WorkingPalette[i] = uint8_t((i * 5 + 1) % 64);
  scene.display.TargetPalette = scene.display.WorkingPalette;
  scene.display.UploadPalette();
  const Bytes background = scene.Screen();
  const auto dac = scene.Dac();
  PcxLoader pcx(scene.display, scene.library);
  platform::Dos& dos = scene.dos();

  // 1. The menu as StartUp draws it: title, then entries.
  MenuDocument menuDoc;
  LoadMenu(scene.library, dos, "MENU.MNU", systemFont, bigFont, menuDoc);
  DrawMenuTitle(scene.display, menuDoc);
  DrawMenuEntries(scene.display, menuDoc);
  const Bytes menuScreen = scene.Screen();
  const Rect entry2{TextX(1), TextY(2), TextX(5), TextY(3)};  // "Séta"
  EXPECT_EQ(menuScreen[TextY(2) * 800 + TextX(1)],
            uint8_t(background[TextY(2) * 800 + TextX(1)] + 23));
  EXPECT_EQ(menuScreen[20 * 800 + 120], 0);  // the band is cleared, the title lies in its middle
  EXPECT_EQ(scene.Dac(), dac);

  // 2. A click on entry 2's text opens "SETA.ART"; a click on entry 1 (no link) opens nothing.
  EXPECT_EQ(MenuHit(dos, uint16_t(TextX(2) + 3), uint16_t(TextY(2) + 5), menuDoc).str(),
            "SETA.ART");
  EXPECT_EQ(MenuHit(dos, uint16_t(TextX(2)), uint16_t(TextY(1)), menuDoc).str(), "");

  // 3. The entries go; only the title band differs from the background.
  EraseMenuEntries(scene.display, menuDoc);
  EXPECT_EQ(Differences(scene.Screen(), background, {kMenuBand}), 0u);
  EXPECT_EQ(scene.Pixel(entry2.x1, entry2.y1), background[entry2.y1 * 800 + entry2.x1]);

  // 4. Loading draws nothing.
  const uint32_t freeBeforeArticle = dos.MemAvail();
  ArticleDocument doc;
  ASSERT_TRUE(LoadArticle(scene.library, dos, "SETA.ART", systemFont, bigFont, doc));
  EXPECT_EQ(Differences(scene.Screen(), background, {kMenuBand}), 0u);

  // 5. The article title clears the wider band.
  DrawArticleTitle(scene.display, doc);
  const Bytes titled = scene.Screen();
  EXPECT_EQ(Differences(titled, background, {kArticleBand}), 0u);
  EXPECT_EQ(titled[20 * 800 + 650], 0);

  // 6. Page 1: indicators, then the text.
  ShowPage(scene.display, pcx, doc);
  EXPECT_TRUE(Filled(scene.Screen(), kPrev, kPrev1));
  EXPECT_TRUE(Filled(scene.Screen(), kNext, kNext2));
  EXPECT_EQ(scene.Pixel(TextX(1), TextY(1)), uint8_t(background[TextY(1) * 800 + TextX(1)] + 23));
  EXPECT_EQ(scene.Pixel(TextX(60) + 6, TextY(25) + 11),
            uint8_t(background[(TextY(25) + 11) * 800 + TextX(60) + 6] + 23));
  EXPECT_EQ(scene.Dac(), dac);

  // 7. Every page and back: after each HidePage only the indicators differ from `titled`.
  struct Turn {
    uint8_t to;
    uint8_t prev, next;  // indicator colours on the page turned to
  };
  const Turn turns[] = {
      {2, kPrev2, kNext2}, {3, kPrev2, kNext1}, {2, kPrev2, kNext2}, {1, kPrev1, kNext2}};
  for (const Turn& t : turns) {
    SCOPED_TRACE(::testing::Message()
                 << "to page " << int(t.to) << " from " << int(doc.currentPage));
    HidePage(scene.display, doc);
    EXPECT_EQ(Differences(scene.Screen(), titled, {kPrev, kNext}), 0u);
    EXPECT_EQ(scene.Dac(), dac);
    doc.currentPage = t.to;
    ShowPage(scene.display, pcx, doc);
    EXPECT_TRUE(Filled(scene.Screen(), kPrev, t.prev));
    EXPECT_TRUE(Filled(scene.Screen(), kNext, t.next));
    if (t.to == 2) {
      ASSERT_TRUE(doc.pictureShown);
      EXPECT_EQ(scene.Pixel(136, 360), 1 + 125);
      EXPECT_EQ(scene.Pixel(455, 559), (319 + 199) % 100 + 1 + 125);
      EXPECT_EQ(Differences(scene.Screen(), titled, {kPrev, kNext, kText, kPicture}), 0u);
      EXPECT_EQ(scene.Pixel(135, 360), background[360 * 800 + 135]);
      EXPECT_EQ(scene.Pixel(456, 559), background[559 * 800 + 456]);
      for (int i = 0; i < 256; ++i) {
        const uint8_t grey = uint8_t((i - 125) / 4);
        const bool dark = i <= 20, picture = i >= 125 && i <= 250;
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(scene.Dac()[size_t(i * 3 + k)], dark ? 0 : picture ? grey : dac[size_t(i * 3 + k)]) << i;
      }
    } else {
      EXPECT_FALSE(doc.pictureShown);
      EXPECT_EQ(Differences(scene.Screen(), titled, {kPrev, kNext, kText}), 0u);
      EXPECT_EQ(scene.Dac(), dac);
    }
  }

  // 8. Leaving: the page goes, the article is freed, the heap is as before.
  HidePage(scene.display, doc);
  EXPECT_EQ(Differences(scene.Screen(), titled, {kPrev, kNext}), 0u);
  FreeArticle(dos, doc);
  EXPECT_EQ(dos.MemAvail(), freeBeforeArticle);

  // 9. The menu again, entries then title: as after the first draw, but for the part of the
  // article's band right of the menu's and the indicators, which stay.
  DrawMenuEntries(scene.display, menuDoc);
  DrawMenuTitle(scene.display, menuDoc);
  const Bytes end = scene.Screen();
  EXPECT_EQ(Differences(end, menuScreen, {{600, 15, 700, 47}, kPrev, kNext}), 0u);
  EXPECT_TRUE(Filled(end, {600, 15, 700, 47}, 0));
  EXPECT_TRUE(Filled(end, kPrev, kPrev1));
  EXPECT_TRUE(Filled(end, kNext, kNext2));
  EXPECT_EQ(scene.Dac(), dac);
  FreeMenu(dos, menuDoc);
}

}  // namespace
}  // namespace reader
