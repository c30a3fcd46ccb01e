// Row drawing against pixel-by-pixel drawing: the display's row operations, the PCX decoder
// and screen blocks leave the same VRAM, the same bank and the same window changes as the
// single-pixel operations they stand for, at bank granularities from 64 KB down to 1 KB
// and across bank edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "common/library.h"
#include "reader/graphics/graphics_test_support.h"
#include "reader/graphics/pcx.h"
#include "reader/graphics/screen_block.h"

namespace reader {
namespace {

using testing::Int10Spy;
using testing::Screen;

constexpr uint8_t kGranularities[] = {64, 16, 4, 1};

// Screen offset 65536 (the first bank edge) is (736, 81); 131072 is (672, 163).
constexpr uint16_t kEdgeX = 736, kEdgeY = 81;

uint32_t Noise(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 16;
}

// Two screens with the same noise in VRAM; `plain` and `rows` draw the same thing on one
// each, and everything observable must agree.
void ExpectSame(uint8_t granularity_kb, const std::function<void(Display&)>& plain,
                const std::function<void(Display&)>& rows) {
  SCOPED_TRACE(::testing::Message() << granularity_kb << " KB banks");
  static const std::vector<uint8_t> noise = [] {
    std::vector<uint8_t> v(platform::Vga::kVramSize);
    uint32_t seed = 99;
    for (uint8_t& b : v) b = uint8_t(Noise(seed));
    return v;
  }();
  Screen a(granularity_kb), b(granularity_kb);
  std::memcpy(a.machine.vga().vram().data(), noise.data(), noise.size());
  std::memcpy(b.machine.vga().vram().data(), noise.data(), noise.size());
  Int10Spy spy_a(a.machine), spy_b(b.machine);
  plain(a.display);
  rows(b.display);
  EXPECT_EQ(a.display.CurrentBank, b.display.CurrentBank);
  EXPECT_EQ(spy_a.WindowSets(), spy_b.WindowSets());
  EXPECT_EQ(std::memcmp(a.machine.vga().vram().data(), b.machine.vga().vram().data(),
                        platform::Vga::kVramSize), 0)
      << "VRAM differs";
}

struct RowCase {
  const char* what;
  uint16_t x, y;
  uint32_t count;
  uint64_t mask;  // for the masked operations
};

const RowCase kRowCases[] = {
    {"inside one bank", 10, 10, 40, 0x00F0F0F0F1ull},
    {"across the first bank edge", kEdgeX - 20, kEdgeY, 40, 0xFFFFFFFFFFull},
    {"ink only before the edge", kEdgeX - 20, kEdgeY, 40, 0x00000FFFFFull},
    {"ink only after the edge", kEdgeX - 20, kEdgeY, 40, 0xFFFFF00000ull},
    {"no ink", kEdgeX - 20, kEdgeY, 40, 0},
    {"starting on the edge", kEdgeX, kEdgeY, 64, 0x8000000000000001ull},
    {"ending on the edge", kEdgeX - 64, kEdgeY, 64, 0xAAAAAAAAAAAAAAAAull},
    {"x wrapping at 16 bits", 65530, 5, 12, 0x0FFFull},
    {"x wrapping across a bank edge", 65530, 0, 30, 0x3FFFFFFFull},
    {"far below the screen", 100, 60000, 50, 0x3FFFFFFFFFFFFull},
    {"a whole row", 0, 599, 64, ~0ull},
};

TEST(RowOperations, AgreeWithSinglePixels) {
  for (uint8_t g : kGranularities) {
    for (const RowCase& c : kRowCases) {
      SCOPED_TRACE(c.what);
      std::vector<uint8_t> pixels(c.count);
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + 1);
      const uint32_t n = std::min<uint32_t>(c.count, 64);
      auto inked = [&](uint32_t i) { return (c.mask >> i) & 1; };

      ExpectSame(g, [&](Display& d) {
        for (uint32_t i = 0; i < c.count; ++i) d.PutPixel(uint16_t(c.x + i), c.y, pixels[i]);
      }, [&](Display& d) { d.PutRow(c.x, c.y, pixels); });

      ExpectSame(g, [&](Display& d) {
        for (uint32_t i = 0; i < c.count; ++i) d.PutPixel(uint16_t(c.x + i), c.y, 7);
      }, [&](Display& d) { d.FillRow(c.x, c.y, c.count, 7); });

      std::vector<uint8_t> got_a(c.count), got_b(c.count);
      ExpectSame(g, [&](Display& d) {
        for (uint32_t i = 0; i < c.count; ++i) got_a[i] = d.GetPixel(uint16_t(c.x + i), c.y);
      }, [&](Display& d) { d.GetRow(c.x, c.y, got_b); });
      EXPECT_EQ(got_a, got_b);

      ExpectSame(g, [&](Display& d) {
        for (uint32_t i = 0; i < n; ++i)
          if (inked(i)) d.PutPixel(uint16_t(c.x + i), c.y, 9);
      }, [&](Display& d) { d.PutRowMasked(c.x, c.y, c.mask, c.count, 9); });

      ExpectSame(g, [&](Display& d) {
        for (uint32_t i = 0; i < n; ++i)
          if (inked(i)) d.AddPixel(uint16_t(c.x + i), c.y, 23);
      }, [&](Display& d) { d.AddRowMasked(c.x, c.y, c.mask, c.count, 23); });

      ExpectSame(g, [&](Display& d) {
        for (uint32_t i = 0; i < n; ++i)
          if (inked(i)) d.SubPixel(uint16_t(c.x + i), c.y, 23);
      }, [&](Display& d) { d.SubRowMasked(c.x, c.y, c.mask, c.count, 23); });
    }
  }
}

TEST(RowOperations, FillRectAgreesWithSinglePixels) {
  for (uint8_t g : kGranularities) {
    ExpectSame(g, [](Display& d) {
      for (uint32_t y = 70; y < 90; ++y)
        for (uint32_t x = 700; x < 780; ++x) d.PutPixel(uint16_t(x), uint16_t(y), 5);
    }, [](Display& d) { d.FillRect(700, 70, 780, 90, 5); });
  }
}

// The decoder as it was written first: every pixel through PutPixel, data read byte by
// byte from offset 128 to the end of the file.
void PlainPcx(Display& d, const std::vector<uint8_t>& file, uint16_t x, uint16_t y,
              uint8_t skipColour, uint8_t colourOffset) {
  auto word = [&](size_t at) { return uint16_t(file[at] | file[at + 1] << 8); };
  const int32_t w = int32_t(word(8)) - word(4) + 1, h = int32_t(word(10)) - word(6) + 1;
  const uint64_t total = w > 0 && h > 0 ? uint64_t(w) * uint64_t(h) : 0;
  size_t at = 128;
  uint16_t cx = x, cy = y;
  int32_t column = 0;
  uint64_t count = 0;
  while (count < total && at < file.size()) {
    uint8_t value = file[at++], run = 1;
    if (value > 0xC0) {
      run = value & 0x3F;
      if (at >= file.size()) break;
      value = file[at++];
    }
    count += run;
    for (int p = 0; p < run; ++p) {
      const uint8_t colour = uint8_t(value + colourOffset);
      if (colour != skipColour) d.PutPixel(cx, cy, colour);
      cx = uint16_t(cx + 1);
      if (++column >= w) {
        column = 0;
        cx = x;
        cy = uint16_t(cy + 1);
      }
    }
  }
}

struct PcxCase {
  const char* what;
  uint16_t width, height, x, y;
  uint8_t skip, offset;
  std::vector<uint8_t> data;
};

// Random runs (1..63) and single pixels, about `items` of them.
std::vector<uint8_t> RandomData(size_t items, uint32_t seed) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < items; ++i) {
    const uint32_t r = Noise(seed);
    if (r % 3 == 0) {
      out.push_back(uint8_t(0xC1 + r % 63));
      out.push_back(uint8_t(Noise(seed)));
    } else {
      out.push_back(uint8_t(Noise(seed) % 0xC1));
    }
  }
  return out;
}

std::vector<PcxCase> PcxCases() {
  std::vector<PcxCase> cases;
  cases.push_back({"mixed data across the bank edge", 123, 40, kEdgeX - 60, kEdgeY - 20, 255, 0,
                   RandomData(3000, 1)});
  cases.push_back({"the skipped colour in runs and single pixels", 97, 30, 650, 70, 17, 0, {}});
  for (int i = 0; i < 600; ++i) {
    cases.back().data.push_back(uint8_t(i % 5 == 0 ? 0xC9 : (i % 7 == 0 ? 17 : i % 50)));
    if (i % 5 == 0) cases.back().data.push_back(i % 10 == 0 ? 17 : 3);
  }
  cases.push_back({"colours offset and wrapping, skip after the offset", 64, 32, 700, 60, 4, 250,
                   RandomData(900, 2)});
  cases.push_back({"runs longer than the rows", 5, 40, kEdgeX - 2, kEdgeY - 10, 255, 0,
                   {0xFF, 1, 0xFF, 2, 0xC3, 3, 0xFF, 4}});
  cases.push_back({"the last run past the last pixel", 10, 3, 20, 20, 255, 0,
                   {0xDC, 5, 0xFF, 6, 9, 9}});
  cases.push_back({"x wrapping at 16 bits", 40, 8, 65520, 100, 255, 0, RandomData(200, 3)});
  cases.push_back({"data running dry", 300, 200, 0, 0, 255, 0, RandomData(50, 4)});
  cases.push_back({"empty window", 0, 0, 0, 0, 255, 0, RandomData(50, 5)});
  // 2047 single pixels, then a run whose colour byte is the first of the second refill.
  PcxCase split{"a run split between two buffer refills", 800, 10, 0, kEdgeY - 2, 255, 0, {}};
  for (int i = 0; i < 2047; ++i) split.data.push_back(uint8_t(i % 0xC0));
  split.data.push_back(0xE0);
  split.data.push_back(77);
  for (int i = 0; i < 4000; ++i) split.data.push_back(uint8_t(i % 0xC0));
  cases.push_back(split);
  cases.push_back({"a whole screen", 800, 600, 0, 0, 255, 0, RandomData(200000, 6)});
  return cases;
}

TEST(PcxDecoder, DrawsAsPixelByPixel) {
  for (const PcxCase& c : PcxCases()) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> file =
        testing::MakePcx(0, 0, uint16_t(c.width - 1), uint16_t(c.height - 1), c.data,
                         testing::RampPalette());
    for (uint8_t g : {uint8_t(64), uint8_t(4), uint8_t(1)}) {
      ExpectSame(g, [&](Display& d) { PlainPcx(d, file, c.x, c.y, c.skip, c.offset); },
                 [&](Display& d) {
                   testing::ScratchDrive drive(d.machine());
                   drive.Write("P.PCX", file);
                   common::Library library(d.machine());
                   PcxLoader loader(d, library);
                   uint16_t result = 9;
                   loader.LoadPcx(result, common::CountedString<255>("P.PCX"), c.x, c.y, 0, 255,
                                  255, c.skip, c.offset, 1);
                   EXPECT_EQ(result, 0);
                 });
    }
  }
}

TEST(ScreenBlocks, SaveAndPutAgreeWithSinglePixels) {
  struct Case {
    const char* what;
    uint16_t x1, y1, x2, y2;
    size_t bytes;  // the block's span (short ones take what fits)
  } cases[] = {
      {"across the bank edge", kEdgeX - 30, kEdgeY - 5, kEdgeX + 30, kEdgeY + 5, 4 + 600},
      {"a block too short for its rows", kEdgeX - 30, kEdgeY - 5, kEdgeX + 30, kEdgeY + 5, 4 + 317},
      {"wrapping at 16 bits of x", 65530, 3, 65535, 9, 4 + 30},
      {"only a header", 0, 0, 10, 10, 4},
  };
  for (uint8_t g : kGranularities) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const uint16_t w = uint16_t(c.x2 - c.x1), h = uint16_t(c.y2 - c.y1);
      std::vector<uint8_t> a(c.bytes, 0xEE), b(c.bytes, 0xEE);
      ExpectSame(g, [&](Display& d) {
        a[0] = uint8_t(w), a[1] = uint8_t(w >> 8), a[2] = uint8_t(h), a[3] = uint8_t(h >> 8);
        size_t at = 4;
        for (uint32_t r = 0; r < h; ++r)
          for (uint32_t col = 0; col < w && at < a.size(); ++col, ++at)
            a[at] = d.GetPixel(uint16_t(c.x1 + col), uint16_t(c.y1 + r));
        at = 4;
        for (uint32_t r = 0; r < h; ++r)
          for (uint32_t col = 0; col < w && at < a.size(); ++col, ++at)
            d.PutPixel(uint16_t(c.x1 + 3 + col), uint16_t(c.y1 + 2 + r), a[at]);
      }, [&](Display& d) {
        SaveBlock(d, c.x1, c.y1, c.x2, c.y2, b);
        PutBlock(d, uint16_t(c.x1 + 3), uint16_t(c.y1 + 2), b);
      });
      EXPECT_EQ(a, b);
    }
  }
}

}  // namespace
}  // namespace reader
