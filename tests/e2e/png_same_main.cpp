// klt-png-same: exits 0 when two PNG files show the same RGB pixels, else names the first
// difference and exits 1 (2 when a file cannot be read).
#include <cstdio>
#include <stdexcept>

#include "hosts/captures/png.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: klt-png-same A.png B.png\n");
    return 2;
  }
  hosts::RgbImage a, b;
  try {
    a = hosts::ReadPngRgb(argv[1]);
    b = hosts::ReadPngRgb(argv[2]);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "klt-png-same: %s\n", e.what());
    return 2;
  }
  if (a.width != b.width || a.height != b.height) {
    std::fprintf(stderr, "sizes differ: %dx%d and %dx%d\n", a.width, a.height, b.width, b.height);
    return 1;
  }
  for (size_t i = 0; i < a.rgb.size(); i += 3) {
    if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) {
      int pixel = int(i / 3);
      std::fprintf(stderr, "first difference at (%d, %d): #%02x%02x%02x and #%02x%02x%02x\n",
                   pixel % a.width, pixel / a.width, a.rgb[i], a.rgb[i + 1], a.rgb[i + 2], b.rgb[i],
                   b.rgb[i + 1], b.rgb[i + 2]);
      return 1;
    }
  }
  return 0;
}
