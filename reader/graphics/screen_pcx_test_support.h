// The picture of the graphics benchmarks: a full screen of bands.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/counted_string.h"
#include "common/library.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"
#include "reader/graphics/display.h"
#include "reader/graphics/pcx.h"

namespace reader::testing {

// An 800 x 600 picture of bands: runs of 6 and single pixels, as a dithered background has.
inline std::vector<uint8_t> ScreenPcx() {
  std::vector<uint8_t> f(128, 0);
  f[0] = 0x0A, f[1] = 5, f[2] = 1, f[3] = 8;
  f[8] = uint8_t(799 & 0xFF), f[9] = uint8_t(799 >> 8), f[10] = uint8_t(599 & 0xFF), f[11] = uint8_t(599 >> 8);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800;) {
      if ((x / 60 + y) % 3 == 0) {
        f.push_back(uint8_t((x ^ y) & 0x7F));
        ++x;
      } else {
        const int run = std::min(6, 800 - x);
        f.push_back(uint8_t(0xC0 | run));
        f.push_back(uint8_t((x / 6 + y / 4) % 180));
        x += run;
      }
    }
  f.push_back(0x0C);
  for (int i = 0; i < 768; ++i) f.push_back(uint8_t(i));
  return f;
}

// An 800 x 600 picture as a drawn title screen has: mostly single pixels, runs of three and
// flat stretches of 9 to 63 pixels (runs end with their rows).
inline std::vector<uint8_t> TitleScreenPcx() {
  std::vector<uint8_t> f(128, 0);
  f[0] = 0x0A, f[1] = 5, f[2] = 1, f[3] = 8;
  f[8] = uint8_t(799 & 0xFF), f[9] = uint8_t(799 >> 8), f[10] = uint8_t(599 & 0xFF), f[11] = uint8_t(599 >> 8);
  uint32_t seed = 93;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800;) {
      const uint32_t r = next() % 100;
      const int run = std::min(r < 75 ? 1 : r < 93 ? 3 : int(9 + next() % 55), 800 - x);
      const uint8_t colour = uint8_t(next() % 0xC0);
      if (run > 1) f.push_back(uint8_t(0xC0 | run));
      f.push_back(colour);
      x += run;
    }
  f.push_back(0x0C);
  for (int i = 0; i < 768; ++i) f.push_back(uint8_t(i));
  return f;
}

// A machine in the VESA mode with a picture (ScreenPcx() unless given) as C:\\KLT.PCX:
// Decode() draws all of it.
struct ScreenPcxDecode {
  platform::TempFolder folder;
  platform::Machine machine;
  uint8_t bankFactor = 1;
  Display display{machine, bankFactor};
  common::Library library{machine};
  PcxLoader loader{display, library};
  const common::CountedString<255> name{"KLT.PCX"};

  explicit ScreenPcxDecode(const std::vector<uint8_t>& picture = ScreenPcx()) {
    machine.dos().Mount('C', {folder.path()});
    folder.Write("KLT.PCX", picture);
    display.SetVesaMode();
    library.InitLibrary();
  }
  uint16_t Decode() {
    uint16_t result = 0;
    loader.LoadPcx(result, name, 0, 0, 0, 255, 255, 255, 0, 0);  // every pixel drawn
    return result;
  }
};

}  // namespace reader::testing
