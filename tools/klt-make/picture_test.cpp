// Tests of pictures: PCX and GFX encodings, colour reduction, button colours, and what the
// reader's LoadPcx and LoadButton make of the compiled entries.
#include <gtest/gtest.h>

#include <cmath>

#include <set>

#include "reader/graphics/image_button.h"
#include "reader/graphics/pcx.h"
#include "reader/text/scene_test_support.h"
#include "tools/klt-make/magazine.h"
#include "tools/klt-make/picture.h"
#include "tools/klt-make/klt_make_test_support.h"

namespace tools::make {
namespace {

using testing::Bytes;

// Every palette entry differs from the others, so a shifted or swapped palette shows up in a
// comparison. The pixels must match w * h; nothing here checks them.
IndexedPicture Picture(int w, int h, std::vector<uint8_t> pixels) {
  IndexedPicture p;
  p.width = w;
  p.height = h;
  p.pixels = std::move(pixels);
  for (int i = 0; i < 256; ++i) p.palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
  return p;
}

TEST(Pcx, RunsStopAtRowEndsAndHighValuesAreAlwaysRuns) {
  // Row 1: 70 pixels of 7 (a run of 63 and one of 7), row 2: C0h, C5h, 3, 3.
  std::vector<uint8_t> px(70, 7);
  px.resize(74);
  IndexedPicture p = Picture(70, 2, px);
  p.pixels[70] = 0xC0, p.pixels[71] = 0xC5, p.pixels[72] = 3, p.pixels[73] = 3;
  // Fills row 2 with zeros. After the 1 at its fifth pixel, 65 of them remain, which need a run of
  // 63 and one of 2.
  p.pixels.resize(140, 0);
  p.pixels[74] = 1;
  Bytes b = EncodePcx(p);
  EXPECT_EQ(b[0], 0x0A);
  EXPECT_EQ(b[66] | b[67] << 8, 70);  // bytes per line: the width, no padding
  EXPECT_EQ(b[8] | b[9] << 8, 69);
  Bytes data(b.begin() + 128, b.begin() + 128 + 14);
  // The 14 bytes end in the middle of the last pair: C2h announces the two remaining zeros, whose
  // value byte comes next. The single 1 has no prefix, as it is below C0h.
  EXPECT_EQ(data, (Bytes{0xFF, 7, 0xC7, 7, 0xC1, 0xC0, 0xC1, 0xC5, 0xC2, 3, 1, 0xFF, 0, 0xC2}));
  // The marker stands directly before the 768 palette bytes.
  EXPECT_EQ(b[b.size() - 769], 0x0C);
  // Entry 200's red component, which Picture set to 200.
  EXPECT_EQ(b[b.size() - 768 + 3 * 200], 200);
  IndexedPicture back;
  std::string error;
  ASSERT_TRUE(DecodePcx(b, back, error)) << error;
  EXPECT_EQ(back.pixels, p.pixels);
  EXPECT_EQ(back.palette, p.palette);
}

TEST(Pcx, DecodesTheWayTheReaderDoes) {
  // A lone C0h is one pixel of C0h; FFh 00h is 63 pixels; a run may cross rows.
  Bytes b(128, 0);
  b[8] = 9, b[10] = 6;  // 10 x 7 = 70 pixels
  // 1 + 5 + 63 + 1 = 70 pixels: C0h alone, C5h 09h as five 9s at 1 to 5, FFh 00h as zeros from 6
  // to 68, and the 1 at 69. The run of 63 crosses the ends of the 10-pixel rows.
  Bytes data = {0xC0, 0xC5, 0x09, 0xFF, 0x00, 0x01};
  b.insert(b.end(), data.begin(), data.end());
  // Only a palette follows, without the 0Ch marker, which the decoder does not require.
  b.resize(b.size() + 768, 0);
  IndexedPicture p;
  std::string error;
  ASSERT_TRUE(DecodePcx(b, p, error)) << error;
  EXPECT_EQ(p.pixels[0], 0xC0);
  EXPECT_EQ(p.pixels[5], 9);
  EXPECT_EQ(p.pixels[6], 0);
  EXPECT_EQ(p.pixels[69], 1);
  // Keeps C0h C5h as the only data. Two bytes could still stand for 126 pixels, so the size check
  // passes and decoding fails at the run whose value is gone.
  Bytes cut(b.begin(), b.begin() + 130);
  cut.resize(cut.size() + 768, 0);
  EXPECT_FALSE(DecodePcx(cut, p, error));
  EXPECT_FALSE(DecodePcx(Bytes(500, 0), p, error));
}

TEST(Block, HeaderWordsThenRows) {
  Bytes b = EncodeBlock(3, 2, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(b, (Bytes{3, 0, 2, 0, 1, 2, 3, 4, 5, 6}));
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  std::string error;
  ASSERT_TRUE(DecodeBlock(b, w, h, px, error));
  EXPECT_EQ(px.size(), 6u);
  // A 3 x 3 block needs 13 bytes and this one has 5.
  EXPECT_FALSE(DecodeBlock(Bytes{3, 0, 3, 0, 1}, w, h, px, error));
}

// Calls f row by row from the top left and appends its four bytes, red first and alpha last.
Image Rgba(int w, int h, std::function<std::array<uint8_t, 4>(int, int)> f) {
  Image img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto c = f(x, y);
      img.pixels.insert(img.pixels.end(), c.begin(), c.end());
    }
  return img;
}

TEST(Quantise, FewColoursStayExactInDacTerms) {
  // Steps of 4 in red give each of the 40 columns its own DAC value, well below the limit of 126
  // colours.
  Image img = Rgba(40, 10, [](int x, int) { return std::array<uint8_t, 4>{uint8_t(x * 4), 100, 7, 255}; });
  Quantised q = Quantise(img, 126, false);
  EXPECT_FALSE(q.reduced);
  ASSERT_EQ(q.palette.size(), 40u);
  for (size_t i = 0; i < q.pixels.size(); ++i) {
    auto src = img.Rgba(i);
    const Rgb& got = q.palette[q.pixels[i]];
    // Compared in six bits, because the 8-bit values may change: 100 comes back as 101.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Dac6(got[size_t(c)]), Dac6(src[size_t(c)]));
  }
}

TEST(Quantise, ManyColoursAreReducedDeterministically) {
  auto f = [](int x, int y) { return std::array<uint8_t, 4>{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255}; };
  // In six bits this has 64 reds and 16 greens, with blue following from both: 1024 colours, far
  // more than 126.
  Image img = Rgba(256, 64, f);
  for (bool dither : {false, true}) {
    Quantised a = Quantise(img, 126, dither), b = Quantise(img, 126, dither);
    EXPECT_TRUE(a.reduced);
    EXPECT_LE(a.palette.size(), 126u);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.palette, b.palette);
    std::set<uint8_t> used(a.pixels.begin(), a.pixels.end());
    // The set is sorted, so its last element is the highest index in use.
    EXPECT_LE(*used.rbegin(), 125);
    // No pixel lands far from its colour.
    if (dither) continue;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(a.palette[a.pixels[i]][size_t(c)]) - int(img.Rgba(i)[size_t(c)])));
    EXPECT_LT(worst, 48);
  }
}

// The squared error of a reduction, in the DAC's 6-bit units.
uint64_t Error(const Image& img, const Quantised& q) {
  // Both sides are reduced to six bits first, so what the DAC could not show anyway does not count
  // as an error.
  uint64_t sum = 0;
  for (size_t i = 0; i < q.pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      int d = int(Dac6(q.palette[q.pixels[i]][size_t(c)])) - int(Dac6(img.Rgba(i)[size_t(c)]));
      sum += uint64_t(d * d);
    }
  return sum;
}

TEST(Quantise, KeepsTheBetterOfMedianCutAndLibImageQuant) {
  auto smooth = [](int x, int y) {
    return std::array<uint8_t, 4>{uint8_t(128 + 100 * std::sin(x / 30.0)), uint8_t(y * 2), uint8_t(255 - x / 2), 255};
  };
  auto grain = [](int x, int y) {
    // A hash of the position serves as noise: the same in each run, so the comparison is
    // repeatable.
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    return std::array<uint8_t, 4>{uint8_t(uint32_t(x / 2) + (h & 15)), uint8_t(uint32_t(y) + ((h >> 4) & 15)), uint8_t((h >> 8) & 255), 255};
  };
  // Flat 8 x 8 squares with hard edges. The components wrap at 256, which still leaves 400 colours
  // to reduce.
  auto bands = [](int x, int y) { return std::array<uint8_t, 4>{uint8_t((x / 8) * 16), uint8_t((y / 8) * 20), 90, 255}; };
  int picked = 0;
  for (const Image& img : {Rgba(320, 200, smooth), Rgba(320, 200, grain), Rgba(320, 200, bands)})
    for (bool dither : {false, true}) {
      Quantised best = Quantise(img, 126, dither), median = QuantiseMedianCut(img, 126, dither);
      // Equality is allowed, since Quantise may return the median cut itself.
      EXPECT_LE(Error(img, best), Error(img, median));
      EXPECT_LE(best.palette.size(), 126u);
      for (const Rgb& c : best.palette)
        for (uint8_t v : c) EXPECT_EQ(v, Full8(Dac6(v)));
      for (uint8_t p : best.pixels) ASSERT_LT(p, best.palette.size());
      // Adds one whenever the palette differs from the median cut's, so at least one of the six
      // combinations must have been won by the other method.
      picked += best.palette != median.palette;
    }
  EXPECT_GT(picked, 0);  // libimagequant wins somewhere
}

TEST(ButtonColours, IndexedInTheBackgroundsPaletteOrNearestOutsidePictureEntries) {
  std::array<Rgb, 256> pal{};
  for (int i = 0; i < 256; ++i) pal[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  pal[60] = {200, 10, 10};
  pal[130] = {10, 200, 10};  // a page-picture entry: never chosen by colour
  Image indexed;
  indexed.width = 3, indexed.height = 1, indexed.indexed = true;
  indexed.palette.assign(pal.begin(), pal.end());
  indexed.alpha.assign(256, 255);
  indexed.pixels = {60, 130, 0};
  // A button that shares the background's palette keeps its indices, even 130 from the page
  // pictures' range.
  EXPECT_EQ(ButtonPixels(indexed, pal, 52), (std::vector<uint8_t>{60, 130, 0}));
  Image rgba = Rgba(4, 1, [](int x, int) {
    switch (x) {
      case 0: return std::array<uint8_t, 4>{200, 10, 10, 255};
      case 1: return std::array<uint8_t, 4>{10, 200, 10, 255};
      case 2: return std::array<uint8_t, 4>{9, 9, 9, 0};
      default: return std::array<uint8_t, 4>{101, 99, 100, 255};
    }
  });
  std::vector<uint8_t> got = ButtonPixels(rgba, pal, 52);
  EXPECT_EQ(got[0], 60);
  // Entry 130 matches this green exactly, yet a page picture replaces that range, so another entry
  // must be taken.
  EXPECT_TRUE(got[1] < 125 || got[1] > 250);
  EXPECT_EQ(got[2], 52);  // transparent: the key colour
  // Grey 100 is the nearest: its squared distance is 2, against 5 for 99 and for 101.
  EXPECT_EQ(got[3], 100);
}

// A fixture magazine holding a background, a page picture and a button.
struct PictureMagazine {
  testing::SourceFolder src;
  Image pictureSource;
  Magazine magazine;

  // Writes the sources first and compiles last, because CompileMagazine reads them from the
  // folder. The source picture is also kept decoded, as the reference for the screen.
  PictureMagazine() {
    std::vector<Rgb> pal;
    for (int i = 0; i < 256; ++i) pal.push_back({uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)});
    std::vector<uint8_t> bg(800 * 600);
    // The index is the row plus a seventh of the column, modulo 256; the background test repeats
    // this formula to know what to expect.
    for (size_t i = 0; i < bg.size(); ++i) bg[i] = uint8_t((i / 800 + i % 800 / 7) % 256);
    src.Write("bg.png", WriteIndexedPng(800, 600, bg, pal));
    // 90 colours in full RGB: the compiler maps them to indices 0..89.
    Bytes png = testing::RgbaPng(300, 180, [](int x, int y) {
      int k = (x / 10 + y / 20) % 90;
      return std::array<uint8_t, 4>{uint8_t(k * 2), uint8_t(255 - k), uint8_t((k * 37) % 256), 255};
    });
    src.Write("pic.png", png);
    std::string error;
    ReadPng(png, pictureSource, error);
    std::vector<uint8_t> btn(20 * 10, 40);
    // The top row has the key colour 52 and the rest 40, so the drawing test can tell the block's
    // first row from its body.
    for (int x = 0; x < 20; ++x) btn[size_t(x)] = 52;
    src.Write("btn.png", WriteIndexedPng(20, 10, btn, pal));
    src.Write("magazine.txt", "background KLT.PCX bg.png\npicture PIC.PCX pic.png\nbutton FEL0.GFX btn.png\nbutton FEL1.GFX btn.png\n");
    magazine = CompileMagazine(src.path());
  }
  Bytes Library() const { return BuildLibrary(magazine); }
};

TEST(PictureReadBack, PagePictureOnScreenEqualsThePngInPaletteTerms) {
  PictureMagazine m;
  reader::fixture::TestScene scene;
  std::vector<std::pair<std::string, Bytes>> entries;
  for (const auto& e : m.magazine.entries) entries.push_back({e.name, e.bytes});
  scene.OpenLibrary(entries);
  reader::PcxLoader pcx(scene.display, scene.library);
  // Starts at a value other than 0, so that success has to be reported by LoadPcx.
  uint16_t result = 9;
  pcx.LoadPcx(result, common::CountedString<255>("PIC.PCX"), 136, 72, 0, 125, 0, 0, 125, 1);
  ASSERT_EQ(result, 0);
  const auto& dac = scene.Dac();
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 300; ++x) {
      uint8_t v = scene.Pixel(uint32_t(136 + x), uint32_t(72 + y));
      // On screen the picture must stay within its own entries, although the compiled file numbers
      // its colours from 0.
      ASSERT_GE(v, 125);
      ASSERT_LE(v, 250);
      auto want = m.pictureSource.Rgba(size_t(y * 300 + x));
      // Follows each pixel through the DAC, so wrong indices and a wrong palette would both be
      // noticed. The DAC holds six bits, hence the shift.
      for (int c = 0; c < 3; ++c) ASSERT_EQ(dac[v * 3 + size_t(c)], want[size_t(c)] >> 2) << x << "," << y;
    }
}

TEST(PictureReadBack, BackgroundOnScreenIsThePngsIndicesAndPalette) {
  PictureMagazine m;
  reader::fixture::TestScene scene;
  scene.OpenLibrary({{"KLT.PCX", m.magazine.Find("KLT.PCX")->bytes}});
  reader::PcxLoader pcx(scene.display, scene.library);
  uint16_t result = 9;
  pcx.LoadPcx(result, common::CountedString<255>("KLT.PCX"), 0, 0, 0, 255, 0, 0, 0, 0);
  ASSERT_EQ(result, 0);
  // Steps of 7 rows and 3 columns keep the test short and still visit every column group of 7.
  for (uint32_t y = 0; y < 600; y += 7)
    for (uint32_t x = 0; x < 800; x += 3) ASSERT_EQ(scene.Pixel(x, y), uint8_t((y + x / 7) % 256));
  // Checks green, which wraps in the source palette: entry 100 has 300 - 256 = 44, shown as 11.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(scene.Dac()[size_t(i) * 3 + 1], uint8_t(i * 3) >> 2);
}

TEST(PictureReadBack, ButtonFromTheLibraryDrawsTheBlock) {
  PictureMagazine m;
  reader::fixture::TestScene scene;
  scene.OpenLibrary({{"FEL0.GFX", m.magazine.Find("FEL0.GFX")->bytes}, {"FEL1.GFX", m.magazine.Find("FEL1.GFX")->bytes}});
  reader::ImageButton button;
  reader::LoadButton(scene.library, scene.dos(), common::CountedString<12>("FEL0.GFX"), common::CountedString<12>("FEL1.GFX"),
                     32, 544, 52, button);
  // The 4-byte header and 20 x 10 pixels.
  ASSERT_EQ(button.size1, 4 + 200);
  reader::DrawButton(scene.display, 1, button);
  EXPECT_EQ(scene.Pixel(32, 544), 52);
  // The block's last pixel: 32 + 19 and 544 + 9. The next one to the right must still be 0, which
  // shows that drawing stops at the width.
  EXPECT_EQ(scene.Pixel(51, 553), 40);
  EXPECT_EQ(scene.Pixel(52, 553), 0);
  reader::FreeButton(scene.dos(), button);
}

}  // namespace
}  // namespace tools::make
