// Pointer: the software mouse pointer drawn through the display's banked pixel operations.
#include "reader/graphics/pointer.h"

#include "platform/machine.h"
#include "reader/graphics/display.h"

namespace reader {

namespace {
constexpr int kRows = 12, kColumns = 16;

// One word a row, bit 15 the leftmost column.
constexpr uint16_t kOutline[kRows] = {0xE000, 0xF800, 0xFE00, 0xFF00, 0xFF80, 0xFF80,
                                      0xFF00, 0xFE00, 0xFF00, 0xFF80, 0xE780, 0xC300};
constexpr uint16_t kArrow[kRows] = {0x0000, 0x6000, 0x7800, 0x7E00, 0x7F00, 0x7E00,
                                    0x7C00, 0x7C00, 0x7E00, 0x6700, 0x4200, 0x0000};

// A row word as a mask with bit c for column c.
constexpr uint64_t ColumnMask(uint16_t row) {
  uint64_t mask = 0;
  for (int c = 0; c < kColumns; ++c)
    if (row & (0x8000u >> c)) mask |= uint64_t(1) << c;
  return mask;
}

platform::Registers MouseCall(platform::Machine& m, uint16_t function, uint16_t cx = 0,
                              uint16_t dx = 0) {
  platform::Registers r;
  r.ax = function;
  r.cx = cx;
  r.dx = dx;
  m.Int(0x33, r);
  return r;
}
}  // namespace

Pointer::Pointer(Display& display)
    : display_(display),
      machine_(display.machine()),
      event_(machine_.vectors().Install([this](platform::Registers& r) { PointerEvent(r); })) {}

Pointer::~Pointer() {
  if (shown_) MouseCall(machine_, 0x0C, 0);
}

void Pointer::SetMouseRows(uint16_t min, uint16_t max) { MouseCall(machine_, 0x08, min, max); }

void Pointer::SetMouseColumns(uint16_t min, uint16_t max) { MouseCall(machine_, 0x07, min, max); }

void Pointer::ShowPointer() {
  platform::Registers r = MouseCall(machine_, 0x03);
  PointerX = r.cx;
  PointerY = r.dx;
  DrawPointer(PointerX, PointerY, PointerColour);
  MouseCall(machine_, 0x0F, 4, 4);  // four mickeys per 8 pixels: one mickey, two pixels
  MouseCall(machine_, 0x13, 0, 64);
  platform::Registers install;
  install.ax = 0x0C;
  install.cx = 0x7F;  // every movement and every press and release
  install.es = event_.address().segment;
  install.dx = event_.address().offset;
  machine_.Int(0x33, install);
  shown_ = true;
}

void Pointer::HidePointer() {
  // The routine goes first, so that no event can draw the pointer again after the erase.
  MouseCall(machine_, 0x0C, 0);
  shown_ = false;
  ErasePointer();
}

void Pointer::ReadMousePos(uint16_t& x, uint16_t& y) {
  platform::Registers r = MouseCall(machine_, 0x03);
  x = r.cx;
  y = r.dx;
}

uint16_t Pointer::MouseButtons() { return MouseCall(machine_, 0x03).bx; }

void Pointer::DrawPointer(uint16_t x, uint16_t y, uint8_t colour) {
  std::span<uint8_t> under(PointerSaveUnder);
  for (int r = 0; r < kRows; ++r)
    display_.GetRow(x, uint16_t(y + r), under.subspan(size_t(kColumns * r), kColumns));
  PointerX = x;
  PointerY = y;
  for (int r = 0; r < kRows; ++r)
    display_.PutRowMasked(x, uint16_t(y + r), ColumnMask(kOutline[r]), kColumns, 0);
  for (int r = 0; r < kRows; ++r)
    display_.PutRowMasked(x, uint16_t(y + r), ColumnMask(kArrow[r]), kColumns, colour);
}

void Pointer::ErasePointer() {
  std::span<const uint8_t> under(PointerSaveUnder);
  for (int r = 0; r < kRows; ++r)
    display_.PutRow(PointerX, uint16_t(PointerY + r), under.subspan(size_t(kColumns * r), kColumns));
}

void Pointer::PointerEvent(platform::Registers& regs) {
  ErasePointer();
  DrawPointer(regs.cx, regs.dx, PointerColour);
}

}  // namespace reader
