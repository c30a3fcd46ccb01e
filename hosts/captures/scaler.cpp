// Scaler: picture placement, the sharp scaler's factors and the CPU scalers.
#include "hosts/captures/scaler.h"

#include <algorithm>
#include <cmath>

#include "hosts/captures/frame.h"

namespace hosts {

// Places the 4:3 picture in an output and scales XRGB pixels on the CPU, keeping no state between
// calls. Scale checks the sizes, then hands over to Nearest or Linear; the sharp scaler runs both,
// enlarging by the whole factors of SharpFactors before Linear brings the result to the final
// size. Scaler names match exactly, and an unknown one gives nullopt.
std::optional<ScalerKind> ScalerNamed(std::string_view name) {
  if (name == "nearest") return ScalerKind::Nearest;
  if (name == "sharp") return ScalerKind::Sharp;
  if (name == "linear") return ScalerKind::Linear;
  return std::nullopt;
}

const char* ScalerName(ScalerKind kind) {
  switch (kind) {
    case ScalerKind::Nearest: return "nearest";
    case ScalerKind::Linear: return "linear";
    default: return "sharp";
  }
}

Rect PictureRect(int out_w, int out_h, bool integer_scaling) {
  out_w = std::max(out_w, 1);
  out_h = std::max(out_h, 1);
  int w, h;
  if (integer_scaling) {
    // The tighter axis decides: 1700x1300 gives min(2, 2) = 2, a 1600x1200 picture.
    int k = std::max(1, std::min(out_w / kScreenWidth, out_h / kScreenHeight));
    w = kScreenWidth * k;
    h = kScreenHeight * k;
  } else if (int64_t(out_w) * 3 <= int64_t(out_h) * 4) {
    // Width limits: 1000x1000 gives 1000x750, placed at y 125.
    w = out_w;
    h = std::max(1, int(int64_t(out_w) * 3 / 4));
  } else {
    // Height limits: 1920x1080 gives 1440x1080, placed at x 240.
    h = out_h;
    w = std::max(1, int(int64_t(out_h) * 4 / 3));
  }
  // The origin is negative when 1x exceeds the output: 640x480 gives -80, -60.
  return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

Factors SharpFactors(int src_w, int src_h, int dst_w, int dst_h, int max_side) {
  auto factor = [&](int src, int dst) {
    // Rounds up, so 800 to 1000 gives 1799 / 800 = 2.
    int f = std::max(1, (dst + src - 1) / std::max(src, 1));
    // The cap may leave the result short of the destination: 800 to 7680 wants 10, but a side of
    // 4096 allows 5.
    return std::max(1, std::min(f, max_side / std::max(src, 1)));
  };
  return {factor(src_w, dst_w), factor(src_h, dst_h)};
}

int LargestFittingScale(int usable_w, int usable_h) {
  return std::max(1, std::min(usable_w / kScreenWidth, usable_h / kScreenHeight));
}

namespace {

std::vector<uint32_t> Nearest(std::span<const uint32_t> src, int sw, int sh, int dw, int dh) {
  std::vector<uint32_t> out(size_t(dw) * size_t(dh));
  for (int y = 0; y < dh; ++y) {
    // The source pixel under the destination pixel's centre, as a texture unit samples.
    auto sy = size_t((int64_t(2 * y + 1) * sh) / (2 * int64_t(dh)));
    // Four columns drawn as five take source columns 0, 1, 2, 2, 3; the index stays below sw.
    for (int x = 0; x < dw; ++x)
      out[size_t(y) * size_t(dw) + size_t(x)] =
          src[sy * size_t(sw) + size_t((int64_t(2 * x + 1) * sw) / (2 * int64_t(dw)))];
  }
  return out;
}

// Bilinear with pixel centres aligned and edges clamped, as a texture unit samples.
std::vector<uint32_t> Linear(std::span<const uint32_t> src, int sw, int sh, int dw, int dh) {
  std::vector<uint32_t> out(size_t(dw) * size_t(dh));
  // Clamping is needed because x0 and y0 can be -1 at the first edge, and their neighbours one
  // past the last.
  auto at = [&](int x, int y) {
    return src[size_t(std::clamp(y, 0, sh - 1)) * size_t(sw) + size_t(std::clamp(x, 0, sw - 1))];
  };
  for (int y = 0; y < dh; ++y) {
    double fy = (y + 0.5) * sh / dh - 0.5;
    // Floor, not a plain cast: -0.25 must give -1 with weight 0.75, not 0 with a negative weight.
    int y0 = int(std::floor(fy));
    double ty = fy - y0;
    for (int x = 0; x < dw; ++x) {
      double fx = (x + 0.5) * sw / dw - 0.5;
      int x0 = int(std::floor(fx));
      double tx = fx - x0;
      uint32_t a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
      uint32_t pixel = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        auto ch = [&](uint32_t p) { return double((p >> shift) & 0xFF); };
        double top = ch(a) + (ch(b) - ch(a)) * tx, bottom = ch(c) + (ch(d) - ch(c)) * tx;
        // Both weights lie in 0 to 1, so the rounded channel stays within its byte.
        pixel |= uint32_t(std::lround(top + (bottom - top) * ty)) << shift;
      }
      out[size_t(y) * size_t(dw) + size_t(x)] = pixel;
    }
  }
  return out;
}

}  // namespace

std::vector<uint32_t> Scale(std::span<const uint32_t> src, int src_w, int src_h, int dst_w,
                            int dst_h, ScalerKind kind) {
  if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0 ||
      src.size() < size_t(src_w) * size_t(src_h))
    return {};
  switch (kind) {
    case ScalerKind::Nearest:
      return Nearest(src, src_w, src_h, dst_w, dst_h);
    case ScalerKind::Linear:
      return Linear(src, src_w, src_h, dst_w, dst_h);
    default: {
      // 800x600 to 1000x750 goes through 1600x1200. At whole multiples within the cap, Linear
      // samples exactly on pixel centres and changes nothing.
      Factors f = SharpFactors(src_w, src_h, dst_w, dst_h, 1 << 14);
      int mw = src_w * f.x, mh = src_h * f.y;
      std::vector<uint32_t> big = Nearest(src, src_w, src_h, mw, mh);
      return Linear(big, mw, mh, dst_w, dst_h);
    }
  }
}

}  // namespace hosts
