// Row drawing against pixel-by-pixel drawing: the display's row operations, the PCX decoder
// and screen blocks leave the same VRAM, the same bank and the same window changes as the
// single-pixel operations they stand for, at bank granularities from 64 KB down to 1 KB
// and across bank edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "common/library.h"
#include "reader/graphics/graphics_test_support.h"
#include "reader/graphics/pcx.h"
#include "reader/graphics/screen_block.h"
#include "tools/lib/library_writer.h"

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

const std::vector<uint8_t>& NoiseVram() {
  static const std::vector<uint8_t> noise = [] {
    std::vector<uint8_t> v(platform::Vga::kVramSize);
    uint32_t seed = 99;
    for (uint8_t& b : v) b = uint8_t(Noise(seed));
    return v;
  }();
  return noise;
}

// What two screens must agree on: VRAM, the cached bank, the window positions set and, with
// `changes`, what the hosts' change tracking reports since the generations given.
void ExpectAgree(Screen& a, Screen& b, const Int10Spy& spy_a, const Int10Spy& spy_b,
                 bool changes, uint64_t since_a, uint64_t since_b) {
  EXPECT_EQ(a.display.CurrentBank, b.display.CurrentBank);
  EXPECT_EQ(spy_a.WindowSets(), spy_b.WindowSets());
  EXPECT_EQ(std::memcmp(a.machine.vga().vram().data(), b.machine.vga().vram().data(),
                        platform::Vga::kVramSize), 0)
      << "VRAM differs";
  if (changes) {
    EXPECT_TRUE(testing::ChangesSince(a.machine.vga(), since_a) ==
                testing::ChangesSince(b.machine.vga(), since_b))
        << "the change tracking differs";
  }
}

// Two screens with the same noise in VRAM; `plain` and `rows` draw the same thing on one
// each, and everything observable must agree (the change tracking too with `changes`: the
// run operations mark a whole run where one of its bytes changes, single pixels only the
// bytes that changed).
void ExpectSame(uint8_t granularity_kb, const std::function<void(Display&)>& plain,
                const std::function<void(Display&)>& rows, bool changes = false,
                uint8_t bank_factor = 0) {
  SCOPED_TRACE(::testing::Message() << granularity_kb << " KB banks");
  Screen a(granularity_kb), b(granularity_kb);
  if (bank_factor != 0) a.bankFactor = b.bankFactor = bank_factor;  // banks not a bank apart
  std::memcpy(a.machine.vga().vram().data(), NoiseVram().data(), NoiseVram().size());
  std::memcpy(b.machine.vga().vram().data(), NoiseVram().data(), NoiseVram().size());
  Int10Spy spy_a(a.machine), spy_b(b.machine);
  const uint64_t since_a = a.machine.vga().generation(), since_b = b.machine.vga().generation();
  plain(a.display);
  rows(b.display);
  ExpectAgree(a, b, spy_a, spy_b, changes, since_a, since_b);
}

// The display's direct view of VRAM against the window's run operations: `draw` on a screen
// as it is and on one behind a RunsOnlyWindow (both with the same noise, both prepared by
// `prepare`) must agree in everything, the change tracking included.
void ExpectViewAsRuns(uint8_t granularity_kb, const std::function<void(Display&)>& draw,
                      const std::function<void(Screen&)>& prepare = {}) {
  SCOPED_TRACE(::testing::Message() << granularity_kb << " KB banks");
  Screen view(granularity_kb), runs(granularity_kb);
  testing::RunsOnlyWindow window(runs.machine.vga());
  runs.machine.memory().MapWindow(&window);
  for (Screen* s : {&view, &runs}) {
    std::memcpy(s->machine.vga().vram().data(), NoiseVram().data(), NoiseVram().size());
    if (prepare) prepare(*s);
  }
  Int10Spy spy_view(view.machine), spy_runs(runs.machine);
  const uint64_t since_view = view.machine.vga().generation();
  const uint64_t since_runs = runs.machine.vga().generation();
  draw(view.display);
  draw(runs.display);
  ExpectAgree(view, runs, spy_view, spy_runs, true, since_view, since_runs);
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

// Cells of masked rows (a glyph's): mask r for row r.
struct CellCase {
  const char* what;
  uint16_t x, y;
  uint32_t count;
  std::vector<uint64_t> masks;
  uint8_t amount;
};

std::vector<uint64_t> RandomMasks(size_t rows, uint32_t seed) {
  std::vector<uint64_t> masks(rows);
  for (uint64_t& m : masks) m = uint64_t(Noise(seed)) << 48 | uint64_t(Noise(seed)) << 32 |
                                uint64_t(Noise(seed)) << 16 | Noise(seed);
  return masks;
}

std::vector<CellCase> CellCases() {
  const std::vector<uint64_t> solid(12, 0x7F);
  std::vector<CellCase> cases = {
      {"a cell inside one bank", 40, 40, 7, solid, 23},
      {"a cell across the first bank edge", 730, 76, 11, RandomMasks(16, 1), 23},
      {"an eight-wide cell across the first bank edge", 730, 76, 7, RandomMasks(12, 8), 23},
      {"the widest cell across the edge", kEdgeX - 30, kEdgeY - 20, 64, RandomMasks(48, 2), 200},
      {"rows without ink first and between", 700, 70, 9, {0, 0, 0x1FF, 0, 0x101, 0, 0x80}, 5},
      {"ink only in the columns the edge leaves before it", kEdgeX - 3, kEdgeY, 7,
       std::vector<uint64_t>(1, 0x7), 9},
      {"the row's groups of eight reaching past the edge", kEdgeX - 12, kEdgeY, 12,
       std::vector<uint64_t>(3, 0x0FF), 9},
      {"a cell starting on the edge", kEdgeX, kEdgeY, 40, RandomMasks(20, 3), 1},
      {"x wrapping at 16 bits", 65530, 10, 16, RandomMasks(12, 4), 22},
      {"y wrapping at 16 bits", 100, 65530, 10, RandomMasks(12, 5), 22},
      {"across the end of VRAM", 700, 1308, 20, RandomMasks(6, 6), 77},
      {"an amount of 0", 730, 76, 11, RandomMasks(16, 7), 0},
      {"no ink", 730, 76, 11, std::vector<uint64_t>(16, 0), 23},
      {"ink past the cell's columns", 300, 300, 5, std::vector<uint64_t>(4, ~0ull), 23},
  };
  return cases;
}

TEST(RowOperations, CellsAgreeWithSinglePixels) {
  for (uint8_t g : kGranularities) {
    for (const CellCase& c : CellCases()) {
      SCOPED_TRACE(c.what);
      const uint32_t n = std::min<uint32_t>(c.count, 64);
      ExpectSame(
          g,
          [&](Display& d) {
            for (uint32_t r = 0; r < c.masks.size(); ++r)
              for (uint32_t i = 0; i < n; ++i)
                if (c.masks[r] >> i & 1) d.AddPixel(uint16_t(c.x + i), uint16_t(c.y + r), c.amount);
          },
          [&](Display& d) { d.AddRowsMasked(c.x, c.y, c.masks, c.count, c.amount); }, true);
    }
  }
}

// Lines of cells (a page's glyphs) against the same cells one by one: VRAM, banks, window
// sets, the change tracking and the generations used.
TEST(RowOperations, LinesOfCellsAgreeWithCellByCell) {
  struct LineCase {
    const char* what;
    uint16_t x, y;
    uint32_t cell_width, rows, count, cells;
    uint8_t amount;
  };
  const LineCase lines[] = {
      {"a line of eight-wide cells in one bank", 8, 8, 8, 12, 7, 60, 23},
      {"a line across the first bank edge", 8, kEdgeY - 6, 8, 12, 7, 60, 23},
      {"the last row's groups reaching the edge", kEdgeX - 8 * 20, kEdgeY - 11, 8, 12, 7, 20, 40},
      {"cells narrower than their groups", 100, 200, 6, 10, 5, 40, 9},
      {"wider cells", 100, 300, 10, 16, 9, 30, 9},
      {"one-pixel cells", 0, 10, 1, 3, 1, 70, 200},
      {"x wrapping at 16 bits", 65400, 20, 8, 12, 7, 30, 23},
      {"y wrapping at 16 bits", 40, 65530, 8, 12, 7, 10, 23},
      {"a line past the end of VRAM", 8, 1320, 8, 12, 7, 30, 23},
      {"a line across the end of VRAM", 8, 1305, 8, 12, 7, 30, 23},
      {"an amount of 0", 8, 400, 8, 12, 7, 20, 0},
      {"erasing", 8, 500, 8, 12, 7, 60, uint8_t(0u - 24)},
  };
  for (uint8_t g : kGranularities) {
    for (const LineCase& c : lines) {
      SCOPED_TRACE(c.what);
      // Cells with ink, without ink, with ink only in some rows, and past their columns.
      std::vector<uint64_t> masks = RandomMasks(size_t(c.cells) * c.rows, c.cells);
      for (uint32_t k = 0; k < c.cells; k += 5) std::fill_n(masks.begin() + k * c.rows, c.rows, 0);
      for (uint32_t k = 2; k < c.cells; k += 7)
        std::fill_n(masks.begin() + k * c.rows, c.rows / 2, 0);
      std::fill_n(masks.begin(), c.rows, 0);  // the line starts with a blank
      uint64_t used_a = 0, used_b = 0;
      ExpectSame(
          g,
          [&](Display& d) {
            const uint64_t before = d.machine().vga().generation();
            for (uint32_t k = 0; k < c.cells; ++k)
              d.AddRowsMasked(uint16_t(c.x + k * c.cell_width), c.y,
                              std::span<const uint64_t>(masks).subspan(k * c.rows, c.rows), c.count,
                              c.amount);
            used_a = d.machine().vga().generation() - before;
          },
          [&](Display& d) {
            const uint64_t before = d.machine().vga().generation();
            d.AddCellsMasked(c.x, c.y, c.cell_width, c.rows, masks, c.count, c.amount);
            used_b = d.machine().vga().generation() - before;
          },
          true);
      EXPECT_EQ(used_a, used_b);
      ExpectViewAsRuns(g, [&](Display& d) {
        d.AddCellsMasked(c.x, c.y, c.cell_width, c.rows, masks, c.count, c.amount);
      });
    }
  }
}

// Eight-pixel cells with their ink row by row against AddCellsMasked with it cell by cell,
// on both ways of adding: where AddEightWideCells declines, AddCellsMasked is called after
// it, as PaintGlyphs does.
TEST(RowOperations, EightWideCellsRowByRowAsCellByCell) {
  struct LineCase {
    const char* what;
    uint16_t x, y;
    uint32_t rows, count, cells;
    uint8_t amount;
  };
  const LineCase lines[] = {
      {"sixteen cells in one bank", 8, 8, 12, 7, 16, 23},
      {"cells across chunks of the change tracking", 120, 30, 12, 7, 64, 23},
      {"full-width columns, the most rows", 0, 100, 48, 8, 20, 9},
      {"off the eight-pixel grid", 13, 8, 12, 7, 16, 23},
      {"on a four-pixel grid, groups across chunks", 252, 0, 12, 7, 16, 23},
      {"across the first bank edge", 8, kEdgeY - 6, 12, 7, 30, 23},
      {"a row split by the edge", kEdgeX - 96, kEdgeY - 6, 12, 7, 30, 23},
      {"rows split by the edge, wide", kEdgeX - 8 * 40, kEdgeY - 3, 12, 7, 64, 23},
      {"the last row's groups at the edge", kEdgeX - 8 * 20, kEdgeY - 11, 12, 7, 20, 40},
      {"more cells than it takes", 0, 200, 12, 7, 65, 23},
      {"more rows than it takes", 0, 200, 49, 7, 4, 23},
      {"x wrapping at 16 bits", 65400, 20, 12, 7, 30, 23},
      {"y wrapping at 16 bits", 40, 65530, 12, 7, 10, 23},
      {"past the end of VRAM", 8, 1320, 12, 7, 30, 23},
      {"an amount of 0", 8, 400, 12, 7, 20, 0},
      {"erasing", 8, 500, 12, 7, 16, uint8_t(0u - 24)},
  };
  // The granularities, and 16 KB banks with a bank factor of 1 (each bank's window starts
  // 16 KB after the one before, so the bytes past one bank's edge are not the next bank's).
  const std::pair<uint8_t, uint8_t> banks[] = {{64, 0}, {16, 0}, {4, 0}, {1, 0}, {16, 1}};
  for (Display::VectorPath path : {Display::VectorPath::kPlain, Display::VectorPath::kAvx512}) {
    if (path > Display::FastestVectors()) continue;
    SCOPED_TRACE(path == Display::VectorPath::kPlain ? "plain adds" : "AVX-512 adds");
    Display::LimitVectors(path);
    for (const auto& [g, factor] : banks) {
      SCOPED_TRACE(::testing::Message() << "bank factor " << int(factor));
      for (const LineCase& c : lines) {
        SCOPED_TRACE(c.what);
        std::vector<uint64_t> masks = RandomMasks(size_t(c.cells) * c.rows, c.cells + 3);
        for (uint32_t k = 0; k < c.cells; k += 5)
          std::fill_n(masks.begin() + k * c.rows, c.rows, 0);
        for (uint32_t k = 2; k < c.cells; k += 7)
          std::fill_n(masks.begin() + k * c.rows, c.rows / 2, 0);
        std::fill_n(masks.begin(), c.rows, 0);  // the line starts with a blank
        for (uint64_t& m : masks) m &= 0xFF;    // what the row bytes can hold
        std::vector<uint8_t> ink(size_t(c.cells) * c.rows);
        for (uint32_t k = 0; k < c.cells; ++k)
          for (uint32_t r = 0; r < c.rows; ++r)
            ink[size_t(r) * c.cells + k] = uint8_t(masks[k * c.rows + r]);
        uint64_t used_a = 0, used_b = 0;
        ExpectSame(
            g,
            [&](Display& d) {
              const uint64_t before = d.machine().vga().generation();
              d.AddCellsMasked(c.x, c.y, 8, c.rows, masks, c.count, c.amount);
              used_a = d.machine().vga().generation() - before;
            },
            [&](Display& d) {
              const uint64_t before = d.machine().vga().generation();
              if (!d.AddEightWideCells(c.x, c.y, c.rows, c.cells, ink, c.count, c.amount))
                d.AddCellsMasked(c.x, c.y, 8, c.rows, masks, c.count, c.amount);
              used_b = d.machine().vga().generation() - before;
              // No chunk marked with a generation not given out yet.
              const auto after =
                  testing::ChangesSince(d.machine().vga(), d.machine().vga().generation());
              EXPECT_EQ(std::count(after.chunks.begin(), after.chunks.end(), true), 0);
            },
            true, factor);
        EXPECT_EQ(used_a, used_b);
      }
    }
  }
  Display::LimitVectors(Display::VectorPath::kAvx512);
}

TEST(DirectView, RowOperationsAsRuns) {
  for (uint8_t g : kGranularities) {
    for (const RowCase& c : kRowCases) {
      SCOPED_TRACE(c.what);
      std::vector<uint8_t> pixels(c.count);
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + 1);
      ExpectViewAsRuns(g, [&](Display& d) { d.PutRow(c.x, c.y, pixels); });
      // The same pixels again: nothing changes, the generation stands.
      ExpectViewAsRuns(g, [&](Display& d) {
        std::vector<uint8_t> there(c.count);
        d.GetRow(c.x, c.y, there);
        const uint64_t before = d.machine().vga().generation();
        d.PutRow(c.x, c.y, there);
        EXPECT_EQ(d.machine().vga().generation(), before);
      });
      ExpectViewAsRuns(g, [&](Display& d) { d.FillRow(c.x, c.y, c.count, 7); });
      ExpectViewAsRuns(g, [&](Display& d) {  // a fill of what is there already
        d.FillRow(c.x, c.y, c.count, 7);
        const uint64_t before = d.machine().vga().generation();
        d.FillRow(c.x, c.y, c.count, 7);
        EXPECT_EQ(d.machine().vga().generation(), before);
      });
      ExpectViewAsRuns(g, [&](Display& d) { d.PutRowMasked(c.x, c.y, c.mask, c.count, 9); });
      ExpectViewAsRuns(g, [&](Display& d) { d.AddRowMasked(c.x, c.y, c.mask, c.count, 23); });
      ExpectViewAsRuns(g, [&](Display& d) { d.SubRowMasked(c.x, c.y, c.mask, c.count, 23); });
      ExpectViewAsRuns(g, [&](Display& d) { d.AddRowMasked(c.x, c.y, c.mask, c.count, 0); });
    }
    for (const CellCase& c : CellCases()) {
      SCOPED_TRACE(c.what);
      ExpectViewAsRuns(g, [&](Display& d) { d.AddRowsMasked(c.x, c.y, c.masks, c.count, c.amount); });
    }
  }
}

// With the read window moved away from the write window (a program may do so), the view
// is not taken: reads come from one bank and writes go to another, as through the window.
TEST(DirectView, WindowsApartAsRuns) {
  for (uint8_t g : kGranularities) {
    auto apart = [](Screen& s) {
      s.display.CurrentBank = 0;
      s.display.SetBank(0);
      s.machine.vga().SetWindowPosition(platform::Vga::kReadWindow, 3);
    };
    std::vector<uint8_t> pixels(40, 5), got(40);
    ExpectViewAsRuns(g, [&](Display& d) { d.PutRow(10, 10, pixels); }, apart);
    ExpectViewAsRuns(g, [&](Display& d) { d.FillRow(10, 10, 40, 6); }, apart);
    ExpectViewAsRuns(g, [&](Display& d) {
      d.GetRow(10, 10, got);
      EXPECT_EQ(got[0], NoiseVram()[3u * g * 1024 + 8010]);
    }, apart);
    ExpectViewAsRuns(g, [&](Display& d) { d.AddRowMasked(10, 10, 0xF0F0F, 40, 7); }, apart);
    ExpectViewAsRuns(g, [&](Display& d) { d.AddRowMasked(10, 10, 0xF0F0F, 40, 0); }, apart);
    ExpectViewAsRuns(g, [&](Display& d) { d.PutRowMasked(10, 10, 0xF0F0F, 40, 8); }, apart);
    for (const CellCase& c : CellCases())
      ExpectViewAsRuns(g, [&](Display& d) { d.AddRowsMasked(c.x, c.y, c.masks, c.count, c.amount); },
                       apart);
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
  // Runs of 15, 16, 17 and 63 between single pixels, in rows just wide enough for the
  // longest run and wider, so that they end at every place of a row.
  std::vector<uint8_t> lengths;
  for (int i = 0; i < 400; ++i) {
    const uint8_t run[] = {0xCF, 0xD0, 0xD1, 0xFF};
    lengths.push_back(run[i % 4]);
    lengths.push_back(uint8_t(i));
    for (int j = 0; j < i % 3; ++j) lengths.push_back(uint8_t(0xC0 - j));
  }
  for (uint16_t width : {uint16_t(63), uint16_t(64), uint16_t(130)})
    cases.push_back({"runs of 15 to 63 in narrow rows", width, 90, 650, 60, 255, 9, lengths});
  return cases;
}

void DrawPcxFile(Display& d, const std::vector<uint8_t>& file, uint16_t x, uint16_t y,
                 uint8_t skip, uint8_t offset) {
  testing::ScratchDrive drive(d.machine());
  drive.Write("P.PCX", file);
  common::Library library(d.machine());
  PcxLoader loader(d, library);
  uint16_t result = 9;
  loader.LoadPcx(result, common::CountedString<255>("P.PCX"), x, y, 0, 255, 255, skip, offset, 1);
  EXPECT_EQ(result, 0);
}

TEST(PcxDecoder, DrawsAsPixelByPixel) {
  for (const PcxCase& c : PcxCases()) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> file =
        testing::MakePcx(0, 0, uint16_t(c.width - 1), uint16_t(c.height - 1), c.data,
                         testing::RampPalette());
    for (uint8_t g : {uint8_t(64), uint8_t(4), uint8_t(1)}) {
      ExpectSame(g, [&](Display& d) { PlainPcx(d, file, c.x, c.y, c.skip, c.offset); },
                 [&](Display& d) { DrawPcxFile(d, file, c.x, c.y, c.skip, c.offset); });
    }
  }
}

// Runs of 1 to 8 (their colours any byte, above C0h too) between single pixels (C0h too),
// with now and then a longer run: what the decoder takes 64 bytes at a time.
std::vector<uint8_t> ShortRunData(size_t items, uint32_t seed) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < items; ++i) {
    const uint32_t r = Noise(seed);
    if (r % 4 == 0) {
      out.push_back(r % 16 == 0 ? 0xC0 : uint8_t(Noise(seed) % 0xC1));
    } else {
      out.push_back(uint8_t(0xC1 + (r % 97 == 0 ? 8 + r % 55 : r % 8)));
      out.push_back(uint8_t(Noise(seed)));
    }
  }
  return out;
}

// Where the bytes split into blocks of 64 (and refills of 2048) matters to the block
// decoder: a run byte as the last of a block, a stretch of run bytes and colours above C0h
// across an edge, blocks of single pixels only, a picture ending inside a block.
std::vector<PcxCase> BlockCases() {
  std::vector<PcxCase> cases;
  for (int lead = 0; lead < 3; ++lead) {
    PcxCase c{"run bytes at the ends of blocks", 100, 40, 10, 10, 255, 0, {}};
    for (int i = 0; i < lead; ++i) c.data.push_back(uint8_t(i));
    for (int i = 0; i < 1200; ++i) {
      const uint8_t pair[] = {uint8_t(0xC1 + i % 8), uint8_t(0xC1 + i % 60)};
      c.data.insert(c.data.end(), pair, pair + 2);
      if (i % 45 == 44)
        for (int j = 0; j < 63 + lead; ++j) c.data.push_back(uint8_t(j * 3 % 0xC1));
    }
    cases.push_back(c);
  }
  cases.push_back({"short runs over a whole screen, offset and skipped", 800, 600, 0, 0, 42, 200,
                   ShortRunData(160000, 7)});
  cases.push_back({"short runs, a pixel a row", 1, 700, 300, 0, 255, 0, ShortRunData(400, 8)});
  cases.push_back({"short runs ending inside a block", 77, 33, kEdgeX - 30, kEdgeY - 12, 255, 3,
                   ShortRunData(1500, 9)});
  PcxCase singles{"single pixels only, then runs", 640, 20, 0, kEdgeY - 5, 255, 0, {}};
  for (int i = 0; i < 9000; ++i) singles.data.push_back(uint8_t(i % 0xC1));
  const std::vector<uint8_t> more = ShortRunData(3000, 10);
  singles.data.insert(singles.data.end(), more.begin(), more.end());
  cases.push_back(singles);
  // A run now and then among single pixels: somewhere in every place of 64 colours at once.
  PcxCase sparse{"a run among single pixels now and then", 640, 100, 3, kEdgeY - 9, 255, 0, {}};
  for (uint32_t i = 0, seed = 12, gap = 0; i < 70000; ++i) {
    if (gap-- == 0) {
      gap = 60 + Noise(seed) % 70;
      sparse.data.push_back(uint8_t(0xC2 + i % 7));
    }
    sparse.data.push_back(uint8_t(i % 0xC1));
  }
  cases.push_back(sparse);
  // Runs of eight, the most pixels 64 bytes hold, to the end of the picture and past it.
  PcxCase dense{"runs of eight to the end and past it", 100, 30, 0, kEdgeY - 9, 255, 0, {}};
  for (int i = 0; i < 600; ++i) {
    dense.data.push_back(0xC8);
    dense.data.push_back(uint8_t(i % 0xFF));
  }
  cases.push_back(dense);
  // Runs longer than eight after every count of single pixels, so that they stand at every
  // place of 64 colours at once, one of them with its run byte last in a block.
  PcxCase after{"a longer run after every count of single pixels", 333, 60, 5, kEdgeY - 30, 255,
                0, {}};
  for (uint32_t k = 0; k < 150; ++k) {
    for (uint32_t j = 0; j < k; ++j) after.data.push_back(uint8_t((j * 7 + k) % 0xC1));
    if (k == 100)
      while (after.data.size() % 64 != 63) after.data.push_back(0x20);
    after.data.push_back(uint8_t(0xC9 + k % 55));
    after.data.push_back(uint8_t(k));
  }
  cases.push_back(after);
  // Longer runs every 16th colour (four in 64: each stored on its own) and every 22nd (three:
  // with the colours between them in groups), among single pixels and short runs.
  for (uint32_t every : {16u, 22u}) {
    PcxCase some{"longer runs among short ones", 500, 90, 0, kEdgeY - 40, 255, 6, {}};
    for (uint32_t i = 0, seed = every; i < 9000; ++i) {
      const uint32_t r = Noise(seed);
      if (i % every == 0) {
        some.data.push_back(uint8_t(0xC9 + r % 55));
      } else if (r % 3 == 0) {
        some.data.push_back(uint8_t(0xC1 + r % 8));
      }
      some.data.push_back(uint8_t(r >> 8) % 0xC1);
    }
    cases.push_back(some);
  }
  // Runs of 63 only, the most pixels 64 bytes can hold, over a whole screen and past its end.
  PcxCase longest{"runs of 63 over a whole screen and past it", 800, 600, 0, 0, 255, 0, {}};
  for (int i = 0; i < 7700; ++i) {
    longest.data.push_back(0xFF);
    longest.data.push_back(uint8_t(i % 0xFF));
  }
  cases.push_back(longest);
  // Rows go uncut until the skipped colour (7) comes: as a single pixel, a run's colour,
  // the colour of a run whose byte ends a block, or in a block of single pixels; in the
  // last rows (item by item) or the ones before (in blocks). No other pixel has it.
  std::vector<uint8_t> singles_block(64, 0x31);
  singles_block[20] = 7;
  const std::vector<uint8_t> firsts[] = {{7}, {0xC3, 7}, {0xC5, 7}, singles_block};
  for (const std::vector<uint8_t>& first : firsts) {
    for (uint32_t before : {60u, 2500u}) {  // the pixels from the first of colour 7
      PcxCase late{"the skipped colour only late", 300, 40, 7, kEdgeY - 20, 7, 0, {}};
      uint32_t seed = 11 + before, pixels = 0;
      while (pixels < 300u * 40 - before) {
        const uint32_t r = Noise(seed), left = 300u * 40 - before - pixels;
        const uint8_t colour = uint8_t(16 + Noise(seed) % 150), run = uint8_t(1 + r % 6);
        if (r % 3 == 0 || run > left) {
          late.data.push_back(colour);
          ++pixels;
        } else {
          late.data.push_back(uint8_t(0xC0 + run));
          late.data.push_back(colour);
          pixels += run;
        }
      }
      // The run byte last in its block, the single pixels a block of their own.
      if (first[0] == 0xC5 || first.size() == 64)
        while (late.data.size() % 64 != (first.size() == 64 ? 0 : 63)) late.data.push_back(0x30);
      late.data.insert(late.data.end(), first.begin(), first.end());
      for (int i = 0; i < 3000; ++i) late.data.push_back(uint8_t(40 + i % 50));
      cases.push_back(late);
    }
  }
  return cases;
}

// The decoder 64 bytes at a time against the one run by run, on all they leave behind: the
// screen, its bank and window sets, the change tracking, the DOS memory (the read buffer
// on the heap) and where the library entry's reads end.
TEST(PcxDecoder, InBlocksAsRunByRun) {
  if (PcxLoader::FastestDecoding() < PcxLoader::DecodingPath::kAvx512)
    GTEST_SKIP() << "not on this processor";
  std::vector<PcxCase> cases = PcxCases();
  for (PcxCase& c : BlockCases()) cases.push_back(std::move(c));
  for (const PcxCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> file = testing::MakePcx(
        0, 0, uint16_t(c.width - 1), uint16_t(c.height - 1), c.data, testing::RampPalette());
    for (uint8_t g : {uint8_t(64), uint8_t(1)}) {
      SCOPED_TRACE(::testing::Message() << int(g) << " KB banks");
      Screen plain(g), blocks(g);
      Int10Spy spy_plain(plain.machine), spy_blocks(blocks.machine);
      int32_t position[2] = {};
      uint64_t since[2] = {};
      int i = 0;
      for (Screen* s : {&plain, &blocks}) {
        std::memcpy(s->machine.vga().vram().data(), NoiseVram().data(), NoiseVram().size());
        PcxLoader::LimitDecoding(s == &plain ? PcxLoader::DecodingPath::kPlain
                                             : PcxLoader::DecodingPath::kAvx512);
        testing::ScratchDrive drive(s->machine);
        tools::LibraryWriter writer;
        writer.Add("P.PCX", file);
        writer.Write(drive.dir() / "KLT.LIB");
        common::Library library(s->machine);
        library.InitLibrary();
        ASSERT_TRUE(library.OpenLibrary("KLT.LIB"));
        PcxLoader loader(s->display, library);
        uint16_t result = 9;
        since[i] = s->machine.vga().generation();
        loader.LoadPcx(result, common::CountedString<255>("P.PCX"), c.x, c.y, 0, 255, 255, c.skip,
                       c.offset, 1);
        EXPECT_EQ(result, 0);
        position[i++] = library.position();
      }
      PcxLoader::LimitDecoding(PcxLoader::DecodingPath::kAvx512);
      ExpectAgree(plain, blocks, spy_plain, spy_blocks, true, since[0], since[1]);
      EXPECT_EQ(position[0], position[1]);
      const auto ram_plain = plain.machine.memory().Ram(0, 0xA0000);
      const auto ram_blocks = blocks.machine.memory().Ram(0, 0xA0000);
      EXPECT_TRUE(std::equal(ram_plain.begin(), ram_plain.end(), ram_blocks.begin()))
          << "DOS memory differs";
    }
  }
}

TEST(DirectView, PcxAndBlocksAsRuns) {
  for (const PcxCase& c : PcxCases()) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> file =
        testing::MakePcx(0, 0, uint16_t(c.width - 1), uint16_t(c.height - 1), c.data,
                         testing::RampPalette());
    for (uint8_t g : {uint8_t(64), uint8_t(1)})
      ExpectViewAsRuns(g, [&](Display& d) { DrawPcxFile(d, file, c.x, c.y, c.skip, c.offset); });
  }
  for (uint8_t g : kGranularities) {
    ExpectViewAsRuns(g, [](Display& d) {
      std::vector<uint8_t> block(BlockSize(kEdgeX - 30, kEdgeY - 5, kEdgeX + 30, kEdgeY + 5));
      SaveBlock(d, kEdgeX - 30, kEdgeY - 5, kEdgeX + 30, kEdgeY + 5, block);
      PutBlock(d, kEdgeX - 27, kEdgeY - 3, block);
    });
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
