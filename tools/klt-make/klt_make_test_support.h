// Fixtures of the content compiler's tests: source folders written in code, a small BDF
// font, PNG pictures, and the reader's loaders on a fresh machine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/temp_folder_test_support.h"
#include "tools/klt-make/charset.h"
#include "tools/klt-make/png_image.h"

namespace tools::make::testing {

using Bytes = std::vector<uint8_t>;

// A magazine source folder in a fresh temporary folder.
class SourceFolder {
 public:
  std::filesystem::path path() const { return folder_.path(); }
  void Write(const std::string& name, const std::string& text) { Write(name, Bytes(text.begin(), text.end())); }
  void Write(const std::string& name, const Bytes& bytes) {
    auto p = folder_.path() / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::string Label(const std::string& name) const { return (folder_.path() / name).lexically_normal().string(); }

 private:
  platform::TempFolder folder_;
};

// A BDF font of `width` x (`ascent` + `descent`) cells covering every character of the
// glyph order: glyph of character number k has ink at (x, y) when (x + y + k) % 3 == 0
// (spaces have none). Baseline-relative bitmaps of the full cell.
inline std::string TestBdf(int width, int ascent, int descent, const std::string& family = "Test") {
  std::string out = "STARTFONT 2.1\nFONT -test-" + family + "-medium-r-normal--0-0-0-0-c-0-iso10646-1\nSIZE 10 72 72\n";
  out += "FONTBOUNDINGBOX " + std::to_string(width) + " " + std::to_string(ascent + descent) + " 0 " +
         std::to_string(-descent) + "\n";
  out += "STARTPROPERTIES 4\nFAMILY_NAME \"" + family + "\"\nFONT_ASCENT " + std::to_string(ascent) +
         "\nFONT_DESCENT " + std::to_string(descent) + "\nCHARSET_REGISTRY \"ISO10646\"\nENDPROPERTIES\n";
  std::vector<char32_t> chars;
  for (char32_t c : kGlyphUnicode)
    if (std::find(chars.begin(), chars.end(), c) == chars.end()) chars.push_back(c);
  out += "CHARS " + std::to_string(chars.size()) + "\n";
  int k = 0;
  for (char32_t c : chars) {
    out += "STARTCHAR c" + std::to_string(k) + "\nENCODING " + std::to_string(unsigned(c)) + "\nDWIDTH " +
           std::to_string(width) + " 0\nBBX " + std::to_string(width) + " " + std::to_string(ascent + descent) +
           " 0 " + std::to_string(-descent) + "\nBITMAP\n";
    for (int y = 0; y < ascent + descent; ++y) {
      std::vector<uint8_t> row(size_t((width + 7) / 8), 0);
      for (int x = 0; x < width; ++x)
        if (c != U' ' && (x + y + k) % 3 == 0) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      for (uint8_t b : row) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", unsigned(b));
        out += buf;
      }
      out += "\n";
    }
    out += "ENDCHAR\n";
    ++k;
  }
  return out + "ENDFONT\n";
}

// An RGBA PNG of w x h whose pixel colour is colour(x, y) as {r, g, b, a}.
template <class ColourFn>
Bytes RgbaPng(int w, int h, ColourFn colour) {
  Bytes rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::array<uint8_t, 4> c = colour(x, y);
      rgba.insert(rgba.end(), c.begin(), c.end());
    }
  return WriteRgbaPng(w, h, rgba);
}

}  // namespace tools::make::testing
