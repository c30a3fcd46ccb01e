// A palette for a background picture under additive text: every colour the picture uses gets
// a readable text colour 23 entries above it, outside the page pictures' entries 125..250.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "tools/klt-make/png_image.h"

namespace tools::make {

struct TextPalette {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // palette indices, only base entries
  std::array<Rgb, 256> palette{};
  int colours = 0;              // base colours used
  double lowestContrast = 0;    // of a base colour and its text colour (WCAG ratio, 1 to 21)
  int lowestEntry = 0;          // the base entry with it
};

// The base entries, in the order they are filled: 0..20 (darkened while a page picture
// shows, which suits the page area) and 56..78; their text colours are 23..43 and 79..101.
// 52 (the main buttons' key colour) becomes the commonest colour of the bottom bar (y 529
// and below), 55 (the pointer's inside) white.
inline constexpr int kTextPaletteBases = 44;

// `light` and `dark`: the two text colours to choose from for each base colour (the one that
// contrasts more is taken); defaults a warm white and a near black.
TextPalette DesignTextPalette(const Image& image, bool dither, std::optional<Rgb> light = std::nullopt,
                              std::optional<Rgb> dark = std::nullopt);

// The WCAG contrast ratio of two colours, 1 (none) to 21 (black on white).
double ContrastRatio(const Rgb& a, const Rgb& b);

}  // namespace tools::make
