// PNG files in the browser build: there is no libpng there, and the page saves its own
// screenshots (F12) from the canvas; a script's screenshots go to the page (WebHost).
#include <stdexcept>

#include "hosts/captures/png.h"

namespace hosts {
namespace {

[[noreturn]] void NoPng(const std::string& path) {
  throw std::runtime_error("cannot write " + path + " (no PNG files in the browser)");
}

}  // namespace

void WriteIndexedPng(const std::string& path, int, int, std::span<const uint8_t>,
                     const std::array<uint8_t, 768>&) {
  NoPng(path);
}

void WriteRgbPng(const std::string& path, int, int, std::span<const uint8_t>) { NoPng(path); }

RgbImage ReadPngRgb(const std::string& path) {
  throw std::runtime_error(path + ": no PNG files in the browser");
}

}  // namespace hosts
