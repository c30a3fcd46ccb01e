// Vga: video memory, the bank windows, the DAC, the input status register and text memory.
#include "platform/devices/vga.h"

#include <algorithm>
#include <bit>

#include "platform/machine.h"

namespace platform {
namespace {

// Horizontal timing of each card class in its 80x25 text mode: the scanline period and the
// displayed part of it (the rest is the horizontal blank, bit 0 of 3DAh).
struct LineTiming {
  uint64_t line_ns, active_ns;
};

constexpr LineTiming TimingOf(VideoCard card) {
  switch (card) {
    case VideoCard::Cga: return {63'500, 44'600};  // 15.75 kHz, 80 of 114 character clocks
    case VideoCard::Mda: return {54'300, 44'800};  // 18.43 kHz, 80 of 97
    case VideoCard::Ega: return {45'800, 36'600};  // 21.85 kHz
    case VideoCard::Vga: break;
  }
  return {31'778, 25'422};  // 31.47 kHz, 80 of 100
}

// Bytes of text memory a mode set clears, by card (CGA 16 KB, MDA 4 KB, EGA/VGA 32 KB).
constexpr uint32_t TextMemoryBytes(VideoCard card) {
  switch (card) {
    case VideoCard::Cga: return 0x4000;
    case VideoCard::Mda: return 0x1000;
    default: return 0x8000;
  }
}

// The 6-bit red, green, blue of EGA colour c (bits: 0 blue, 1 green, 2 red at 2/3 intensity;
// 3, 4, 5 the same at 1/3).
constexpr std::array<uint8_t, 3> EgaColour(unsigned c) {
  auto level = [c](unsigned high, unsigned low) {
    return uint8_t((c >> high & 1) * 42 + (c >> low & 1) * 21);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

// The attribute controller's palette in text modes: text colour -> DAC entry.
constexpr uint8_t kTextPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// The default 256-colour palette of the graphics modes, entry by entry.
std::array<uint8_t, 768> GraphicsPalette() {
  std::array<uint8_t, 768> dac{};
  for (unsigned i = 0; i < 16; ++i) {
    std::array<uint8_t, 3> rgb = EgaColour(kTextPalette[i]);
    std::copy(rgb.begin(), rgb.end(), dac.begin() + i * 3);
  }
  constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (unsigned i = 0; i < 16; ++i) std::fill_n(dac.begin() + (16 + i) * 3, 3, kGreys[i]);
  // Three brightnesses by three saturations, each a circle of 24 hues from blue through
  // magenta, red, yellow, green and cyan; each hue's components pick from five levels.
  constexpr uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  unsigned entry = 32;
  for (const auto& levels : kLevels) {
    for (unsigned hue = 0; hue < 24; ++hue, ++entry) {
      // Each sixth of the circle ramps one component up or down while the others stand.
      unsigned step = hue % 4, sixth = hue / 4;
      unsigned r = 0, g = 0, b = 0;
      switch (sixth) {
        case 0: r = step; b = 4; break;      // blue -> magenta
        case 1: r = 4; b = 4 - step; break;  // magenta -> red
        case 2: r = 4; g = step; break;      // red -> yellow
        case 3: r = 4 - step; g = 4; break;  // yellow -> green
        case 4: g = 4; b = step; break;      // green -> cyan
        default: g = 4 - step; b = 4; break;  // cyan -> blue
      }
      dac[entry * 3] = levels[r];
      dac[entry * 3 + 1] = levels[g];
      dac[entry * 3 + 2] = levels[b];
    }
  }
  return dac;  // 248-255 stay black
}

}  // namespace

Vga::Vga(Machine& machine)
    : machine_(machine),
      vram_(kVramSize, 0),
      changed_at_(kVramSize / kChunkBytes, 0),
      dac_ports_(machine.ports().Register(0x3C7, 0x3C9, this)),
      status_port_(machine.ports().Register(0x3DA, 0x3DA, this)) {
  // A granularity of 0 KB would make every bank the same: treat the hardware as 64 KB granular.
  uint32_t kb = machine.profile().vesa_granularity_kb;
  granularity_bytes_ = kb == 0 ? 65536 : kb * 1024u;
  LineTiming timing = TimingOf(machine.profile().video);
  scanline_ns_ = timing.line_ns;
  scanline_active_ns_ = timing.active_ns;
  if (machine.profile().video == VideoCard::Mda) mode_ = DisplayMode::Text80x25Mono;
  machine.memory().MapWindow(this);
}

void Vga::SetMode(DisplayMode mode, bool clear) {
  mode_ = mode;
  window_position_[0] = window_position_[1] = 0;
  if (clear) {
    if (IsTextMode(mode))
      ClearTextMemory(text_base());
    else {
      std::fill(vram_.begin(), vram_.end(), 0);
      MarkChanged(0, kVramSize);
    }
  }
  LoadDefaultPalette(IsTextMode(mode));
  ++generation_;
}

void Vga::LoadDefaultPalette(bool text) {
  if (text) {
    for (unsigned i = 0; i < 64; ++i) {
      std::array<uint8_t, 3> rgb = EgaColour(i);
      std::copy(rgb.begin(), rgb.end(), dac_.begin() + i * 3);
    }
  } else {
    dac_ = GraphicsPalette();
  }
}

uint8_t Vga::TextColourEntry(uint8_t colour) { return kTextPalette[colour & 15]; }

std::array<uint8_t, 3> Vga::TextColour(uint8_t colour) const {
  uint32_t at = uint32_t(TextColourEntry(colour)) * 3;
  return {dac_[at], dac_[at + 1], dac_[at + 2]};
}

void Vga::ClearTextMemory(uint32_t base) {
  std::span<uint8_t> cells = machine_.memory().Ram(base, TextMemoryBytes(machine_.profile().video));
  for (size_t i = 0; i + 1 < cells.size(); i += 2) {
    cells[i] = uint8_t(kBlankCell);
    cells[i + 1] = uint8_t(kBlankCell >> 8);
  }
}

void Vga::SetWindowPosition(int window, uint16_t position) {
  window_position_[window & 1] = position;
}

uint8_t Vga::WindowRead(uint16_t offset) { return vram_[VramAddress(kReadWindow, offset)]; }

void Vga::WindowWrite(uint16_t offset, uint8_t value) {
  const uint32_t address = VramAddress(kWriteWindow, offset);
  uint8_t& cell = vram_[address];
  if (cell != value) {
    cell = value;
    MarkByteChanged(address);
  }
}

bool Vga::ChangedSince(uint64_t generation, uint32_t address, uint32_t count) const {
  if (count == 0) return false;
  if (count >= kVramSize) return generation_ > generation;
  address &= kVramSize - 1;
  const uint32_t first = address / kChunkBytes;
  const uint32_t last = (address + count - 1) / kChunkBytes;
  const uint32_t chunks = uint32_t(changed_at_.size());
  for (uint32_t chunk = first; chunk <= last; ++chunk)
    if (changed_at_[chunk % chunks] > generation) return true;
  return false;
}

template <class F>
void Vga::ForEachPiece(int window, uint16_t offset, uint32_t count, F f) {
  uint32_t address = VramAddress(window, offset);
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(count - done, kVramSize - address);
    f(address, done, n);
    done += n;
    address = 0;  // the rest continues at the start of VRAM
  }
}

void Vga::WindowReadRun(uint16_t offset, std::span<uint8_t> out) {
  ForEachPiece(kReadWindow, offset, uint32_t(out.size()), [&](uint32_t at, uint32_t i, uint32_t n) {
    std::copy_n(vram_.data() + at, n, out.begin() + i);
  });
}

void Vga::WindowWriteRun(uint16_t offset, std::span<const uint8_t> in) {
  ForEachPiece(kWriteWindow, offset, uint32_t(in.size()), [&](uint32_t at, uint32_t i, uint32_t n) {
    if (std::equal(in.begin() + i, in.begin() + i + n, vram_.data() + at)) return;
    std::copy_n(in.begin() + i, n, vram_.data() + at);
    MarkChanged(at, n);
  });
}

void Vga::WindowFillRun(uint16_t offset, uint32_t count, uint8_t value) {
  ForEachPiece(kWriteWindow, offset, count, [&](uint32_t at, uint32_t, uint32_t n) {
    auto first = vram_.data() + at, last = first + n;
    if (std::all_of(first, last, [value](uint8_t b) { return b == value; })) return;
    std::fill(first, last, value);
    MarkChanged(at, n);
  });
}

void Vga::WindowPutMasked(uint16_t offset, uint64_t mask, uint32_t count, uint8_t value) {
  count = std::min(count, 64u);
  if (count < 64) mask &= (uint64_t(1) << count) - 1;
  const uint32_t base = VramAddress(kWriteWindow, offset);
  for (; mask; mask &= mask - 1) {
    const uint32_t at = (base + uint32_t(std::countr_zero(mask))) & (kVramSize - 1);
    if (vram_[at] == value) continue;
    vram_[at] = value;
    MarkByteChanged(at);
  }
}

void Vga::WindowAddMasked(uint16_t offset, uint64_t mask, uint32_t count, uint8_t amount) {
  count = std::min(count, 64u);
  if (count < 64) mask &= (uint64_t(1) << count) - 1;
  const uint32_t from = VramAddress(kReadWindow, offset);
  const uint32_t to = VramAddress(kWriteWindow, offset);
  if (mask == 0) return;
  if (from == to && to + count <= kVramSize) {  // both windows on the same bytes: in place
    if (amount == 0) return;  // nothing changes
    uint8_t* p = vram_.data() + to;
    for (uint32_t i = 0; i < count; ++i) p[i] = uint8_t(p[i] + ((mask >> i & 1) ? amount : 0));
    const uint32_t first = uint32_t(std::countr_zero(mask));
    MarkChanged(to + first, uint32_t(64 - std::countl_zero(mask)) - first);
    return;
  }
  for (; mask; mask &= mask - 1) {
    const uint32_t i = uint32_t(std::countr_zero(mask));
    const uint32_t at = (to + i) & (kVramSize - 1);
    const uint8_t value = uint8_t(vram_[(from + i) & (kVramSize - 1)] + amount);
    if (vram_[at] == value) continue;
    vram_[at] = value;
    MarkByteChanged(at);
  }
}

bool Vga::DisplayDisabled(uint64_t now_ns) const {
  return InVerticalRetrace(now_ns) || now_ns % kFrameNs % scanline_ns_ >= scanline_active_ns_;
}

uint8_t Vga::Status(uint64_t now_ns) const {
  uint8_t status = 0;
  if (DisplayDisabled(now_ns)) status |= 0x01;
  if (InVerticalRetrace(now_ns)) status |= 0x08;
  return status;
}

uint8_t Vga::PortRead(uint16_t port) {
  switch (port) {
    case 0x3C7:
      return dac_reading_ ? 0x03 : 0x00;
    case 0x3C8:
      return uint8_t(dac_write_ / 3);
    case 0x3C9: {
      uint8_t v = dac_[dac_read_];
      dac_read_ = (dac_read_ + 1) % 768;
      return v;
    }
    case 0x3DA: {
      uint64_t now = machine_.now_ns();
      if (!IsTextMode(mode_) && !InVerticalRetrace(now)) {
        // A program spinning on the retrace bit: a wait point up to the next retrace.
        machine_.WaitPoint(WaitKind::Retrace, NextRetraceNs(now));
        now = machine_.now_ns();
      }
      return Status(now);
    }
    default:
      return 0xFF;
  }
}

void Vga::PortWriteRun(uint16_t port, std::span<const uint8_t> values) {
  if (port != 0x3C9) {
    for (uint8_t value : values) PortWrite(port, value);
    return;
  }
  for (uint8_t value : values) DacWrite(value);
}

void Vga::PortWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C7:
      dac_read_ = uint32_t(value) * 3;
      dac_reading_ = true;
      break;
    case 0x3C8:
      dac_write_ = uint32_t(value) * 3;
      dac_reading_ = false;
      break;
    case 0x3C9:
      DacWrite(value);
      break;
    default:
      break;
  }
}

}  // namespace platform
