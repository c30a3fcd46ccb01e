// Frame: the visible screen as the hosts present and capture it (VRAM through the DAC).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/host_io.h"

namespace hosts {

inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 600;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr uint32_t kTextBytes = kTextColumns * kTextRows * 2;
static_assert(kTextBytes == platform::HostIo::kTextCellBytes);

// A 6-bit DAC value as an 8-bit colour component.
constexpr uint8_t Dac6To8(uint8_t v) { return uint8_t((unsigned(v & 0x3F) * 255 + 31) / 63); }

// The DAC as 256 8-bit RGB triples.
std::array<uint8_t, 768> DacToRgb(const std::array<uint8_t, 768>& dac);
// The DAC as 256 pixels 0x00RRGGBB (XRGB8888).
std::array<uint32_t, 256> DacToXrgb(const std::array<uint8_t, 768>& dac);

// VRAM offset of the first visible pixel (the display start; the programs never move it).
constexpr uint32_t DisplayStart() { return 0; }

// The visible 800x600 colour indices: 800 bytes a row from the display start, wrapping at
// the end of VRAM (`vram` is all of it). `out` holds 800 * 600 bytes.
void VisibleIndices(std::span<const uint8_t> vram, std::span<uint8_t> out);
// The visible 800x600 as XRGB8888 pixels through `palette`; `out` holds 800 * 600 pixels.
void RenderGraphics(std::span<const uint8_t> vram, const std::array<uint32_t, 256>& palette,
                    std::span<uint32_t> out);

// The visible 800x600 kept as XRGB8888 pixels through the DAC. Each Update converts only the
// rows whose VRAM changed since the one before (all of them the first time and after a
// change of the DAC), so a frame after a pointer move costs a few rows.
class GraphicsFrame {
 public:
  struct Rows {
    int first = 0, last = 0;  // rows [first, last) were converted
    bool empty() const { return first >= last; }
  };
  GraphicsFrame();
  Rows Update(const platform::HostIo& io);
  std::span<const uint32_t> pixels() const { return pixels_; }

 private:
  bool valid_ = false;
  uint64_t generation_ = 0;
  std::array<uint8_t, 768> dac_{};
  std::array<uint32_t, 256> palette_{};
  std::vector<uint32_t> pixels_;
};

// The 4000 bytes of the 80x25 cells (character, attribute).
std::span<const uint8_t> TextCells(platform::Machine& machine);
// The 25 rows as UTF-8 through code page 437, one line each ending in "\n", trailing blanks
// (cells showing a space) removed.
std::string TextScreen(std::span<const uint8_t> cells);

}  // namespace hosts
