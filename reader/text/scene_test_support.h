// TestScene: a fresh machine in the VESA mode, drive C: on a temporary folder, and the
// reader's display and library on it, for the tests of text, documents and the panel.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/library.h"
#include "platform/devices/vga.h"
#include "platform/dos/dos.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"
#include "reader/graphics/display.h"
#include "reader/text/font.h"
#include "tools/lib/content_fixtures.h"
#include "tools/lib/library_writer.h"

namespace reader::fixture {

using Bytes = std::vector<uint8_t>;
using Entries = std::vector<std::pair<std::string, Bytes>>;

// Every glyph but the spaces (104, 105, 108) inked in all 40 columns and 48 rows, so the
// cell alone decides what is drawn.
inline tools::FontDescription SolidFont(uint8_t cellWidth, uint8_t cellHeight) {
  tools::FontDescription font{cellWidth, cellHeight, {}};
  for (uint8_t g = 0; g < 110; ++g) {
    if (g == 104 || g == 105 || g == 108) continue;
    font.glyphs.push_back({g, std::vector<std::string>(48, std::string(40, '#'))});
  }
  return font;
}

// A GFX picture (ScreenBlock) of one colour.
inline Bytes SolidGfx(uint16_t width, uint16_t height, uint8_t colour) {
  Bytes out{uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8)};
  out.resize(4 + size_t(width) * height, colour);
  return out;
}

// A 256-colour PCX picture: pixel (c, r) = pixel(c, r) (at most C0h), palette entry i = the
// 8-bit triple palette(i).
template <class PixelFn, class PaletteFn>
Bytes MakePcx(uint16_t width, uint16_t height, PixelFn pixel, PaletteFn palette) {
  Bytes out(128, 0);
  out[0] = 10, out[1] = 5, out[2] = 1, out[3] = 8;
  out[8] = uint8_t(width - 1), out[9] = uint8_t((width - 1) >> 8);
  out[10] = uint8_t(height - 1), out[11] = uint8_t((height - 1) >> 8);
  out[65] = 1, out[66] = uint8_t(width), out[67] = uint8_t(width >> 8);
  for (uint16_t r = 0; r < height; ++r)
    for (uint16_t c = 0; c < width; ++c) out.push_back(uint8_t(pixel(c, r)));
  out.push_back(0x0C);
  for (int i = 0; i < 256; ++i) {
    auto [red, green, blue] = palette(i);
    out.push_back(uint8_t(red)), out.push_back(uint8_t(green)), out.push_back(uint8_t(blue));
  }
  return out;
}

class TestScene {
 public:
  // `heapBytes` is the DOS heap the machine gets.
  explicit TestScene(uint32_t heapBytes = platform::MachineProfile::kDefaultHeapBytes)
      : machine(Profile(heapBytes)), display(machine, bankFactor), library(machine) {
    dos().Mount('C', {folder.path()});
    dos().SetCurrentDrive('C');
    display.SetVesaMode();
    library.InitLibrary();
  }

  platform::Dos& dos() { return machine.dos(); }

  // Writes KLT.LIB with the entries and opens it.
  void OpenLibrary(const Entries& entries) {
    tools::LibraryWriter writer;
    for (const auto& [name, bytes] : entries) writer.Add(name, bytes);
    folder.Write("KLT.LIB", writer.Build());
    if (!library.OpenLibrary("KLT.LIB")) throw std::runtime_error("fixture library refused");
  }

  // A font loaded the way the reader loads it (from the open library or a plain file).
  FontHandle Font(const std::string& name) {
    FontHandle handle;
    LoadFont(library, dos(), name, handle);
    return handle;
  }

  // The byte of VRAM that pixel (x, y) addresses, wrapping as the window does.
  uint8_t Pixel(uint32_t x, uint32_t y) {
    return machine.vga().vram()[(y * 800 + x) & (platform::Vga::kVramSize - 1)];
  }
  // The visible screen, row by row.
  Bytes Screen() {
    auto vram = machine.vga().vram();
    return Bytes(vram.begin(), vram.begin() + 800 * 600);
  }
  const std::array<uint8_t, 768>& Dac() { return machine.vga().dac(); }

  // Fills the visible screen (straight in VRAM) with a pattern of colours 30..129 whose value
  // tells roughly where a pixel came from.
  void PaintBackground() {
    auto vram = machine.vga().vram();
    for (uint32_t y = 0; y < 600; ++y)
      for (uint32_t x = 0; x < 800; ++x) vram[y * 800 + x] = uint8_t((x / 8 + y / 4) % 100 + 30);
  }

  platform::TempFolder folder;
  uint8_t bankFactor = 1;  // 64 KB window granularity
  platform::Machine machine;
  Display display;
  common::Library library;

 private:
  static platform::MachineProfile Profile(uint32_t heapBytes) {
    platform::MachineProfile p;
    p.heap_bytes = heapBytes;
    return p;
  }
};

}  // namespace reader::fixture
