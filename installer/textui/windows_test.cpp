// Tests of the text layer's windows and message box.
#include <gtest/gtest.h>

#include <vector>

#include "installer/textui/textui_test_support.h"
#include "platform/dos/dos.h"

namespace installer {
namespace {

using platform::MouseButton;
using testing::TestRig;

// Checks windows and the message box on fresh emulated machines by comparing raw video memory
// before and after. ScreenBytes copies the 4000 bytes of the 80x25 page, two per cell, and
// PaintPattern supplies recognisable content beneath the windows. Message box tests queue their
// input before the call, because the rig delivers it from inside the box's own input polls.
std::vector<uint8_t> ScreenBytes(TestRig& rig) {
  std::vector<uint8_t> bytes(4000);
  rig.machine().memory().ReadBlock(uint32_t(rig.ui().videoSegment()) * 16, bytes);
  return bytes;
}

// Row 1 is filled with 'B' and row 25 with 'Z', under attributes 1 to 25. No two rows are alike,
// so cells put back in the wrong row are noticed.
void PaintPattern(TestRig& rig) {
  for (int row = 1; row <= 25; ++row)
    rig.ui().WriteAt(1, row, uint8_t(row), std::string(80, char('A' + row % 26)));
}

TEST(Windows, CloseRestoresCellsAndCursorInReverseOrder) {
  TestRig rig;
  PaintPattern(rig);
  rig.ui().SetCursorPosition(3, 4);
  rig.ui().SetCursorShape({6, 7});
  const auto original = ScreenBytes(rig);

  const uint32_t freeBefore = rig.machine().dos().MaxAvail();
  ASSERT_TRUE(rig.ui().OpenWindow(5, 20, 75, 22, 15, 2, 1));
  EXPECT_EQ(rig.Text(20, 5, 6), "\xDA\xC4");
  EXPECT_LT(rig.machine().dos().MaxAvail(), freeBefore);  // the cells live on the heap
  const auto withFirst = ScreenBytes(rig);

  rig.ui().SetCursorPosition(40, 21);
  rig.ui().SetCursorShape({4, 7});
  // Overlaps the first window on rows 21 and 22, so the first close must bring back part of that
  // window's box and not the painted pattern.
  ASSERT_TRUE(rig.ui().OpenWindow(10, 21, 30, 24, 14, 1, 2));
  EXPECT_EQ(rig.Text(24, 10, 10), "\xC8");
  // Moves the cursor away from both saved states, so the positions and shapes checked below can
  // only come from the records.
  rig.ui().SetCursorPosition(1, 1);
  rig.ui().SetCursorShape({0, 13});
  EXPECT_EQ(rig.ui().windowStack().size(), 2u);

  rig.ui().CloseWindow();
  EXPECT_EQ(ScreenBytes(rig), withFirst);
  TextUi::Cursor c = rig.Cursor();
  EXPECT_EQ(c.column, 40);
  EXPECT_EQ(c.row, 21);
  EXPECT_EQ(c.shape, (CursorShape{4, 7}));

  rig.ui().CloseWindow();
  EXPECT_EQ(ScreenBytes(rig), original);
  c = rig.Cursor();
  EXPECT_EQ(c.column, 3);
  EXPECT_EQ(c.row, 4);
  EXPECT_EQ(c.shape, (CursorShape{6, 7}));
  // Equal again only if both closes gave their cell blocks back to the heap.
  EXPECT_EQ(rig.machine().dos().MaxAvail(), freeBefore);
  EXPECT_TRUE(rig.ui().windowStack().empty());

  rig.ui().CloseWindow();  // none open: nothing changes
  EXPECT_EQ(ScreenBytes(rig), original);
  c = rig.Cursor();
  EXPECT_EQ(c.column, 3);
}

TEST(Windows, TheCursorShapeKeepsItsLowFourBits) {
  TestRig rig;
  rig.ui().SetCursorShape({0x26, 0x07});  // bit 5: a hidden cursor
  ASSERT_TRUE(rig.ui().OpenWindow(1, 1, 10, 3, 15, 1, 1));
  // 0x26 & 0x0F is 6: bit 5 is not stored, so closing sets {6, 7} and not {0x26, 7}.
  EXPECT_EQ(rig.ui().windowStack().top().cursorStart, 6);
  rig.ui().CloseWindow();
  EXPECT_EQ(rig.Cursor().shape, (CursorShape{6, 7}));
}

TEST(Windows, AnEleventhWindowIsRefusedAndClosingStaysBalanced) {
  TestRig rig;
  PaintPattern(rig);
  const auto original = ScreenBytes(rig);
  std::vector<std::vector<uint8_t>> before;
  for (int i = 0; i < 10; ++i) {
    // before[i] is the screen just before window i opens, with the earlier windows showing. Each
    // window sits one cell further down and right than the last, so they overlap and have to come
    // off in reverse.
    before.push_back(ScreenBytes(rig));
    ASSERT_TRUE(rig.ui().OpenWindow(1 + i, 1 + i, 20 + i, 5 + i, 15, uint8_t(i % 8), 1));
  }
  const auto withTen = ScreenBytes(rig);
  // The stack already holds its ten records, so these two opens are only counted and the size
  // stays at 10.
  EXPECT_FALSE(rig.ui().OpenWindow(40, 10, 70, 20, 15, 4, 2));
  EXPECT_FALSE(rig.ui().OpenWindow(41, 11, 71, 21, 15, 4, 2));
  EXPECT_EQ(ScreenBytes(rig), withTen);  // refused without drawing
  EXPECT_EQ(rig.ui().windowStack().size(), 10u);

  rig.ui().CloseWindow();  // the two refused ones first
  rig.ui().CloseWindow();
  EXPECT_EQ(ScreenBytes(rig), withTen);
  for (int i = 9; i >= 0; --i) {
    rig.ui().CloseWindow();
    ASSERT_EQ(ScreenBytes(rig), before[size_t(i)]) << "window " << i + 1;
  }
  EXPECT_EQ(ScreenBytes(rig), original);
  EXPECT_TRUE(rig.ui().windowStack().empty());
}

TEST(Windows, AWindowWithoutMemoryForItsCellsIsRefused) {
  platform::MachineProfile small;
  small.heap_bytes = 65536;
  TestRig rig(small);
  PaintPattern(rig);
  const auto original = ScreenBytes(rig);
  platform::Dos& dos = rig.machine().dos();
  const uint32_t initial = dos.MaxAvail();
  ASSERT_TRUE(rig.ui().OpenWindow(5, 5, 20, 8, 15, 2, 1));
  const auto withOne = ScreenBytes(rig);

  const uint32_t rest = dos.MaxAvail();
  // The next window needs 16 x 4 x 2 = 128 bytes and the one after it 4 x 4 x 2 = 32, so the 64
  // bytes left refuse the first and admit the second.
  platform::HeapBlock hog = dos.GetMem(rest - 64);  // 64 bytes left: not 16 x 4 cells
  EXPECT_FALSE(rig.ui().OpenWindow(30, 5, 45, 8, 15, 4, 1));
  EXPECT_EQ(ScreenBytes(rig), withOne);
  EXPECT_TRUE(rig.ui().OpenWindow(30, 5, 33, 8, 15, 4, 1));  // 4 x 4 cells fit in 64 bytes
  rig.ui().CloseWindow();
  rig.ui().CloseWindow();  // the refused one: nothing to put back
  EXPECT_EQ(ScreenBytes(rig), withOne);
  rig.ui().CloseWindow();
  EXPECT_EQ(ScreenBytes(rig), original);
  // Freed with the same size it was taken with. The windows' blocks are back by now, so the heap
  // should return to its initial room.
  dos.FreeMem(hog, rest - 64);
  EXPECT_EQ(dos.MaxAvail(), initial);
}

TEST(Windows, AnInsideOutRectangleIsRefused) {
  TestRig rig;
  PaintPattern(rig);
  const auto original = ScreenBytes(rig);
  // x2 = 10 lies left of x1 = 20. The open still pushes a record without cells, which the close
  // below removes.
  EXPECT_FALSE(rig.ui().OpenWindow(20, 5, 10, 8, 15, 2, 1));
  EXPECT_EQ(ScreenBytes(rig), original);
  rig.ui().CloseWindow();
  EXPECT_EQ(ScreenBytes(rig), original);
  EXPECT_TRUE(rig.ui().windowStack().empty());
}

TEST(Windows, AWindowPastTheLastRowSavesAndRestoresOnlyTheScreen) {
  TestRig rig;
  PaintPattern(rig);
  // Writes 8000 bytes, or 50 rows of 160, so the memory past row 25 holds a known word.
  // PaintPattern then repaints just the 25 visible rows.
  rig.FillScreen(0x4E2A);
  PaintPattern(rig);
  const auto original = ScreenBytes(rig);
  // 25 rows of 160 bytes make 4000, so this is where a row 26 would begin. The window spans rows
  // 24 to 27 and must leave this memory alone.
  const uint32_t after = uint32_t(rig.ui().videoSegment()) * 16 + 4000;
  ASSERT_TRUE(rig.ui().OpenWindow(10, 24, 30, 27, 15, 2, 1));
  EXPECT_EQ(rig.machine().memory().Read16(after + 2 * 9), 0x4E2A);  // row 26, column 10
  rig.ui().CloseWindow();
  EXPECT_EQ(ScreenBytes(rig), original);
  EXPECT_EQ(rig.machine().memory().Read16(after + 2 * 9), 0x4E2A);
}

TEST(Windows, MessageBoxClosesOnAnyKeyOrMouseEvent) {
  struct Case {
    const char* what;
    std::function<void(TestRig&)> input;
    KeyCode expected;
  };
  // An extended key is expected as its scan code plus 128: 0x3B is 59, which gives 187. The
  // pointer moves are relative to column 40, row 13.
  const Case cases[] = {
      {"a letter", [](TestRig& r) { r.Key(0x1E, 'a'); }, 'a'},
      {"Enter", [](TestRig& r) { r.Key(Enter); }, Enter},
      {"an extended key", [](TestRig& r) { r.Key(0x3B, 0); }, 187},  // F1
      {"a left click", [](TestRig& r) { r.Click(MouseButton::Left); }, LeftClick},
      {"a right click", [](TestRig& r) { r.Click(MouseButton::Right); }, RightClick},
      {"two rows down", [](TestRig& r) { r.MoveCell(40, 15); }, MouseDown},
      {"two columns left", [](TestRig& r) { r.MoveCell(38, 13); }, MouseLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRig rig;
    PaintPattern(rig);
    const auto original = ScreenBytes(rig);
    bool seen = false;
    // Queued ahead of the case's own input, so it runs while the box is still waiting. The 21
    // characters plus two frame cells fill columns 25 to 47, and 0x2F is foreground 15 on
    // background 2.
    rig.Probe([&](platform::Machine&) {
      // While the box waits: the window (25,15)-(47,17) with the text inside.
      seen = rig.Text(16, 25, 47) == "\xB3   INSERT DISK #2    \xB3" && rig.Attr(26, 16) == 0x2F;
    });
    c.input(rig);
    EXPECT_EQ(rig.ui().MessageBox(25, 15, 15, 2, 1, "   INSERT DISK #2    "), c.expected);
    EXPECT_TRUE(seen);
    EXPECT_EQ(ScreenBytes(rig), original);
    EXPECT_TRUE(rig.ui().windowStack().empty());
  }
}

TEST(Windows, MessageBoxCutsItsTextAtEightyCharacters) {
  TestRig rig;
  std::string seenRow;
  rig.Probe([&](platform::Machine&) { seenRow = rig.Text(2, 1, 80); });
  rig.Key(Enter);
  // The cut leaves 78 m's and "XY". Starting at column 2, X lands in column 80 and Y falls beyond
  // the columns the probe reads.
  rig.ui().MessageBox(1, 1, 15, 2, 1, std::string(78, 'm') + "XYZ");
  EXPECT_EQ(seenRow, "\xB3" + std::string(78, 'm') + "X");  // 80 characters: the frame spills
}

}  // namespace
}  // namespace installer
