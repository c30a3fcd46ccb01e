// Titles: the menu's and the article's title, centred in the band at the top of the screen.
#pragma once

#include <cstdint>

#include "common/counted_string.h"
#include "reader/text/font.h"

namespace reader {

class Display;

inline constexpr uint16_t kTitleBandLeft = 100, kTitleBandTop = 15, kTitleBandBottom = 47;
inline constexpr uint16_t kMenuTitleBandRight = 600, kArticleTitleBandRight = 700;

// x0 = (500 - W L) / 2 + 100, rounded to the nearest integer, halves away from zero, taken
// modulo 2^16 (a title wider than 700 pixels starts left of 0 and wraps).
constexpr uint16_t TitleOrigin(uint8_t cellWidth, uint8_t length) {
  // (500 - W L) / 2 + 100 = (700 - W L) / 2; at most 255 x 255 wide, so 32 bits hold it.
  const int32_t twice = 700 - int32_t(cellWidth) * length;
  const int32_t x0 = twice >= 0 ? (twice + 1) / 2 : -((-twice + 1) / 2);
  return uint16_t(x0);
}

// Fills (100, 15)-(bandRight, 47) with colour 0, then draws character i (1..L) of the title
// at (x0 + i W, 15). Nothing clips: glyphs past the band land where the arithmetic puts them.
void DrawTitle(Display& display, uint16_t bandRight, const common::CountedString<30>& title,
               const FontHandle& font);

}  // namespace reader
