// Palette pictures: the PCX and GFX (screen block) encodings, and colour quantisation.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/klt-make/png_image.h"

namespace tools::make {

// A picture of palette indices with its 256-entry palette of 8-bit RGB.
struct IndexedPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::array<Rgb, 256> palette{};
};

// PCX as the reader decodes it: 128-byte header, runs that never cross a row (C1h..FFh is a
// run; a value of C0h and above is always written as a run, since readers disagree on a
// lone C0h), bytes per line equal to the width, the 0Ch marker and the 768-byte palette.
std::vector<uint8_t> EncodePcx(const IndexedPicture& picture);
// Decodes the way the reader does: w x h pixels from one stream, the last 768 bytes as the
// palette. False (with a reason) for files that are too short or whose data ends early.
bool DecodePcx(std::span<const uint8_t> bytes, IndexedPicture& picture, std::string& error);

// A GFX file: width and height words (little-endian), then the rows.
std::vector<uint8_t> EncodeBlock(int width, int height, const std::vector<uint8_t>& pixels);
bool DecodeBlock(std::span<const uint8_t> bytes, int& width, int& height, std::vector<uint8_t>& pixels,
                 std::string& error);

// The 6-bit DAC value of an 8-bit component, and the 8-bit value that shows a DAC value.
inline uint8_t Dac6(uint8_t v) { return uint8_t(v >> 2); }
inline uint8_t Full8(uint8_t v6) { return uint8_t((v6 << 2) | (v6 >> 4)); }

// Reduces an image to at most `maxColours` colours, in the DAC's 6-bit precision: exact when
// the image has no more distinct DAC colours, else median cut and nearest-colour mapping
// (with Floyd-Steinberg error diffusion when `dither`). Deterministic. Pixels whose alpha is
// below 128 are mapped as black.
struct Quantised {
  std::vector<uint8_t> pixels;
  std::vector<Rgb> palette;  // 8-bit values that are exact DAC colours
  bool reduced = false;      // colours were merged
};
// Reduces a picture to at most maxColours colours (exact DAC colours): by median cut and by
// libimagequant, keeping the one nearer to the picture. Deterministic.
Quantised Quantise(const Image& image, int maxColours, bool dither);
// Median cut alone (for measurements).
Quantised QuantiseMedianCut(const Image& image, int maxColours, bool dither);

}  // namespace tools::make
