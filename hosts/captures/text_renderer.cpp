// TextRenderer: cells through the 8x16 code page 437 font into 9-dot-wide pixels.
#include "hosts/captures/text_renderer.h"

#include <algorithm>

#include "hosts/captures/font8x16.h"
#include "hosts/captures/frame.h"
#include "platform/host_io.h"

namespace hosts {
namespace {

// Turns text-mode cells into pixels in two separate steps: a snapshot of the machine's cells,
// cursor and blink phases is taken first, and drawing then works from that snapshot alone. A cell
// is a character byte followed by an attribute byte, and the attribute is decoded once per cell
// into two colours and an underline flag that its 16 scan lines share. Since drawing reads no
// machine, equal snapshots give equal pictures.
struct Colours {
  uint32_t fg, bg;
  bool underline;
};

// Colours of an attribute. Colour: bits 0-3 foreground, 4-6 background, 7 blink.
// Monochrome: 07h normal, 0Fh bright, 70h reverse, x1h underlined, 00h/08h/80h/88h blank.
Colours Decode(uint8_t attr, bool mono, bool blink_on) {
  bool hidden_by_blink = (attr & 0x80) && !blink_on;
  if (!mono) {
    uint32_t bg = kTextColours[(attr >> 4) & 0x07];
    return {hidden_by_blink ? bg : kTextColours[attr & 0x0F], bg, false};
  }
  constexpr uint32_t kBlack = 0x000000, kNormal = 0xAAAAAA, kBright = 0xFFFFFF;
  // The mask drops the blink and bright bits, so all four blank attributes match. This has to come
  // before the general case, which would draw them in a visible grey or white.
  if ((attr & 0x77) == 0x00) return {kBlack, kBlack, false};
  if ((attr & 0x77) == 0x70) return {hidden_by_blink ? kNormal : kBlack, kNormal, false};
  uint32_t fg = (attr & 0x08) ? kBright : kNormal;
  return {hidden_by_blink ? kBlack : fg, kBlack, (attr & 0x07) == 0x01};
}

}  // namespace

TextScreenState CaptureTextScreen(platform::Machine& machine) {
  TextScreenState s;
  const platform::HostIo io(machine);
  auto cells = io.text_cells();
  std::copy(cells.begin(), cells.end(), s.cells.begin());
  s.mono = io.mode() == platform::DisplayMode::Text80x25Mono;
  const platform::HostIo::TextCursor page0 = io.page_cursor(0);
  int start = page0.start, end = page0.end;
  s.cursor.column = page0.column;
  s.cursor.row = page0.row;
  // Bit 5 of the start line switches the cursor off; CGA-style shapes (lines 0-7) are
  // stretched to the 16-line cell as a VGA's cursor emulation does.
  s.cursor.visible = !(start & 0x20) && s.cursor.column < kTextColumns && s.cursor.row < kTextRows;
  start &= 0x1F;
  end &= 0x1F;
  // The end takes the odd line of its pair, so 6..7 becomes 12..15. If either line is above 7 the
  // shape counts as a 16-line one and is kept.
  if (start <= 7 && end <= 7) {
    start *= 2;
    end = end * 2 + 1;
  }
  s.cursor.first_line = std::min(start, 15);
  s.cursor.last_line = std::min(end, 15);
  // An inverted shape shows no cursor: start 7 and end 2 stretch to 14 and 5.
  if (s.cursor.first_line > s.cursor.last_line) s.cursor.visible = false;
  uint64_t frame = io.now_ns() / platform::HostIo::kFrameNs;
  // Both phases come from machine time alone, so a repeated run gives the same picture. At frame
  // 20, 20 / 16 = 1 hides blinking characters while 20 / 8 = 2 shows the cursor.
  s.blink_on = (frame / 16) % 2 == 0;
  s.cursor_on = (frame / 8) % 2 == 0;
  return s;
}

void RenderText(const TextScreenState& s, std::span<uint32_t> out) {
  // A buffer that is too small is left untouched; in a larger one only the first 720 * 400 pixels
  // are written.
  if (out.size() < size_t(kTextPixelWidth) * kTextPixelHeight) return;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      size_t i = size_t(row * kTextColumns + column) * 2;
      uint8_t ch = s.cells[i];
      Colours c = Decode(s.cells[i + 1], s.mono, s.blink_on);
      bool line_char = ch >= 0xC0 && ch <= 0xDF;
      bool cursor_here =
          s.cursor.visible && s.cursor_on && s.cursor.column == column && s.cursor.row == row;
      for (int line = 0; line < 16; ++line) {
        uint8_t bits = kFont8x16[ch][size_t(line)];
        if (c.underline && line == 15) bits = 0xFF;
        if (cursor_here && line >= s.cursor.first_line && line <= s.cursor.last_line) bits = 0xFF;
        uint32_t* px = out.data() + size_t(row * 16 + line) * kTextPixelWidth + size_t(column) * 9;
        for (int x = 0; x < 8; ++x) px[x] = (bits & (0x80 >> x)) ? c.fg : c.bg;
        px[8] = (line_char || cursor_here) && (bits & 1) ? c.fg : c.bg;
      }
    }
  }
}

}  // namespace hosts
