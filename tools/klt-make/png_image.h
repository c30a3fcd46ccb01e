// PNG pictures in and out (libpng): indexed pictures keep their indices and palette exactly,
// anything else is read as 8-bit RGBA.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools::make {

using Rgb = std::array<uint8_t, 3>;

struct Image {
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<uint8_t> pixels;  // indexed: one index per pixel; otherwise RGBA, 4 per pixel
  std::vector<Rgb> palette;     // indexed only: the PLTE entries
  std::vector<uint8_t> alpha;   // indexed only: tRNS alpha per palette entry (255 when absent)

  // RGBA of pixel i, for either kind.
  std::array<uint8_t, 4> Rgba(size_t i) const;
};

// Decodes a PNG; on failure returns false and sets `error` to libpng's reason.
bool ReadPng(const std::vector<uint8_t>& bytes, Image& image, std::string& error);
// An 8-bit indexed PNG with the given palette (1 to 256 entries), no time or text chunks:
// the same input always gives the same bytes.
std::vector<uint8_t> WriteIndexedPng(int width, int height, const std::vector<uint8_t>& pixels,
                                     const std::vector<Rgb>& palette);
// An 8-bit RGBA PNG, 4 bytes a pixel.
std::vector<uint8_t> WriteRgbaPng(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace tools::make
