// klt-make palette: every colour of the background gets a readable text colour 23 above it,
// outside the page pictures' entries, and the check of the compiled background is clean.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tools/klt-make/klt_make_test_support.h"
#include "tools/klt-make/palette.h"
#include "tools/klt-make/picture.h"

namespace tools::make {
namespace {

// A photograph-like picture: a sky gradient, hills, a sun and fine noise.
Image Landscape() {
  Image image;
  image.width = 800;
  image.height = 600;
  uint32_t seed = 1;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      seed = seed * 1664525u + 1013904223u;
      double n = ((seed >> 24) - 128) / 2048.0;
      double hill = 380 + 60 * std::sin(x / 90.0) + 25 * std::sin(x / 23.0);
      double r, g, b;
      if (y < hill) {
        double t = y / hill;
        r = 0.25 + 0.6 * t, g = 0.35 + 0.45 * t, b = 0.75 - 0.2 * t;
        double d = std::hypot(x - 620, y - 140);
        if (d < 60) r = g = 1.0, b = 0.8;
      } else {
        double t = (y - hill) / 220.0;
        r = 0.15 - 0.1 * t, g = 0.45 - 0.25 * t, b = 0.12;
      }
      for (double v : {r, g, b}) image.pixels.push_back(uint8_t(std::lround(std::clamp(v + n, 0.0, 1.0) * 255)));
      image.pixels.push_back(255);
    }
  return image;
}

TEST(TextPaletteDesign, EveryColourHasAReadableTextColourAbove) {
  TextPalette p = DesignTextPalette(Landscape(), false);
  ASSERT_EQ(p.pixels.size(), 800u * 600u);
  std::set<int> used(p.pixels.begin(), p.pixels.end());
  EXPECT_LE(int(used.size()), kTextPaletteBases);
  EXPECT_EQ(int(used.size()), p.colours);
  double lowest = 21;
  for (int b : used) {
    EXPECT_TRUE(b <= 20 || (b >= 56 && b <= 78)) << b;
    lowest = std::min(lowest, ContrastRatio(p.palette[size_t(b)], p.palette[size_t(b + 23)]));
  }
  EXPECT_DOUBLE_EQ(lowest, p.lowestContrast);
  EXPECT_GE(p.lowestContrast, 4.0);
  EXPECT_EQ(p.palette[55], (Rgb{255, 255, 255}));
  // All colours are exact DAC colours.
  for (const Rgb& c : p.palette)
    for (uint8_t v : c) EXPECT_EQ(v, Full8(Dac6(v)));

  // As the background of a magazine, --check finds nothing to say about it.
  testing::MagazineFixture fx;
  fx.src.Write("bg.png", WriteIndexedPng(800, 600, p.pixels, {p.palette.begin(), p.palette.end()}));
  EXPECT_TRUE(fx.Findings().empty()) << fx.Findings()[0];
}

TEST(TextPaletteDesign, TheChosenTextColoursAreUsed) {
  TextPalette p = DesignTextPalette(Landscape(), true, Rgb{255, 255, 0}, Rgb{0, 0, 128});
  for (int b : std::set<int>(p.pixels.begin(), p.pixels.end())) {
    Rgb t = p.palette[size_t(b + 23)];
    EXPECT_TRUE(t == (Rgb{255, 255, 0}) || t == (Rgb{0, 0, 130})) << b;
  }
}

}  // namespace
}  // namespace tools::make
