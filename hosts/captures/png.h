// PNG files: indexed and RGB screenshots, and reading any PNG back as RGB (for comparisons).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hosts {

// Writes an 8-bit indexed PNG of width x height indices with a 256-entry palette of 8-bit
// RGB triples. Throws std::runtime_error naming the file when it cannot be written.
void WriteIndexedPng(const std::string& path, int width, int height,
                     std::span<const uint8_t> indices, const std::array<uint8_t, 768>& palette);
// Writes an 8-bit RGB PNG (3 bytes a pixel, row by row).
void WriteRgbPng(const std::string& path, int width, int height, std::span<const uint8_t> rgb);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel
  friend bool operator==(const RgbImage&, const RgbImage&) = default;
};
// Reads any PNG as 8-bit RGB. Throws std::runtime_error when it is not a readable PNG.
RgbImage ReadPngRgb(const std::string& path);

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;    // 1 byte a pixel
  std::array<uint8_t, 768> palette{};  // 256 RGB triples (entries the file lacks are black)
};
// Reads an 8-bit indexed PNG (a graphics screenshot) with its indices as stored. Throws
// std::runtime_error when it is no readable indexed PNG.
IndexedImage ReadPngIndexed(const std::string& path);

}  // namespace hosts
