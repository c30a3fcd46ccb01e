// The player's constant tables: the mixed sum to output byte, and the semitone steps.
#pragma once

#include <array>
#include <cstdint>

namespace reader {

// Output byte (1..64, 32 = silence) by the high byte of the mixed sum read as unsigned:
// 0..127 for sums from 0 up, 128..255 for negative sums from -32768 up. Falls as the sum
// rises, steeply near 0 and flatter towards the extremes.
inline constexpr std::array<uint8_t, 256> OutputTable = {
    32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,  // 0
    17, 16, 16, 15, 15, 14, 14, 13, 13, 13, 12, 12, 12, 12, 11, 11,  // 16
    11, 11, 10, 10, 10, 10, 10, 9,  9,  9,  9,  9,  9,  9,  9,  9,   // 32
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  7,  7,  7,  7,   // 48
    7,  7,  7,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  5,  5,   // 64
    5,  5,  5,  5,  5,  5,  5,  5,  4,  4,  4,  4,  4,  4,  4,  4,   // 80
    4,  4,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  2,  2,  2,  2,   // 96
    2,  2,  2,  2,  2,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,   // 112
    64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 63, 63, 63, 63, 63, 63,  // 128
    63, 63, 63, 63, 63, 63, 62, 62, 62, 62, 62, 62, 62, 62, 62, 62,  // 144
    61, 61, 61, 61, 61, 61, 61, 61, 61, 60, 60, 60, 60, 60, 60, 60,  // 160
    60, 60, 60, 59, 59, 59, 59, 59, 59, 59, 59, 59, 59, 58, 58, 58,  // 176
    58, 58, 58, 58, 58, 58, 58, 57, 57, 57, 57, 57, 57, 57, 57, 57,  // 192
    57, 56, 56, 56, 56, 56, 56, 56, 56, 55, 55, 55, 55, 55, 54, 54,  // 208
    54, 54, 53, 53, 53, 53, 52, 52, 52, 51, 51, 50, 50, 49, 49, 48,  // 224
    48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33,  // 240
};

// Steps (8.8 bytes per output byte) of the 36 semitones from C-1 to B-3: 57600 / period,
// rounded; the 24th is 256 where the rule gives 255.
inline constexpr std::array<uint16_t, 36> StepTable = {
    67,  71,  76,  80,  85,  90,  95,  101, 107, 113, 120, 127,
    135, 143, 151, 160, 170, 180, 191, 202, 214, 227, 240, 256,
    269, 285, 303, 320, 339, 360, 381, 403, 427, 454, 480, 510,
};

}  // namespace reader
