// Display: the VESA 800x600x256 screen through the 64 KB bank window, and the palettes.
#include "reader/graphics/display.h"

#include <algorithm>
#include <bit>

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

// Splits count pixels from (x, y) into runs that stay in one bank and do not wrap at 16 bits
// of x, and calls run(first pixel index, length, screen offset) for each, left to right.
template <class Run>
inline void ForEachRun(const Display& d, uint16_t x, uint16_t y, uint32_t count, Run run) {
  for (uint32_t i = 0; i < count;) {
    const uint16_t px = uint16_t(x + i);
    const uint32_t offset = uint32_t(y) * d.ScreenPitch + px;
    const uint32_t n = std::min({count - i, 0x10000u - px, 0x10000u - (offset & 0xFFFFu)});
    run(i, n, offset);
    i += n;
  }
}

// The bits of mask for pixels i .. i + n - 1, shifted down to bit 0 (n <= 64).
inline uint64_t MaskBits(uint64_t mask, uint32_t i, uint32_t n) {
  const uint64_t bits = i < 64 ? mask >> i : 0;
  return n < 64 ? bits & ((uint64_t(1) << n) - 1) : bits;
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
  for (uint32_t y = y1; y < y2; ++y) FillRow(x1, uint16_t(y), uint32_t(x2 - x1), colour);
}

void Display::PutRow(uint16_t x, uint16_t y, std::span<const uint8_t> pixels) {
  ForEachRun(*this, x, y, uint32_t(pixels.size()), [&](uint32_t i, uint32_t n, uint32_t offset) {
    machine_.memory().WriteWindowRun(Window(*this, offset), pixels.subspan(i, n));
  });
}

void Display::GetRow(uint16_t x, uint16_t y, std::span<uint8_t> pixels) {
  ForEachRun(*this, x, y, uint32_t(pixels.size()), [&](uint32_t i, uint32_t n, uint32_t offset) {
    machine_.memory().ReadWindowRun(Window(*this, offset), pixels.subspan(i, n));
  });
}

void Display::FillRow(uint16_t x, uint16_t y, uint32_t count, uint8_t colour) {
  ForEachRun(*this, x, y, count, [&](uint32_t, uint32_t n, uint32_t offset) {
    machine_.memory().FillWindowRun(Window(*this, offset), n, colour);
  });
}

// The runs of a masked row that hold some of its pixels, each from its first one:
// run(window address, its mask bits from bit 0, length).
template <class Run>
void ForEachMaskedRun(Display& d, uint16_t x, uint16_t y, uint64_t mask, uint32_t count, Run run) {
  ForEachRun(d, x, y, std::min(count, 64u), [&](uint32_t i, uint32_t n, uint32_t offset) {
    const uint64_t bits = MaskBits(mask, i, n);
    if (bits == 0) return;
    const uint32_t first = uint32_t(std::countr_zero(bits));
    run(Window(d, offset + first), bits >> first, n - first);
  });
}

void Display::PutRowMasked(uint16_t x, uint16_t y, uint64_t mask, uint32_t count, uint8_t colour) {
  ForEachMaskedRun(*this, x, y, mask, count, [&](uint32_t at, uint64_t bits, uint32_t n) {
    machine_.memory().PutWindowMasked(at, bits, n, colour);
  });
}

void Display::AddRowMasked(uint16_t x, uint16_t y, uint64_t mask, uint32_t count, uint8_t amount) {
  ForEachMaskedRun(*this, x, y, mask, count, [&](uint32_t at, uint64_t bits, uint32_t n) {
    machine_.memory().AddWindowMasked(at, bits, n, amount);
  });
}

void Display::SubRowMasked(uint16_t x, uint16_t y, uint64_t mask, uint32_t count, uint8_t amount) {
  AddRowMasked(x, y, mask, count, uint8_t(0u - amount));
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
