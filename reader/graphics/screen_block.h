// Screen blocks: rectangles of pixels saved from the screen or read from GFX files, drawn back.
//
//   offset 0  width  (16-bit LE)     offset 4  width x height colour indices, row by row
//   offset 2  height (16-bit LE)
//
// A block is a span over its owner's memory (a DOS heap block). No operation reads or writes
// outside the span: pixels that do not fit are neither stored nor drawn.
#pragma once

#include <cstdint>
#include <span>

namespace reader {

class Display;

inline constexpr uint32_t kBlockHeaderBytes = 4;

// (x2 - x1 + 1) x (y2 - y1 + 1) + 4, in 16-bit arithmetic: the bytes to take for SaveBlock.
uint16_t BlockSize(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
// Copies the pixels x1 <= x < x2, y1 <= y < y2 into block (width x2 - x1, height y2 - y1).
void SaveBlock(Display& display, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
               std::span<uint8_t> block);
// Draws every pixel of block with its top-left pixel at (x, y).
void PutBlock(Display& display, uint16_t x, uint16_t y, std::span<const uint8_t> block);
// The block's width and height fields (0, 0 for a span shorter than the header).
void BlockExtent(std::span<const uint8_t> block, uint16_t& width, uint16_t& height);

}  // namespace reader
