// Tests of the VGA: bank windows, VRAM wrap, the DAC, the status register's beam timing.
#include "platform/devices/vga.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/callback_host_test_support.h"
#include "platform/machine.h"

namespace platform {
namespace {

MachineProfile WithGranularity(uint8_t kb) {
  MachineProfile p;
  p.vesa_granularity_kb = kb;
  return p;
}

// Both windows to `position` through VESA 4F05h, as the reader's SetBank does.
void SetBothWindows(Machine& m, uint16_t position) {
  for (uint16_t window : std::initializer_list<uint16_t>{0, 1}) {
    Registers r;
    r.ax = 0x4F05;
    r.bx = window;
    r.dx = position;
    m.Int(0x10, r);
    ASSERT_EQ(r.ax, 0x004F);
  }
}

TEST(Vga, BankWindowFollowsThePositionAtTheProfilesGranularity) {
  struct Case {
    uint8_t granularity_kb;
    uint16_t position, offset;
    uint32_t vram;
  } cases[] = {
      {64, 0, 0xFFFF, 0x0FFFF},  // (735, 81): bank 0, window address FFFFh
      {64, 1, 0x0000, 0x10000},  // (736, 81): bank 1, window address 0
      {64, 7, 0x1234, 0x71234},
      {4, 48, 0x0010, 0x30010},  // bank 3 at 4 KB granularity is position 48
      {4, 1, 0x0000, 0x01000},   // positions need not be whole banks
      {1, 64, 0x0002, 0x10002},  // bank 1 at 1 KB
      {1, 192, 0xFFFF, 0x3FFFF},
      {0, 2, 0x0005, 0x20005},   // 0 KB reported: the hardware banks in 64 KB steps
      {64, 16, 0x0003, 0x00003}, // beyond the 1 MiB of VRAM: wraps
      {64, 15, 0xFFFF, 0xFFFFF},
      {4, 0xFFFF, 0x0000, 0xFF000},  // 65535 x 4 KB: the top 4 KB of VRAM
      {4, 0xFFFF, 0x1000, 0x00000},  // ... and 4 KB further on, its start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.granularity_kb << " KB, position " << c.position
                                    << ", offset " << c.offset);
    Machine m(WithGranularity(c.granularity_kb));
    SetBothWindows(m, c.position);
    m.memory().Write8(FarPtr{c.offset, 0xA000}, 0x5A);
    EXPECT_EQ(m.vga().vram()[c.vram], 0x5A);
    EXPECT_EQ(m.memory().Read8(FarPtr{c.offset, 0xA000}), 0x5A);
  }
}

TEST(Vga, ReadsGoThroughWindowAAndWritesThroughWindowB) {
  Machine m;
  m.vga().vram()[0x20000] = 11;
  m.vga().SetWindowPosition(Vga::kReadWindow, 2);
  m.vga().SetWindowPosition(Vga::kWriteWindow, 5);
  EXPECT_EQ(m.memory().Read8(0xA0000), 11);
  m.memory().Write8(0xA0000, 22);
  EXPECT_EQ(m.vga().vram()[0x50000], 22);
  EXPECT_EQ(m.vga().vram()[0x20000], 11);
}

TEST(Vga, DacAutoIncrementsMasksToSixBitsAndWrapsAfterEntry255) {
  Machine m;
  m.Out(0x3C8, 254);
  const uint8_t written[] = {0x3F, 0x40, 0xFF, 1, 2, 3, 0x81, 0x42, 0x03};
  for (uint8_t v : written) m.Out(0x3C9, v);
  const auto& dac = m.vga().dac();
  EXPECT_EQ(dac[254 * 3 + 0], 0x3F);
  EXPECT_EQ(dac[254 * 3 + 1], 0x00);  // 40h has no bits below 6
  EXPECT_EQ(dac[254 * 3 + 2], 0x3F);
  EXPECT_EQ(dac[255 * 3 + 0], 1);
  EXPECT_EQ(dac[255 * 3 + 2], 3);
  EXPECT_EQ(dac[0], 0x01);  // entry 0 follows entry 255
  EXPECT_EQ(dac[1], 0x02);
  EXPECT_EQ(dac[2], 0x03);
  EXPECT_EQ(m.In(0x3C8), 1);  // the write index now stands at entry 1

  m.Out(0x3C7, 255);
  EXPECT_EQ(m.In(0x3C7), 3);  // the DAC is reading
  std::vector<uint8_t> back;
  for (int i = 0; i < 6; ++i) back.push_back(m.In(0x3C9));
  EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
  m.Out(0x3C8, 0);
  EXPECT_EQ(m.In(0x3C7), 0);
}

TEST(Vga, GenerationMovesOnEveryChangeOfVramDacOrMode) {
  Machine m;
  Vga& vga = m.vga();
  uint64_t g = vga.generation();
  m.memory().Write8(0xA0010, 0);  // VRAM already 0: nothing to present
  EXPECT_EQ(vga.generation(), g);
  m.memory().Write8(0xA0010, 9);
  EXPECT_GT(vga.generation(), g);
  g = vga.generation();
  m.Out(0x3C8, 3);
  m.Out(0x3C9, 0);  // unchanged
  EXPECT_EQ(vga.generation(), g);
  m.Out(0x3C9, 17);
  EXPECT_GT(vga.generation(), g);
  g = vga.generation();
  vga.SetMode(DisplayMode::Vesa800x600x256);
  EXPECT_GT(vga.generation(), g);
}

TEST(Vga, GraphicsModeSetClearsVramUnlessAskedToKeepIt) {
  Machine m;
  m.vga().vram()[0x12345] = 7;
  m.vga().SetMode(DisplayMode::Vesa800x600x256, false);
  EXPECT_EQ(m.vga().vram()[0x12345], 7);
  m.vga().SetWindowPosition(0, 3);
  m.vga().SetMode(DisplayMode::Vesa800x600x256);
  EXPECT_EQ(m.vga().vram()[0x12345], 0);
  EXPECT_EQ(m.vga().window_position(0), 0);
}

using Rgb = std::array<uint8_t, 3>;

Rgb DacEntry(const Vga& vga, unsigned entry) {
  return {vga.dac()[entry * 3], vga.dac()[entry * 3 + 1], vga.dac()[entry * 3 + 2]};
}

TEST(Vga, ModeSetsLoadTheBiosDefaultPalettes) {
  Machine m;
  Vga& vga = m.vga();
  // Text: the 16 colours through the attribute controller's palette.
  EXPECT_EQ(vga.TextColour(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(vga.TextColour(1), (Rgb{0, 0, 42}));
  EXPECT_EQ(vga.TextColour(6), (Rgb{42, 21, 0}));  // brown, DAC entry 14h
  EXPECT_EQ(Vga::TextColourEntry(6), 0x14);
  EXPECT_EQ(vga.TextColour(7), (Rgb{42, 42, 42}));
  EXPECT_EQ(vga.TextColour(8), (Rgb{21, 21, 21}));
  EXPECT_EQ(vga.TextColour(14), (Rgb{63, 63, 21}));
  EXPECT_EQ(vga.TextColour(15), (Rgb{63, 63, 63}));

  vga.SetMode(DisplayMode::Vesa800x600x256);
  struct Case {
    unsigned entry;
    Rgb rgb;
  } cases[] = {
      {6, {42, 21, 0}},   {12, {63, 21, 21}}, {16, {0, 0, 0}},    {23, {24, 24, 24}},
      {31, {63, 63, 63}}, {32, {0, 0, 63}},   {33, {16, 0, 63}},  {36, {63, 0, 63}},
      {40, {63, 0, 0}},   {44, {63, 63, 0}},  {48, {0, 63, 0}},   {52, {0, 63, 63}},
      {55, {0, 16, 63}},  {56, {31, 31, 63}}, {80, {45, 45, 63}}, {104, {0, 0, 28}},
      {176, {0, 0, 16}},  {247, {11, 12, 16}}, {248, {0, 0, 0}},  {255, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(DacEntry(vga, c.entry), c.rgb) << c.entry;
}

// The palette fade of the reader: per step a retrace wait, then index and 768 values.
TEST(Vga, A64StepFadeTakes64FramesOfVirtualTime) {
  int retrace_waits = 0;
  CallbackHost host([&](Machine&, WaitKind kind, uint64_t deadline) {
    if (kind == WaitKind::Retrace) {
      ++retrace_waits;
      EXPECT_EQ(deadline % Vga::kFrameNs, 0u);
    }
  });
  Machine m(MachineProfile{}, &host);
  m.vga().SetMode(DisplayMode::Vesa800x600x256);
  m.Advance(Vga::kRetraceNs);  // just past the retrace of frame 0
  uint64_t start = m.now_ns();
  for (int step = 0; step < 64; ++step) {
    while (!(m.In(0x3DA) & 0x08)) {
    }
    m.Out(0x3C8, 0);
    for (int i = 0; i < 768; ++i) m.Out(0x3C9, uint8_t(step));
  }
  uint64_t elapsed = m.now_ns() - start;
  EXPECT_EQ(retrace_waits, 64);  // 769 writes outlast the 64 us retrace: one frame per step
  EXPECT_EQ(m.now_ns() / Vga::kFrameNs, 64u);
  EXPECT_NEAR(double(elapsed) / 1e9, 0.9148, 0.001);
}

TEST(Vga, RetraceWaitsInsideOneRetraceReturnTogether) {
  Machine m;
  m.vga().SetMode(DisplayMode::Vesa800x600x256);
  m.Advance(Vga::kFrameNs / 2);
  EXPECT_EQ(m.In(0x3DA) & 0x08, 0x08);
  uint64_t at = m.now_ns();
  EXPECT_EQ(at, Vga::kFrameNs + Machine::kPortAccessNs);
  EXPECT_EQ(m.In(0x3DA) & 0x08, 0x08);  // still in it: no second frame
  EXPECT_EQ(m.now_ns(), at + Machine::kPortAccessNs);
}

TEST(Vga, StatusBitsFollowTheBeamOnCga) {
  Machine m(*MachineProfile::Named("cga"));
  const Vga& vga = m.vga();
  EXPECT_EQ(vga.scanline_ns(), 63'500u);
  EXPECT_EQ(vga.Status(0), 0x09);             // vertical retrace: both bits
  EXPECT_EQ(vga.Status(Vga::kRetraceNs), 0);  // first displayed stretch of a line
  uint64_t line = 10 * vga.scanline_ns();
  EXPECT_EQ(vga.Status(line + 40'000), 0x00);
  EXPECT_EQ(vga.Status(line + 50'000), 0x01);  // horizontal blank at the end of the line
  EXPECT_EQ(vga.Status(line + 63'499), 0x01);
  EXPECT_EQ(vga.Status(line + 63'500), 0x00);
}

// The snow guard of a CGA text program, word by word: reads only, no wait point, and each
// word waits at most about one scanline of virtual time.
TEST(Vga, SnowGuardSpinningOnBit0EndsWithinAScanlineInTextMode) {
  int waits = 0;
  CallbackHost host([&](Machine&, WaitKind, uint64_t) { ++waits; });
  Machine m(*MachineProfile::Named("cga"), &host);
  ASSERT_TRUE(IsTextMode(m.vga().mode()));
  m.Advance(Vga::kRetraceNs + 1000);
  uint64_t longest = 0, start = m.now_ns();
  int stores = 0;
  for (int cell = 0; cell < 2000; ++cell) {
    uint64_t t = m.now_ns();
    while (true) {
      uint8_t s = m.In(0x3DA);
      if (s & 0x08) break;
      if (s & 0x01) continue;
      while (!(m.In(0x3DA) & 0x01)) {
      }
      break;
    }
    m.memory().Write16(0xB8000 + uint32_t(cell) * 2, 0x1F41);
    ++stores;
    longest = std::max(longest, m.now_ns() - t);
  }
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(stores, 2000);
  EXPECT_LE(longest, 64'000u + 2 * Machine::kPortAccessNs);
  // Each store lands at the start of a horizontal blank (or in a retrace): 2000 scanlines at
  // most, about 127 ms.
  EXPECT_LT(m.now_ns() - start, 2000u * 63'500 + 10 * Vga::kFrameNs);
  EXPECT_EQ(m.memory().Read16(0xB8000 + 1999 * 2), 0x1F41);
}

}  // namespace
}  // namespace platform
