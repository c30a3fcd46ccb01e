// Tests of the menu and article sources: parsing, layout into pages, the binary files, the
// exported sources, and what the reader's LoadMenu, MenuHit and LoadArticle make of them.
#include <gtest/gtest.h>

#include "reader/documents/article.h"
#include "reader/documents/menu.h"
#include "reader/graphics/pcx.h"
#include "reader/text/scene_test_support.h"
#include "tools/klt-make/bitmap_font.h"
#include "tools/klt-make/charset.h"
#include "tools/klt-make/documents.h"
#include "tools/klt-make/picture.h"
#include "tools/klt-make/klt_make_test_support.h"

namespace tools::make {
namespace {

using testing::Bytes;

constexpr TextCell kCell{11, 18};  // the demo's system font

std::string Codes(const std::vector<uint8_t>& c) { return CodesToText(c); }

// Row a counts from 0. Trailing blanks are dropped, so a row of spaces compares equal to an empty
// string.
std::string Line(const ArticlePage& p, int a) {
  std::string s = GlyphsToText(std::span<const uint8_t>(p.text.data() + a * kPageColumns, kPageColumns));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Returns the whole diagnostic, so the cases check file and line along with the wording.
// Exceptions of other types pass through and fail the test.
template <class F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const CompileError& e) {
    return e.what();
  }
  return "no error";
}

TEST(MenuSource, RowsColumnsLinksAndHeadings) {
  Findings f;
  MenuDocument m = ParseMenuSource(
      "@title Tartalom\n@# a comment\nROVATOK\n\n  Első -> elso.art\n  -> HIDDEN.ART\n@right\nJobb\n@page\nMásodik\n",
      "menu.txt", f);
  EXPECT_TRUE(f.empty());
  EXPECT_EQ(Codes(m.title), "Tartalom");
  ASSERT_EQ(m.pages.size(), 2u);
  const auto& p = m.pages[0];
  EXPECT_EQ(Codes(p[0].text), "ROVATOK");
  EXPECT_FALSE(p[0].link);
  EXPECT_TRUE(p[1].text.empty());
  EXPECT_EQ(Codes(p[2].text), "  Első");
  EXPECT_TRUE(p[2].link);
  // The source writes the name in lower case; the parser stores it in capitals.
  EXPECT_EQ(p[2].target, "ELSO.ART");
  EXPECT_EQ(p[2].where.line, 5);
  EXPECT_TRUE(p[3].text.empty());
  EXPECT_EQ(p[3].target, "HIDDEN.ART");
  EXPECT_EQ(Codes(p[25].text), "Jobb");
  EXPECT_EQ(Codes(m.pages[1][0].text), "Második");

  Bytes b = EncodeMenu(m);
  ASSERT_EQ(b.size(), 32u + 2 * 2250);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1], 8);
  EXPECT_EQ(b[32 + 31 * 25], 4);               // entry 26's length
  EXPECT_EQ(b[32 + 1550 + 2], 1);              // entry 3's link flag
  EXPECT_EQ(b[32 + 1550], 0);
  EXPECT_EQ(b[32 + 1600 + 13 * 2], 8);         // "ELSO.ART"
  EXPECT_EQ(b[32 + 1600 + 13 * 2 + 1], 'E');
  EXPECT_EQ(b[32 + 2250 + 1], 0x4D);           // page 2's "Második"
  // The field starts at 2 * 31 with its length, then come two blanks and "Els", which puts 'ő' at
  // offset 6.
  EXPECT_EQ(b[32 + 2 * 31 + 6], 0x93);         // 'ő' of "  Első": code 93h
}

// The findings come in the order title, article name, entry text, so the name is reported before
// the text that stands to its left. Cutting is no error: the document is still built, with each
// field at its limit.
TEST(MenuSource, OverlongTextAndNamesAreCutAndReported) {
  Findings f;
  MenuDocument m = ParseMenuSource("@title " + std::string(33, 'T') + "\n" + std::string(31, 'x') + " -> ABCDEFGHIJ.ART\n", "m.txt", f);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].Format(), "m.txt:1: the title has 33 characters; the format holds 30, the rest is cut");
  EXPECT_EQ(f[1].Format(), "m.txt:2: the article name 'ABCDEFGHIJ.ART' is longer than 12 characters; the reader never finds it");
  EXPECT_EQ(f[2].Format(), "m.txt:2: the entry has 31 characters; a column holds 30, the rest is cut");
  EXPECT_EQ(m.pages[0][0].text.size(), 30u);
  EXPECT_EQ(m.pages[0][0].target, "ABCDEFGHIJ.A");
}

TEST(MenuSource, FaultsGiveFileAndLine) {
  struct Case {
    std::string text, message;
  };
  std::string full;
  for (int i = 0; i < 51; ++i) full += "x\n";
  // The text with a zero byte is built with its length of 9, because a plain literal would end at
  // that byte. In the @right case, thirty blank lines fill entries past the 25 of the left column.
  const Case cases[] = {
      {"@bogus\n", "m.txt:1: unknown directive @bogus (the menu knows @title, @right, @page, @#)"},
      {"a ->\n", "m.txt:1: '->' needs the entry name of an article after it"},
      {"a -> B C\n", "m.txt:1: the article name 'B C' has a blank in it"},
      {std::string("a -> B\0C\n", 9), "m.txt:1: the article name after '->' has a control character in it"},
      {"a -> B\rC\n", "m.txt:1: the article name after '->' has a control character in it"},
      {"C++\n", "m.txt:1: column 2: the fonts have no glyph for '+' (U+002B)"},
      {full, "m.txt:51: a menu page holds 50 entries (25 in each column)"},
      {std::string(30, '\n') + "@right\n", "m.txt:31: @right: the left column already ran over into the right one (30 entries)"},
      {"@title a\n@title b\n", "m.txt:2: the menu has a second @title"},
  };
  for (const Case& c : cases) {
    Findings f;
    EXPECT_EQ(ErrorOf([&] { ParseMenuSource(c.text, "m.txt", f); }), c.message);
  }
}

// Holds what the source syntax could misread: outer blanks in the title, a leading '@', "->"
// inside a text, a code without a glyph, a trailing blank and a link without text. The encoded
// bytes are compared because the source positions differ between the two documents.
TEST(MenuSource, ExportedSourceGivesTheSameFile) {
  MenuDocument menu;
  menu.title = {0x20, 0x41, 0x20};
  menu.pages.resize(2);
  menu.pages[0][0].text = {0x40, 0x41};         // a leading '@'
  menu.pages[0][1].text = {0x2D, 0x3E, 0x7E};   // "->" and a code without a glyph
  menu.pages[0][1].link = true;
  menu.pages[0][1].target = "X.ART";
  // Index 30 is row 6 of the right column, so the exported source has to change column and keep
  // the empty rows before it.
  menu.pages[0][30].text = {0x41, 0x20};
  menu.pages[1][49].link = true;
  menu.pages[1][49].target = "Z";
  Bytes want = EncodeMenu(menu);
  Findings none;
  EXPECT_EQ(EncodeMenu(ParseMenuSource(WriteMenuSource(menu), "e.txt", none)), want);
  EXPECT_TRUE(none.empty());
}

// Findings are thrown away unless the caller passes a list for them.
ArticleDocument Article(const std::string& text, Findings* findings = nullptr) {
  Findings f;
  return ParseArticleSource(text, "a.txt", kCell, findings ? *findings : f);
}

// Every word is four characters but five bytes, since 'ó' takes two in UTF-8; the last digit
// cycles from 0 to 9.
std::string Words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string("szó") + std::to_string(i % 10);
  return s;
}

// At 12 words a row, 400 words need 34 rows: 25 on the first page and 9 on the second.
TEST(ArticleLayout, ParagraphsWrapAtSixtyColumnsAndTwentyFiveLines) {
  ArticleDocument a = Article("@title Cím\n" + Words(400) + "\n");
  ASSERT_EQ(a.pages.size(), 2u);
  for (const auto& p : a.pages)
    for (int line = 0; line < 25; ++line) {
      std::string l = Line(p, line);
      // Columns are counted in decoded characters; the byte length would be too large for every
      // word with 'ó'.
      EXPECT_LE(DecodeUtf8(l)->size(), 60u);
      EXPECT_TRUE(l.empty() || l.back() != ' ');
    }
  // Eleven bytes cover "szó0 szó1", two words of five bytes and the blank.
  EXPECT_EQ(Line(a.pages[0], 0).substr(0, 11), "szó0 szó1");
  // 60 columns hold 12 words of 4 characters and their blanks: 12 * 5 - 1 = 59.
  EXPECT_EQ(DecodeUtf8(Line(a.pages[0], 0))->size(), 59u);
  EXPECT_EQ(a.pages[0].lineWhere[3].line, 2);
}

// Two blank lines after "Egy." leave rows 1 and 2 empty, and the two source lines that follow join
// into one paragraph on row 3. Inside @pre a leading '@' is plain text.
TEST(ArticleLayout, BlankLinesBreaksCentringAndLiteralBlocks) {
  ArticleDocument a = Article(
      "\n\nEgy.\n\n\nKettő\nfolytatás.\n@page\n\n@center Középen\n@pre\n  x := 1;\n@ not a directive\n@end\n  Beljebb kezdve.\n");
  ASSERT_EQ(a.pages.size(), 2u);
  EXPECT_EQ(Line(a.pages[0], 0), "Egy.");  // blank lines at the top of a page are dropped
  EXPECT_EQ(Line(a.pages[0], 1), "");
  EXPECT_EQ(Line(a.pages[0], 3), "Kettő folytatás.");
  // Seven characters leave 53 columns; half of that, rounded down, is the indent of 26.
  EXPECT_EQ(Line(a.pages[1], 0), std::string(26, ' ') + "Középen");
  EXPECT_EQ(Line(a.pages[1], 1), "  x := 1;");
  EXPECT_EQ(Line(a.pages[1], 2), "@ not a directive");
  EXPECT_EQ(Line(a.pages[1], 3), "  Beljebb kezdve.");
  EXPECT_EQ(a.pages[1].text[4 * 60], kSpaceGlyph);
}

// A word of 70 characters fills row 0 with 60, and its remaining 10 start row 1, where the next
// word follows as usual.
TEST(ArticleLayout, OverlongWordsBreakAtTheLineEnd) {
  ArticleDocument a = Article(std::string(70, 'x') + " y\n");
  EXPECT_EQ(Line(a.pages[0], 0), std::string(60, 'x'));
  EXPECT_EQ(Line(a.pages[0], 1), std::string(10, 'x') + " y");
}

// True when any non-blank glyph of the page has a cell overlapping the picture's rectangle.
bool TextUnderPicture(const ArticlePage& p, TextCell cell) {
  Rect r = PictureRect(p.x, p.y);
  for (int a = 0; a < 25; ++a)
    for (int c = 0; c < 60; ++c) {
      // Blank cells may lie under the picture, as they hold no visible text.
      if (p.text[size_t(a * 60 + c)] == kSpaceGlyph) continue;
      // CellX and CellY take columns and rows counted from 1, the loops count from 0.
      Rect glyph{CellX(c + 1, cell.width), CellY(a + 1, cell.height), CellX(c + 1, cell.width) + cell.width - 1,
                 CellY(a + 1, cell.height) + cell.height};
      if (glyph.Overlaps(r)) return true;
    }
  return false;
}

TEST(ArticleLayout, TextFlowsAroundThePicture) {
  struct Case {
    const char* where;
    int x, y;  // expected screen corner
  };
  // Row 1 starts at y 72 and rows are 18 high, so line=5 gives 72 + 4 * 18 = 144. The centre lies
  // halfway between the extremes: (66 + 405) / 2 is 235 after rounding down, and (72 + 322) / 2 is
  // 197.
  const Case cases[] = {
      {"right top", 405, 72}, {"left top", 66, 72}, {"right bottom", 405, 322},
      {"left line=5", 66, 144}, {"center middle", 235, 197}, {"at=100,300", 100, 300},
  };
  for (const Case& c : cases) {
    ArticleDocument a = Article(std::string("@picture kep.pcx ") + c.where + "\n" + Words(300) + "\n");
    const ArticlePage& p = a.pages[0];
    ASSERT_TRUE(p.picture) << c.where;
    EXPECT_EQ(p.pictureName, "KEP.PCX");
    EXPECT_EQ(p.x + 36, c.x) << c.where;
    EXPECT_EQ(p.y, c.y) << c.where;
    EXPECT_EQ(p.scale, 1);
    EXPECT_FALSE(TextUnderPicture(p, kCell)) << c.where;
    // Text has to stand in the first or the last row, so a layout that merely pushed all words to
    // another page would not pass.
    EXPECT_FALSE(Line(p, 0).empty() && Line(p, 24).empty()) << c.where;
  }
  // Beside a picture at the top right, the first lines keep column 30 free as a gutter.
  ArticleDocument a = Article("@picture K.PCX right top\n" + Words(300) + "\n");
  // Column 31 covers x 396 to 406 and would touch the picture at 405. With column 30 kept free, 29
  // are left for text.
  EXPECT_LE(DecodeUtf8(Line(a.pages[0], 0))->size(), 29u);
  // Row 14 starts at y 72 + 13 * 18 = 306, below the picture's 200 rows, so the text has the full
  // width again.
  EXPECT_GT(DecodeUtf8(Line(a.pages[0], 13))->size(), 50u);
}

// The first row is already taken when the picture asks for the top, so the picture waits for the
// next page while the text after it carries on where it was.
TEST(ArticleLayout, APictureThatWouldCoverTextGoesToTheNextPage) {
  ArticleDocument a = Article("Első sor.\n@picture K.PCX left top\nMásodik sor.\n@page\nHarmadik.\n");
  ASSERT_EQ(a.pages.size(), 2u);
  EXPECT_FALSE(a.pages[0].picture);
  EXPECT_TRUE(a.pages[1].picture);
  EXPECT_EQ(Line(a.pages[0], 1), "Második sor.");
  // At the bottom of a page already begun, it fits on the same page.
  ArticleDocument b = Article("Első sor.\n@picture K.PCX left bottom\nMásodik.\n");
  ASSERT_EQ(b.pages.size(), 1u);
  EXPECT_TRUE(b.pages[0].picture);
  // A picture with no text after it still gets a page.
  ArticleDocument c = Article("Szöveg.\n@page\n@picture K.PCX\n");
  ASSERT_EQ(c.pages.size(), 2u);
  EXPECT_TRUE(c.pages[1].picture);
}

TEST(ArticleLayout, FaultsAndFindings) {
  struct Case {
    std::string text, message;
  };
  // Columns in the messages count characters, not bytes: '+' in "Ünnep + szép" is column 7
  // although 'Ü' takes two bytes.
  const Case cases[] = {
      {"@pre\n" + std::string(61, 'x') + "\n@end\n", "a.txt:2: a literal line of 61 columns; a page line holds 60"},
      {"@pre\nx\n", "a.txt:1: @pre has no @end"},
      {"@end\n", "a.txt:1: @end without @pre"},
      {"@picture\n", "a.txt:1: @picture needs the entry name of a PCX picture"},
      {"@picture A.PCX sideways\n", "a.txt:1: @picture: unknown word 'sideways' (left, right, center, top, middle, bottom, line=N, at=X,Y)"},
      {"@picture A.PCX line=26\n", "a.txt:1: line=26: a page has lines 1 to 25"},
      {"@picture A.PCX at=10,10\n", "a.txt:1: at=10,10: the reader draws pictures at x 36 and more (x - 36 is stored), y 0 and more"},
      {"a\tb\n", "a.txt:1: a tab in the text: use spaces"},
      {"Ünnep + szép\n", "a.txt:1: column 7: the fonts have no glyph for '+' (U+002B)"},
      {"@chapter\n", "a.txt:1: unknown directive @chapter (articles know @title, @page, @picture, @center, @pre, @end, @#)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Article(c.text); }), c.message) << c.text;
  std::string many;
  for (int i = 0; i < 256; ++i) many += "x\n@page\n";
  EXPECT_EQ(ErrorOf([&] { Article(many); }), "a.txt:511: an article holds at most 255 pages");
  Findings f;
  // An overlong title is only a finding, so parsing returns normally and the list has to be
  // inspected.
  Article("@title " + std::string(31, 'a') + "\n", &f);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].Format(), "a.txt:1: the title has 31 characters; the format holds 30, the rest is cut");
  EXPECT_EQ(Article("").pages.size(), 1u);  // an empty article still has its one page
}

// Sets values by hand that ordinary source text does not give, such as glyphs that look like
// others, so the exported source has to carry exact indices and positions and not just the visible
// text.
TEST(ArticleLayout, ExportedSourceGivesTheSameFile) {
  ArticleDocument a = Article("@title Próba \n" + Words(200) + "\n@picture P.PCX left bottom\n@pre\n@x\n@end\n");
  a.pages[0].text[5] = 86;   // the other '&'
  a.pages[0].text[6] = 104;  // another space
  a.pages.emplace_back();    // a blank page
  // The added page is blank but has a picture at x 1, y 2 with scale 2, a place and size that none
  // of the layout words produce.
  a.pages.back().picture = true;
  a.pages.back().x = 1;
  a.pages.back().y = 2;
  a.pages.back().scale = 2;
  a.pages.back().pictureName = "Q.PCX";
  Bytes want = EncodeArticle(a);
  Findings f;
  ArticleDocument back = ParseArticleSource(WriteArticleSource(a), "e.txt", kCell, f);
  EXPECT_EQ(EncodeArticle(back), want);
  // The second way back skips the source: decoding the bytes and encoding them again must lose
  // nothing.
  ArticleDocument decoded;
  std::string error;
  ASSERT_TRUE(DecodeArticle(want, decoded, error));
  EXPECT_EQ(EncodeArticle(decoded), want);
}

// A scene with a compiled font, a picture and the documents in the library.
struct DocumentScene {
  reader::fixture::TestScene scene;
  reader::FontHandle system, big;

  explicit DocumentScene(const std::vector<std::pair<std::string, Bytes>>& documents) {
    // The tests below rely on this font having cells of 11 x 18, the same as kCell; otherwise the
    // layout and the reader's drawing would not line up.
    FontBuild font = BuildFontRecord(ParseBdf(testing::TestBdf(10, 14, 4), "t.bdf"), "t.bdf");
    IndexedPicture pic;
    pic.width = 320, pic.height = 200;
    // A picture of one single value lets a test tell it from text by comparing pixels with one
    // number.
    pic.pixels.assign(320 * 200, 77);
    std::vector<std::pair<std::string, Bytes>> entries = {{"SYSTEM.FNT", font.record}, {"BIG.FNT", font.record},
                                                          {"K.PCX", EncodePcx(pic)}};
    entries.insert(entries.end(), documents.begin(), documents.end());
    // The fonts are entries of the library, so it has to be open before they can be loaded.
    scene.OpenLibrary(entries);
    system = scene.Font("SYSTEM.FNT");
    big = scene.Font("BIG.FNT");
  }
};

TEST(DocumentReadBack, LoadMenuAndMenuHitOpenTheLinkedArticles) {
  Findings f;
  MenuDocument m = ParseMenuSource("@title Menü\nFEJLÉC\n  Cikk -> CIKK.ART\n@right\n  Jobb -> JOBB.ART\n", "m.txt", f);
  DocumentScene d({{"MENU.MNU", EncodeMenu(m)}});
  reader::MenuDocument menu;
  reader::LoadMenu(d.scene.library, d.scene.dos(), "MENU.MNU", d.system, d.big, menu);
  ASSERT_EQ(menu.pageCount, 1);
  // The reader holds titles in the DOS character set, where 'ü' is the single byte 81h.
  EXPECT_EQ(menu.title.str(), "Men\x81");
  // Cells are 11 x 18 with margins 5 and 3: row 2 is y 90..107, columns 1.. start at x 66.
  auto hit = [&](int x, int y) { return reader::MenuHit(d.scene.dos(), uint16_t(x), uint16_t(y), menu).str(); };
  // Row 2 of the left column holds the link and row 1 the heading; in the right column it is the
  // other way round, with nothing on row 2. The four hits therefore check both the column and the
  // row.
  EXPECT_EQ(hit(80, 95), "CIKK.ART");
  EXPECT_EQ(hit(80, 75), "");          // the heading opens nothing
  EXPECT_EQ(hit(400, 75), "JOBB.ART");  // right column, row 1
  EXPECT_EQ(hit(400, 95), "");
  reader::DrawMenuEntries(d.scene.display, menu);
  int inked = 0;
  // Six cells of 11 pixels, the width of "FEJLÉC", across the 18 pixel rows of menu row 1; pixels
  // of value 23 count as ink.
  for (uint32_t x = 66; x < 66 + 6 * 11; ++x)
    for (uint32_t y = 72; y < 90; ++y) inked += d.scene.Pixel(x, y) == 23;
  EXPECT_GT(inked, 30);  // "FEJLÉC" on row 1
  reader::FreeMenu(d.scene.dos(), menu);
}

// Follows an article from source through encoding and the reader's loading to the screen, so
// layout and drawing must agree on where the picture stands.
TEST(DocumentReadBack, LoadArticleShowsTextBesideThePicture) {
  Findings findings;
  ArticleDocument a = ParseArticleSource("@title Kép\n@picture K.PCX right top\n" + Words(250) + "\n", "a.txt", kCell, findings);
  DocumentScene d({{"CIKK.ART", EncodeArticle(a)}});
  reader::ArticleDocument article;
  ASSERT_TRUE(reader::LoadArticle(d.scene.library, d.scene.dos(), "CIKK.ART", d.system, d.big, article));
  EXPECT_EQ(article.pageCount, a.pages.size());
  EXPECT_EQ(article.title.str(), "K\x82p");
  reader::PagePicture pic = reader::PagePictureOf(d.scene.dos(), article, 1);
  EXPECT_EQ(pic.flag, 1);
  // The stored x is 369; the reader adds 36 to reach the screen column 405.
  EXPECT_EQ(pic.x + 36, 405);
  EXPECT_EQ(pic.name.str(), "K.PCX");
  reader::PcxLoader pcx(d.scene.display, d.scene.library);
  reader::ShowPage(d.scene.display, pcx, article);
  // The picture's rectangle holds only the picture (77 + 125); text ink lies outside it.
  bool clean = true;
  for (int y = 72; y < 272; ++y)
    for (int x = 405; x < 725; ++x) clean &= d.scene.Pixel(uint32_t(x), uint32_t(y)) == 202;
  EXPECT_TRUE(clean);
  int inked = 0;
  // Row 1 to the left of the picture must hold ink; without this check a page with no text at all
  // would pass.
  for (int y = 72; y < 90; ++y)
    for (int x = 66; x < 400; ++x) inked += d.scene.Pixel(uint32_t(x), uint32_t(y)) == 23;
  EXPECT_GT(inked, 50);
  reader::HidePage(d.scene.display, article);
  reader::FreeArticle(d.scene.dos(), article);
}

// Where the preview and the checks put a title's first glyph: where the reader draws it, also
// for the odd widths between 501 and 699 pixels, whose half-pixel origin rounds up.
TEST(TitlePlacement, FirstGlyphStandsWhereTheReaderDrawsIt) {
  struct Case {
    int cellWidth, length, firstX;
  };
  // The title is centred on x 350, and its first glyph stands one cell to the right of the rounded
  // origin x0: 15 cells of 11 are 165 wide, 350 - 82.5 = 267.5 rounds to 268, and 268 + 11 = 279.
  // A title 750 wide starts at -25, which puts the first glyph at 0.
  const Case cases[] = {
      {11, 15, 279},  // 165 wide: x0 267.5 -> 268
      {17, 29, 121},  // 493 wide: x0 103.5 -> 104
      {19, 27, 113},  // 513 wide: x0 93.5 -> 94
      {25, 30, 0},    // 750 wide: x0 -25
      {20, 0, 370},   // no title: x0 350
  };
  for (const Case& c : cases)
    EXPECT_EQ(TitleFirstX(c.cellWidth, c.length), c.firstX) << c.cellWidth << " x " << c.length;
}

}  // namespace
}  // namespace tools::make
