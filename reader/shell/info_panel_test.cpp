// Tests of the information panel: its texts, kept hidden or shown, and drawing them.
#include "reader/shell/info_panel.h"

#include <gtest/gtest.h>

#include "platform/bios/mouse_driver.h"
#include "reader/documents/article.h"
#include "reader/graphics/pointer.h"
#include "reader/text/glyph_table.h"
#include "reader/text/scene_test_support.h"

namespace reader {
namespace {

using fixture::Bytes;
using fixture::SolidFont;
using fixture::TestScene;

// SYSTEM.FNT with 8 x 12 cells; the reader's box (542, 525)-(779, 591).
struct PanelScene : TestScene {
  // Loads an article of twelve pages in which only page 3 has a named picture and page 4 has one
  // with an empty name (pages[2] and pages[3], counted from 0). The panel is left unopened, so
  // each test decides whether it is enabled.
  PanelScene() : pointer(display) {
    tools::ArticleDescription article{"Cikk", {}, {}};
    for (int k = 0; k < 12; ++k) article.pages.push_back({std::nullopt, {"x"}});
    article.pages[2].picture = tools::PagePictureDescription{100, 360, 1, "KEP3.PCX"};
    article.pages[3].picture = tools::PagePictureDescription{100, 360, 1, ""};
    OpenLibrary({{"SYSTEM.FNT", tools::BuildFontRecord(SolidFont(8, 12))},
                 {"CIKK.ART", tools::BuildArticleFile(article)}});
    font = Font("SYSTEM.FNT");
    PaintBackground();
  }
  std::string Line(int n) const { return panel.lines[size_t(n - 1)].str(); }

  Pointer pointer;
  FontHandle font;
  InfoPanel panel;
};

// The panel is never opened here, so the texts must be kept while it is disabled, and the
// unchanged screen shows that setting a line draws nothing.
TEST(SetPanelLine, KeepsTheFirst30CharactersOfLines1To5OnlyWhetherShownOrNot) {
  PanelScene scene;
  const Bytes before = scene.Screen();
  SetPanelLine(1, "egy", scene.panel);
  // 32 characters go in; the last "a" and the "b" are dropped.
  SetPanelLine(5, std::string(31, 'a') + "b", scene.panel);
  SetPanelLine(0, "nulla", scene.panel);
  SetPanelLine(6, "hat", scene.panel);
  // 255 is the largest n a uint8_t can hold; like 0 and 6 it must change no line.
  SetPanelLine(255, "sok", scene.panel);
  EXPECT_EQ(scene.Line(1), "egy");
  EXPECT_EQ(scene.Line(5), std::string(30, 'a'));
  for (int n : {2, 3, 4}) EXPECT_EQ(scene.Line(n), "") << n;
  EXPECT_FALSE(scene.panel.PanelEnabled);
  EXPECT_EQ(scene.Screen(), before);
}

TEST(FieldText, RightAlignsAndKeepsTheFirstDigitsOfLongerNumbers) {
  struct Case {
    uint32_t n;
    size_t width;
    const char* text;
  };
  // The cases cover padding, an exact fit and numbers that are too long, where the last digits are
  // lost: 255 in two characters reads "25". Zero still shows one digit.
  const Case cases[] = {{500, 6, "   500"}, {123456, 6, "123456"}, {1234567, 6, "123456"},
                        {0, 6, "     0"},   {3, 2, " 3"},          {12, 2, "12"},
                        {123, 2, "12"},     {255, 2, "25"}};
  for (const Case& c : cases) EXPECT_EQ(FieldText(c.n, c.width), c.text) << c.n;
}

TEST(ShowMemoryLine, ShowsTheLargestFreeBlockInSixCharacters) {
  PanelScene scene;
  // Takes all but 504 bytes of the largest block, so the figure to expect is known; the assertion
  // below confirms that this is what remains.
  scene.dos().GetMem(scene.dos().MaxAvail() - 504);
  ASSERT_EQ(scene.dos().MaxAvail(), 504u);
  ShowMemoryLine(scene.dos(), scene.panel);
  EXPECT_EQ(scene.Line(1), "Memory :    504");
}

TEST(ShowPageLines, ShowsPageOfCountAndThePictureName) {
  PanelScene scene;
  ArticleDocument article;
  ASSERT_TRUE(LoadArticle(scene.library, scene.dos(), "CIKK.ART", scene.font, scene.font, article));
  struct Case {
    uint8_t page, count;
    const char* line2;
    const char* line3;
  };
  const Case cases[] = {
      {1, 12, "Page   :  1/12", "PCX    : "},
      {3, 12, "Page   :  3/12", "PCX    : KEP3.PCX"},
      {4, 12, "Page   :  4/12", "PCX    : "},  // a picture without a name
      {1, 1, "Page   :  1/ 1", "PCX    : "},
      {123, 200, "Page   : 12/20", "PCX    : "},  // three digits keep their first two
  };
  for (const Case& c : cases) {
    article.currentPage = c.page;
    // The loaded count is put back after each case, so the made-up count is in place only while
    // the lines are written and FreeArticle gets the article as it was loaded.
    const uint8_t count = article.pageCount;
    article.pageCount = c.count;
    ShowPageLines(scene.dos(), article, scene.panel);
    article.pageCount = count;
    EXPECT_EQ(scene.Line(2), c.line2);
    EXPECT_EQ(scene.Line(3), c.line3);
  }
  FreeArticle(scene.dos(), article);
}

TEST(RedrawPanel, DrawsNothingAndLeavesThePointerAloneUnlessOpened) {
  PanelScene scene;
  SetPanelLine(1, "Memory : 123456", scene.panel);
  ShowMemoryLine(scene.dos(), scene.panel);
  const Bytes before = scene.Screen();
  RedrawPanel(scene.display, scene.pointer, scene.panel);
  EXPECT_EQ(scene.Screen(), before);
  // RedrawPanel ends with ShowPointer when enabled, so a pointer that is still hidden shows that
  // it returned early.
  EXPECT_FALSE(scene.pointer.shown());
}

TEST(RedrawPanel, ClearsTheBoxAndDrawsTheLinesWithThePointerHidden) {
  PanelScene scene;
  // Set before opening on purpose, to give OpenPanel a text to remove.
  SetPanelLine(2, "kept", scene.panel);
  OpenPanel(scene.display, 542, 525, 779, 591, TextColour, scene.font, scene.panel);
  EXPECT_TRUE(scene.panel.PanelEnabled);
  EXPECT_EQ(scene.Line(2), "");  // OpenPanel empties the lines
  const Bytes before = scene.Screen();
  // The right and bottom edges are left out: the cleared pixels checked are x 542 to 778 and y 525
  // to 590.
  for (uint32_t y = 525; y < 591; ++y)
    for (uint32_t x = 542; x < 779; ++x) ASSERT_EQ(before[y * 800 + x], 0) << x << "," << y;
  // The row just above the box keeps the background: (75 + 131) % 100 + 30 = 36.
  EXPECT_EQ(before[524 * 800 + 600], uint8_t((600 / 8 + 524 / 4) % 100 + 30));

  SetPanelLine(1, "A", scene.panel);
  SetPanelLine(3, "B C", scene.panel);
  SetPanelLine(5, std::string(30, 'W'), scene.panel);  // runs past the box: no clipping
  // The pointer is put far from the box, so its pixels and the text cannot mix in the checks
  // below.
  scene.machine.mouse().HostMoveTo(100, 100);
  scene.pointer.ShowPointer();
  // Taken with the pointer on and before the text is drawn, to compare with the screen after the
  // redraw.
  const Bytes shown = scene.Screen();
  RedrawPanel(scene.display, scene.pointer, scene.panel);
  EXPECT_TRUE(scene.pointer.shown());
  const Bytes after = scene.Screen();
  auto at = [&](uint32_t x, uint32_t y) { return after[y * 800 + x]; };
  // Line i at y = 525 + 12 (i - 1), character j at x = 544 + 8 (j - 1).
  EXPECT_EQ(at(544, 525), 23);
  // The far corner of the solid "A": seventh column (544 + 6), twelfth row (525 + 11). The eighth
  // column, x 551, stays clear as the gap between characters.
  EXPECT_EQ(at(550, 536), 23);
  EXPECT_EQ(at(551, 525), 0);
  EXPECT_EQ(at(552, 525), 0);   // line 1 has one character
  EXPECT_EQ(at(544, 537), 0);   // line 2 is empty
  EXPECT_EQ(at(544, 549), 23);  // line 3: "B", space, "C"
  EXPECT_EQ(at(552, 549), 0);
  // "C" is the third character, at 544 + 2 * 8 = 560; the space before it takes a full cell but
  // leaves no ink.
  EXPECT_EQ(at(560, 549), 23);
  EXPECT_EQ(at(544, 573), 23);                                    // line 5 ...
  // Character 30 starts at 544 + 29 * 8 = 776, so its ink runs to x 782. The box was not cleared
  // there, so the glyph adds 23 to the background instead of to 0.
  EXPECT_EQ(at(782, 584), uint8_t(shown[584 * 800 + 782] + 23));  // ... past x 779
  EXPECT_EQ(at(100, 100), shown[100 * 800 + 100]);                // the pointer is drawn again
  scene.pointer.HidePointer();
}

}  // namespace
}  // namespace reader
