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
#include "tools/klt-make/magazine.h"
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

// A palette of greys with a dark blue page (0-20) and light text 23 above it.
inline std::vector<Rgb> GreyPalette() {
  std::vector<Rgb> p;
  for (int i = 0; i < 256; ++i) p.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  for (int i = 0; i <= 20; ++i) p[size_t(i)] = {0, 0, uint8_t(40 + i)};  // dark blue page
  for (int i = 23; i <= 43; ++i) p[size_t(i)] = {250, 250, 220};          // light text
  return p;
}

// A complete small magazine; tests change files before compiling.
struct MagazineFixture {
  SourceFolder src;
  std::string manifest =
      "# test magazine\n"
      "font SYSTEM.FNT fonts/system.bdf\n"
      "font BIG.FNT fonts/big.bdf\n"
      "background KLT.PCX bg.png\n"
      "button FEL0.GFX b.png\nbutton FEL1.GFX b.png\nbutton LE0.GFX b.png\nbutton LE1.GFX b.png\n"
      "button KI0.GFX b.png\nbutton KI1.GFX b.png\nbutton RADIO0.GFX r.png\nbutton RADIO1.GFX r.png\n"
      "button PREW0.GFX b.png\nbutton PREW1.GFX b.png\nbutton NEXT0.GFX b.png\nbutton NEXT1.GFX b.png\n"
      "menu MENU.MNU menu.txt\n"
      "article A.ART a.txt\n"
      "picture P.PCX p.png\n"
      "module KLT.001 s.score\nmodule KLT.002 s.score\nmodule KLT.003 s.score\n";

  MagazineFixture() {
    src.Write("fonts/system.bdf", testing::TestBdf(10, 14, 4, "System"));
    src.Write("fonts/big.bdf", testing::TestBdf(14, 22, 6, "Big"));
    std::vector<uint8_t> bg(800 * 600, 5);
    src.Write("bg.png", WriteIndexedPng(800, 600, bg, GreyPalette()));
    std::vector<uint8_t> b(40 * 20, 100);
    b[0] = 52;
    src.Write("b.png", WriteIndexedPng(40, 20, b, GreyPalette()));
    src.Write("r.png", WriteIndexedPng(40, 18, std::vector<uint8_t>(40 * 18, 90), GreyPalette()));
    src.Write("menu.txt", "@title Próba\nRovat\n  Cikk -> A.ART\n");
    src.Write("a.txt", "@title Cikk\n@picture P.PCX right top\nSzöveg a kép mellett.\n");
    std::vector<uint8_t> p(320 * 200);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i % 126);
    std::vector<Rgb> pal(126);
    for (int i = 0; i < 126; ++i) pal[size_t(i)] = {uint8_t(i * 2), 0, uint8_t(255 - i)};
    src.Write("p.png", WriteIndexedPng(320, 200, p, pal));
    src.Write("s.score", "speed 6\ninstrument 1 a wave=square\norder x\npattern x\n0 | C-2 1 047\n");
  }

  Magazine Compile() {
    src.Write("magazine.txt", manifest);
    return CompileMagazine(src.path());
  }
  std::string CompileError() {
    try {
      Compile();
    } catch (const tools::make::CompileError& e) {
      return e.what();
    }
    return "no error";
  }
  std::vector<std::string> Findings() {
    Magazine m = Compile();
    std::vector<std::string> out;
    for (const auto& f : m.findings) out.push_back(f.Format());
    for (const auto& f : CheckMagazine(m)) out.push_back(f.Format());
    return out;
  }
  std::string Label(const std::string& name) const { return src.Label(name); }
};

}  // namespace tools::make::testing
