// TextUi start-up and the screen: video segment, SnowGuard, cell stores, frames and cursor.
#include <algorithm>

#include "installer/textui/text_ui.h"
#include "platform/machine.h"

namespace installer {

namespace {
constexpr uint16_t kStatusPort = 0x3DA;  // bit 3 vertical retrace, bit 0 display disabled
// A status port that never shows a retrace would hang the wait; after this many reads
// (far more than one scan line of a CGA) the word is stored all the same.
constexpr int kMaxStatusReads = 256;
constexpr uint32_t kBdaRowsMinusOne = 0x484;
}  // namespace

TextUi::TextUi(platform::Machine& machine) : machine_(machine) {
  DetectScreen();
  DetectMouse();
  // Window stack: empty. Screen rows: the bottom row of the text window plus one.
  int rows = machine_.memory().Read8(kBdaRowsMinusOne) + 1;
  screenRows_ = (rows >= 25 && rows <= 50) ? rows : 25;
  pickListSettings = PickListSettings::AtStart(monochrome());
  lineInputSettings = LineInputSettings::AtStart(monochrome());
}

TextUi::~TextUi() {
  WindowRecord record;
  while (!windowStack_.empty()) {
    if (!windowStack_.Pop(record) || record.refused()) continue;
    try {
      machine_.dos().FreeMem(record.cells, record.cells.size);
    } catch (...) {
      // The heap refused the block back (the program broke it): nothing more to give back.
    }
  }
}

void TextUi::DetectScreen() {
  platform::Registers r;
  r.ax = 0x0F00;  // current video mode
  machine_.Int(0x10, r);
  videoSegment_ = r.al() == 7 ? kMonoSegment : kColourSegment;
  if (monochrome()) {
    snowGuard_ = false;
    return;
  }
  // The guard is for the CGA alone: VGA and EGA answer one of these tests.
  r = {};
  r.ax = 0x1C00;  // VGA: video state size
  r.cx = 0x0007;
  machine_.Int(0x10, r);
  if (r.al() == 0x1C) return;
  r = {};
  r.ax = 0x1200;  // VGA: video addressing
  r.bx = 0x0032;
  machine_.Int(0x10, r);
  if (r.al() == 0x12) return;
  r = {};
  r.ax = 0x1200;  // EGA: information; the BIOS changes CX
  r.bx = 0x0010;
  r.cx = 0xFFFF;
  machine_.Int(0x10, r);
  if (r.cx != 0xFFFF) return;
  snowGuard_ = true;
}

// The CGA shows snow when the CPU touches its memory while the beam draws: wait for the
// vertical retrace or the start of a horizontal one.
void TextUi::WaitForSnowFreeMoment() {
  int reads = 0;
  while (reads < kMaxStatusReads) {
    uint8_t status = machine_.In(kStatusPort);
    ++reads;
    if (status & 0x08) return;  // vertical retrace: store at once
    if (status & 0x01) continue;  // a horizontal retrace already under way: too late
    while (reads < kMaxStatusReads) {
      ++reads;
      if (machine_.In(kStatusPort) & 0x01) return;
    }
  }
}

template <class Access>
auto TextUi::VideoAccess(Access access) {
  if (!snowGuard_) return access();
  machine_.Cli();
  WaitForSnowFreeMoment();
  struct InterruptsBack {
    platform::Machine& machine;
    ~InterruptsBack() { machine.Sti(); }
  } back{machine_};
  return access();
}

void TextUi::StoreCell(int offset, uint16_t word) {
  if (offset < 0 || offset + 1 >= screenBytes()) return;
  VideoAccess([&] { machine_.memory().Write16(Linear(offset), word); });
}

void TextUi::StoreByte(int offset, uint8_t value) {
  if (offset < 0 || offset >= screenBytes()) return;
  VideoAccess([&] { machine_.memory().Write8(Linear(offset), value); });
}

uint16_t TextUi::LoadCell(int offset) {
  if (offset < 0 || offset + 1 >= screenBytes()) return 0;
  return VideoAccess([&] { return machine_.memory().Read16(Linear(offset)); });
}

void TextUi::WriteAt(int column, int row, uint8_t attribute, std::string_view text) {
  int offset = CellOffset(column, row);
  for (char c : text) {
    if (offset >= screenBytes()) return;  // past the last row: the rest is dropped
    StoreCell(offset, uint16_t(attribute << 8 | uint8_t(c)));
    offset += 2;
  }
}

void TextUi::WriteColoured(int column, int row, uint8_t foreground, uint8_t background,
                           std::string_view text) {
  WriteAt(column, row, MakeAttribute(foreground, background), text.substr(0, kMaxText));
}

void TextUi::FillArea(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background,
                      uint8_t character) {
  uint8_t attribute = MakeAttribute(foreground, background);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) StoreByte(CellOffset(x, y) + 1, attribute);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) StoreByte(CellOffset(x, y), character);
}

void TextUi::ClearArea(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background) {
  x2 = std::min(x2, kColumns);
  uint16_t blank = uint16_t(MakeAttribute(foreground, background) << 8 | 0x20);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) StoreCell(CellOffset(x, y), blank);
}

void TextUi::DrawFrame(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background,
                       FrameStyle style) {
  const FrameCharacters f = FrameCharactersOf(style);
  const uint8_t a = MakeAttribute(foreground, background);
  auto put = [&](int x, int y, uint8_t c) { StoreCell(CellOffset(x, y), uint16_t(a << 8 | c)); };
  put(x1, y1, f.topLeft);
  for (int x = x1 + 1; x <= x2 - 1; ++x) put(x, y1, f.horizontal);
  put(x2, y1, f.topRight);
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    put(x1, y, f.vertical);
    put(x2, y, f.vertical);
  }
  put(x1, y2, f.bottomLeft);
  for (int x = x1 + 1; x <= x2 - 1; ++x) put(x, y2, f.horizontal);
  put(x2, y2, f.bottomRight);
}

void TextUi::DrawBox(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background,
                     FrameStyle style) {
  DrawFrame(x1, y1, x2, y2, foreground, background, style);
  ClearArea(x1 + 1, y1 + 1, x2 - 1, y2 - 1, foreground, background);
}

void TextUi::ClearScreen() {
  ClearArea(1, 1, kColumns, screenRows_, 7, 0);
  SetCursorPosition(1, 1);
}

uint8_t TextUi::ActivePage() {
  platform::Registers r;
  r.ax = 0x0F00;
  machine_.Int(0x10, r);
  return r.bh();
}

TextUi::Cursor TextUi::GetCursor() {
  platform::Registers r;
  r.set_bh(ActivePage());
  r.set_ah(0x03);
  machine_.Int(0x10, r);
  return Cursor{r.dl() + 1, r.dh() + 1, CursorShape{r.ch(), r.cl()}};
}

void TextUi::SetCursorPosition(int column, int row) {
  platform::Registers r;
  r.set_bh(ActivePage());
  r.set_ah(0x02);
  r.set_dh(uint8_t(row - 1));
  r.set_dl(uint8_t(column - 1));
  machine_.Int(0x10, r);
}

void TextUi::SetCursorShape(CursorShape shape) {
  platform::Registers r;
  r.set_ah(0x01);
  r.set_ch(shape.start);
  r.set_cl(shape.end);
  machine_.Int(0x10, r);
}

}  // namespace installer
