// Tests: text cells drawn as a VGA draws them: glyph bits, ninth column, colours, cursor, blink.
#include "hosts/captures/text_renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "hosts/captures/font8x16.h"
#include "platform/devices/vga.h"
#include "platform/machine.h"

namespace hosts {
namespace {

struct Rendered {
  std::vector<uint32_t> px = std::vector<uint32_t>(size_t(kTextPixelWidth) * kTextPixelHeight);
  uint32_t at(int x, int y) const { return px[size_t(y) * kTextPixelWidth + size_t(x)]; }
};

Rendered Draw(const TextScreenState& s) {
  Rendered r;
  RenderText(s, r.px);
  return r;
}

TEST(RenderText, DrawsGlyphBitsInTheAttributesColoursNineDotsWide) {
  TextScreenState s;
  s.cells[0] = 'A';
  s.cells[1] = 0x1E;  // yellow on blue
  s.cells[2] = 0xC4;  // ─ : a line character, its ninth column repeats the eighth
  s.cells[3] = 0x07;
  s.cells[4] = 0xDB;  // █ at column 3, bright white on red
  s.cells[5] = 0x4F;
  Rendered r = Draw(s);
  for (int line = 0; line < 16; ++line) {
    uint8_t bits = kFont8x16['A'][size_t(line)];
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(r.at(x, line), (bits & (0x80 >> x)) ? 0xFFFF55u : 0x0000AAu) << x << "," << line;
    ASSERT_EQ(r.at(8, line), 0x0000AAu);
    uint8_t dash = kFont8x16[0xC4][size_t(line)];
    ASSERT_EQ(r.at(9 + 8, line), (dash & 1) ? 0xAAAAAAu : 0u);
    ASSERT_EQ(r.at(18 + 8, line), 0xFFFFFFu);  // a block fills all nine
  }
}

TEST(RenderText, BlinkingCharactersAndTheCursorFollowTheirPhases) {
  TextScreenState s;
  s.cells[0] = 0xDB;
  s.cells[1] = 0x8F;  // blinking white on black
  s.cells[3] = 0x07;  // the cursor's cell: a blank in light grey
  s.cursor = {true, 1, 0, 14, 15};
  s.blink_on = true;
  s.cursor_on = true;
  Rendered on = Draw(s);
  EXPECT_EQ(on.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(on.at(9, 13), 0u);
  EXPECT_EQ(on.at(9, 14), 0xAAAAAAu);  // cursor lines in the cell's (blank) foreground
  EXPECT_EQ(on.at(17, 15), 0xAAAAAAu);
  s.blink_on = false;
  s.cursor_on = false;
  Rendered off = Draw(s);
  EXPECT_EQ(off.at(0, 0), 0u);
  EXPECT_EQ(off.at(9, 14), 0u);
}

TEST(CaptureTextScreen, ReadsTheCellsAndTheBiosCursor) {
  platform::Machine m;
  platform::Registers r;
  r.ax = 0x0003;
  m.Int(0x10, r);  // the mode set puts the BIOS cursor in the data area
  m.memory().Write8(0xB8000, 'K');
  m.memory().Write8(0x450, 5);  // column
  m.memory().Write8(0x451, 2);  // row
  m.memory().Write8(0x461, 6);  // CGA-style shape 6..7, stretched to 12..15
  m.memory().Write8(0x460, 7);
  TextScreenState s = CaptureTextScreen(m);
  EXPECT_EQ(s.cells[0], 'K');
  EXPECT_FALSE(s.mono);
  EXPECT_EQ(s.cursor, (TextCursor{true, 5, 2, 12, 15}));
  m.memory().Write8(0x461, 0x20);  // bit 5: cursor off
  EXPECT_FALSE(CaptureTextScreen(m).cursor.visible);
}

}  // namespace
}  // namespace hosts
