// Tests of screen blocks: sizes, save and put, extents, and blocks that do not fit their span.
#include "reader/graphics/screen_block.h"

#include <gtest/gtest.h>

#include <vector>

#include "reader/graphics/graphics_test_support.h"

namespace reader {
namespace {

using testing::Screen;
using Bytes = std::vector<uint8_t>;

TEST(ScreenBlock, BlockSizeCountsBothCorners) {
  struct Case {
    uint16_t x1, y1, x2, y2, size;
  };
  const Case cases[] = {
      {0, 0, 9, 9, 104},
      {100, 50, 101, 51, 8},
      {36, 80, 356, 280, 64525},  // the page picture at scale 1
      {5, 5, 5, 5, 5},
      {0, 0, 799, 0, 804},
      // Products past the range of int: 16-bit results, no signed overflow.
      {0, 0, 46340, 46340, 4637},
      {0, 0, 65534, 65534, 5},
      {10, 0, 9, 0, 4},  // a right edge one left of the left one: width 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlockSize(c.x1, c.y1, c.x2, c.y2), c.size) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

TEST(ScreenBlock, SaveThenPutAtTheCornerLeavesTheScreenUnchanged) {
  Screen s;
  for (uint32_t i = 0; i < 800 * 600; ++i) s.machine.vga().vram()[i] = uint8_t(i * 7 + i / 800);
  const Bytes before(s.machine.vga().vram().begin(), s.machine.vga().vram().end());
  // 320 x 200 across several banks, as a page picture's background.
  Bytes block(BlockSize(400, 80, 720, 280));
  SaveBlock(s.display, 400, 80, 720, 280, block);
  uint16_t w, h;
  BlockExtent(block, w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(block[4], before[80 * 800 + 400]);
  EXPECT_EQ(block[4 + 199 * 320 + 319], before[279 * 800 + 719]);
  s.display.FillRect(400, 80, 720, 280, 0);
  PutBlock(s.display, 400, 80, block);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), s.machine.vga().vram().begin()));
}

TEST(ScreenBlock, PutDrawsEveryPixelColourZeroIncluded) {
  Screen s;
  s.FillVram(5);
  const Bytes block = {2, 0, 2, 0, 0, 9, 0, 9};
  PutBlock(s.display, 10, 20, block);
  EXPECT_EQ(s.Vram(10, 20), 0);
  EXPECT_EQ(s.Vram(10, 21), 0);
  EXPECT_EQ(s.Vram(11, 20), 9);
  EXPECT_EQ(s.Vram(11, 21), 9);
  EXPECT_EQ(s.Vram(12, 20), 5);
  EXPECT_EQ(s.Vram(10, 22), 5);
}

TEST(ScreenBlock, OnePixelBlock) {
  Screen s;
  s.Vram(100, 50) = 42;
  Bytes block(BlockSize(100, 50, 101, 51), 0xEE);
  SaveBlock(s.display, 100, 50, 101, 51, block);
  EXPECT_EQ(block, (Bytes{1, 0, 1, 0, 42, 0xEE, 0xEE, 0xEE}));
}

TEST(ScreenBlock, EmptyBlocksDrawNothing) {
  for (const Bytes& block : {Bytes{0, 0, 5, 0}, Bytes{5, 0, 0, 0}, Bytes{}, Bytes{3, 0}}) {
    Screen s;
    s.FillVram(5);
    PutBlock(s.display, 0, 0, block);
    for (uint8_t v : s.machine.vga().vram()) ASSERT_EQ(v, 5);
  }
}

TEST(ScreenBlock, ExtentIsTheFirstTwoWords) {
  uint16_t w = 1, h = 1;
  BlockExtent(Bytes{0x34, 0x12, 0x78, 0x56, 0xFF}, w, h);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(h, 0x5678);
  BlockExtent(Bytes{1, 2, 3}, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST(ScreenBlock, NothingIsReadOrWrittenBeyondTheSpan) {
  Screen s;
  for (uint32_t i = 0; i < 800 * 10; ++i) s.machine.vga().vram()[i] = uint8_t(i);
  // Saving 4 x 2 into room for 5 pixels: the header and the first five, the canary intact.
  Bytes room(4 + 5 + 1, 0xCC);
  SaveBlock(s.display, 0, 0, 4, 2, std::span(room).first(9));
  EXPECT_EQ(room, (Bytes{4, 0, 2, 0, 0, 1, 2, 3, 32, 0xCC}));  // (0, 1) holds 800 mod 256
  // A block that claims 100 x 100 but holds 3 pixels draws those 3.
  s.FillVram(5);
  PutBlock(s.display, 0, 0, Bytes{100, 0, 100, 0, 1, 2, 3});
  EXPECT_EQ(s.Vram(0, 0), 1);
  EXPECT_EQ(s.Vram(2, 0), 3);
  EXPECT_EQ(s.Vram(3, 0), 5);
  EXPECT_EQ(s.Vram(0, 1), 5);
  // A span too short for the header stores nothing.
  Bytes tiny = {0xCC, 0xCC, 0xCC};
  SaveBlock(s.display, 0, 0, 1, 1, tiny);
  EXPECT_EQ(tiny, (Bytes{0xCC, 0xCC, 0xCC}));
}

}  // namespace
}  // namespace reader
