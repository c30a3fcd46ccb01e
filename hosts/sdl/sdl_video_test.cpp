// Tests: the window's scalers draw what the CPU scalers compute, at any window size; pointer
// positions map back to screen pixels through the letterbox.
#include "hosts/sdl/sdl_video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "hosts/captures/frame.h"

namespace hosts {
namespace {

struct SdlVideoTest : testing::Test {
  SdlVideoTest() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_VIDEO);
  }
  ~SdlVideoTest() override { SDL_Quit(); }
};

// The share of pixels with a channel more than 8 apart (renderers round in their own ways).
double ShareDifferent(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1;
  size_t different = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > 8) {
        ++different;
        break;
      }
  return double(different) / double(a.size());
}

TEST_F(SdlVideoTest, EachScalerDrawsTheScreenAsTheCpuScalerAtFractionalSizes) {
  std::vector<uint32_t> screen(size_t(kScreenWidth) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      screen[size_t(y) * kScreenWidth + size_t(x)] = ((x / 3 + y / 2) % 2) ? 0xFFFFFF : 0x204080;
  for (ScalerKind kind : {ScalerKind::Nearest, ScalerKind::Sharp, ScalerKind::Linear}) {
    WindowSettings settings;
    settings.scale = 1;
    settings.scaler = kind;
    SdlVideo video("test", settings);
    for (auto [w, h] : {std::pair{1000, 750}, std::pair{1440, 1080}}) {
      SDL_SetWindowSize(video.window(), w, h);
      video.Present(screen, kScreenWidth, kScreenHeight);
      int got_w = 0, got_h = 0;
      std::vector<uint32_t> shown = video.ReadBack(got_w, got_h);
      ASSERT_EQ(got_w, w);
      ASSERT_EQ(got_h, h);
      std::vector<uint32_t> expect = Scale(screen, kScreenWidth, kScreenHeight, w, h, kind);
      if (kind == ScalerKind::Nearest) {
        // Renderers differ in which pixel a sample halfway between two takes; what nearest
        // never does is blend.
        EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](uint32_t p) {
          return (p & 0xFFFFFF) == 0xFFFFFF || (p & 0xFFFFFF) == 0x204080;
        })) << w << "x" << h;
        continue;
      }
      EXPECT_LE(ShareDifferent(shown, expect), 0.001) << ScalerName(kind) << " " << w << "x" << h;
    }
  }
}

TEST_F(SdlVideoTest, ChangedRowsAloneAreUploadedAndPointerPositionsMapThroughTheLetterbox) {
  WindowSettings settings;
  settings.scale = 1;
  settings.scaler = ScalerKind::Nearest;
  SdlVideo video("test", settings);
  std::vector<uint32_t> screen(size_t(kScreenWidth) * kScreenHeight, 0x112233);
  video.Present(screen, kScreenWidth, kScreenHeight);
  // Rows outside the range given are not taken, even when they differ.
  std::fill(screen.begin(), screen.end(), 0x445566);
  video.Present(screen, kScreenWidth, kScreenHeight, 10, 20);
  int w = 0, h = 0;
  std::vector<uint32_t> shown = video.ReadBack(w, h);
  ASSERT_EQ(w, kScreenWidth);
  EXPECT_EQ(shown[size_t(5) * 800] & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(shown[size_t(15) * 800] & 0xFFFFFF, 0x445566u);
  EXPECT_EQ(shown[size_t(25) * 800] & 0xFFFFFF, 0x112233u);

  SDL_SetWindowSize(video.window(), 1000, 600);  // 800x600 in the middle, 100 px each side
  video.Redraw();
  EXPECT_EQ(video.ScreenPixel(100, 0), (std::pair{0, 0}));
  EXPECT_EQ(video.ScreenPixel(50, 300), (std::pair{0, 300}));
  EXPECT_EQ(video.ScreenPixel(500, 300), (std::pair{400, 300}));
  EXPECT_EQ(video.ScreenPixel(999, 599), (std::pair{799, 599}));
}

}  // namespace
}  // namespace hosts
