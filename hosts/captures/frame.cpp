// Frame: VRAM through the DAC, and the text cells as UTF-8.
#include "hosts/captures/frame.h"

#include <algorithm>
#include <cstring>

#include "hosts/captures/cp437.h"

namespace hosts {

// Converts raw display memory into forms that can be shown or saved. Graphics paths share one row
// walker, which hands out pieces of VRAM that are copied as indices or looked up in a palette.
// GraphicsFrame keeps its pixels between calls and uses the machine's generation counter to
// convert only changed pieces. Text takes a separate path, from character cells through the code
// page table to UTF-8 lines.
std::array<uint8_t, 768> DacToRgb(const std::array<uint8_t, 768>& dac) {
  std::array<uint8_t, 768> rgb{};
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = Dac6To8(dac[i]);
  return rgb;
}

std::array<uint32_t, 256> DacToXrgb(const std::array<uint8_t, 768>& dac) {
  std::array<uint32_t, 256> out{};
  // Entry i comes from bytes 3i to 3i + 2: the DAC triple (1, 32, 62) scales to (4, 130, 251),
  // giving 0x000482FB.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = uint32_t(Dac6To8(dac[i * 3])) << 16 | uint32_t(Dac6To8(dac[i * 3 + 1])) << 8 |
             Dac6To8(dac[i * 3 + 2]);
  return out;
}

namespace {

// Calls row(y, bytes) for each visible row; a row that crosses the end of VRAM is handed
// over in two pieces with the same y (the second piece continues the first).
template <typename Row>
void ForEachVisibleRow(std::span<const uint8_t> vram, Row row) {
  constexpr uint32_t kVramSize = platform::HostIo::kVramSize;
  if (vram.size() < kVramSize) return;
  uint32_t address = DisplayStart();
  for (int y = 0; y < kScreenHeight; ++y) {
    // The mask wraps the address only because the VRAM size is a power of two.
    address &= kVramSize - 1;
    // With 1 MiB of VRAM, a row at address 1048000 has 576 bytes before the end; the other 224
    // come from offset 0 and go to x = 576.
    uint32_t first = std::min<uint32_t>(kScreenWidth, kVramSize - address);
    row(y, 0, vram.subspan(address, first));
    if (first < uint32_t(kScreenWidth)) row(y, int(first), vram.subspan(0, kScreenWidth - first));
    address += kScreenWidth;
  }
}

}  // namespace

void VisibleIndices(std::span<const uint8_t> vram, std::span<uint8_t> out) {
  // A buffer that is too small is left untouched.
  if (out.size() < size_t(kScreenWidth) * kScreenHeight) return;
  ForEachVisibleRow(vram, [&](int y, int x, std::span<const uint8_t> bytes) {
    std::memcpy(out.data() + size_t(y) * kScreenWidth + x, bytes.data(), bytes.size());
  });
}

void RenderGraphics(std::span<const uint8_t> vram, const std::array<uint32_t, 256>& palette,
                    std::span<uint32_t> out) {
  if (out.size() < size_t(kScreenWidth) * kScreenHeight) return;
  ForEachVisibleRow(vram, [&](int y, int x, std::span<const uint8_t> bytes) {
    uint32_t* dst = out.data() + size_t(y) * kScreenWidth + x;
    for (size_t i = 0; i < bytes.size(); ++i) dst[i] = palette[bytes[i]];
  });
}

GraphicsFrame::GraphicsFrame() : pixels_(size_t(kScreenWidth) * kScreenHeight) {}

GraphicsFrame::Rows GraphicsFrame::Update(const platform::HostIo& io) {
  // A new DAC can recolour any pixel without a VRAM write, so it forces a full conversion.
  const bool all = !valid_ || io.dac() != dac_;
  if (!all && io.generation() == generation_) return {};
  if (all) {
    dac_ = io.dac();
    palette_ = DacToXrgb(dac_);
  }
  const std::span<const uint8_t> vram = io.vram();
  // Starts as an inverted range so that min and max can widen it. If rows 10 and 12 change, the
  // result is [10, 13), which also covers the unchanged row 11.
  Rows rows{kScreenHeight, 0};
  ForEachVisibleRow(vram, [&](int y, int x, std::span<const uint8_t> bytes) {
    // The piece is a view into vram, so the pointer difference gives back its VRAM offset, even
    // after a wrap.
    const uint32_t address = uint32_t(bytes.data() - vram.data());
    if (!all && !io.vram_changed_since(generation_, address, uint32_t(bytes.size()))) return;
    uint32_t* dst = pixels_.data() + size_t(y) * kScreenWidth + x;
    for (size_t i = 0; i < bytes.size(); ++i) dst[i] = palette_[bytes[i]];
    rows.first = std::min(rows.first, y);
    rows.last = std::max(rows.last, y + 1);
  });
  valid_ = true;
  // Stored after the conversion, as the pieces above are compared with the previous generation.
  generation_ = io.generation();
  // Turns the untouched {600, 0} into {0, 0}.
  return rows.empty() ? Rows{} : rows;
}

std::span<const uint8_t> TextCells(platform::Machine& machine) {
  return platform::HostIo(machine).text_cells();
}

std::string TextScreen(std::span<const uint8_t> cells) {
  std::string out;
  for (int row = 0; row < kTextRows; ++row) {
    int end = kTextColumns;
    auto blank = [&](int column) {
      size_t i = size_t(row * kTextColumns + column) * 2;
      // Tests the glyph, not the byte, so 00h is trimmed like 20h. Cells beyond the span count as
      // blank, which keeps the loop below within bounds when the span is short.
      return i >= cells.size() || kCp437[cells[i]] == U' ';
    };
    while (end > 0 && blank(end - 1)) --end;
    for (int column = 0; column < end; ++column)
      AppendUtf8(out, kCp437[cells[size_t(row * kTextColumns + column) * 2]]);
    out += '\n';
  }
  return out;
}

}  // namespace hosts
