// Tests of the input feeder: keys into the BIOS buffer, mouse reports as positions and buttons.
#include "hosts/terminal/input_feeder.h"

#include <gtest/gtest.h>

#include "platform/bios/keyboard_bios.h"
#include "platform/bios/mouse_driver.h"
#include "platform/machine.h"

namespace hosts {
namespace {

TerminalEvent KeyEvent(char c) {
  TerminalEvent e;
  e.key = *KeyForChar(c);
  return e;
}

TerminalEvent MouseEvent(MouseReport::Action action, int button, int column, int row) {
  TerminalEvent e;
  e.kind = TerminalEvent::Kind::Mouse;
  e.mouse = {action, button, column, row};
  return e;
}

uint16_t ReadKey(platform::Machine& m) {
  platform::Registers r;
  r.set_ah(0x00);
  m.Int(0x16, r);
  return r.ax;
}

TEST(InputFeeder, APastedTextWaitsForRoomInTheBiosBuffer) {
  platform::Machine m;
  InputFeeder feeder(m, false);
  const std::string text = "the quick brown fox jumps";
  for (char c : text) feeder.Apply(KeyEvent(c), 80, 25);
  EXPECT_EQ(m.keyboard_bios().buffered(), InputFeeder::kBiosBufferKeys);
  EXPECT_EQ(feeder.waiting(), text.size() - InputFeeder::kBiosBufferKeys);
  std::string got;
  while (got.size() < text.size()) {
    got += char(ReadKey(m) & 0xFF);
    feeder.FeedKeys();  // the host's next wait point
  }
  EXPECT_EQ(got, text);
  EXPECT_EQ(feeder.waiting(), 0u);
}

TEST(InputFeeder, MouseReportsAbsoluteAndRelative) {
  using A = MouseReport::Action;
  {
    platform::Machine m;
    InputFeeder feeder(m, false);
    feeder.Apply(MouseEvent(A::Motion, -1, 40, 15), 80, 25);
    EXPECT_EQ(m.mouse().x(), 39 * 8);
    EXPECT_EQ(m.mouse().y(), 14 * 8);
    // In a terminal of 100x31 the screen stands at columns 11..90, rows 4..28.
    feeder.Apply(MouseEvent(A::Press, 2, 11, 4), 100, 31);
    EXPECT_EQ(m.mouse().x(), 0);
    EXPECT_EQ(m.mouse().y(), 0);
    EXPECT_EQ(m.mouse().buttons(), 2);  // the terminal's button 2 is the right button
    feeder.Apply(MouseEvent(A::Press, 1, 11, 4), 100, 31);
    EXPECT_EQ(m.mouse().buttons(), 2 | 4);
    feeder.Apply(MouseEvent(A::Release, -1, 200, 200), 100, 31);  // X10: all come up
    EXPECT_EQ(m.mouse().buttons(), 0);
    EXPECT_EQ(m.mouse().x(), 79 * 8);  // clamped to the screen's last cell
    EXPECT_EQ(m.mouse().y(), 24 * 8);
    feeder.Apply(MouseEvent(A::WheelUp, -1, 1, 1), 80, 25);
    EXPECT_EQ(m.mouse().y(), 22 * 8);
  }
  {
    platform::Machine m;
    InputFeeder feeder(m, true);
    const int x0 = m.mouse().x(), y0 = m.mouse().y();
    feeder.Apply(MouseEvent(A::Motion, -1, 70, 3), 80, 25);  // the first report: no move
    EXPECT_EQ(m.mouse().x(), x0);
    feeder.Apply(MouseEvent(A::Motion, -1, 68, 4), 80, 25);
    EXPECT_EQ(m.mouse().x(), x0 - 16);
    EXPECT_EQ(m.mouse().y(), y0 + 8);
    feeder.Apply(MouseEvent(A::Press, 0, 68, 4), 80, 25);
    EXPECT_EQ(m.mouse().buttons(), 1);
    EXPECT_EQ(m.mouse().x(), x0 - 16);
    feeder.Apply(MouseEvent(A::Release, 0, 68, 4), 80, 25);
    EXPECT_EQ(m.mouse().buttons(), 0);
    feeder.Apply(MouseEvent(A::WheelDown, -1, 68, 4), 80, 25);
    EXPECT_EQ(m.mouse().y(), y0 + 8 + 16);
  }
}

}  // namespace
}  // namespace hosts
