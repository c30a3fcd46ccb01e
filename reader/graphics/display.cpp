// Display: the VESA 800x600x256 screen through the 64 KB bank window, and the palettes.
#include "reader/graphics/display.h"

#include <algorithm>

#include "platform/machine.h"

namespace reader {

namespace {
constexpr uint32_t kWindow = platform::Memory::kWindowBase;  // A000:0000
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
}  // namespace

Display::Display(platform::Machine& machine, const uint8_t& bankFactor)
    : machine_(machine), bankFactor_(bankFactor) {}

void Display::SetVesaMode() {
  platform::Registers r;
  r.ax = 0x4F02;
  r.bx = 0x0103;
  machine_.Int(0x10, r);
}

void Display::SetTextMode() {
  platform::Registers r;
  r.ax = 0x0003;
  machine_.Int(0x10, r);
}

void Display::SetBank(uint8_t bank) {
  // Window position = bank x BankFactor, set in window A, then in window B.
  uint16_t position = uint16_t(bank * bankFactor_);
  for (uint16_t window : {uint16_t(0), uint16_t(1)}) {
    platform::Registers r;
    r.ax = 0x4F05;
    r.bx = window;
    r.dx = position;
    machine_.Int(0x10, r);
  }
}

namespace {
// The window address of the screen offset, mapping its bank first when it is not the cached one.
inline uint32_t Window(Display& d, uint32_t offset) {
  uint8_t bank = uint8_t(offset >> 16);
  if (bank != d.CurrentBank) {
    d.CurrentBank = bank;
    d.SetBank(bank);
  }
  return kWindow + (offset & 0xFFFF);
}

inline uint32_t Locate(Display& d, uint16_t x, uint16_t y) {
  return Window(d, uint32_t(y) * d.ScreenPitch + x);
}
}  // namespace

void Display::PutPixel(uint16_t x, uint16_t y, uint8_t colour) {
  machine_.memory().Write8(Locate(*this, x, y), colour);
}

void Display::AddPixel(uint16_t x, uint16_t y, uint8_t amount) {
  uint32_t a = Locate(*this, x, y);
  machine_.memory().Write8(a, uint8_t(machine_.memory().Read8(a) + amount));
}

void Display::SubPixel(uint16_t x, uint16_t y, uint8_t amount) {
  uint32_t a = Locate(*this, x, y);
  machine_.memory().Write8(a, uint8_t(machine_.memory().Read8(a) - amount));
}

uint8_t Display::GetPixel(uint16_t x, uint16_t y) {
  return machine_.memory().Read8(Locate(*this, x, y));
}

void Display::FillRect(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour) {
  if (x2 <= x1 || y2 <= y1) return;
  platform::Memory& memory = machine_.memory();
  uint32_t row = uint32_t(y1) * ScreenPitch + x1;
  for (uint32_t y = y1; y < y2; ++y, row += ScreenPitch) {
    uint32_t offset = row;
    for (uint32_t x = x1; x < x2; ++x, ++offset) memory.Write8(Window(*this, offset), colour);
  }
}

void Display::ClearPalette(uint8_t first, uint8_t last) {
  if (last <= first) return;
  std::fill(WorkingPalette.begin() + 3 * first, WorkingPalette.begin() + 3 * last, uint8_t(0));
}

void Display::UploadPalette() {
  machine_.Out(kDacWriteIndex, 0);
  for (uint8_t v : WorkingPalette) machine_.Out(kDacData, v);
}

void Display::WaitRetrace() {
  while (!(machine_.In(kInputStatus) & kVerticalRetrace)) {
  }
}

void Display::FadePalette(uint8_t first, uint8_t last, uint8_t waits) {
  bool changed;
  do {
    changed = false;
    if (first <= last) {
      for (uint32_t i = 3u * first; i < 3u * last + 3; ++i) {
        uint8_t& w = WorkingPalette[i];
        const uint8_t t = TargetPalette[i];
        if (w > t) {
          --w;
          changed = true;
        }
        if (w < t) {
          ++w;
          changed = true;
        }
      }
    }
    for (int n = 0; n < waits; ++n) WaitRetrace();
    UploadPalette();
  } while (changed);
}

}  // namespace reader
