// Display: the VESA 800x600x256 screen through the 64 KB bank window, and the palettes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace platform {
class Machine;
}

namespace reader {

// 256 entries of red, green, blue as 6-bit DAC values, in index order.
using Palette = std::array<uint8_t, 768>;

class Display {
 public:
  // `bankFactor` is the detection's BankFactor (window units per 64 KB bank).
  Display(platform::Machine& machine, const uint8_t& bankFactor);

  void SetVesaMode();
  void SetTextMode();
  void SetBank(uint8_t bank);
  void PutPixel(uint16_t x, uint16_t y, uint8_t colour);
  void AddPixel(uint16_t x, uint16_t y, uint8_t amount);
  void SubPixel(uint16_t x, uint16_t y, uint8_t amount);
  uint8_t GetPixel(uint16_t x, uint16_t y);
  void FillRect(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour);

  // Row operations: pixel i at (uint16_t(x + i), y), with the same effect, bank changes
  // included, as the single-pixel operations on those pixels from left to right. The masked
  // ones touch pixel i only where bit i of `mask` is set (count <= 64); a bank holding none
  // of those pixels is not mapped.
  void PutRow(uint16_t x, uint16_t y, std::span<const uint8_t> pixels);
  void GetRow(uint16_t x, uint16_t y, std::span<uint8_t> pixels);
  void FillRow(uint16_t x, uint16_t y, uint32_t count, uint8_t colour);
  void PutRowMasked(uint16_t x, uint16_t y, uint64_t mask, uint32_t count, uint8_t colour);
  void AddRowMasked(uint16_t x, uint16_t y, uint64_t mask, uint32_t count, uint8_t amount);
  void SubRowMasked(uint16_t x, uint16_t y, uint64_t mask, uint32_t count, uint8_t amount);
  // AddRowMasked(x, y + r, masks[r], count, amount) for each row r in order (y wraps at 16
  // bits): a glyph's cell in one call.
  void AddRowsMasked(uint16_t x, uint16_t y, std::span<const uint64_t> masks, uint32_t count,
                     uint8_t amount);
  // AddRowsMasked(uint16_t(x + k * cellWidth), y, cell k's masks, count, amount) for each cell
  // k in order, cell k's masks being masks[k * rows, (k + 1) * rows): a line of glyphs.
  void AddCellsMasked(uint16_t x, uint16_t y, uint32_t cellWidth, uint32_t rows,
                      std::span<const uint64_t> masks, uint32_t count, uint8_t amount);
  // AddCellsMasked(x, y, 8, rows, masks, count, amount) for cells eight pixels wide whose
  // ink comes row by row: ink[r * cells + k] is row r of cell k's masks (bit j for column j;
  // up to 64 cells and 48 rows), where that call would draw the cells through one view of a
  // bank; false, and nothing done, where it would not (the caller then makes that call).
  bool AddEightWideCells(uint16_t x, uint16_t y, uint32_t rows, uint32_t cells,
                         std::span<const uint8_t> ink, uint32_t count, uint8_t amount);
  // Whether AddEightWideCells (and the glyph rows for it) use AVX-512 byte masks where the
  // processor has them (the glyph rows' byte permutes also need AVX-512 VBMI).
  enum class VectorPath : uint8_t { kPlain, kAvx512 };
  static void LimitVectors(VectorPath fastest);  // the fastest path it may take
  static VectorPath FastestVectors();            // the fastest this processor has
  static VectorPath Vectors();                   // the one taken: the lower of the two
  void ClearPalette(uint8_t first, uint8_t last);
  void UploadPalette();
  void WaitRetrace();
  void FadePalette(uint8_t first, uint8_t last, uint8_t waits);

  platform::Machine& machine() { return machine_; }

  uint8_t CurrentBank = 255;
  const uint16_t ScreenPitch = 800;
  Palette WorkingPalette{};
  Palette TargetPalette{};

 private:
  // The VRAM bytes behind window offsets [offset, offset + count) when the Vga answers for
  // the window and both its windows reach them (Vga::WindowView); else empty.
  std::span<uint8_t> View(uint32_t offset, uint32_t count);

  platform::Machine& machine_;
  const uint8_t& bankFactor_;
};

}  // namespace reader
