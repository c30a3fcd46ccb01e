// Scaler: where and how the 4:3 screen is drawn in a window of any size.
//
// `sharp` (the default) scales by whole factors with nearest-neighbour first, to at least the
// final size, then makes one linear step down to it: edges stay one output pixel wide at any
// size, where nearest alone gives strokes of uneven width and linear alone blurs. `nearest`
// and `linear` are the plain filters. The window host draws this with textures; Scale() is
// the same arithmetic on the CPU, for tests and hosts without a renderer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace hosts {

enum class ScalerKind { Nearest, Sharp, Linear };

std::optional<ScalerKind> ScalerNamed(std::string_view name);  // "nearest", "sharp", "linear"
const char* ScalerName(ScalerKind kind);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The picture's place in an output of `out_w` x `out_h` pixels: the largest 4:3 rectangle that
// fits, centred; with `integer_scaling` the largest whole multiple of 800x600 that fits (at
// least 1x, then centred even when it is larger than the output).
Rect PictureRect(int out_w, int out_h, bool integer_scaling);

// Whole factors per axis for the nearest-neighbour step of `sharp`: the smallest that reach
// the destination size, at least 1, at most what keeps each side within `max_side`.
struct Factors {
  int x = 1, y = 1;
};
Factors SharpFactors(int src_w, int src_h, int dst_w, int dst_h, int max_side);

// The window scale for a screen's usable area: the largest whole factor of 800x600 that fits
// within `usable_w` x `usable_h` (at least 1).
int LargestFittingScale(int usable_w, int usable_h);

// `src` (XRGB8888, src_w x src_h) scaled to dst_w x dst_h as the window host draws it.
std::vector<uint32_t> Scale(std::span<const uint32_t> src, int src_w, int src_h, int dst_w,
                            int dst_h, ScalerKind kind);

}  // namespace hosts
