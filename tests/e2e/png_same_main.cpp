// klt-png-same [--scale N] A.png B.png: exits 0 when B shows A's RGB pixels (with --scale,
// each pixel of A as an N x N square of B, as a window at that scale shows it), else names
// the first difference and exits 1 (2 when a file cannot be read or the usage is wrong).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "hosts/captures/png.h"

int main(int argc, char** argv) {
  int scale = 1;
  if (argc == 5 && std::strcmp(argv[1], "--scale") == 0) {
    scale = std::atoi(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc != 3 || scale < 1 || scale > 8) {
    std::fprintf(stderr, "usage: klt-png-same [--scale N] A.png B.png\n");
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
  if (a.width * scale != b.width || a.height * scale != b.height) {
    std::fprintf(stderr, "sizes differ: %dx%d (x%d) and %dx%d\n", a.width, a.height, scale,
                 b.width, b.height);
    return 1;
  }
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      const unsigned char* p = &a.rgb[(size_t(y / scale) * size_t(a.width) + size_t(x / scale)) * 3];
      const unsigned char* q = &b.rgb[(size_t(y) * size_t(b.width) + size_t(x)) * 3];
      if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
        std::fprintf(stderr, "first difference at (%d, %d): #%02x%02x%02x and #%02x%02x%02x\n",
                     x / scale, y / scale, p[0], p[1], p[2], q[0], q[1], q[2]);
        return 1;
      }
    }
  }
  return 0;
}
