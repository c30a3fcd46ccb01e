// PcxLoader: 256-colour PCX pictures decoded straight onto the screen, from the library or disk.
#pragma once

#include <array>
#include <cstdint>

#include "common/counted_string.h"

namespace common {
class Library;
}

namespace reader {

class Display;

class PcxLoader {
 public:
  // The read buffer comes from the machine's DOS heap (display.machine().dos()).
  PcxLoader(Display& display, common::Library& library);

  // Draws the picture `name` (library entry first, else a disk file) with its top-left pixel
  // at (x, y). result: 0 drawn, 1 neither in the library nor on disk (nothing changed) or
  // too short to hold a header and a palette.
  //   firstColour..lastColour  picture palette entries taken into TargetPalette (+ offset)
  //   paletteMode              0 set at once, 1..254 fade with that many retrace waits, 255 none
  //   skipColour               screen colour left undrawn
  //   colourOffset             added to every picture colour and palette slot (mod 256)
  //   scale                    each picture pixel is a scale x scale square; 0 counts as 1
  void LoadPcx(uint16_t& result, const common::CountedString<255>& name, uint16_t x, uint16_t y,
               uint8_t firstColour, uint8_t lastColour, uint8_t paletteMode, uint8_t skipColour,
               uint8_t colourOffset, uint8_t scale);

  // True when LoadPcx of `name` would find it and read it, taking its 2048-byte read buffer
  // from the heap; false when it would change nothing.
  bool WouldRead(const common::CountedString<255>& name);

  // How a picture drawn one pixel per picture pixel is decoded: run by run, or 64 data bytes
  // at a time with AVX-512 byte permutes where the processor has them. Both draw the same.
  enum class DecodingPath : uint8_t { kPlain, kAvx512 };
  static void LimitDecoding(DecodingPath fastest);  // the fastest path it may take
  static DecodingPath FastestDecoding();            // the fastest this processor has

  // The last 128-byte header read.
  std::array<uint8_t, 128> PcxHeader{};

 private:
  Display& display_;
  common::Library& library_;
};

}  // namespace reader
