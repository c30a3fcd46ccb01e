// Tests of the text services of int 10h: scrolling, cell writes and teletype, kept on the page.
#include <gtest/gtest.h>

#include <string>

#include "platform/bios/video_bios.h"
#include "platform/bios/video_bios_test_support.h"
#include "platform/devices/vga.h"

namespace platform {
namespace {

using namespace testing_video;

uint16_t Cell(Machine& m, int column, int row, uint8_t page = 0) {
  return m.memory().Read16(0xB8000 + page * 0x1000u + uint32_t(row * 80 + column) * 2);
}

void PutRowLetters(Machine& m) {
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      m.memory().Write16(0xB8000 + uint32_t(row * 80 + col) * 2, uint16_t(0x0700 | ('A' + row)));
}

TEST(VideoBiosText, ScrollMovesTheWindowAndBlanksWhatItUncovers) {
  Machine m;
  PutRowLetters(m);
  Int10(m, 0x0602, 0x1E00, 0x0205, 0x0509);  // rows 2-5, columns 5-9 up by two
  EXPECT_EQ(Cell(m, 5, 2), 0x0700 | 'E');
  EXPECT_EQ(Cell(m, 9, 3), 0x0700 | 'F');
  EXPECT_EQ(Cell(m, 5, 4), 0x1E20);
  EXPECT_EQ(Cell(m, 9, 5), 0x1E20);
  EXPECT_EQ(Cell(m, 4, 2), 0x0700 | 'C');   // outside the window: untouched
  EXPECT_EQ(Cell(m, 10, 4), 0x0700 | 'E');
  EXPECT_EQ(Cell(m, 5, 6), 0x0700 | 'G');

  Int10(m, 0x0701, 0x0700, 0x0000, 0x184F);  // whole screen down by one
  EXPECT_EQ(Cell(m, 0, 0), 0x0720);
  EXPECT_EQ(Cell(m, 0, 1), 0x0700 | 'A');
  EXPECT_EQ(Cell(m, 0, 24), 0x0700 | 'X');
}

TEST(VideoBiosText, AWindowBeyondTheScreenIsCutToIt) {
  Machine m;
  PutRowLetters(m);
  m.memory().Write16(0xB8000 + 4000, 0xBEEF);  // just past the 4000 bytes of page 0
  Int10(m, 0x0600, 0x4F00, 0x1400, 0xFFFF);   // AL = 0: blank rows 20 to "255"
  EXPECT_EQ(Cell(m, 79, 24), 0x4F20);
  EXPECT_EQ(Cell(m, 0, 19), 0x0700 | 'T');
  EXPECT_EQ(m.memory().Read16(0xB8000 + 4000), 0xBEEF);
}

TEST(VideoBiosText, CellWritesStopAtTheEndOfThePage) {
  Machine m;
  m.memory().Write16(0xB8000 + 4000, 0xBEEF);
  Int10(m, 0x0200, 0x0000, 0, 0x1846);   // row 24, column 70
  Int10(m, 0x0941, 0x001F, 5000);        // 5000 x 'A' in 1Fh
  EXPECT_EQ(Cell(m, 70, 24), 0x1F41);
  EXPECT_EQ(Cell(m, 79, 24), 0x1F41);
  EXPECT_EQ(Cell(m, 69, 24), 0x0720);
  EXPECT_EQ(m.memory().Read16(0xB8000 + 4000), 0xBEEF);
  EXPECT_EQ(Int10(m, 0x0300).dx, 0x1846);  // the cursor stays
  Int10(m, 0x0A42, 0x0000, 1);             // 0Ah keeps the attribute
  EXPECT_EQ(Cell(m, 70, 24), 0x1F42);
  EXPECT_EQ(Int10(m, 0x0800).ax, 0x1F42);
}

TEST(VideoBiosText, TeletypeWritesWrapsAndScrollsAtTheBottom) {
  Machine m;
  Int10(m, 0x0200, 0, 0, 0x184E);  // row 24, column 78
  for (char c : std::string("xyz")) Int10(m, uint16_t(0x0E00 | uint8_t(c)));
  // x, y at columns 78 and 79 of row 24; the wrap scrolled them up one row; z at (0, 24).
  EXPECT_EQ(Cell(m, 78, 23), 0x0700 | 'x');
  EXPECT_EQ(Cell(m, 79, 23), 0x0700 | 'y');
  EXPECT_EQ(Cell(m, 0, 24), 0x0700 | 'z');
  EXPECT_EQ(Int10(m, 0x0300).dx, 0x1801);
  for (char c : std::string("\b\b\rA\r\n")) Int10(m, uint16_t(0x0E00 | uint8_t(c)));
  EXPECT_EQ(Cell(m, 0, 23), 0x0700 | 'A');  // one more scroll from the line feed
  EXPECT_EQ(Int10(m, 0x0300).dx, 0x1800);
}

TEST(VideoBiosText, TextServicesDoNothingInGraphicsModes) {
  Machine m;
  Int10(m, 0x4F02, 0x0103);
  m.memory().Write16(0xB8000, 0x1234);
  Int10(m, 0x0600, 0x0700, 0, 0x184F);
  Int10(m, 0x0941, 0x0007, 10);
  Int10(m, 0x0E41);
  EXPECT_EQ(m.memory().Read16(0xB8000), 0x1234);
}

}  // namespace
}  // namespace platform
