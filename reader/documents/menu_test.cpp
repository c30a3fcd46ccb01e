// Tests of the menu: loading "MENU.MNU", its entries and title on the screen, and MenuHit.
#include "reader/documents/menu.h"

#include <gtest/gtest.h>

#include "reader/documents/title.h"
#include "reader/text/glyph_table.h"
#include "reader/text/scene_test_support.h"

namespace reader {
namespace {

using fixture::Bytes;
using fixture::SolidFont;
using fixture::TestScene;
using tools::MenuDescription;
using tools::MenuEntry;

// SYSTEM.FNT cells are 8 x 12 (text row r at y = (3 + r) x 12, column c at x = (5 + c) x 8);
// BIG.FNT cells are 11 x 32.
struct MenuScene : TestScene {
  explicit MenuScene(const MenuDescription& desc,
                     uint32_t heap = platform::MachineProfile::kDefaultHeapBytes)
      : MenuScene(tools::BuildMenuFile(desc), heap) {}
  explicit MenuScene(const Bytes& file, uint32_t heap = platform::MachineProfile::kDefaultHeapBytes)
      : TestScene(heap) {
    OpenLibrary({{"SYSTEM.FNT", tools::BuildFontRecord(SolidFont(8, 12))},
                 {"BIG.FNT", tools::BuildFontRecord(SolidFont(11, 32))},
                 {"MENU.MNU", file}});
    systemFont = Font("SYSTEM.FNT");
    bigFont = Font("BIG.FNT");
  }
  void Load() { LoadMenu(library, dos(), "MENU.MNU", systemFont, bigFont, menu); }
  std::string Hit(uint16_t x, uint16_t y) { return MenuHit(dos(), x, y, menu).str(); }

  FontHandle systemFont, bigFont;
  MenuDocument menu;
};

MenuDescription Contents() {
  MenuDescription desc;
  desc.title = "Tartalom";
  tools::MenuPageDescription page;
  page.entries[1] = {"Bevezet\x93", true, "BEVEZ.ART"};
  page.entries[2] = {"Csak sz\x94veg", false, ""};
  page.entries[25] = {"Utols\xA2 bal", true, "BAL25.ART"};
  page.entries[26] = {"Jobb", true, "JOBB.ART"};
  page.entries[50] = {"", true, "URES.ART"};  // no text, but a link
  desc.pages = {page};
  return desc;
}

TEST(LoadMenu, ReadsTitlePagesAndFonts) {
  MenuScene scene(Contents());
  scene.Load();
  EXPECT_EQ(scene.menu.pageCount, 1);
  EXPECT_EQ(scene.menu.title.str(), "Tartalom");
  EXPECT_EQ(scene.menu.currentPage, 1);
  EXPECT_EQ(scene.menu.entryFont.columnMargin, 5);
  EXPECT_EQ(scene.menu.entryFont.rowMargin, 3);
  EXPECT_EQ(scene.menu.entryFont.data.linear, scene.systemFont.data.linear);
  EXPECT_EQ(scene.menu.titleFont.data.linear, scene.bigFont.data.linear);
  EXPECT_EQ(scene.systemFont.columnMargin, 0);  // the caller's handle keeps its margins
}

TEST(LoadMenu, KeepsAtMostTenPagesAndFreeMenuGivesEveryOneBack) {
  struct Case {
    size_t pages;       // stored in the file
    uint8_t countByte;  // what the file claims
    uint8_t held;       // what the document holds
  };
  const Case cases[] = {{1, 1, 1}, {10, 10, 10}, {12, 12, 10}, {3, 255, 10}, {2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.countByte) << " of " << c.pages);
    MenuDescription desc = Contents();
    desc.pages.resize(c.pages, desc.pages[0]);
    desc.pageCount = c.countByte;
    MenuScene scene(desc);
    const uint32_t before = scene.dos().MemAvail();
    scene.Load();
    EXPECT_EQ(scene.menu.pageCount, c.held);
    EXPECT_EQ(before - scene.dos().MemAvail(), c.held * 2256u);  // 2250 in 8-byte granules
    FreeMenu(scene.dos(), scene.menu);
    EXPECT_EQ(scene.menu.pageCount, 0);
    EXPECT_EQ(scene.dos().MemAvail(), before);
  }
}

TEST(LoadMenu, AMenuWithoutPagesDrawsAndOpensNothing) {
  for (bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "no MENU.MNU" : "count 0");
    MenuDescription desc = Contents();
    desc.pageCount = 0;
    MenuScene scene(missing ? Bytes{} : tools::BuildMenuFile(desc));
    if (missing) {
      scene.library.SelectEntry("SYSTEM.FNT");  // a current entry the load must not read on in
      LoadMenu(scene.library, scene.dos(), "NOMENU.MNU", scene.systemFont, scene.bigFont,
               scene.menu);
    } else {
      scene.Load();
    }
    EXPECT_EQ(scene.menu.pageCount, 0);
    EXPECT_EQ(scene.menu.title.str(), missing ? "" : "Tartalom");
    scene.PaintBackground();
    const Bytes before = scene.Screen();
    DrawMenuEntries(scene.display, scene.menu);
    EraseMenuEntries(scene.display, scene.menu);
    EXPECT_EQ(scene.Screen(), before);
    EXPECT_EQ(scene.Hit(48, 48), "");
  }
}

TEST(LoadMenu, DoesNothingWhenNoLibraryIsOpen) {
  TestScene scene;
  MenuDocument menu;
  menu.title = common::CountedString<30>("kept");
  LoadMenu(scene.library, scene.dos(), "MENU.MNU", FontHandle{}, FontHandle{}, menu);
  EXPECT_EQ(menu.title.str(), "kept");
  EXPECT_EQ(menu.currentPage, 0);
}

TEST(DrawMenuEntry, PlacesEachColumnAtItsCellsAndEraseRestoresTheScreen) {
  MenuScene scene(Contents());
  scene.Load();
  scene.PaintBackground();
  const Bytes before = scene.Screen();
  DrawMenuEntries(scene.display, scene.menu);
  // Entry 1 from text column 1 of row 1: x = 6 x 8, y = 4 x 12; 8 characters, 7 inked columns.
  EXPECT_EQ(scene.Pixel(48, 48), uint8_t(before[48 * 800 + 48] + 23));
  EXPECT_EQ(scene.Pixel(48 + 8 * 8 - 2, 48 + 11), uint8_t(before[59 * 800 + 110] + 23));
  EXPECT_EQ(scene.Pixel(48 + 7, 48), before[48 * 800 + 55]);       // the gap between characters
  EXPECT_EQ(scene.Pixel(48 + 9 * 8, 48), before[48 * 800 + 120]);  // past "Bevezető"
  EXPECT_EQ(scene.Pixel(47, 48), before[48 * 800 + 47]);
  // Entry 26 from text column 31 of row 1; entry 25 on row 25.
  EXPECT_EQ(scene.Pixel(36 * 8, 48), uint8_t(before[48 * 800 + 288] + 23));
  EXPECT_EQ(scene.Pixel(48, 28 * 12), uint8_t(before[336 * 800 + 48] + 23));
  EXPECT_EQ(scene.Pixel(48, 29 * 12), before[348 * 800 + 48]);
  // Entry 3 is empty: row 3 stays as it was.
  EXPECT_EQ(scene.Pixel(48, 6 * 12), before[72 * 800 + 48]);

  EraseMenuEntries(scene.display, scene.menu);
  EXPECT_EQ(scene.Screen(), before);
}

TEST(DrawMenuEntry, OnlyPageOneIsShownAndOtherEntryNumbersDrawNothing) {
  MenuDescription desc = Contents();
  tools::MenuPageDescription second;
  second.entries[3] = {"M\xA0sodik oldal", true, "MAS.ART"};
  desc.pages.push_back(second);
  MenuScene scene(desc);
  scene.Load();
  ASSERT_EQ(scene.menu.pageCount, 2);
  const Bytes before = scene.Screen();
  DrawMenuEntry(scene.display, 0, TextStyle::Draw, scene.menu);
  DrawMenuEntry(scene.display, 51, TextStyle::Draw, scene.menu);
  DrawMenuEntry(scene.display, 3, TextStyle::Draw, scene.menu);
  EXPECT_EQ(scene.Screen(), before);
  EXPECT_EQ(scene.Hit(48, 6 * 12), "");
}

TEST(DrawMenuEntry, ALengthByteAbove30DrawsThirtyCharacters) {
  Bytes file = tools::BuildMenuFile(Contents());
  file[32 + 31 * 2] = 200;  // entry 3's length byte
  MenuScene scene(file);
  scene.Load();
  DrawMenuEntry(scene.display, 3, TextStyle::Draw, scene.menu);
  EXPECT_EQ(scene.Pixel(CellX(scene.dos(), 30, scene.menu.entryFont), 6 * 12), 23);
  EXPECT_EQ(scene.Pixel(CellX(scene.dos(), 31, scene.menu.entryFont), 6 * 12), 0);
}

TEST(DrawMenuTitle, ClearsTheBandToX600AndCentresTheTitle) {
  MenuDescription desc = Contents();
  desc.title =
      "Tizen\x94t bet\x96"
      "b\x93l";  // 15 characters of 11 pixels: W x L = 165
  ASSERT_EQ(desc.title.size(), 15u);
  MenuScene scene(desc);
  scene.Load();
  scene.PaintBackground();
  const Bytes before = scene.Screen();
  DrawMenuTitle(scene.display, scene.menu);
  // x0 = (500 - 165) / 2 + 100 = 267.5, rounded to 268; the first glyph stands at 268 + W.
  for (uint16_t x = 100; x < 600; ++x) {
    const bool ink =
        x >= 279 && x < 279 + 165 && (x - 279) % 11 != 10 && desc.title[size_t((x - 279) / 11)] != ' ';
    EXPECT_EQ(scene.Pixel(x, 15), ink ? 23 : 0) << x;
    EXPECT_EQ(scene.Pixel(x, 46), ink ? 23 : 0) << x;
  }
  EXPECT_EQ(scene.Pixel(99, 20), before[20 * 800 + 99]);
  EXPECT_EQ(scene.Pixel(600, 20), before[20 * 800 + 600]);
  EXPECT_EQ(scene.Pixel(300, 14), before[14 * 800 + 300]);
  EXPECT_EQ(scene.Pixel(300, 47), before[47 * 800 + 300]);
}

TEST(DrawMenuTitle, AnEmptyTitleLeavesOnlyTheClearedBand) {
  MenuDescription desc = Contents();
  desc.title = "";
  MenuScene scene(desc);
  scene.Load();
  scene.PaintBackground();
  Bytes expected = scene.Screen();
  for (uint32_t y = 15; y < 47; ++y)
    for (uint32_t x = 100; x < 600; ++x) expected[y * 800 + x] = 0;
  DrawMenuTitle(scene.display, scene.menu);
  EXPECT_EQ(scene.Screen(), expected);
}

TEST(TitleOrigin, RoundsHalvesAwayFromZeroAndWrapsAt16Bits) {
  struct Case {
    uint8_t width, length;
    uint16_t x0;
  };
  const Case cases[] = {
      {11, 15, 268},               // (700 - 165) / 2 = 267.5
      {1, 255, 223},               // 222.5
      {10, 10, 300},               //
      {1, 0, 350},                 // an empty title
      {10, 70, 0},                 // exactly 700 wide
      {3, 235, uint16_t(-3)},      // -2.5
      {255, 30, uint16_t(-3475)},  // the widest a title can be
  };
  for (const Case& c : cases)
    EXPECT_EQ(TitleOrigin(c.width, c.length), c.x0) << int(c.width) << "x" << int(c.length);
}

TEST(DrawMenuTitle, ATitleWiderThanItsBandLandsWhereTheArithmeticPutsIt) {
  TestScene scene;
  MenuDescription desc = Contents();
  desc.title = std::string(30, 'M');
  scene.OpenLibrary({{"SYSTEM.FNT", tools::BuildFontRecord(SolidFont(8, 12))},
                     {"BIG.FNT", tools::BuildFontRecord(SolidFont(200, 3))},
                     {"MENU.MNU", tools::BuildMenuFile(desc)}});
  MenuDocument menu;
  LoadMenu(scene.library, scene.dos(), "MENU.MNU", scene.Font("SYSTEM.FNT"), scene.Font("BIG.FNT"),
           menu);
  DrawMenuTitle(scene.display, menu);
  // x0 = (700 - 6000) / 2 = -2650; glyph i at x0 + 200 i, 16-bit, 40 columns of ink each.
  Bytes expected(platform::Vga::kVramSize, 0);  // the band is cleared on a black screen
  for (uint32_t i = 1; i <= 30; ++i) {
    const uint16_t x = uint16_t(-2650 + int(200 * i));
    for (uint32_t r = 0; r < 3; ++r)
      for (uint32_t j = 0; j < 40; ++j) {
        const uint32_t at = ((15 + r) * 800 + uint16_t(x + j)) & (platform::Vga::kVramSize - 1);
        expected[at] = uint8_t(expected[at] + 23);
      }
  }
  auto vram = scene.machine.vga().vram();
  EXPECT_TRUE(std::equal(vram.begin(), vram.end(), expected.begin()));
}

TEST(MenuHit, FollowsTheCellGeometryOfTheTwoColumns) {
  MenuScene scene(Contents());
  scene.Load();
  struct Case {
    uint16_t x, y;
    const char* name;
  };
  // Cells of 8 x 12 with margins 5 / 3: text row r covers y 12 (3 + r) .. +11, text column
  // c covers x 8 (5 + c) .. +7.
  const Case cases[] = {
      {48, 48, "BEVEZ.ART"},    // entry 1, its first character
      {40, 48, "BEVEZ.ART"},    // column 0: the cell left of it
      {39, 48, ""},             // left of column 0
      {280, 59, "BEVEZ.ART"},   // column 30 is still the left column, whatever the text
      {288, 48, "JOBB.ART"},    // column 31: entry 26
      {799, 48, "JOBB.ART"},    // up to the screen's right edge
      {65535, 48, "JOBB.ART"},  // and beyond
      {48, 47, ""},             // row 0, above the entries
      {48, 20, ""},             // the title band
      {48, 60, ""},             // entry 2 has no link flag
      {48, 72, ""},             // entry 3: neither text nor link
      {48, 336, "BAL25.ART"},   // row 25
      {48, 347, "BAL25.ART"},
      {48, 348, ""},           // row 26
      {400, 347, "URES.ART"},  // entry 50: a link without text
      {0, 0, ""},
      {65535, 65535, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(scene.Hit(c.x, c.y), c.name) << c.x << "," << c.y;
}

TEST(MenuHit, AFontThatWasNeverReadHitsNothing) {
  MenuScene scene(Contents());
  FontHandle missing = scene.Font("NOFONT.FNT");  // a zeroed record: cells of 0 x 0
  LoadMenu(scene.library, scene.dos(), "MENU.MNU", missing, missing, scene.menu);
  EXPECT_EQ(scene.Hit(48, 48), "");
  EXPECT_EQ(scene.Hit(0, 0), "");
}

}  // namespace
}  // namespace reader
