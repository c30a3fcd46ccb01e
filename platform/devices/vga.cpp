// Vga: video memory, the bank window, the DAC and the input status register.
#include "platform/devices/vga.h"

#include <algorithm>

#include "platform/machine.h"

namespace platform {

Vga::Vga(Machine& machine)
    : machine_(machine),
      vram_(kVramSize, 0),
      dac_ports_(machine.ports().Register(0x3C7, 0x3C9, this)),
      status_port_(machine.ports().Register(0x3DA, 0x3DA, this)) {
  uint32_t kb = machine.profile().vesa_granularity_kb;
  granularity_bytes_ = kb == 0 ? 65536 : kb * 1024u;
  machine.memory().MapWindow(this);
}

void Vga::SetMode(DisplayMode mode) {
  mode_ = mode;
  window_position_[0] = window_position_[1] = 0;
  if (mode == DisplayMode::Vesa800x600x256) std::fill(vram_.begin(), vram_.end(), 0);
  ++generation_;
}

void Vga::SetWindowPosition(int window, uint16_t position) { window_position_[window & 1] = position; }

uint32_t Vga::VramAddress(uint16_t offset) const {
  return (uint32_t(window_position_[0]) * granularity_bytes_ + offset) & (kVramSize - 1);
}

uint8_t Vga::WindowRead(uint16_t offset) { return vram_[VramAddress(offset)]; }

void Vga::WindowWrite(uint16_t offset, uint8_t value) {
  uint8_t& cell = vram_[VramAddress(offset)];
  if (cell != value) {
    cell = value;
    ++generation_;
  }
}

uint8_t Vga::PortRead(uint16_t port) {
  switch (port) {
    case 0x3C9: {
      uint8_t v = dac_[dac_read_];
      dac_read_ = (dac_read_ + 1) % 768;
      return v;
    }
    case 0x3DA: {
      uint64_t now = machine_.now_ns();
      if (!InVerticalRetrace(now)) {
        // A program spinning on the retrace bit: a wait point up to the next retrace.
        machine_.WaitPoint(WaitKind::Retrace, NextRetraceNs(now));
        now = machine_.now_ns();
      }
      uint8_t status = 0;
      if (InVerticalRetrace(now)) status |= 0x09;
      return status;
    }
    default:
      return 0xFF;
  }
}

void Vga::PortWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C7:
      dac_read_ = uint32_t(value) * 3;
      break;
    case 0x3C8:
      dac_write_ = uint32_t(value) * 3;
      break;
    case 0x3C9: {
      uint8_t v = value & 0x3F;
      if (dac_[dac_write_] != v) {
        dac_[dac_write_] = v;
        ++generation_;
      }
      dac_write_ = (dac_write_ + 1) % 768;
      break;
    }
    default:
      break;
  }
}

}  // namespace platform
