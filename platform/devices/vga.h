// Vga: video memory, the A000h bank window, the DAC and the input status register.
//
//   port 3C8h  DAC write index          port 3C9h  DAC data (6-bit r, g, b; auto-increment)
//   port 3C7h  DAC read index           port 3DAh  input status: bit 3 vertical retrace,
//                                                  bit 0 display disabled (h/v blank)
// VRAM is 1 MiB; the window maps the bank set through VESA 4F05h at the profile's
// granularity, and addresses beyond VRAM wrap. Text mode cells live in plain RAM at B800h
// (B000h on a monochrome card). The vertical retrace starts every 1/70 s and lasts ~64 us.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/pc/memory.h"
#include "platform/pc/ports.h"

namespace platform {

class Machine;

enum class DisplayMode { Text80x25Colour, Text80x25Mono, Vesa800x600x256, Other };

class Vga : public PortDevice, public MemoryWindow {
 public:
  static constexpr uint32_t kVramSize = 1u << 20;
  static constexpr uint64_t kFrameNs = 1000000000ull / 70;
  static constexpr uint64_t kRetraceNs = 64000;

  explicit Vga(Machine& machine);

  std::span<const uint8_t> vram() const { return vram_; }
  std::span<uint8_t> vram() { return vram_; }
  const std::array<uint8_t, 768>& dac() const { return dac_; }

  DisplayMode mode() const { return mode_; }
  void SetMode(DisplayMode mode);  // the video BIOS's mode set: clears memory as a BIOS does

  // Window position (VESA 4F05h) of window 0 (A) or 1 (B), in granularity units.
  void SetWindowPosition(int window, uint16_t position);
  uint16_t window_position(int window) const { return window_position_[window & 1]; }
  uint32_t granularity_bytes() const { return granularity_bytes_; }

  // Bumps on every change of VRAM, the DAC or the mode: hosts present only when it moved.
  uint64_t generation() const { return generation_; }

  bool InVerticalRetrace(uint64_t now_ns) const { return now_ns % kFrameNs < kRetraceNs; }
  uint64_t NextRetraceNs(uint64_t now_ns) const { return (now_ns / kFrameNs + 1) * kFrameNs; }

  uint8_t WindowRead(uint16_t offset) override;
  void WindowWrite(uint16_t offset, uint8_t value) override;
  uint8_t PortRead(uint16_t port) override;
  void PortWrite(uint16_t port, uint8_t value) override;

 private:
  uint32_t VramAddress(uint16_t offset) const;

  Machine& machine_;
  std::vector<uint8_t> vram_;
  std::array<uint8_t, 768> dac_{};
  DisplayMode mode_ = DisplayMode::Text80x25Colour;
  uint16_t window_position_[2] = {0, 0};
  uint32_t granularity_bytes_ = 65536;
  uint32_t dac_write_ = 0, dac_read_ = 0;  // byte index into dac_ (entry * 3 + component)
  uint64_t generation_ = 0;
  PortRegistration dac_ports_, status_port_;
};

}  // namespace platform
