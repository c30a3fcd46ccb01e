// Tests of the content fixtures: the bytes land where the font, menu and article formats say.
#include "tools/lib/content_fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tools {
namespace {

// Checks the builders' output against offsets written out as numbers, so a shifted field shows up
// even if the builder's own constants moved with it. The menu and article cases put their data on
// the second of two pages, which tests the page stride along with the offsets inside a page. The
// last test feeds each builder input it must refuse, such as values one past a limit.
TEST(BuildFontRecord, PutsCellsAndGlyphBitsLeastSignificantFirst) {
  FontDescription font{9, 14, {{3, {"#.......#", "", "........#.#"}}, {109, {"#"}}}};
  const std::vector<uint8_t> record = BuildFontRecord(font);
  ASSERT_EQ(record.size(), 26454u);
  EXPECT_EQ(record[52], 9);
  EXPECT_EQ(record[53], 14);
  const size_t g3 = 54 + 240 * 3;
  EXPECT_EQ(record[g3 + 0], 0x01);   // row 0, column 0
  EXPECT_EQ(record[g3 + 1], 0x01);   // row 0, column 8
  EXPECT_EQ(record[g3 + 5], 0x00);   // row 1
  EXPECT_EQ(record[g3 + 11], 0x05);  // row 2, columns 8 and 10
  EXPECT_EQ(record[54 + 240 * 109], 0x01);
  EXPECT_EQ(std::count(record.begin(), record.end(), 0), long(record.size()) - 6);
}

TEST(BuildMenuFile, LaysOutCountTitleAndTheThreeTablesOfEachPage) {
  MenuDescription menu{"Cim", {{}, {}}, {}};
  // Entry 26 has index 25 in each of the page's three tables, hence the factor 25 below.
  menu.pages[1].entries[26] = {"Jobb", true, "JOBB.ART"};
  const std::vector<uint8_t> file = BuildMenuFile(menu);
  ASSERT_EQ(file.size(), 32u + 2 * 2250);
  EXPECT_EQ(file[0], 2);
  EXPECT_EQ(file[1], 3);
  EXPECT_EQ(file[2], 'C');
  const size_t page2 = 32 + 2250;
  EXPECT_EQ(file[page2 + 31 * 25], 4);
  EXPECT_EQ(file[page2 + 31 * 25 + 1], 'J');
  EXPECT_EQ(file[page2 + 1550 + 25], 1);
  EXPECT_EQ(file[page2 + 1600 + 13 * 25], 8);
  // The length is at +0, so the eighth and last character of "JOBB.ART" is at +8.
  EXPECT_EQ(file[page2 + 1600 + 13 * 25 + 8], 'T');
  // Only the count byte may follow this; the description still has two pages.
  menu.pageCount = 12;
  EXPECT_EQ(BuildMenuFile(menu)[0], 12);
}

TEST(BuildArticleFile, LaysOutPicturesAndMapsTextThroughTheGlyphTable) {
  ArticleDescription article{"Cikk", {{}, {}}, {}};
  // Both coordinates need two bytes (360 is 0x0168), so a swapped byte order would be noticed.
  article.pages[1].picture = PagePictureDescription{0x1234, 360, 1, "KEP.PCX"};
  article.pages[1].lines = {"A&}", "", "z"};
  const std::vector<uint8_t> file = BuildArticleFile(article);
  ASSERT_EQ(file.size(), 32u + 2 * 1520);
  EXPECT_EQ(file[0], 4);
  EXPECT_EQ(file[31], 2);
  const size_t page2 = 32 + 1520;
  EXPECT_EQ(file[32 + 1], 0);  // page 1 has no picture
  EXPECT_EQ(file[page2 + 1], 1);
  EXPECT_EQ(file[page2 + 2], 0x34);
  EXPECT_EQ(file[page2 + 3], 0x12);
  EXPECT_EQ(file[page2 + 4], 360 & 0xFF);
  EXPECT_EQ(file[page2 + 5], 360 >> 8);
  EXPECT_EQ(file[page2 + 6], 1);
  EXPECT_EQ(file[page2 + 7], 7);
  // Glyph 0 is a visible letter, so a zero byte in the text area would not be blank.
  EXPECT_EQ(file[ArticleGlyphOffset(2, 1, 1)], 0);    // A
  EXPECT_EQ(file[ArticleGlyphOffset(2, 1, 2)], 93);   // &
  EXPECT_EQ(file[ArticleGlyphOffset(2, 1, 3)], 103);  // }
  EXPECT_EQ(file[ArticleGlyphOffset(2, 1, 4)], 108);  // the rest is blank
  EXPECT_EQ(file[ArticleGlyphOffset(2, 3, 1)], 69);   // z
  EXPECT_EQ(file[ArticleGlyphOffset(2, 25, 60)], 108);
  // 20 + 24 * 60 + 59 = 1519, the last byte of a 1520-byte page.
  EXPECT_EQ(ArticleGlyphOffset(2, 25, 60), page2 + 1519);
  // A page without lines is filled with space glyphs as well.
  EXPECT_EQ(file[ArticleGlyphOffset(1, 1, 1)], 108);
}

TEST(ContentFixtures, RefuseWhatTheFormatsCannotHold) {
  // 109 is the highest glyph, so 110 is the first one refused.
  EXPECT_THROW(BuildFontRecord({8, 8, {{110, {"#"}}}}), std::invalid_argument);
  EXPECT_THROW(BuildFontRecord({8, 8, {{0, {std::string(41, '#')}}}}), std::invalid_argument);
  EXPECT_THROW(BuildFontRecord({8, 8, {{0, std::vector<std::string>(49, "#")}}}),
               std::invalid_argument);
  // The width is fine here; the character 'x' is what must be refused.
  EXPECT_THROW(BuildFontRecord({8, 8, {{0, {"#x"}}}}), std::invalid_argument);
  EXPECT_THROW(BuildMenuFile({std::string(31, 'a'), {}, {}}), std::invalid_argument);
  MenuDescription menu{"", {{}}, {}};
  menu.pages[0].entries[51] = {"x", false, ""};
  EXPECT_THROW(BuildMenuFile(menu), std::invalid_argument);
  // Assigning the whole map removes entry 51, so only the 13-character name can cause the throw.
  menu.pages[0].entries = {{1, {"x", true, "THIRTEEN.CHRS"}}};
  EXPECT_THROW(BuildMenuFile(menu), std::invalid_argument);
  ArticleDescription article{"", {{}}, {}};
  article.pages[0].lines = {std::string(61, 'a')};
  EXPECT_THROW(BuildArticleFile(article), std::invalid_argument);
  // Replaces the overlong line. The 26 lines are empty, so their number alone is refused.
  article.pages[0].lines = std::vector<std::string>(26, "");
  EXPECT_THROW(BuildArticleFile(article), std::invalid_argument);
}

}  // namespace
}  // namespace tools
