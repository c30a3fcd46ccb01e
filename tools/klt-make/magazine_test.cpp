// Tests of whole magazines: the manifest, the library file, the checks of what the reader
// would show wrongly, export and compile back, and the preview.
#include <gtest/gtest.h>

#include "tools/klt-make/export.h"
#include "tools/klt-make/library_file.h"
#include "tools/klt-make/magazine.h"
#include "tools/klt-make/picture.h"
#include "tools/klt-make/preview.h"
#include "tools/klt-make/klt_make_test_support.h"
#include "tools/lib/library_writer.h"

namespace tools::make {
namespace {

using testing::Bytes;
using testing::SourceFolder;

using Fixture = testing::MagazineFixture;
using testing::GreyPalette;

// Each test compiles a small magazine from the fixture's temporary source folder, usually after
// changing a source or adding manifest lines, and compares the result with exact text or bytes.
// Data flows from manifest and sources through CompileMagazine to a Magazine, then to
// BuildLibrary, CheckMagazine, PreviewScreen or ExportLibrary. Changes to the fixture must come
// before its Compile, Findings or CompileError call, since these work from the folder and manifest
// as they then stand. Expected messages carry manifest line numbers, so lines added to the
// fixture's own manifest shift most of them.
TEST(Magazine, CompilesEveryEntryInManifestOrder) {
  Fixture fx;
  Magazine m = fx.Compile();
  ASSERT_EQ(m.entries.size(), 21u);
  EXPECT_EQ(m.entries[0].name, "SYSTEM.FNT");
  EXPECT_EQ(m.entries[3].kind, EntryKind::kButton);
  EXPECT_EQ(m.entries.back().name, "KLT.003");
  EXPECT_TRUE(fx.Findings().empty()) << fx.Findings()[0];
  Bytes lib = BuildLibrary(m);
  // A second compile of the unchanged fixture must give identical bytes, which the export tests
  // depend on when they compare whole libraries.
  EXPECT_EQ(BuildLibrary(fx.Compile()), lib);  // deterministic
  std::vector<LibraryEntry> entries;
  std::string error;
  ASSERT_TRUE(ReadLibrary(lib, entries, error)) << error;
  ASSERT_EQ(entries.size(), 21u);
  // Reading the library back with ReadLibrary checks the writer against the reading code: names,
  // bytes and order must all survive.
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, m.entries[i].name);
    EXPECT_EQ(entries[i].bytes, m.entries[i].bytes);
  }
  // Names are stored in capitals, as the reader looks them up.
  fx.manifest += "file readme.txt menu.txt\n";
  EXPECT_EQ(fx.Compile().entries.back().name, "README.TXT");
}

TEST(Magazine, ManifestFaultsGiveFileAndLine) {
  struct Case {
    std::string extra, message;
  };
  // {M} is the manifest, {D} the source folder.
  const Case cases[] = {
      {"poster X.PCX x.png\n", "{M}:23: unknown kind 'poster' (font, background, button, picture, menu, article, module, file)"},
      {"picture Q.PCX\n", "{M}:23: picture ENTRY-NAME SOURCE-FILE [options]"},
      {"picture P.PCX p.png\n", "{M}:23: a second entry named P.PCX"},
      {"picture Q.PCX missing.png\n", "{M}:23: cannot read {D}/missing.png: No such file or directory"},
      {"picture Q.PCX a.txt\n", "{D}/a.txt: cannot read the PNG: not a PNG file"},
      {"button X.GFX b.png key=300\n", "{M}:23: key=300: a palette entry, 0 to 255"},
      {"picture Q.PCX p.png shiny\n", "{M}:23: unknown option 'shiny' for picture"},
      {"background K2.PCX bg.png\n", "{M}:23: a second background: the buttons take one background's palette"},
      {"file F.DAT fonts\n", "{M}:23: cannot read {D}/fonts: a folder, not a regular file"},
  };
  // A fresh fixture for each case keeps one case's fault out of the next, because a compile
  // reports all its errors together.
  for (const Case& c : cases) {
    Fixture fx;
    fx.manifest += c.extra;
    std::string want = c.message;
    // The temporary folder's path is known only at run time, so the placeholders are filled in
    // here. The inner loop searches from the start again after each replacement and ends once the
    // key is gone, which holds as long as the inserted path does not itself contain the key.
    for (auto [key, value] : {std::pair<std::string, std::string>{"{M}", fx.Label("magazine.txt")}, {"{D}", fx.src.path().string()}})
      for (size_t at; (at = want.find(key)) != std::string::npos;) want.replace(at, key.size(), value);
    EXPECT_EQ(fx.CompileError(), want);
  }
  Fixture noFont;
  noFont.manifest = "article A.ART a.txt\n";
  EXPECT_EQ(noFont.CompileError(), noFont.Label("magazine.txt") +
                                       ":1: articles are laid out in the cells of SYSTEM.FNT: the manifest has no font SYSTEM.FNT");
  Fixture badScore;
  badScore.src.Write("s.score", "order x\npattern x\n0 | C-2 1 301\n");
  // Only the start of the message is compared: the label plus the 14 characters of ":3: effect
  // 301". The wording after it may change without breaking the test.
  EXPECT_EQ(badScore.CompileError().substr(0, badScore.Label("s.score").size() + 14), badScore.Label("s.score") + ":3: effect 301");
  Fixture wavFolder;
  wavFolder.src.Write("s.score", "instrument 1 a wav=fonts\norder x\npattern x\n0 | C-2 1\n");
  // Each of the three modules compiled from the score reports it.
  std::string folderLine = wavFolder.Label("s.score") + ":1: cannot read " + wavFolder.Label("fonts") + ": a folder, not a regular file";
  EXPECT_EQ(wavFolder.CompileError(), folderLine + "\n" + folderLine + "\n" + folderLine);
}

// Several faults are planted in one magazine, and the list of findings is compared as a whole.
// This fixes their order as well as their text, and a finding too many fails the test just as a
// missing one does.
TEST(Magazine, ChecksReportWhatWouldLookWrong) {
  Fixture fx;
  // Text under the picture (a literal block), a title too wide, a glyph the font lacks, a
  // picture too large and with colours above 125 (copied raw), a long entry name.
  fx.src.Write("a.txt", "@title " + std::string(30, 'W') + "\n@picture BIG.PCX right top\n@pre\n" + std::string(60, 'x') + "\n@end\n");
  // One picture breaks two rules at once: 330 is over the width limit of 320, and colour 130 is
  // over 125. It is written as a PCX because the RGB PNG route would reduce the colours and hide
  // the second fault.
  IndexedPicture big;
  big.width = 330, big.height = 200;
  big.pixels.assign(330 * 200, 130);
  fx.src.Write("big.pcx", EncodePcx(big));
  fx.manifest += "picture BIG.PCX big.pcx\nfile VERYLONGNAME.TXT menu.txt\n";
  std::string bdf = testing::TestBdf(10, 14, 4, "System");
  size_t at = bdf.find("ENCODING 336\n");  // 'Ő'
  // The search starts at the glyph found above, and the 12 characters replaced are exactly
  // "ENCODING 336", so the line break stays. The glyph remains in the file under another code,
  // which leaves 'Ő' without one. If the fixture font had no such glyph, replace would throw
  // instead of letting the test pass for nothing.
  bdf.replace(bdf.find("ENCODING", at), 12, "ENCODING 9999");
  fx.src.Write("fonts/system.bdf", bdf);
  fx.src.Write("fonts/big.bdf", testing::TestBdf(16, 22, 6, "Big"));  // cells 17 wide
  fx.src.Write("menu.txt", "@title Próba\nŐrség -> A.ART\n  Hiányzó -> NINCS.ART\n");
  std::vector<std::string> got = fx.Findings();
  std::string manifest = fx.Label("magazine.txt"), article = fx.Label("a.txt"), menu = fx.Label("menu.txt");
  std::vector<std::string> want = {
      manifest + ":24: the entry name 'VERYLONGNAME.TXT' is longer than 12 characters; it is stored as 'VERYLONGNAME'",
      menu + ":2: SYSTEM.FNT has no glyph for 'Ő' (glyph 20): it shows blank; use a font that has it",
      menu + ":3: the entry opens NINCS.ART, which the library does not hold: add that article to magazine.txt or correct the name",
      article + ":1: the title reaches x 620: the part past x 599 stays on the menu screen after the article closes; shorten it",
      fx.Label("magazine.txt") + ":23: BIG.PCX is 330 x 200; a page picture is at most 320 x 200 (only that much is saved and put back): scale or crop it",
      fx.Label("magazine.txt") + ":23: BIG.PCX uses colour 130; page pictures use colours 0 to 125 (their palette goes to entries 125 to 250): give klt-make an RGB PNG and it "
          "reduces it to 126 colours",
      article + ":4: page 1, line 1: text under the picture BIG.PCX (the reader erases it wrongly when the page is left): move the picture with "
          "at=X,Y or the text",
  };
  EXPECT_EQ(got, want);
}

// Fonts with oversized cells, an unsuitable background and a missing module bring out the findings
// that depend on screen geometry. The cell sizes follow from the font arguments: 12 wide gives
// cells of 13, and 16 plus 4 gives a height of 20.
TEST(Magazine, ChecksOfTheScreenLayout) {
  Fixture fx;
  fx.src.Write("fonts/system.bdf", testing::TestBdf(12, 16, 4, "Wide"));  // cells 13 x 20
  fx.src.Write("fonts/big.bdf", testing::TestBdf(14, 30, 6, "Tall"));     // cells 15 x 36
  std::vector<uint8_t> bg(800 * 600, 5);
  // The strip is one pixel wide and ten high, at x 200 and y 100 to 109. That is enough to be
  // reported, so the check looks at single pixels and not at the main colour of the area.
  for (int y = 100; y < 110; ++y) bg[size_t(y * 800 + 200)] = 110;  // under the text: 110 + 23 is a picture entry
  fx.src.Write("bg.png", WriteIndexedPng(800, 600, bg, GreyPalette()));
  // With no count given, erase removes everything from this point to the end. That drops just one
  // entry because KLT.003 is the manifest's last line.
  fx.manifest.erase(fx.manifest.find("module KLT.003"));
  std::vector<std::string> got = fx.Findings();
  std::string manifest = fx.Label("magazine.txt");
  // The missing module has no manifest line of its own, so its finding carries the manifest's name
  // without a number. The last finding shows the picture's sum: 537 + 320 = 857, past the screen
  // width of 800.
  std::vector<std::string> want = {
      manifest + ": the library has no KLT.003, which the reader loads at start-up (without it the reader ends with exit code 1 "
          "when that music plays): add a line for it to magazine.txt (klt-make init DIR writes a magazine that has them all)",
      manifest + ":2: page text with cells 13 wide runs past the right edge of the screen: use a font at most 12 wide",
      manifest + ":2: page text with cells 20 high reaches the buttons at y 529: use a font at most 18 high",
      manifest + ":3: titles with cells 36 high reach below the title band (y 15 to 46) and are not cleared: use a font at most 32 high",
      manifest + ":4: under the text the background uses colours 110: text over them shows entries of the page pictures' palette; klt-make "
          "palette PICTURE.png -o BACKGROUND.png gives an RGB picture a palette with readable text colours",
      fx.Label("a.txt") + ":2: page 1: the picture's rectangle (537,80)-(857,280) leaves the screen: move it with at=X,Y",
  };
  EXPECT_EQ(got, want);
}

// Export must lose nothing: compiling the exported folder has to give the same library byte for
// byte. An entry whose source form would compile to other bytes is kept raw instead and mentioned
// in the notes.
TEST(Magazine, ExportThenCompileGivesTheSameLibrary) {
  Fixture fx;
  // A foreign picture (a value the compiler would never write, C0h as a literal) has no
  // source form that gives its bytes back: it travels raw.
  Bytes foreign(128, 0);
  // PCX headers store the last column and row, not the size, so 1 and 0 describe a picture 2
  // pixels wide and 1 high. The two bytes pushed next are its pixels.
  foreign[8] = 1, foreign[10] = 0;
  foreign.push_back(0x05);
  foreign.push_back(0x06);
  foreign.resize(foreign.size() + 768, 9);
  fx.src.Write("foreign.pcx", foreign);
  fx.manifest += "picture F.PCX foreign.pcx\nfile NOTES.TXT menu.txt\n";
  Bytes lib = BuildLibrary(fx.Compile());
  SourceFolder out;
  std::vector<std::string> notes;
  ExportLibrary(lib, "KLT.LIB", out.path() / "x", notes);
  // Exactly one note means that the other entries, including the plain file NOTES.TXT, were
  // exported without falling back to raw bytes with this message.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "F.PCX: kept as raw bytes (its source form compiles to other bytes)");
  EXPECT_TRUE(std::filesystem::exists(out.path() / "x/menu-mnu.txt") || std::filesystem::exists(out.path() / "x/menu.txt"));
  EXPECT_TRUE(std::filesystem::exists(out.path() / "x/fonts/system.bdf"));
  EXPECT_TRUE(std::filesystem::exists(out.path() / "x/music/klt-001.mod"));
  EXPECT_TRUE(std::filesystem::exists(out.path() / "x/raw/f.pcx.pcx") || std::filesystem::exists(out.path() / "x/raw/f.pcx"));
  EXPECT_EQ(BuildLibrary(CompileMagazine(out.path() / "x")), lib);
}

// Entry names from a library end up in host file names, so a name with path separators must not
// lead outside the export folder. The names are added through LibraryWriter directly, which avoids
// the manifest and its rules.
TEST(Magazine, ExportKeepsEveryFileInsideItsFolder) {
  // Articles are told by their contents, so their names may hold anything: these climb out
  // with "../". Their picture names hold a blank, which no source line can give back, so
  // both travel raw.
  ArticleDocument article;
  article.pages.resize(1);
  article.pages[0].picture = true;
  article.pages[0].pictureName = "A B";
  LibraryWriter writer;
  writer.Add("../../../AB", EncodeArticle(article));
  writer.Add("..\\..\\CD", EncodeArticle(article));
  Bytes lib = writer.Build();
  SourceFolder out;
  // The folder lies three levels below out.path(), as many as "../../../AB" climbs. A file that
  // escaped by that name from the folder would still land under out.path(), where the scan below
  // finds it.
  std::filesystem::path folder = out.path() / "a" / "b" / "x";
  std::vector<std::string> notes;
  ExportLibrary(lib, "KLT.LIB", folder, notes);
  EXPECT_EQ(notes.size(), 2u);
  for (const auto& e : std::filesystem::recursive_directory_iterator(out.path())) {
    std::string rel = e.path().lexically_relative(folder).string();
    // Folders are skipped because the parents "a" and "a/b" are themselves outside the export
    // folder and would give relative paths starting with "..".
    if (e.is_regular_file()) {
      // Searching backwards from position 0 tests the start of the path only. The file
      // "raw/..-..-..-ab.art" has dots in its name but begins with "raw", so it passes.
      EXPECT_EQ(rel.rfind("..", 0), std::string::npos) << e.path();
    }
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "raw/..-..-..-ab.art"));
  EXPECT_TRUE(std::filesystem::exists(folder / "raw/..-..-cd.art"));
  EXPECT_EQ(BuildLibrary(CompileMagazine(folder)), lib);
  // A name the manifest would split (a blank, a control character) or store in capitals
  // has no source folder.
  for (std::string name : {std::string("A B"), std::string("\r"), std::string("X\tY"), std::string("a.art")}) {
    LibraryWriter blank;
    blank.Add(name, Bytes(4, 1));
    // The try block is used instead of EXPECT_THROW because the message matters too: it has to
    // name magazine.txt, the file that could not express the entry name.
    try {
      ExportLibrary(blank.Build(), "KLT.LIB", out.path() / "blank", notes);
      ADD_FAILURE() << name;
    } catch (const CompileError& e) {
      EXPECT_NE(std::string(e.what()).find("magazine.txt"), std::string::npos) << e.what();
    }
  }
}

// A library carries no manifest, so kinds have to be told from names and contents, and a library
// built from the clean fixture must still give no findings. The damaged copies then separate
// faults that reject the whole file from one that loses just a single entry.
TEST(Magazine, LibrariesAreReadByTheReadersRules) {
  Fixture fx;
  Bytes lib = BuildLibrary(fx.Compile());
  Magazine m = MagazineFromLibrary(lib, "KLT.LIB");
  ASSERT_EQ(m.entries.size(), 21u);
  EXPECT_EQ(m.Find("MENU.MNU")->kind, EntryKind::kMenu);
  EXPECT_EQ(m.Find("A.ART")->kind, EntryKind::kArticle);
  EXPECT_EQ(m.Find("KLT.PCX")->kind, EntryKind::kBackground);
  EXPECT_EQ(m.Find("KLT.002")->kind, EntryKind::kModule);
  EXPECT_TRUE(CheckMagazine(m).empty());
  std::vector<LibraryEntry> entries;
  std::string error;
  EXPECT_FALSE(ReadLibrary(Bytes(5, 0), entries, error));
  Bytes bad = lib;
  bad[512] = 21;  // the signature's length byte
  EXPECT_FALSE(ReadLibrary(bad, entries, error));
  Bytes longName = lib;
  longName[512 + 23] = 13;  // slot 0's name length: above 12, the reader matches it to nothing
  ASSERT_TRUE(ReadLibrary(longName, entries, error)) << error;
  // The file is still accepted and one of the 21 entries drops out; the others must stay readable.
  EXPECT_EQ(entries.size(), 20u);
  const std::string& first = m.entries[0].name;
  // Comparing the beginning, not the whole name, also catches slot 0 coming back under a longer
  // name, such as its real name followed by filler characters.
  for (const LibraryEntry& e : entries) EXPECT_NE(e.name.substr(0, first.size()), first);
  // The cut leaves 635 bytes, ending 100 bytes after slot 0's name length, so the file is long
  // enough for the signature but not for its table of entries.
  Bytes cut(lib.begin(), lib.begin() + 512 + 23 + 100);
  EXPECT_FALSE(ReadLibrary(cut, entries, error));
  EXPECT_THROW(MagazineFromLibrary(cut, "cut.lib"), CompileError);
}

// An empty entry name asks for the menu screen, otherwise the named article is drawn. Reading the
// PNG back gives palette indexes, so the test can tell the right entry from a different one of the
// same colour.
TEST(Magazine, PreviewDrawsTheMenuAndPages) {
  Fixture fx;
  Magazine m = fx.Compile();
  Image menu, page;
  std::string error;
  ASSERT_TRUE(ReadPng(PreviewScreen(m, "", 1), menu, error)) << error;
  ASSERT_TRUE(ReadPng(PreviewScreen(m, "A.ART", 1), page, error)) << error;
  EXPECT_EQ(menu.width, 800);
  // The picture on the page: entry 125 + pixel, with 0..20 darkened.
  EXPECT_EQ(page.pixels[size_t(72 * 800 + 405 + 3)], 125 + 3);
  // Entry 5 lies in the darkened range, so it is black on the article page but keeps its blue of
  // 45 on the menu.
  EXPECT_EQ(page.palette[5], (Rgb{0, 0, 0}));
  EXPECT_EQ(menu.palette[5], (Rgb{0, 0, 45}));
  // The fixture's article has a single page, so page 2 is an error and is not replaced by the
  // nearest page.
  EXPECT_THROW(PreviewScreen(m, "A.ART", 2), CompileError);
  EXPECT_THROW(PreviewScreen(m, "NONE.ART", 1), CompileError);
}

}  // namespace
}  // namespace tools::make

namespace tools::make {
namespace {

// A compile goes on after an error so that one run shows the faults of several sources. The tests
// here fix the order of the messages, the suppression of errors that merely follow from another,
// and the upper limit.
TEST(Magazine, EveryErrorOfACompileIsReported) {
  Fixture fx;
  fx.manifest += "poster X.PCX x.png\npicture Q.PCX missing.png\n";
  fx.src.Write("a.txt", "@title Cikk\n@picture NOPE.PCX sideways\n");
  // In the order of the manifest lines they come from (the article is line 18).
  EXPECT_EQ(fx.CompileError(),
            fx.Label("a.txt") + ":2: @picture: unknown word 'sideways' (left, right, center, top, middle, bottom, line=N, at=X,Y)\n" +
                fx.Label("magazine.txt") + ":23: unknown kind 'poster' (font, background, button, picture, menu, article, module, file)\n" +
                fx.Label("magazine.txt") + ":24: cannot read " + fx.Label("missing.png") + ": No such file or directory");
  // Within one source too, every line in error is reported.
  Fixture lines;
  lines.src.Write("a.txt", "@title A\n@frobnicate\nText\twith a tab\n@end\n");
  lines.src.Write("s.score", "instrument 1 a wave=buzz\norder x\npattern x\n0 | C-9 1\n");
  // This removes KLT.002 and KLT.003, leaving one module compiled from the score. Otherwise each
  // score error would appear three times.
  lines.manifest.erase(lines.manifest.find("module KLT.002"));
  std::string a = lines.Label("a.txt"), s = lines.Label("s.score");
  EXPECT_EQ(lines.CompileError(),
            a + ":2: unknown directive @frobnicate (articles know @title, @page, @picture, @center, @pre, @end, @#)\n" +
                a + ":3: a tab in the text: use spaces\n" + a + ":4: @end without @pre\n" + s +
                ":1: wave=buzz: square, pulse, saw, triangle, sine or organ\n" + s +
                ":4: note C-9: scores use octaves 1 to 3 (C-1 to B-3), the player's range");
  // An entry that needs one that failed is not reported again; the count is bounded.
  Fixture font;
  // The font breaks off inside its first glyph. The articles need SYSTEM.FNT for their layout, and
  // they must not add errors of their own, so the message has to be a single line.
  font.src.Write("fonts/system.bdf", "STARTFONT 2.1\nSTARTCHAR A\n");
  std::string one = font.CompileError();
  EXPECT_EQ(one.find('\n'), std::string::npos) << one;
  Fixture many;
  for (int i = 0; i < 30; ++i) many.manifest += "poster X" + std::to_string(i) + " x\n";
  try {
    many.Compile();
    ADD_FAILURE() << "no error";
  } catch (const CompileErrors& e) {
    // Of the 30 faulty lines, 20 are reported; the 21st element is the notice that the compile
    // stopped.
    ASSERT_EQ(e.errors().size(), 21u);
    EXPECT_STREQ(e.errors().back().what(), "klt-make: stopped after 20 errors");
  }
}

}  // namespace
}  // namespace tools::make
