// Tests of the software pointer: save-under, the hot spot pixel, events and mickeys.
#include "reader/graphics/pointer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/bios/mouse_driver.h"
#include "reader/graphics/graphics_test_support.h"

namespace reader {
namespace {

using testing::Screen;

// The reader's screen: ranges as its set-up sets them, the pointer not shown yet.
struct PointerFixture {
  PointerFixture() : pointer(screen.display) {
    platform::Registers r;
    r.ax = 0;
    screen.machine.Int(0x33, r);
    pointer.SetMouseRows(0, 590);
    pointer.SetMouseColumns(0, 780);
  }
  void MoveTo(uint16_t x, uint16_t y) {
    platform::Registers r;
    r.ax = 4;
    r.cx = x;
    r.dx = y;
    screen.machine.Int(0x33, r);
  }
  // The 16 x 12 box at (x, y), row by row.
  std::vector<uint8_t> Box(uint32_t x, uint32_t y) {
    std::vector<uint8_t> v;
    for (uint32_t r = 0; r < 12; ++r)
      for (uint32_t c = 0; c < 16; ++c) v.push_back(screen.machine.vga().vram()[(y + r) * 800 + x + c]);
    return v;
  }
  Screen screen;
  Pointer pointer;
};

// The arrow as drawn over colour 7, from the image table (B 0, P 55, . left alone).
const char* const kArrow[12] = {
    "BBB.............", "BPPBB...........", "BPPPPBB.........", "BPPPPPPB........",
    "BPPPPPPPB.......", "BPPPPPPBB.......", "BPPPPPBB........", "BPPPPPB.........",
    "BPPPPPPB........", "BPPBBPPPB.......", "BPB..BPBB.......", "BB....BB........",
};

std::vector<uint8_t> ArrowOver(uint8_t background) {
  std::vector<uint8_t> v;
  for (const char* row : kArrow)
    for (int c = 0; c < 16; ++c) v.push_back(row[c] == 'B' ? 0 : row[c] == 'P' ? 55 : background);
  return v;
}

TEST(Pointer, ShowDrawsTheArrowAndHidePutsTheScreenBack) {
  PointerFixture f;
  f.screen.FillVram(7);
  f.MoveTo(100, 100);
  f.pointer.ShowPointer();
  EXPECT_TRUE(f.pointer.shown());
  EXPECT_EQ(f.pointer.PointerX, 100);
  EXPECT_EQ(f.pointer.PointerY, 100);
  EXPECT_EQ(f.Box(100, 100), ArrowOver(7));
  f.pointer.HidePointer();
  EXPECT_EQ(f.Box(100, 100), std::vector<uint8_t>(192, 7));
  for (uint8_t v : f.screen.machine.vga().vram()) ASSERT_EQ(v, 7);
}

TEST(Pointer, ShowSetsSpeedAndInstallsTheEventRoutine) {
  PointerFixture f;
  f.pointer.ShowPointer();
  EXPECT_EQ(f.screen.machine.mouse().event_mask(), 0x7F);
  f.pointer.HidePointer();
  EXPECT_EQ(f.screen.machine.mouse().event_mask(), 0);
}

TEST(Pointer, PixelUnderPointerIsTheScreenUnderTheHotSpot) {
  PointerFixture f;
  f.screen.FillVram(7);
  f.screen.Vram(300, 200) = 52;
  f.MoveTo(300, 200);
  f.pointer.ShowPointer();
  EXPECT_EQ(f.screen.Vram(300, 200), 0);  // the outline covers it
  EXPECT_EQ(f.pointer.PixelUnderPointer(), 52);
}

TEST(Pointer, AtTheRangeLimitsTheBoxReachesBelowTheVisibleScreen) {
  PointerFixture f;
  f.screen.FillVram(7);
  for (uint32_t x = 780; x < 796; ++x) {
    f.screen.Vram(x, 600) = 90;  // video memory below the picture
    f.screen.Vram(x, 601) = 91;
  }
  f.MoveTo(900, 900);  // clamped to (780, 590)
  f.pointer.ShowPointer();
  EXPECT_EQ(f.pointer.PointerX, 780);
  EXPECT_EQ(f.pointer.PointerY, 590);
  EXPECT_EQ(f.pointer.PointerSaveUnder[16 * 10], 90);
  EXPECT_EQ(f.pointer.PointerSaveUnder[16 * 11 + 15], 91);
  EXPECT_EQ(f.screen.Vram(780, 601), 0);  // row 11 of the arrow, drawn off screen
  f.pointer.HidePointer();
  for (uint32_t x = 780; x < 796; ++x) {
    EXPECT_EQ(f.screen.Vram(x, 600), 90);
    EXPECT_EQ(f.screen.Vram(x, 601), 91);
    EXPECT_EQ(f.screen.Vram(x, 599), 7);
  }
}

TEST(Pointer, MovementsRedrawThePointerAtTheNextPoll) {
  PointerFixture f;
  f.screen.FillVram(7);
  f.MoveTo(100, 100);
  f.pointer.ShowPointer();
  f.screen.machine.mouse().HostMoveTo(200, 150);
  EXPECT_EQ(f.Box(100, 100), ArrowOver(7));  // nothing happens before the program polls
  (void)f.pointer.MouseButtons();
  EXPECT_EQ(f.Box(100, 100), std::vector<uint8_t>(192, 7));
  EXPECT_EQ(f.Box(200, 150), ArrowOver(7));
  EXPECT_EQ(f.pointer.PointerX, 200);
  uint16_t x, y;
  f.pointer.ReadMousePos(x, y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 150);
}

TEST(Pointer, OneMickeyMovesTwoPixels) {
  PointerFixture f;
  f.screen.FillVram(7);
  f.MoveTo(100, 100);
  f.pointer.ShowPointer();
  f.screen.machine.Advance(100000000);
  f.screen.machine.mouse().HostMickeys(1, 1);
  (void)f.pointer.MouseButtons();
  EXPECT_EQ(f.pointer.PointerX, 102);
  EXPECT_EQ(f.pointer.PointerY, 102);
  EXPECT_EQ(f.Box(102, 102), ArrowOver(7));
}

TEST(Pointer, APressWithoutMovementStillErasesAndRedraws) {
  PointerFixture f;
  f.screen.FillVram(7);
  f.MoveTo(100, 100);
  f.pointer.ShowPointer();
  f.screen.Vram(100 + 12, 100) = 99;  // a pixel of the box that the arrow leaves alone
  f.screen.machine.mouse().HostButton(platform::MouseButton::Left, true);
  EXPECT_EQ(f.pointer.MouseButtons(), 1);
  EXPECT_EQ(f.screen.Vram(100 + 12, 100), 7);  // put back from the saved pixels by the erase
  EXPECT_EQ(f.Box(100, 100), ArrowOver(7));
}

TEST(Pointer, NothingIsDrawnAfterHidePointer) {
  PointerFixture f;
  f.screen.FillVram(7);
  f.MoveTo(100, 100);
  f.pointer.ShowPointer();
  f.screen.machine.mouse().HostMoveTo(300, 300);  // queued, never delivered
  f.pointer.HidePointer();
  (void)f.pointer.MouseButtons();
  f.screen.machine.mouse().HostMoveTo(400, 400);
  (void)f.pointer.MouseButtons();
  for (uint8_t v : f.screen.machine.vga().vram()) ASSERT_EQ(v, 7);
  // Shown again at the driver's position.
  f.pointer.ShowPointer();
  EXPECT_EQ(f.Box(400, 400), ArrowOver(7));
}

TEST(Pointer, TheRoutineIsSwitchedOffWhenThePointerGoes) {
  Screen s;
  platform::Registers reset;
  s.machine.Int(0x33, reset);
  {
    Pointer p(s.display);
    p.ShowPointer();
  }
  EXPECT_EQ(s.machine.mouse().event_mask(), 0);
  s.machine.mouse().HostMoveTo(10, 10);
  platform::Registers r;
  r.ax = 3;
  s.machine.Int(0x33, r);  // nothing to call, nothing breaks
  EXPECT_EQ(r.cx, 10);
}

}  // namespace
}  // namespace reader
