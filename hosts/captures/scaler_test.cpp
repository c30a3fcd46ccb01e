// Tests: where the picture goes in a window, and what each scaler makes of thin strokes.
#include "hosts/captures/scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace hosts {
namespace {

TEST(Scaler, PictureRectKeepsFourToThreeCentredOrWholeFactors) {
  struct Case {
    int w, h;
    bool integer;
    Rect rect;
  } cases[] = {
      {800, 600, false, {0, 0, 800, 600}},     {1000, 750, false, {0, 0, 1000, 750}},
      {1920, 1080, false, {240, 0, 1440, 1080}}, {1000, 1000, false, {0, 125, 1000, 750}},
      {1920, 1080, true, {560, 240, 800, 600}}, {1700, 1300, true, {50, 50, 1600, 1200}},
      {640, 480, true, {-80, -60, 800, 600}},  {0, 0, false, {0, 0, 1, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureRect(c.w, c.h, c.integer), c.rect) << c.w << "x" << c.h << " " << c.integer;
}

TEST(Scaler, SharpFactorsReachTheSizeAndWindowScaleFitsTheScreen) {
  EXPECT_EQ(SharpFactors(800, 600, 1000, 750, 8192).x, 2);
  EXPECT_EQ(SharpFactors(800, 600, 1440, 1080, 8192).y, 2);
  EXPECT_EQ(SharpFactors(800, 600, 800, 600, 8192).x, 1);
  EXPECT_EQ(SharpFactors(720, 400, 1000, 750, 8192).x, 2);
  EXPECT_EQ(SharpFactors(720, 400, 1000, 750, 8192).y, 2);
  EXPECT_EQ(SharpFactors(800, 600, 7680, 5760, 4096).x, 5);  // capped by the texture size
  EXPECT_EQ(LargestFittingScale(1920, 1040), 1);  // 1080p less a panel: 2x would not fit
  EXPECT_EQ(LargestFittingScale(2560, 1400), 2);
  EXPECT_EQ(LargestFittingScale(3840, 2100), 3);
  EXPECT_EQ(LargestFittingScale(640, 480), 1);
}

// One white column of the source at `column`, the rest black, scaled by each scaler: the
// brightness it gives a row (in output pixels' worth) and how many output pixels it touches.
struct Stroke {
  double weight = 0;
  int width = 0;
};
Stroke ScaledColumn(int column, int dst_w, int dst_h, ScalerKind kind) {
  constexpr int kRows = 4;  // a band of the screen is enough: the columns decide
  std::vector<uint32_t> src(800 * kRows, 0);
  for (int y = 0; y < kRows; ++y) src[size_t(y) * 800 + size_t(column)] = 0xFFFFFF;
  std::vector<uint32_t> out = Scale(src, 800, kRows, dst_w, dst_h, kind);
  EXPECT_EQ(out.size(), size_t(dst_w) * size_t(dst_h));
  Stroke s;
  size_t row = size_t(dst_h / 2) * size_t(dst_w);
  for (int x = 0; x < dst_w; ++x) {
    uint32_t g = (out[row + size_t(x)] >> 8) & 0xFF;
    s.weight += g / 255.0;
    s.width += g != 0;
  }
  return s;
}

TEST(Scaler, SharpKeepsStrokesEvenAndNarrowAtFractionalScales) {
  for (double scale : {1.25, 1.8}) {
    int w = int(800 * scale), h = int(std::lround(4 * scale));
    double spread[3] = {0, 0, 0};
    int widest[3] = {0, 0, 0};
    for (int column = 300; column < 340; ++column) {
      for (ScalerKind kind : {ScalerKind::Nearest, ScalerKind::Sharp, ScalerKind::Linear}) {
        Stroke s = ScaledColumn(column, w, h, kind);
        int k = int(kind);
        spread[k] = std::max(spread[k], std::fabs(s.weight - scale));
        widest[k] = std::max(widest[k], s.width);
      }
    }
    int nearest = int(ScalerKind::Nearest), sharp = int(ScalerKind::Sharp),
        linear = int(ScalerKind::Linear);
    // Nearest: strokes of one or two pixels, a whole pixel off at 1.25x.
    EXPECT_GE(spread[nearest], 0.7) << scale;
    // Sharp: every stroke as bright as its share, within a fifth of a pixel...
    EXPECT_LE(spread[sharp], 0.2) << scale;
    EXPECT_LT(spread[sharp], spread[nearest]) << scale;
    // ... and never wider than the whole factor's run plus one blended pixel.
    EXPECT_LE(widest[sharp], int(std::ceil(scale)) + 1) << scale;
    // Linear blurs wider.
    EXPECT_GT(widest[linear], widest[sharp]) << scale;
  }
}

TEST(Scaler, AtWholeFactorsSharpIsNearest) {
  std::vector<uint32_t> src(800 * 600);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  EXPECT_EQ(Scale(src, 800, 600, 1600, 1200, ScalerKind::Sharp),
            Scale(src, 800, 600, 1600, 1200, ScalerKind::Nearest));
  EXPECT_TRUE(Scale(src, 800, 600, 0, 10, ScalerKind::Sharp).empty());
  EXPECT_EQ(ScalerNamed("sharp"), ScalerKind::Sharp);
  EXPECT_EQ(ScalerNamed("bicubic"), std::nullopt);
}

}  // namespace
}  // namespace hosts
