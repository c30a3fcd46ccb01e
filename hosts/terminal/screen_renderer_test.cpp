// Tests of the screen renderer: colours, code page 437, only changed cells, cursor, origin.
#include "hosts/terminal/screen_renderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace hosts {
namespace {

std::vector<uint8_t> Blank(uint8_t attribute = 0x07) {
  std::vector<uint8_t> cells(ScreenRenderer::kCellBytes);
  for (size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = attribute;
  }
  return cells;
}

// Column and row are 1-based and must lie within 80x25, since nothing checks them: (10, 5) gives
// cell 4 * 80 + 9 = 329, byte 658.
void Put(std::vector<uint8_t>& cells, int column, int row, uint8_t ch, uint8_t attribute) {
  size_t i = size_t((row - 1) * 80 + (column - 1)) * 2;
  cells[i] = ch;
  cells[i + 1] = attribute;
}

TEST(ScreenRenderer, Attributes) {
  struct Case {
    ColourMode mode;
    bool mono;
    uint8_t attribute;
    const char* sgr;
  };
  // The low nibble is the foreground, the high one the background, both reordered from PC to ANSI
  // order: 4Eh is foreground 14, 90 + 3 = 93, on background 4, 40 + 1 = 41. In monochrome 88h
  // masks to 00h, so it comes out hidden, black on black.
  const Case cases[] = {
      {ColourMode::Ansi16, false, 0x1F, "\x1b[0;97;44m"},
      {ColourMode::Ansi16, false, 0x4E, "\x1b[0;93;41m"},
      {ColourMode::Ansi16, false, 0x72, "\x1b[0;32;47m"},
      {ColourMode::Ansi16, false, 0xC3, "\x1b[0;36;101m"},  // bit 7: a bright background
      {ColourMode::Ansi8, false, 0x1F, "\x1b[0;1;37;44m"},
      {ColourMode::Ansi8, false, 0xC3, "\x1b[0;36;41m"},
      {ColourMode::TrueColour, false, 0x06, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      {ColourMode::Ansi16, true, 0x07, "\x1b[0;37;40m"},
      {ColourMode::Ansi16, true, 0x0F, "\x1b[0;97;40m"},
      {ColourMode::Ansi16, true, 0x01, "\x1b[0;4;37;40m"},
      {ColourMode::Ansi16, true, 0x70, "\x1b[0;30;47m"},
      {ColourMode::Ansi16, true, 0x88, "\x1b[0;30;40m"},
  };
  for (const Case& c : cases) {
    ScreenRenderer r(c.mode);
    EXPECT_EQ(r.Sgr(c.attribute, c.mono), c.sgr) << int(c.attribute);
  }
}

TEST(ScreenRenderer, DrawsEverythingOnceThenOnlyWhatChanged) {
  ScreenRenderer r(ColourMode::Ansi16);
  std::vector<uint8_t> cells = Blank();
  Put(cells, 1, 1, 0xC9, 0x1F);  // ╔
  TerminalCursor hidden;
  std::string first = r.Render(cells, false, hidden);
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(first.find("\x1b[1;1H\x1b[0;97;44m\xe2\x95\x94"), std::string::npos);
  EXPECT_NE(first.find("\x1b[?25l"), std::string::npos);
  // The renderer keeps what it drew, so the same cells and cursor again give nothing, not even the
  // frame markers.
  EXPECT_EQ(r.Render(cells, false, hidden), "");

  Put(cells, 10, 5, 'x', 0x1F);
  Put(cells, 11, 5, 'y', 0x1F);
  std::string second = r.Render(cells, false, hidden);
  EXPECT_EQ(second.find("\x1b[2J"), std::string::npos);
  // Neighbours with one attribute share a single position and a single colour sequence.
  EXPECT_NE(second.find("\x1b[5;10H\x1b[0;97;44mxy"), std::string::npos);
  // The two cells take 47 bytes with the frame markers and the cursor hiding; a full redraw needs
  // at least one byte for each of the 2000 cells.
  EXPECT_LT(second.size(), 60u);

  r.Invalidate();
  EXPECT_NE(r.Render(cells, false, hidden).find("\x1b[2J"), std::string::npos);
}

TEST(ScreenRenderer, CursorOriginAndWideSymbols) {
  ScreenRenderer r(ColourMode::Ansi16);
  std::vector<uint8_t> cells = Blank();
  Put(cells, 1, 1, 0x01, 0x07);  // ☺, drawn two cells wide by some terminals
  Put(cells, 2, 1, 'a', 0x07);
  TerminalCursor c{true, 13, 11, true};
  std::string out = r.Render(cells, false, c, 11, 3);  // the screen at terminal cell (11, 3)
  // The smiley is U+263A, at or above the 2600h limit, so the next cell gets its own position but
  // no repeated colour.
  EXPECT_NE(out.find("\x1b[3;11H\x1b[0;37;40m\xe2\x98\xba\x1b[3;12Ha"), std::string::npos);
  // Cursor and origin are both 1-based: column 11 + 13 - 1 = 23, row 3 + 11 - 1 = 13.
  EXPECT_NE(out.find("\x1b[13;23H\x1b[1 q\x1b[?25h"), std::string::npos);

  c.block = false;  // the cursor alone changed: only the cursor is sent
  EXPECT_EQ(r.Render(cells, false, c, 11, 3), "\x1b[13;23H\x1b[3 q\x1b[?25h");
  c.visible = false;
  EXPECT_EQ(r.Render(cells, false, c, 11, 3), "\x1b[?25l");
  EXPECT_NE(r.Render(cells, false, c, 1, 1).find("\x1b[2J"), std::string::npos);  // moved
}

TEST(ScreenRenderer, CentredMessage) {
  std::string m = CentredMessage("The terminal is 40x10: please make it bigger.", 40, 10);
  EXPECT_NE(m.find("\x1b[2J"), std::string::npos);
  // These words take 37 columns; a blank and "bigger." would make 45, over the 40 allowed, so the
  // line breaks there.
  EXPECT_NE(m.find("The terminal is 40x10: please make it"), std::string::npos);
  EXPECT_NE(m.find("bigger."), std::string::npos);
  // Width, row and column are each raised to at least 1, which leaves room for one character at
  // the top left.
  EXPECT_NE(CentredMessage("x", 0, 0).find("x"), std::string::npos);  // no size: still safe
}

}  // namespace
}  // namespace hosts
