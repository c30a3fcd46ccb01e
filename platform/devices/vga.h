// Vga: video memory, the A000h bank windows, the DAC, the input status register, text memory.
//
//   port 3C7h  write: DAC read index       read: DAC state (0 = writing, 3 = reading)
//   port 3C8h  write: DAC write index      read: the write index
//   port 3C9h  DAC data: red, green, blue of one entry (6 bits each), then the next entry;
//              the index wraps from entry 255 to entry 0
//   port 3DAh  input status 1: bit 0 display disabled (horizontal or vertical blank),
//                              bit 3 vertical retrace
//
// VRAM is 1 MiB. The A000h window is banked at the profile's VESA granularity (0 KB counts as
// 64 KB): reads go through window A, writes through window B, both at segment A000h, so a
// program sets both (VESA 4F05h) to reach one bank. Addresses beyond VRAM wrap.
//
// Beam timing in virtual time: a frame every 1/70 s whose first 64 us are the vertical
// retrace; within the frame, scanlines of the card's horizontal period, each ending in a
// horizontal blank. In graphics modes a 3DAh read outside the vertical retrace is a wait point
// up to the next one (programs there spin only on the vertical retrace). In text modes the
// bits simply follow the beam: the snow guard of a CGA program spins on bit 0, which comes
// within one scanline of reads at 1 us each.
//
// Text cells live in plain RAM at B800h (B000h in the monochrome mode); a text mode set
// fills them with blanks (0720h) as a BIOS does. A mode set also loads the BIOS's default
// palette: text modes the 64 EGA colours into DAC 0-63, which the attribute controller's
// palette maps the 16 text colours onto (0-5, 14h, 7, 38h-3Fh); graphics modes the default
// 256 colours (16 text colours, 16 greys, 216 hues, 8 black).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/devices/display_mode.h"
#include "platform/pc/memory.h"
#include "platform/pc/ports.h"

namespace platform {

class Machine;

class Vga : public PortDevice, public MemoryWindow {
 public:
  static constexpr uint32_t kVramSize = 1u << 20;
  static constexpr uint64_t kFrameNs = 1000000000ull / 70;
  static constexpr uint64_t kRetraceNs = 64000;
  static constexpr int kReadWindow = 0;   // window A
  static constexpr int kWriteWindow = 1;  // window B
  static constexpr uint32_t kColourText = 0xB8000;
  static constexpr uint32_t kMonoText = 0xB0000;
  static constexpr uint16_t kBlankCell = 0x0720;  // a space in light grey on black

  explicit Vga(Machine& machine);

  std::span<const uint8_t> vram() const { return vram_; }
  std::span<uint8_t> vram() { return vram_; }
  const std::array<uint8_t, 768>& dac() const { return dac_; }

  DisplayMode mode() const { return mode_; }
  // The video BIOS's mode set: window positions back to 0; with `clear`, the mode's memory
  // emptied (VRAM zeroed for graphics, the card's text memory filled with 0720h).
  void SetMode(DisplayMode mode, bool clear = true);
  // The DAC entry a text attribute colour (0-15) shows through, and its red, green, blue.
  static uint8_t TextColourEntry(uint8_t colour);
  std::array<uint8_t, 3> TextColour(uint8_t colour) const;
  // Linear address of the text cells of the current (or last) text mode.
  uint32_t text_base() const {
    return mode_ == DisplayMode::Text80x25Mono ? kMonoText : kColourText;
  }

  // Window position (VESA 4F05h) of window 0 (A, reads) or 1 (B, writes), in granularity units.
  void SetWindowPosition(int window, uint16_t position);
  uint16_t window_position(int window) const { return window_position_[window & 1]; }
  uint32_t granularity_bytes() const { return granularity_bytes_; }
  // The VRAM byte that `offset` in the A000h window reaches through `window`.
  uint32_t VramAddress(int window, uint16_t offset) const {
    const uint32_t linear = uint32_t(window_position_[window & 1]) * granularity_bytes_ + offset;
    return linear & (kVramSize - 1);  // (unsigned wrap at 4 GiB keeps the low 20 bits right)
  }

  // Bumps on every change of VRAM, the DAC or the mode: hosts present only when it moved.
  uint64_t generation() const { return generation_; }
  // Where VRAM changed: each chunk of kChunkBytes keeps the generation of its last change
  // (a graphics mode set that clears VRAM changes them all). True when a byte of
  // [address, address + count) (wrapping at the end of VRAM) may have changed after
  // `generation`, so that hosts convert only the rows that changed.
  static constexpr uint32_t kChunkBytes = 256;
  bool ChangedSince(uint64_t generation, uint32_t address, uint32_t count) const;

  // Drawing straight into VRAM: the bytes that window offsets [offset, offset + count)
  // reach, when reads and writes reach the same bytes there (both windows at one position)
  // and the range does not wrap at the end of VRAM; empty otherwise (the run operations do
  // the work then). Whoever writes into the view reports the VRAM bytes it changed with
  // MarkChanged, as the run operations do.
  std::span<uint8_t> WindowView(uint16_t offset, uint32_t count) {
    if (window_position_[0] != window_position_[1]) return {};
    const uint32_t at = VramAddress(kWriteWindow, offset);
    if (count > kVramSize - at) return {};
    return {vram_.data() + at, count};
  }
  // VRAM address of a byte of a view.
  uint32_t VramAddressOf(const uint8_t* byte) const { return uint32_t(byte - vram_.data()); }
  // A change of [address, address + count) (a range that does not wrap): one generation
  // for all its chunks.
  void MarkChanged(uint32_t address, uint32_t count) {
    if (count == 0) return;
    ++generation_;
    const uint32_t last = (address + count - 1) / kChunkBytes;
    for (uint32_t chunk = address / kChunkBytes; chunk <= last; ++chunk)
      changed_at_[chunk] = generation_;
  }
  // Short changes (a row of a glyph, a pixel) marked straight: BeginChange gives the
  // generation of a change, MarkShortChange marks the chunks holding `first` and `last`
  // (last >= first, at most one chunk apart) with it. A change of several rows may share one
  // generation, as one run's chunks do.
  uint64_t BeginChange() { return ++generation_; }
  // The first of `count` generations, as `count` calls of BeginChange give them.
  uint64_t BeginChanges(uint32_t count) {
    const uint64_t first = generation_ + 1;
    generation_ += count;
    return first;
  }
  void MarkShortChange(uint32_t first, uint32_t last, uint64_t generation) {
    changed_at_[first / kChunkBytes] = generation;
    changed_at_[last / kChunkBytes] = generation;
  }

  // The beam (see the header comment).
  uint64_t scanline_ns() const { return scanline_ns_; }
  bool InVerticalRetrace(uint64_t now_ns) const { return now_ns % kFrameNs < kRetraceNs; }
  bool DisplayDisabled(uint64_t now_ns) const;
  uint64_t NextRetraceNs(uint64_t now_ns) const { return (now_ns / kFrameNs + 1) * kFrameNs; }
  uint8_t Status(uint64_t now_ns) const;  // what 3DAh reads at that moment

  uint8_t WindowRead(uint16_t offset) override;
  void WindowWrite(uint16_t offset, uint8_t value) override;
  void WindowReadRun(uint16_t offset, std::span<uint8_t> out) override;
  void WindowWriteRun(uint16_t offset, std::span<const uint8_t> in) override;
  void WindowFillRun(uint16_t offset, uint32_t count, uint8_t value) override;
  void WindowPutMasked(uint16_t offset, uint64_t mask, uint32_t count, uint8_t value) override;
  void WindowAddMasked(uint16_t offset, uint64_t mask, uint32_t count, uint8_t amount) override;
  uint8_t PortRead(uint16_t port) override;
  void PortWrite(uint16_t port, uint8_t value) override;
  // PortWrite(port, v) for each v in order.
  void PortWriteRun(uint16_t port, std::span<const uint8_t> values);

 private:
  // A write of the DAC data port: six bits into the entry's next component.
  void DacWrite(uint8_t value) {
    const uint8_t v = value & 0x3F;
    if (dac_[dac_write_] != v) {
      dac_[dac_write_] = v;
      ++generation_;
    }
    dac_write_ = (dac_write_ + 1) % 768;
  }
  void ClearTextMemory(uint32_t base);
  // Calls f(vram address, index into the run, length) for the pieces of a window run,
  // split where it wraps at the end of VRAM.
  template <class F>
  void ForEachPiece(int window, uint16_t offset, uint32_t count, F f);
  void MarkByteChanged(uint32_t address) { changed_at_[address / kChunkBytes] = ++generation_; }
  void LoadDefaultPalette(bool text);

  Machine& machine_;
  std::vector<uint8_t> vram_;
  std::array<uint8_t, 768> dac_{};
  DisplayMode mode_ = DisplayMode::Text80x25Colour;
  uint16_t window_position_[2] = {0, 0};
  uint32_t granularity_bytes_ = 65536;
  uint64_t scanline_ns_ = 0, scanline_active_ns_ = 0;
  uint32_t dac_write_ = 0, dac_read_ = 0;  // byte index into dac_ (entry * 3 + component)
  bool dac_reading_ = false;
  uint64_t generation_ = 0;
  std::vector<uint64_t> changed_at_;  // by chunk
  PortRegistration dac_ports_, status_port_;
};

}  // namespace platform
