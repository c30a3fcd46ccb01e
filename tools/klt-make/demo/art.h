// The demo magazine's art generator: canvases, the designed palette, and the pictures.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/klt-make/bitmap_font.h"
#include "tools/klt-make/png_image.h"

namespace demo {

using tools::make::Rgb;

// A picture of palette indices.
struct Canvas {
  int width, height;
  std::vector<uint8_t> pixels;
  Canvas(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  uint8_t& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  void Put(int x, int y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < width && y < height) At(x, y) = v;
  }
  void Fill(int x1, int y1, int x2, int y2, uint8_t v) {
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) Put(x, y, v);
  }
};

// A picture of colours, 0..1 per component, for the page pictures before quantisation.
struct ColourCanvas {
  int width, height;
  std::vector<std::array<double, 3>> pixels;
  ColourCanvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), {0, 0, 0}) {}
  std::array<double, 3>& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  void Blend(int x, int y, std::array<double, 3> c, double a) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    auto& p = At(x, y);
    for (int i = 0; i < 3; ++i) p[size_t(i)] = p[size_t(i)] * (1 - a) + c[size_t(i)] * a;
  }
};

// Palette entries of the background, by role.
namespace pal {
inline constexpr uint8_t kBlack = 0;
inline constexpr uint8_t kBaseFirst = 1;    // 1..20: page area, darkened under pictures
inline constexpr uint8_t kBaseLast = 20;
inline constexpr uint8_t kTitleInk = 23;    // text over colour 0
inline constexpr uint8_t kGold = 44;        // 44..51: gold ramp
inline constexpr uint8_t kKey = 52;         // the bottom bar; the main buttons' key colour
inline constexpr uint8_t kBarLight = 53;
inline constexpr uint8_t kBarDark = 54;
inline constexpr uint8_t kPointer = 55;     // white
inline constexpr uint8_t kFace = 56;        // 56..63: button face ramp, dark to light
inline constexpr uint8_t kLabelDark = 64;
inline constexpr uint8_t kLabelLight = 65;
inline constexpr uint8_t kLedOff = 68;
inline constexpr uint8_t kLedRed = 69;
inline constexpr uint8_t kLedOn = 70;
inline constexpr uint8_t kLedGlow = 71;
inline constexpr uint8_t kLine = 72;        // 72..79: hairlines and frame
inline constexpr uint8_t kLogo = 80;        // 80..95: the logo's gradient
inline constexpr uint8_t kShadow = 96;
inline constexpr uint8_t kFrame = 102;      // 102..110: the panel's bevel
}  // namespace pal

std::array<Rgb, 256> BackgroundPalette();

// Draws text of a font at (x, y) (top of the cell), each inked pixel through `ink`(x, y).
template <typename Ink>
int DrawText(const tools::make::BitmapFont& font, const std::u32string& text, int x, int y, int scale, Ink ink) {
  for (char32_t c : text) {
    auto it = font.byChar.find(c);
    if (it == font.byChar.end()) continue;
    const auto& g = it->second;
    int top = font.ascent - (g.yOffset + g.height);
    for (int r = 0; r < g.height; ++r)
      for (int k = 0; k < g.width; ++k)
        if (g.Ink(k, r))
          for (int sy = 0; sy < scale; ++sy)
            for (int sx = 0; sx < scale; ++sx) ink(x + (g.xOffset + k) * scale + sx, y + (top + r) * scale + sy);
    x += g.advance * scale;
  }
  return x;
}

// `logo`: the magazine's name and issue in the bottom bar (the skeleton of klt-make init has
// none: its author puts their own there).
Canvas Background(const tools::make::BitmapFont& text, const tools::make::BitmapFont& title, bool logo = true);

struct Button {
  std::string file;  // PNG name, e.g. "fel0.png"
  Canvas canvas;
};
std::vector<Button> Buttons(const tools::make::BitmapFont& text);

struct Picture {
  std::string file;
  ColourCanvas canvas;
};
std::vector<Picture> Pictures(const tools::make::BitmapFont& text);

}  // namespace demo
