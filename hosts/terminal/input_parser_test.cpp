// Tests of the terminal input parser: keys, escape sequences, mouse reports, split input.
#include "hosts/terminal/input_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hosts {
namespace {

TerminalEvent Key(uint8_t scan, uint8_t ascii) {
  TerminalEvent e;
  e.key = {scan, ascii};
  return e;
}
TerminalEvent Mouse(MouseReport::Action action, int button, int column, int row) {
  TerminalEvent e;
  e.kind = TerminalEvent::Kind::Mouse;
  e.mouse = {action, button, column, row};
  return e;
}
TerminalEvent Special(TerminalEvent::Kind kind) {
  TerminalEvent e;
  e.kind = kind;
  return e;
}

std::vector<TerminalEvent> Parse(const std::string& bytes) {
  InputParser p;
  std::vector<TerminalEvent> out;
  p.Feed(bytes, out);
  p.Flush(out);
  return out;
}

TEST(InputParser, Keys) {
  using A = MouseReport::Action;
  struct Case {
    std::string bytes;
    std::vector<TerminalEvent> events;
  };
  const Case cases[] = {
      {"a", {Key(0x1E, 'a')}},
      {"D", {Key(0x20, 'D')}},
      {"\r", {Key(0x1C, 13)}},
      {"\n", {Key(0x1C, 13)}},
      {"\x7f", {Key(0x0E, 8)}},
      {"\x08", {Key(0x0E, 8)}},
      {"\t", {Key(0x0F, 9)}},
      {"\x01", {Key(0x1E, 1)}},  // Ctrl+A
      {"\x1b[A", {Key(0x48, 0)}},
      {"\x1bOB", {Key(0x50, 0)}},
      {"\x1b[C\x1b[D", {Key(0x4D, 0), Key(0x4B, 0)}},
      {"\x1b[H", {Key(0x47, 0)}},
      {"\x1b[1~", {Key(0x47, 0)}},
      {"\x1b[7~", {Key(0x47, 0)}},
      {"\x1bOF", {Key(0x4F, 0)}},
      {"\x1b[4~", {Key(0x4F, 0)}},
      {"\x1b[8~", {Key(0x4F, 0)}},
      {"\x1b[2~", {Key(0x52, 0)}},
      {"\x1b[3~", {Key(0x53, 0)}},
      {"\x1b[5~", {Key(0x49, 0)}},
      {"\x1b[6~", {Key(0x51, 0)}},
      {"\x1bOP", {Key(0x3B, 0)}},
      {"\x1b[[A", {Key(0x3B, 0)}},  // Linux console F1
      {"\x1b[15~", {Key(0x3F, 0)}},
      {"\x1b[21~", {Key(0x44, 0)}},
      {"\x1b[1;2P", {Key(0x54, 0)}},   // Shift+F1
      {"\x1b[15;5~", {Key(0x62, 0)}},  // Ctrl+F5
      {"\x1b[1;5D", {Key(0x73, 0)}},   // Ctrl+Left
      {"\x1b[1;3A", {Key(0x48, 0)}},   // Alt+Up: no BIOS code of its own, Up
      {"\x1b[Z", {Key(0x0F, 0)}},      // Shift+Tab
      {"\x1b" "d", {Key(0x20, 0)}},    // Alt+D
      {"\x1b" "D", {Key(0x20, 0)}},
      {"\x1b" "3", {Key(0x7A, 0)}},    // Alt+3
      {"\x1b,", {Key(0x01, 27), Key(0x33, ',')}},  // no Alt code: Esc, then the key
      {"\x1b", {Key(0x01, 27)}},
      {"\x1b\x1b[A", {Key(0x01, 27), Key(0x48, 0)}},
      {"\x1b[24~", {}},  // F12: not a key here
      {"\x1b[99x", {}},  // unknown
      // Beyond ASCII nothing is handed over: as bytes above 7Fh they would be the
      // installer's key codes (á is 0A0h, its Alt+D: the path field emptied).
      {"\xc3\xa1", {}},               // á
      {"\xc5\x91x", {Key(0x2D, 'x')}}, // ő
      {"\xc2\xb7", {}},               // ·
      {"\xe2\x82\xac", {}},           // €
      {"\x1b[1;5S", {Special(TerminalEvent::Kind::ChangeDisk)}},   // Ctrl+F4
      {"\x1b[14;5~", {Special(TerminalEvent::Kind::ChangeDisk)}},
      {"\x1b[1;2S", {Key(0x57, 0)}},  // Shift+F4 stays a key
      {"\xa9z", {Key(0x2C, 'z')}},    // a stray continuation byte
      {"\x03", {Special(TerminalEvent::Kind::Quit)}},
      {"\x1a", {Special(TerminalEvent::Kind::Suspend)}},
      {"\x1b[<0;40;15M", {Mouse(A::Press, 0, 40, 15)}},
      {"\x1b[<2;1;25M\x1b[<2;1;25m", {Mouse(A::Press, 2, 1, 25), Mouse(A::Release, 2, 1, 25)}},
      {"\x1b[<35;41;16M", {Mouse(A::Motion, -1, 41, 16)}},
      {"\x1b[<32;41;16M", {Mouse(A::Motion, 0, 41, 16)}},
      {"\x1b[<64;3;4M\x1b[<65;3;4M", {Mouse(A::WheelUp, -1, 3, 4), Mouse(A::WheelDown, -1, 3, 4)}},
      {std::string("\x1b[M") + char(32) + char(42) + char(37), {Mouse(A::Press, 0, 10, 5)}},
      {std::string("\x1b[M") + char(35) + char(42) + char(37), {Mouse(A::Release, -1, 10, 5)}},
      {"\x1b[<1;2;xM", {Key(0x2D, 'x'), Key(0x32, 'M')}},  // broken report: dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    std::vector<TerminalEvent> got = Parse(c.bytes);
    ASSERT_EQ(got.size(), c.events.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(int(got[i].kind), int(c.events[i].kind)) << i;
      EXPECT_EQ(got[i].key.scan, c.events[i].key.scan) << i;
      EXPECT_EQ(got[i].key.ascii, c.events[i].key.ascii) << i;
      EXPECT_EQ(got[i].mouse, c.events[i].mouse) << i;
    }
  }
}

TEST(InputParser, SequencesSplitAcrossReadsAndTheLoneEscape) {
  InputParser p;
  std::vector<TerminalEvent> out;
  p.Feed("x\x1b", out);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_TRUE(p.pending());  // ESC alone: maybe the start of a sequence
  p.Feed("[", out);
  EXPECT_TRUE(p.pending());
  p.Feed("B", out);
  EXPECT_FALSE(p.pending());
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].key.scan, 0x50);

  out.clear();
  p.Feed("\x1b[<0;1", out);
  p.Feed("2;7M\xc3", out);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_TRUE(p.pending());
  p.Feed("\xa9", out);
  EXPECT_FALSE(p.pending());
  ASSERT_EQ(out.size(), 1u);  // the mouse report; the split é is dropped whole
  EXPECT_EQ(out[0].mouse.column, 12);

  out.clear();
  p.Feed("\x1b", out);
  p.Flush(out);  // no more bytes came: the Esc key
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key.ascii, 27);
  EXPECT_FALSE(p.pending());

  out.clear();
  p.Feed("\x1b[" + std::string(40, '1'), out);  // far too long to be a sequence: dropped
  p.Flush(out);
  EXPECT_FALSE(p.pending());
}

}  // namespace
}  // namespace hosts
