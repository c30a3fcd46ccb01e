// LoadPcx against a real encoder: a picture written by ImageMagick decodes to what it reads back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/library.h"
#include "platform/dos/temp_folder_test_support.h"
#include "reader/graphics/graphics_test_support.h"
#include "reader/graphics/pcx.h"

namespace reader {
namespace {

// The shell's exit status is zero only when the command was found and ran, so a missing tool
// becomes a skip, not a failure.
bool HaveConvert() { return std::system("convert -version >/dev/null 2>&1") == 0; }

// Gives what the command printed to standard output, in full. The exit status is dropped and a
// pipe that cannot be opened gives an empty string, so callers must judge success by the text.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(LoadPcxAgainstImageMagick, DecodesPixelForPixelAndPaletteForPalette) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed; skipping";
  testing::Screen s;
  testing::ScratchDrive drive(s.machine);
  const std::string pic = (drive.dir() / "REAL.PCX").string();
  // 8-bit palettised, even width; a flat band makes runs longer than 63 pixels.
  constexpr int kW = 200, kH = 120;
  // The band covers rows 0 to 14 at full width; 200 pixels of one colour need three runs of 63 and
  // one of 11. Errors are sent to standard output, so the empty-string check below catches them.
  const std::string make = "convert -size " + std::to_string(kW) + "x" + std::to_string(kH) +
                           " -seed 4 plasma:fractal -fill '#10A0F0' -draw 'rectangle 0,0 199,14'"
                           " -colors 230 -type Palette PCX:'" + pic + "' 2>&1";
  ASSERT_EQ(Shell(make), "");
  // What the tool reads back: its colour map, and every pixel as 8-bit RGB.
  const std::string verbose = Shell("identify -verbose '" + pic + "' 2>/dev/null");
  std::map<int, std::array<int, 3>> colormap;
  const std::regex entry(R"(^\s+(\d+): \(\s*(\d+),\s*(\d+),\s*(\d+)\))");
  // Starting at the heading keeps earlier lines of the report from being taken for palette
  // entries.
  std::istringstream lines(verbose.substr(verbose.find("Colormap:")));
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, entry))
      colormap[std::stoi(m[1])] = {std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
  }
  ASSERT_GE(colormap.size(), 2u);
  const std::string rgb = Shell("convert '" + pic + "' -depth 8 rgb:- 2>/dev/null");
  ASSERT_EQ(rgb.size(), size_t(kW * kH * 3));

  common::Library library(s.machine);
  library.InitLibrary();
  PcxLoader loader(s.display, library);
  // 9 is no documented result, so a call that never sets it fails the check.
  uint16_t result = 9;
  loader.LoadPcx(result, common::CountedString<255>("REAL.PCX"), 10, 20, 0, 255, 0, 255, 0, 1);
  ASSERT_EQ(result, 0);
  // The palette holds 6-bit levels: the band's 16, 160, 240 must arrive as 4, 40, 60.
  for (const auto& [i, c] : colormap)
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(s.display.TargetPalette[size_t(3 * i + k)], c[size_t(k)] / 4) << "entry " << i;
  EXPECT_EQ(s.machine.vga().dac(), s.display.TargetPalette);
  // Wrong channels are counted, giving one failure instead of thousands; an index without a colour
  // map entry stops the test at once.
  int mismatches = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t index = s.Vram(uint32_t(10 + x), uint32_t(20 + y));
      const auto it = colormap.find(index);
      ASSERT_NE(it, colormap.end()) << "(" << x << ", " << y << ") index " << int(index);
      for (int k = 0; k < 3; ++k)
        mismatches += uint8_t(rgb[size_t((y * kW + x) * 3 + k)]) != it->second[size_t(k)];
    }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace reader
