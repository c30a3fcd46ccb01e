// Tests of the text layer's screen: start-up per adapter, cell writes, fills and frames.
#include <gtest/gtest.h>

#include "installer/textui/textui_test_support.h"

namespace installer {
namespace {

using testing::Profile;
using testing::TestRig;

// The TextUi constructor runs the adapter detection, so the results are read straight off a new
// rig. SnowGuard can only come on outside mode 7, and only after the VGA and EGA tests have all
// gone unanswered.
TEST(TextScreen, StartUpFollowsTheAdapter) {
  struct Case {
    const char* profile;
    uint16_t segment;
    bool snowGuard;
    uint8_t frameForeground, itemBackground;
    CursorShape overwriteCursor;
  };
  const Case cases[] = {
      {"vga-vesa", 0xB800, false, 14, 1, {6, 7}},
      {"vga-novesa", 0xB800, false, 14, 1, {6, 7}},
      {"ega", 0xB800, false, 14, 1, {6, 7}},
      {"cga", 0xB800, true, 14, 1, {6, 7}},
      {"mda", 0xB000, false, 15, 0, {12, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    // Detection happens once, at construction, so each adapter needs a rig of its own.
    TestRig rig(Profile(c.profile));
    EXPECT_EQ(rig.ui().videoSegment(), c.segment);
    EXPECT_EQ(rig.ui().SnowGuard(), c.snowGuard);
    EXPECT_EQ(rig.ui().screenRows(), 25);
    EXPECT_TRUE(rig.ui().windowStack().empty());
    EXPECT_EQ(rig.ui().pickListSettings.frameForeground, c.frameForeground);
    EXPECT_EQ(rig.ui().pickListSettings.itemBackground, c.itemBackground);
    EXPECT_EQ(rig.ui().lineInputSettings.overwriteCursor, c.overwriteCursor);
  }
}

TEST(TextScreen, MakeAttribute) {
  EXPECT_EQ(MakeAttribute(15, 1), 0x1F);
  EXPECT_EQ(MakeAttribute(7, 0), 0x07);
  // 2 + 16 x 7 = 114 = 72h: the background lands in the high four bits.
  EXPECT_EQ(MakeAttribute(2, 7), 0x72);
}

TEST(TextScreen, DrawBoxTitleBarStyleOne) {
  TestRig rig;
  rig.FillScreen();
  rig.ui().DrawBox(1, 1, 80, 3, 15, 1, 1);
  EXPECT_EQ(rig.Text(1), "\xDA" + std::string(78, '\xC4') + "\xBF");
  EXPECT_EQ(rig.Text(2), "\xB3" + std::string(78, ' ') + "\xB3");
  EXPECT_EQ(rig.Text(3), "\xC0" + std::string(78, '\xC4') + "\xD9");
  // The inside is cleared in the frame's colours, so all three rows carry 15 + 16 x 1 = 1Fh.
  for (int row = 1; row <= 3; ++row)
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(rig.Attr(col, row), 0x1F) << col << "," << row;
  EXPECT_EQ(rig.Text(4), std::string(80, '*'));  // the row below is untouched
  // FillScreen leaves '*' in attribute 4Eh, so a changed character or colour shows up against it.
  EXPECT_EQ(rig.Attr(1, 4), 0x4E);
}

TEST(TextScreen, FrameStyles) {
  struct Case {
    FrameStyle style;
    std::string top, middle, bottom;  // columns 10..14 of rows 5, 6 and 8
  };
  // Styles 1 to 4 have line characters of their own and 0 draws blanks; B1h and 5 are themselves
  // the character for all sides and corners.
  const Case cases[] = {
      {0, "     ", " *** ", "     "},
      {1, "\xDA\xC4\xC4\xC4\xBF", "\xB3***\xB3", "\xC0\xC4\xC4\xC4\xD9"},
      {2, "\xC9\xCD\xCD\xCD\xBB", "\xBA***\xBA", "\xC8\xCD\xCD\xCD\xBC"},
      {3, "\xD6\xC4\xC4\xC4\xB7", "\xBA***\xBA", "\xD3\xC4\xC4\xC4\xBD"},
      {4, "\xD5\xCD\xCD\xCD\xB8", "\xB3***\xB3", "\xD4\xCD\xCD\xCD\xBE"},
      {0xB1, "\xB1\xB1\xB1\xB1\xB1", "\xB1***\xB1", "\xB1\xB1\xB1\xB1\xB1"},
      {5, "\x05\x05\x05\x05\x05", "\x05***\x05", "\x05\x05\x05\x05\x05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.style));
    TestRig rig;
    rig.FillScreen();
    rig.ui().DrawFrame(10, 5, 14, 8, 14, 2, c.style);  // the inside is left alone
    EXPECT_EQ(rig.Text(5, 10, 14), c.top);
    EXPECT_EQ(rig.Text(6, 10, 14), c.middle);
    EXPECT_EQ(rig.Text(7, 10, 14), c.middle);
    EXPECT_EQ(rig.Text(8, 10, 14), c.bottom);
    EXPECT_EQ(rig.Attr(10, 5), 0x2E);
    EXPECT_EQ(rig.Attr(11, 6), 0x4E);
    // The ring of cells just outside the frame must still hold the fill, which catches a side
    // drawn one cell off.
    EXPECT_EQ(rig.Text(4, 9, 15), "*******");
    EXPECT_EQ(rig.Text(9, 9, 15), "*******");
    EXPECT_EQ(rig.Text(6, 9, 9) + rig.Text(6, 15, 15), "**");
  }
}

TEST(TextScreen, WriteAtRunsOnToTheNextRowAndStopsAtTheScreenEnd) {
  TestRig rig;
  rig.FillScreen();
  // Column 78 of row 3 is offset 2 x 160 + 77 x 2 = 474. Each character adds 2, so D falls on 480,
  // the first cell of row 4.
  rig.ui().WriteAt(78, 3, 0x1F, "ABCDE");
  EXPECT_EQ(rig.Text(3, 77, 80), "*ABC");
  EXPECT_EQ(rig.Text(4, 1, 3), "DE*");
  EXPECT_EQ(rig.Attr(2, 4), 0x1F);

  rig.ui().WriteAt(79, 25, 0x1F, "XYZW");  // the last row: the rest is dropped
  EXPECT_EQ(rig.Text(25, 78, 80), "*XY");
  // 25 rows x 160 bytes = 4000, the first word past the screen, where Z would have gone.
  const uint32_t after = uint32_t(rig.ui().videoSegment()) * 16 + 4000;
  EXPECT_EQ(rig.machine().memory().Read16(after), 0x4E2A);

  // Row 0, column 80 is offset -160 + 158 = -2. StoreCell skips it but the offset still advances,
  // so '2' lands on offset 0.
  rig.ui().WriteAt(80, 0, 0x1F, "12");  // a cell before the screen is skipped
  EXPECT_EQ(rig.machine().memory().Read16(uint32_t(rig.ui().videoSegment()) * 16 - 2), 0);
  EXPECT_EQ(rig.Text(1, 1, 2), "2*");

  rig.ui().WriteAt(1, 200, 0x1F, "far below");  // a row far past the end: nothing at all
  EXPECT_EQ(rig.machine().memory().Read16(after + 2), 0x4E2A);
}

TEST(TextScreen, WriteColouredCutsAtEightyCharacters) {
  TestRig rig;
  rig.FillScreen();
  // Without the cut, the last five characters would run on into row 11.
  rig.ui().WriteColoured(1, 10, 15, 2, std::string(85, 'x'));
  EXPECT_EQ(rig.Text(10), std::string(80, 'x'));
  EXPECT_EQ(rig.Text(11, 1, 5), "*****");
  EXPECT_EQ(rig.Attr(80, 10), 0x2F);
}

TEST(TextScreen, FillAndClear) {
  TestRig rig;
  rig.FillScreen();
  rig.ui().FillArea(1, 4, 80, 25, 7, 1, 0xB0);
  for (int row = 4; row <= 25; ++row) ASSERT_EQ(rig.Text(row), std::string(80, '\xB0'));
  EXPECT_EQ(rig.Attr(80, 25), 0x17);
  EXPECT_EQ(rig.Text(3), std::string(80, '*'));

  // Unclamped, columns 81 to 120 of row 5 would be columns 1 to 40 of row 6. Columns 70 to 80 make
  // the 11 blanks.
  rig.ui().ClearArea(70, 5, 120, 6, 15, 2);  // x2 above 80 counts as 80
  EXPECT_EQ(rig.Text(5, 69, 80), "\xB0" + std::string(11, ' '));
  EXPECT_EQ(rig.Attr(80, 6), 0x2F);
  EXPECT_EQ(rig.Text(6, 1, 2), "\xB0\xB0");  // nothing wraps onto the next row
  EXPECT_EQ(rig.Text(7, 1, 2), "\xB0\xB0");

  rig.ui().DrawBox(5, 20, 75, 24, 15, 2, 1);
  EXPECT_EQ(rig.Text(22, 5, 75), "\xB3" + std::string(69, ' ') + "\xB3");
  EXPECT_EQ(rig.Text(22, 76, 76), "\xB0");
}

// The machine's clock shows the cost of the guard: status port reads take time, while plain memory
// stores are expected to take none.
TEST(TextScreen, SnowGuardWaitsForTheRetraceOnlyOnCga) {
  for (const char* name : {"vga-vesa", "cga"}) {
    SCOPED_TRACE(name);
    TestRig rig(Profile(name));
    const uint64_t before = rig.machine().now_ns();
    rig.ui().WriteAt(1, 1, 0x07, "0123456789");
    const uint64_t spent = rig.machine().now_ns() - before;
    if (rig.ui().SnowGuard())
      EXPECT_GE(spent, 10 * platform::Machine::kPortAccessNs);  // a status read per word at least
    else
      EXPECT_EQ(spent, 0u);
    // Each guarded store turns interrupts off, so they must be back on after the last one.
    EXPECT_TRUE(rig.machine().interrupts_enabled());
    EXPECT_EQ(rig.Text(1, 1, 10), "0123456789");
  }
}

TEST(TextScreen, CursorThroughTheBios) {
  TestRig rig;
  // The BIOS counts from 0, so this goes out as DL = 12, DH = 10, and reading back must add the 1
  // again.
  rig.ui().SetCursorPosition(13, 11);
  rig.ui().SetCursorShape({4, 7});
  TextUi::Cursor c = rig.Cursor();
  EXPECT_EQ(c.column, 13);
  EXPECT_EQ(c.row, 11);
  EXPECT_EQ(c.shape, (CursorShape{4, 7}));
}

}  // namespace
}  // namespace installer
