// VideoBios: the cursor and text services of interrupt 10h (80x25 cells, pages 0-7).
#include <algorithm>

#include "platform/bios/video_bios.h"
#include "platform/devices/vga.h"
#include "platform/machine.h"

namespace platform {

using namespace video_bda;

namespace {

constexpr int kTextColumns = 80, kTextRows = 25;
constexpr uint32_t kTextPageBytes = 0x1000;

// Linear address of cell (column, row) of a page: always inside that page's 4000 bytes.
uint32_t CellAddress(const Vga& vga, uint8_t page, int column, int row) {
  return vga.text_base() + (page & 7u) * kTextPageBytes + uint32_t(row * kTextColumns + column) * 2;
}

}  // namespace

VideoBios::TextCursor VideoBios::text_cursor() const {
  const Memory& m = machine_.memory();
  uint8_t page = m.Read8(kActivePage) & 7;
  TextCursor c;
  c.column = m.Read8(kCursors + page * 2u);
  c.row = m.Read8(kCursors + page * 2u + 1);
  c.start = m.Read8(kCursorStart);
  c.end = m.Read8(kCursorEnd);
  c.visible = !(c.start & 0x20) && (c.start & 0x1F) <= (c.end & 0x1F);
  return c;
}

// Function 01h: CH start line (bit 5 hides the cursor), CL end line.
void VideoBios::SetCursorShape(Registers& regs) {
  machine_.memory().Write8(kCursorStart, regs.ch());
  machine_.memory().Write8(kCursorEnd, regs.cl());
}

// Function 02h: page BH, row DH, column DL (from 0).
void VideoBios::SetCursorPosition(Registers& regs) {
  uint32_t at = kCursors + (regs.bh() & 7u) * 2;
  machine_.memory().Write8(at, regs.dl());
  machine_.memory().Write8(at + 1, regs.dh());
}

// Function 03h: page BH; DH row, DL column, CH/CL the shape.
void VideoBios::ReadCursor(Registers& regs) {
  const Memory& m = machine_.memory();
  uint32_t at = kCursors + (regs.bh() & 7u) * 2;
  regs.set_dl(m.Read8(at));
  regs.set_dh(m.Read8(at + 1));
  regs.set_ch(m.Read8(kCursorStart));
  regs.set_cl(m.Read8(kCursorEnd));
}

// Functions 06h/07h: scroll the window CH,CL - DH,DL of the active page up/down by AL rows
// (0: blank it), filling with blanks in attribute BH. The window is cut to the screen.
void VideoBios::Scroll(Registers& regs, bool up) {
  Vga& vga = machine_.vga();
  if (!IsTextMode(vga.mode())) return;
  Memory& m = machine_.memory();
  uint8_t page = m.Read8(kActivePage);
  int top = regs.ch(), left = regs.cl();
  int bottom = std::min<int>(regs.dh(), kTextRows - 1);
  int right = std::min<int>(regs.dl(), kTextColumns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  int lines = regs.al() == 0 || regs.al() > height ? height : regs.al();
  uint16_t blank = uint16_t(regs.bh() << 8 | 0x20);
  for (int i = 0; i < height; ++i) {
    int row = up ? top + i : bottom - i;  // the row written, in the order that keeps sources
    int from = up ? row + lines : row - lines;
    for (int col = left; col <= right; ++col) {
      uint16_t cell = i < height - lines ? m.Read16(CellAddress(vga, page, col, from)) : blank;
      m.Write16(CellAddress(vga, page, col, row), cell);
    }
  }
}

// Function 08h: AL character, AH attribute at the cursor of page BH.
void VideoBios::ReadCell(Registers& regs) {
  Vga& vga = machine_.vga();
  if (!IsTextMode(vga.mode())) return;
  Registers cursor = regs;
  ReadCursor(cursor);
  if (cursor.dl() >= kTextColumns || cursor.dh() >= kTextRows) return;
  regs.ax = machine_.memory().Read16(CellAddress(vga, regs.bh(), cursor.dl(), cursor.dh()));
}

// Functions 09h/0Ah: CX times character AL (09h: with attribute BL) from the cursor of page
// BH on; the cursor stays. Cells past the end of the page are not written.
void VideoBios::WriteCells(Registers& regs, bool with_attribute) {
  Vga& vga = machine_.vga();
  if (!IsTextMode(vga.mode())) return;
  Memory& m = machine_.memory();
  Registers cursor = regs;
  ReadCursor(cursor);
  if (cursor.dl() >= kTextColumns || cursor.dh() >= kTextRows) return;
  int first = cursor.dh() * kTextColumns + cursor.dl();
  int count = std::min<int>(regs.cx, kTextColumns * kTextRows - first);
  for (int i = 0; i < count; ++i) {
    int cell = first + i;
    uint32_t at = CellAddress(vga, regs.bh(), cell % kTextColumns, cell / kTextColumns);
    m.Write8(at, regs.al());
    if (with_attribute) m.Write8(at + 1, regs.bl());
  }
}

// Function 0Eh: teletype output of AL on the active page: bell (ignored), backspace, line
// feed and carriage return act; other characters are written with the cell's attribute; the
// screen scrolls up at the bottom, the new line taking the attribute under the cursor.
void VideoBios::Teletype(Registers& regs) {
  Vga& vga = machine_.vga();
  if (!IsTextMode(vga.mode())) return;
  Memory& m = machine_.memory();
  uint8_t page = m.Read8(kActivePage) & 7;
  uint32_t at = kCursors + page * 2u;
  int col = std::min<int>(m.Read8(at), kTextColumns - 1);
  int row = std::min<int>(m.Read8(at + 1), kTextRows - 1);
  bool feed = false;
  switch (regs.al()) {
    case 0x07: break;
    case 0x08: col = std::max(col - 1, 0); break;
    case 0x0A: feed = true; break;
    case 0x0D: col = 0; break;
    default:
      m.Write8(CellAddress(vga, page, col, row), regs.al());
      if (++col == kTextColumns) {
        col = 0;
        feed = true;
      }
      break;
  }
  if (feed && ++row == kTextRows) {
    row = kTextRows - 1;
    Registers scroll;
    scroll.ax = 0x0601;
    scroll.set_bh(m.Read8(CellAddress(vga, page, col, row) + 1));
    scroll.cx = 0;
    scroll.dx = uint16_t((kTextRows - 1) << 8 | (kTextColumns - 1));
    Scroll(scroll, true);
  }
  m.Write8(at, uint8_t(col));
  m.Write8(at + 1, uint8_t(row));
}

}  // namespace platform
