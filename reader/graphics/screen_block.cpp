// Screen blocks: save a rectangle of the screen, draw a block back, and their sizes.
#include "reader/graphics/screen_block.h"

#include <algorithm>

#include "reader/graphics/display.h"

namespace reader {

uint16_t BlockSize(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  // 16-bit factors multiplied in 32-bit unsigned arithmetic (as int they could overflow),
  // the result kept to its 16 bits.
  return uint16_t(uint32_t(uint16_t(x2 - x1 + 1)) * uint32_t(uint16_t(y2 - y1 + 1)) + 4u);
}

void SaveBlock(Display& display, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
               std::span<uint8_t> block) {
  if (block.size() < kBlockHeaderBytes) return;
  const uint16_t width = uint16_t(x2 - x1), height = uint16_t(y2 - y1);
  block[0] = uint8_t(width);
  block[1] = uint8_t(width >> 8);
  block[2] = uint8_t(height);
  block[3] = uint8_t(height >> 8);
  // Row by row; a block too short for all of them takes the rows, and the part of a row,
  // that fit.
  size_t at = kBlockHeaderBytes;
  for (uint32_t r = 0; r < height && at < block.size(); ++r) {
    const size_t n = std::min<size_t>(width, block.size() - at);
    display.GetRow(x1, uint16_t(y1 + r), block.subspan(at, n));
    at += n;
  }
}

void PutBlock(Display& display, uint16_t x, uint16_t y, std::span<const uint8_t> block) {
  uint16_t width, height;
  BlockExtent(block, width, height);
  size_t at = kBlockHeaderBytes;
  for (uint32_t r = 0; r < height && at < block.size(); ++r) {
    const size_t n = std::min<size_t>(width, block.size() - at);
    display.PutRow(x, uint16_t(y + r), block.subspan(at, n));
    at += n;
  }
}

void BlockExtent(std::span<const uint8_t> block, uint16_t& width, uint16_t& height) {
  if (block.size() < kBlockHeaderBytes) {
    width = height = 0;
    return;
  }
  width = uint16_t(block[0] | block[1] << 8);
  height = uint16_t(block[2] | block[3] << 8);
}

}  // namespace reader
