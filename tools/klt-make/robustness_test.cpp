// Corrupt input of every kind gives an error or a finding, never a crash or a read outside
// a buffer (run under the sanitizers): fixtures cut short and with bytes flipped.
#include <gtest/gtest.h>

#include "tools/klt-make/bitmap_font.h"
#include "tools/klt-make/documents.h"
#include "tools/klt-make/instruments.h"
#include "tools/klt-make/library_file.h"
#include "tools/klt-make/magazine.h"
#include "tools/klt-make/module.h"
#include "tools/klt-make/picture.h"
#include "tools/klt-make/klt_make_test_support.h"

namespace tools::make {
namespace {

using testing::Bytes;

// Versions of `good`: every prefix length in a few steps, and copies with bytes changed.
std::vector<Bytes> Damaged(const Bytes& good) {
  std::vector<Bytes> out;
  for (size_t n : {size_t(0), size_t(1), size_t(5), good.size() / 3, good.size() / 2, good.size() - 1})
    if (n <= good.size()) out.emplace_back(good.begin(), good.begin() + long(n));
  uint32_t seed = 7;
  for (int k = 0; k < 24; ++k) {
    Bytes b = good;
    for (int i = 0; i < 1 + k % 5; ++i) {
      seed = seed * 1103515245u + 12345u;
      if (b.empty()) break;
      b[(seed >> 8) % b.size()] = uint8_t(seed >> 24);
    }
    out.push_back(std::move(b));
  }
  Bytes high = good;
  for (size_t i = 0; i < high.size(); i += 3) high[i] = 0xFF;
  out.push_back(high);
  return out;
}

template <class F>
void Survives(F f) {
  try {
    f();
  } catch (const CompileError&) {
  }
}

TEST(Robustness, BinaryFormats) {
  IndexedPicture p;
  p.width = 40, p.height = 30;
  p.pixels.assign(1200, 0xC3);
  Bytes pcx = EncodePcx(p);
  Bytes block = EncodeBlock(4, 4, std::vector<uint8_t>(16, 9));
  MenuDocument menu;
  menu.pages.resize(2);
  ArticleDocument article;
  article.pages.resize(3);
  Bytes mnu = EncodeMenu(menu), art = EncodeArticle(article);
  Findings f;
  Bytes mod = CompileScore("instrument 1 a wave=sine\ninstrument 2 d drum=hat\norder x x\npattern x\n0 | C-2 1 047 | D-1 2\n",
                           "s", {}, f);
  std::string error;
  for (const Bytes& b : Damaged(pcx)) {
    IndexedPicture out;
    DecodePcx(b, out, error);
  }
  for (const Bytes& b : Damaged(block)) {
    int w, h;
    std::vector<uint8_t> px;
    DecodeBlock(b, w, h, px, error);
  }
  for (const Bytes& b : Damaged(mnu)) {
    MenuDocument m;
    if (DecodeMenu(b, m, error)) EncodeMenu(m);
  }
  for (const Bytes& b : Damaged(art)) {
    ArticleDocument a;
    if (DecodeArticle(b, a, error)) WriteArticleSource(a);
  }
  for (const Bytes& b : Damaged(mod)) {
    CheckModule(b, {});
    SongSeconds(b);
  }
  // A PCX whose window is huge but whose data is tiny is refused without taking the memory.
  Bytes huge(128 + 10 + 768, 0);
  huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
  IndexedPicture out;
  EXPECT_FALSE(DecodePcx(huge, out, error));
}

TEST(Robustness, FontsPicturesAndLibraries) {
  std::string bdf = testing::TestBdf(6, 8, 2);
  Bytes bdfBytes(bdf.begin(), bdf.end());
  for (const Bytes& b : Damaged(bdfBytes))
    Survives([&] { BuildFontRecord(ParseBdf(std::string(b.begin(), b.end()), "f"), "f"); });
  Bytes psf = {0x36, 0x04, 0x02, 0x04};
  psf.resize(4 + 256 * 4, 0x81);
  psf.push_back(0x41), psf.push_back(0), psf.push_back(0xFF), psf.push_back(0xFF);
  for (const Bytes& b : Damaged(psf)) Survives([&] { BuildFontRecord(ParsePsf(std::string(b.begin(), b.end()), "p"), "p"); });
  Bytes png = WriteIndexedPng(16, 16, std::vector<uint8_t>(256, 3), std::vector<Rgb>(8, Rgb{1, 2, 3}));
  for (const Bytes& b : Damaged(png)) {
    Image img;
    std::string error;
    if (ReadPng(b, img, error)) Quantise(img, 126, true);
  }
  testing::SourceFolder src;
  src.Write("fonts/s.bdf", bdf);
  src.Write("m.txt", "@title x\nA -> A.ART\n");
  src.Write("a.txt", "Szöveg.\n");
  src.Write("magazine.txt", "font SYSTEM.FNT fonts/s.bdf\nmenu MENU.MNU m.txt\narticle A.ART a.txt\n");
  Bytes lib = BuildLibrary(CompileMagazine(src.path()));
  for (const Bytes& b : Damaged(lib)) {
    std::vector<LibraryEntry> entries;
    std::string error;
    ReadLibrary(b, entries, error);
    Survives([&] { CheckMagazine(MagazineFromLibrary(b, "x")); });
  }
  Bytes wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
               0x2B, 0x11, 0, 0, 0x2B, 0x11, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (const Bytes& b : Damaged(wav)) Survives([&] { ReadSound(b, 8363, {}); });
}

TEST(Robustness, CheckOfACorruptFontCellEndsSoon) {
  // SYSTEM.FNT's cell bytes say 255 x 255 and every page of a 255-page article has a
  // picture: the test of text under the picture looks only at what a record holds (48 rows
  // of 40 columns) in the cells that meet the picture, so the check ends at once (it took
  // 25 billion steps). Cells that wide start right of the screen: no text is under it.
  Magazine m;
  MagazineEntry font;
  font.name = "SYSTEM.FNT";
  font.kind = EntryKind::kFont;
  font.bytes.assign(kFontRecordBytes, 0xFF);
  m.entries.push_back(font);
  ArticleDocument article;
  article.pages.resize(255);
  for (ArticlePage& p : article.pages) {
    p.picture = true;
    p.pictureName = "P.PCX";
    p.text.fill(1);
  }
  MagazineEntry art;
  art.name = "A.ART";
  art.kind = EntryKind::kArticle;
  art.bytes = EncodeArticle(article);
  m.entries.push_back(art);
  Findings f = CheckMagazine(m);
  EXPECT_FALSE(std::any_of(f.begin(), f.end(), [](const Finding& x) { return x.message.find("text under the picture") != std::string::npos; }));
  EXPECT_TRUE(std::any_of(f.begin(), f.end(), [](const Finding& x) { return x.message.find("P.PCX is not in the library") != std::string::npos; }));
}

}  // namespace
}  // namespace tools::make
