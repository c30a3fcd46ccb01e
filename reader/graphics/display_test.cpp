// Tests of the display: bank switching, pixel operations, rectangle fill, palettes and fade.
#include "reader/graphics/display.h"

#include <gtest/gtest.h>

#include "reader/graphics/graphics_test_support.h"

namespace reader {
namespace {

using testing::Int10Spy;
using testing::Screen;

// Pairs a window granularity with the position where bank 1 must be mapped. The position has to
// equal the factor that Screen derives as 64 / granularity_kb, so 4 KB units put bank 1 at
// position 16.
struct BankCase {
  uint8_t granularity_kb;
  uint16_t bank1_position;  // window position of bank 1 = BankFactor
};

class BankSwitch : public ::testing::TestWithParam<BankCase> {};

// Pixel (735, 81) lies at 81 * 800 + 735 = 65535, the last byte one 64 KB bank can reach, so its
// right-hand neighbour needs a switch in the middle of a row.
TEST_P(BankSwitch, TheLastByteOfBankZeroAndTheFirstOfBankOne) {
  Screen s(GetParam().granularity_kb);
  Int10Spy spy(s.machine);
  s.display.PutPixel(735, 81, 17);  // offset FFFFh: bank 0 (the first operation always maps)
  using Sets = std::vector<std::pair<uint16_t, uint16_t>>;
  // One bank switch logs two pairs, because windows 0 and 1 are both moved to the same position.
  EXPECT_EQ(spy.WindowSets(), (Sets{{0, 0}, {1, 0}}));
  s.display.PutPixel(736, 81, 18);  // offset 10000h: bank 1 at window address 0
  EXPECT_EQ(spy.WindowSets(),
            (Sets{{0, 0}, {1, 0}, {0, GetParam().bank1_position}, {1, GetParam().bank1_position}}));
  EXPECT_EQ(s.display.CurrentBank, 1);
  EXPECT_EQ(s.machine.vga().vram()[0xFFFF], 17);
  EXPECT_EQ(s.machine.vga().vram()[0x10000], 18);
  EXPECT_EQ(s.display.GetPixel(735, 81), 17);
  EXPECT_EQ(s.display.GetPixel(736, 81), 18);
  // Back to bank 0 and on to bank 1 again: two more switches; the cached bank costs none.
  EXPECT_EQ(spy.WindowSets().size(), 8u);
  // Offset 10001h is still in bank 1, which the second GetPixel left mapped, so the log must not
  // grow.
  s.display.PutPixel(737, 81, 19);
  EXPECT_EQ(spy.WindowSets().size(), 8u);
}

TEST_P(BankSwitch, BankThreeIsMappedAtThreeTimesTheFactor) {
  Screen s(GetParam().granularity_kb);
  Int10Spy spy(s.machine);
  s.display.SetBank(3);
  // The expected positions are 3, 48 and 192 for the three granularities; the cast is there
  // because the product is an int.
  const uint16_t p = uint16_t(3 * GetParam().bank1_position);
  using Sets = std::vector<std::pair<uint16_t, uint16_t>>;
  EXPECT_EQ(spy.WindowSets(), (Sets{{0, p}, {1, p}}));
}

INSTANTIATE_TEST_SUITE_P(Granularity, BankSwitch,
                         ::testing::Values(BankCase{64, 1}, BankCase{4, 16}, BankCase{1, 64}),
                         [](const auto& test) {
                           // The uint8_t is promoted to int here, so the suffix reads "64KB" and
                           // not a character with that code.
                           return std::to_string(test.param.granularity_kb) + "KB";
                         });

TEST(Display, PixelsBeyondTheVisibleScreenLieInVideoMemoryBelowIt) {
  Screen s;
  // Coordinates are not clipped: offset 0 * 800 + 800 is also the offset of pixel (0, 1).
  s.display.PutPixel(800, 0, 3);   // runs into the next row
  s.display.PutPixel(0, 601, 4);   // below the picture
  EXPECT_EQ(s.Vram(0, 1), 3);
  EXPECT_EQ(s.machine.vga().vram()[601 * 800], 4);
}

TEST(Display, AddAndSubtractWrapModulo256) {
  struct Case {
    uint8_t pixel, amount;
    bool add;
    uint8_t expected;
  };
  // Sums and differences keep their low eight bits: 250 + 10 = 260 becomes 4, and 3 - 5 = -2
  // becomes 254.
  const Case cases[] = {{250, 10, true, 4}, {3, 5, false, 254}, {0, 23, true, 23},
                        {23, 23, false, 0}, {255, 1, true, 0},  {0, 1, false, 255}};
  for (const Case& c : cases) {
    Screen s;
    s.display.PutPixel(400, 300, c.pixel);
    if (c.add)
      s.display.AddPixel(400, 300, c.amount);
    else
      s.display.SubPixel(400, 300, c.amount);
    EXPECT_EQ(s.Vram(400, 300), c.expected) << int(c.pixel) << (c.add ? " + " : " - ") << int(c.amount);
  }
}

TEST(Display, FillRectCrossesABankBoundaryInsideARow) {
  for (uint8_t kb : std::initializer_list<uint8_t>{64, 4, 1}) {
    Screen s(kb);
    s.FillVram(9);
    s.display.FillRect(730, 80, 742, 83, 5);  // row 81 crosses offset 10000h at x = 736
    // The scan goes beyond the rectangle on every side, so it also shows that column 742 and row
    // 83, the exclusive ends, keep the background value 9.
    for (uint32_t y = 79; y <= 83; ++y)
      for (uint32_t x = 728; x <= 743; ++x) {
        const bool inside = x >= 730 && x < 742 && y >= 80 && y < 83;
        ASSERT_EQ(s.Vram(x, y), inside ? 5 : 9) << kb << " KB, (" << x << ", " << y << ")";
      }
  }
}

TEST(Display, FillRectMapsOnlyWhereTheBankChanges) {
  Screen s;
  Int10Spy spy(s.machine);
  s.display.FillRect(730, 80, 742, 83, 5);  // bank 0, then 1 in row 81, then 0 and 1 in row 82
  using Sets = std::vector<std::pair<uint16_t, uint16_t>>;
  // Two switches suffice: row 80 and the start of row 81 lie below offset 65536, the rest of row
  // 81 is in bank 1, and row 82 starts at 82 * 800 + 730 = 66330, already in that bank.
  EXPECT_EQ(spy.WindowSets(), (Sets{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

TEST(Display, EmptyRectanglesDrawNothing) {
  Screen s;
  s.FillVram(9);
  // The three calls cover zero width, zero height and both corners reversed; scanning all of VRAM
  // afterwards catches a stray write anywhere, not just near the rectangle.
  s.display.FillRect(10, 10, 10, 20, 1);
  s.display.FillRect(10, 10, 20, 10, 1);
  s.display.FillRect(20, 20, 10, 10, 1);
  for (uint8_t v : s.machine.vga().vram()) ASSERT_EQ(v, 9);
}

TEST(Display, ClearPaletteExcludesTheLastIndex) {
  struct Case {
    uint8_t first, last;
    int cleared_from, cleared_to;  // inclusive; to < from: none
  };
  // The end is exclusive, so {0, 255} leaves entry 255 alone, while equal or reversed bounds clear
  // nothing.
  const Case cases[] = {{0, 255, 0, 254}, {0, 21, 0, 20}, {7, 7, 7, 6}, {9, 3, 9, 8}};
  for (const Case& c : cases) {
    Screen s;
    const Palette dac = s.machine.vga().dac();
    s.display.WorkingPalette.fill(33);
    s.display.ClearPalette(c.first, c.last);
    for (int i = 0; i < 768; ++i) {
      // Three bytes make an entry: for {0, 21}, byte 62 belongs to entry 20 and is cleared, byte
      // 63 starts entry 21 and stays.
      const int entry = i / 3;
      const bool cleared = entry >= c.cleared_from && entry <= c.cleared_to;
      ASSERT_EQ(s.display.WorkingPalette[size_t(i)], cleared ? 0 : 33)
          << "ClearPalette(" << int(c.first) << ", " << int(c.last) << ") entry " << entry;
    }
    EXPECT_EQ(s.machine.vga().dac(), dac);  // nothing uploaded
  }
}

TEST(Display, UploadPaletteIsOneBurstFromIndexZero) {
  Screen s;
  // Values stay within the DAC's six bits, so the DAC can be compared directly with the working
  // palette afterwards.
  for (int i = 0; i < 768; ++i) s.display.WorkingPalette[size_t(i)] = uint8_t(i % 64);
  s.machine.ports().RecordWrites(true);
  const uint64_t before = s.machine.now_ns();
  s.display.UploadPalette();
  const auto& w = s.machine.ports().recorded();
  // One write of the start index to 3C8h, then 768 colour bytes to 3C9h, where the index advances
  // by itself after each triple.
  ASSERT_EQ(w.size(), 769u);
  EXPECT_EQ(w[0], (platform::PortBus::Write{0x3C8, 0}));
  for (int i = 0; i < 768; ++i) ASSERT_EQ(w[size_t(i) + 1], (platform::PortBus::Write{0x3C9, uint8_t(i % 64)}));
  EXPECT_EQ(s.machine.vga().dac(), s.display.WorkingPalette);
  // This is the machine's simulated clock, so an exact match means the upload spends time on its
  // port writes and on nothing else.
  EXPECT_EQ(s.machine.now_ns() - before, 769 * platform::Machine::kPortAccessNs);
}

TEST(Display, WaitRetraceReturnsInsideTheRetrace) {
  Screen s;
  s.machine.Advance(platform::Vga::kFrameNs / 2);
  s.display.WaitRetrace();
  EXPECT_TRUE(s.machine.vga().InVerticalRetrace(s.machine.now_ns()));
  const uint64_t t = s.machine.now_ns();
  s.display.WaitRetrace();  // still in the same retrace: returns at once
  // Waiting for the next retrace instead would cost most of a frame, far more than this bound.
  EXPECT_LT(s.machine.now_ns() - t, platform::Vga::kRetraceNs);
}

// Passes of a fade, counted as uploads (writes of the DAC index).
int FadePasses(Screen& s, uint8_t first, uint8_t last, uint8_t waits) {
  s.machine.ports().RecordWrites(true);
  // Drops anything recorded earlier, so only the uploads of this fade are counted.
  s.machine.ports().recorded().clear();
  s.display.FadePalette(first, last, waits);
  int passes = 0;
  for (const auto& w : s.machine.ports().recorded()) passes += w.port == 0x3C8;
  return passes;
}

TEST(Display, FadePassCounts) {
  struct Case {
    const char* what;
    uint8_t working, target, first, last, waits;
    int passes;
  };
  // The expected count is the largest distance within the range plus one: 30 to 40 takes 11
  // passes. With nothing to change, or a reversed range, one pass and its upload still happen.
  const Case cases[] = {
      {"equal palettes", 20, 20, 0, 255, 1, 1},
      {"first above last", 0, 63, 5, 2, 1, 1},
      {"black to full", 0, 63, 0, 255, 1, 64},
      {"full to black", 63, 0, 0, 255, 0, 64},
      {"ten steps", 30, 40, 0, 255, 2, 11},
      {"one entry", 0, 7, 9, 9, 1, 8},
  };
  for (const Case& c : cases) {
    Screen s;
    s.display.WorkingPalette.fill(c.working);
    s.display.TargetPalette.fill(c.target);
    EXPECT_EQ(FadePasses(s, c.first, c.last, c.waits), c.passes) << c.what;
    for (int i = 0; i < 768; ++i) {
      // Unlike in ClearPalette, the last index is included here, so {9, 9} fades one entry.
      const bool in_range = c.first <= c.last && i / 3 >= c.first && i / 3 <= c.last;
      ASSERT_EQ(s.display.WorkingPalette[size_t(i)], in_range ? c.target : c.working) << c.what;
    }
    EXPECT_EQ(s.machine.vga().dac(), s.display.WorkingPalette) << c.what;
  }
}

TEST(Display, AFadeTakesOneFramePerPassWithOneWait) {
  Screen s;
  s.display.TargetPalette.fill(63);
  const uint64_t start = s.machine.now_ns();
  s.display.FadePalette(0, 255, 1);
  // 64 passes, each waiting for a retrace that the previous upload outlasted.
  const uint64_t frames = (s.machine.now_ns() - start) / platform::Vga::kFrameNs;
  // The division drops a partial frame, and the first wait may be shorter than a full frame, so 64
  // passes may measure as 63 frames.
  EXPECT_GE(frames, 63u);
  EXPECT_LE(frames, 64u);
}

TEST(Display, FadeMovesEachValueOneStepPerPass) {
  Screen s;
  s.display.WorkingPalette[0] = 10;
  s.display.TargetPalette[0] = 12;
  s.display.WorkingPalette[1] = 12;
  s.display.TargetPalette[1] = 10;
  // Red climbs from 10 to 12 while green falls from 12 to 10 in the same passes: two steps plus
  // the final pass make 3. Larger steps would give a lower count.
  EXPECT_EQ(FadePasses(s, 0, 0, 0), 3);
  EXPECT_EQ(s.display.WorkingPalette[0], 12);
  EXPECT_EQ(s.display.WorkingPalette[1], 10);
}

}  // namespace
}  // namespace reader
