// TestMagazine: a small magazine built in code for the reader's tests — background, buttons,
// indicators, two fonts whose glyphs spell their own number, a menu, three articles, three
// modules — and helpers that read the screen back (pictures, text).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/config_record.h"
#include "platform/devices/vga.h"
#include "platform/machine.h"
#include "reader/text/glyph_table.h"
#include "reader/text/scene_test_support.h"
#include "tools/lib/content_fixtures.h"
#include "tools/lib/library_writer.h"
#include "tools/lib/module_fixtures.h"

namespace reader::testing {

using Bytes = std::vector<uint8_t>;

// SYSTEM.FNT and BIG.FNT cells.
inline constexpr uint8_t kCellW = 8, kCellH = 12;
inline constexpr uint8_t kBigW = 16, kBigH = 24;
inline constexpr uint8_t kInk = 23;  // what a glyph adds: TextColour + 1

// The colour of pixel (x, y) in the fixture's KLT.PCX: squares of colours 1..40.
inline uint8_t Background(uint32_t x, uint32_t y) { return uint8_t(1 + (x / 16 + y / 16) % 40); }
// The 8-bit palette of KLT.PCX, entry i.
inline std::array<uint8_t, 3> BackgroundRgb(int i) {
  return {uint8_t(i * 4), uint8_t(255 - i), uint8_t(i * 7)};
}

// Solid GFX pictures, one colour per picture: state 1 and state 2 of each button.
struct GfxPicture {
  const char* name;
  uint16_t width, height;
  uint8_t colour;
};
inline constexpr GfxPicture kPictures[] = {
    {"FEL0.GFX", 40, 20, 60},    {"FEL1.GFX", 40, 20, 61},    {"LE0.GFX", 40, 20, 62},
    {"LE1.GFX", 40, 20, 63},     {"KI0.GFX", 40, 20, 64},     {"KI1.GFX", 40, 20, 65},
    {"RADIO0.GFX", 40, 20, 66},  {"RADIO1.GFX", 40, 20, 67},  {"PREW0.GFX", 50, 20, 70},
    {"PREW1.GFX", 50, 20, 71},   {"NEXT0.GFX", 50, 20, 72},   {"NEXT1.GFX", 50, 20, 73},
};

// A font whose glyph g (but the spaces) has a full row 1 and the bits of g in row 0, so the
// screen tells which glyph was drawn where.
inline Bytes NumberFont(uint8_t cellWidth, uint8_t cellHeight) {
  tools::FontDescription font{cellWidth, cellHeight, {}};
  for (uint8_t g = 0; g < kGlyphCount; ++g) {
    if (g == 104 || g == 105 || g == 108) continue;
    std::string bits(7, '.');
    for (int j = 0; j < 7; ++j)
      if (g & (1 << j)) bits[size_t(j)] = '#';
    font.glyphs.push_back({g, {bits, std::string(7, '#')}});
  }
  return tools::BuildFontRecord(font);
}

// Module n: instrument 1 a looped square wave of 12 n bytes a cycle, played at one byte per
// timer interrupt from row 0; row 2 sets the volume to 0, so the tune sounds for two rows
// (about 0.39 s) after it starts and is silent until its pattern comes round again.
inline constexpr uint16_t kOneBytePerInterrupt = 225;  // period: step 57600 / 225 = 256
inline Bytes TestModule(int n) {
  tools::ModuleDescription m;
  m.title = "TUNE " + std::to_string(n);
  const int cycle = 12 * n;
  m.samples.push_back(tools::SampleOf(tools::SquareWave(cycle, 40, 100), 0,
                                      uint16_t(cycle * 40 / 2), 64));
  m.orders = {0};
  tools::ModulePattern p;
  char cell[16];
  std::snprintf(cell, sizeof cell, "#%03X 01 000", kOneBytePerInterrupt);
  p.Set(0, cell);
  p.Set(2, "--- .. C00");
  m.patterns.push_back(p);
  return tools::BuildModule(m);
}

// The period in interrupts of module n's tone.
inline int ToneCycle(int n) { return 12 * n; }

// Where the fixture's texts go: entry rows, entry columns and article lines (1-based).
inline uint16_t EntryY(int row) { return uint16_t((3 + row) * kCellH); }
inline uint16_t ColumnX(int column) { return uint16_t((5 + column) * kCellW); }

struct Magazine {
  std::map<std::string, Bytes> entries;

  // The full fixture: every picture, both fonts, the menu, articles ART1 (three pages), ART2
  // (one page with a picture), ART4 (two pages) and the three modules.
  static Magazine Full() {
    Magazine m;
    m.entries["KLT.PCX"] = fixture::MakePcx(800, 600, Background, BackgroundRgb);
    for (const GfxPicture& p : kPictures)
      m.entries[p.name] = fixture::SolidGfx(p.width, p.height, p.colour);
    m.entries["SYSTEM.FNT"] = NumberFont(kCellW, kCellH);
    m.entries["BIG.FNT"] = NumberFont(kBigW, kBigH);

    tools::MenuDescription menu;
    menu.title = "Test Magazine";
    tools::MenuPageDescription page;
    page.entries[1] = {"First article", true, "ART1"};
    page.entries[2] = {"No link here", false, "ART1"};
    page.entries[3] = {"Broken link", true, "MISSING"};
    page.entries[4] = {"Two pages", true, "ART4"};
    page.entries[26] = {"Pictures", true, "ART2"};
    menu.pages.push_back(page);
    m.entries["MENU.MNU"] = tools::BuildMenuFile(menu);

    tools::ArticleDescription art1;
    art1.title = "Three Pages";
    art1.pages = {{std::nullopt, {"Page one"}}, {std::nullopt, {"Page two"}},
                  {std::nullopt, {"Page three"}}};
    m.entries["ART1"] = tools::BuildArticleFile(art1);

    tools::ArticleDescription art2;
    art2.title = "With Picture";
    art2.pages = {{tools::PagePictureDescription{100, 300, 1, "PIC1.PCX"}, {"A picture below"}}};
    m.entries["ART2"] = tools::BuildArticleFile(art2);
    m.entries["PIC1.PCX"] = fixture::MakePcx(
        320, 200, [](uint32_t x, uint32_t y) { return 1 + (x + y) % 100; },
        [](int i) { return std::array<uint8_t, 3>{uint8_t(255 - i), uint8_t(i), uint8_t(128)}; });

    tools::ArticleDescription art4;
    art4.title = "Two";
    art4.pages = {{std::nullopt, {"First"}}, {std::nullopt, {"Second"}}};
    m.entries["ART4"] = tools::BuildArticleFile(art4);

    for (int n = 1; n <= 3; ++n) m.entries["KLT.00" + std::to_string(n)] = TestModule(n);
    return m;
  }

  Bytes Library() const {
    tools::LibraryWriter w;
    for (const auto& [name, bytes] : entries) w.Add(name, bytes);
    return w.Build();
  }
};

inline Bytes Config(uint8_t soundDevice, uint16_t outputPort) {
  common::ConfigRecord c;
  c.configSignature = common::kConfigSignatureText;
  c.soundDevice = soundDevice;
  c.outputPort = outputPort;
  auto bytes = c.ToBytes();
  return Bytes(bytes.begin(), bytes.end());
}

// --- Reading the screen back, from the machine or from a dump of its VRAM.

using Vram = std::span<const uint8_t>;
inline Vram VramOf(platform::Machine& m) { return m.vga().vram(); }

inline uint8_t Pixel(Vram v, uint32_t x, uint32_t y) {
  return v[(y * 800 + x) % platform::Vga::kVramSize];
}
inline uint8_t Pixel(platform::Machine& m, uint32_t x, uint32_t y) { return Pixel(VramOf(m), x, y); }

// True when every pixel of the rectangle [x1, x2) x [y1, y2) is `colour`.
template <class Screen>
bool Filled(Screen&& s, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2, uint8_t colour) {
  for (uint32_t y = y1; y < y2; ++y)
    for (uint32_t x = x1; x < x2; ++x)
      if (Pixel(s, x, y) != colour) return false;
  return true;
}

// True when the rectangle shows the background picture unchanged.
template <class Screen>
bool ShowsBackground(Screen&& s, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
  for (uint32_t y = y1; y < y2; ++y)
    for (uint32_t x = x1; x < x2; ++x)
      if (Pixel(s, x, y) != Background(x, y)) return false;
  return true;
}

// The glyph drawn in the cell at (x, y) over what `under` gives: its number, -1 for none
// (a space, or nothing drawn), -2 for ink that is no glyph of the fixture's fonts.
template <class Screen, class UnderFn>
int GlyphAt(Screen&& s, uint32_t x, uint32_t y, uint8_t cellWidth, uint8_t cellHeight,
            UnderFn under) {
  auto ink = [&](uint32_t px, uint32_t py) {
    return uint8_t(Pixel(s, px, py) - under(px, py)) == kInk;
  };
  auto plain = [&](uint32_t px, uint32_t py) { return Pixel(s, px, py) == under(px, py); };
  int marks = 0;
  for (uint32_t j = 0; j < 7; ++j) marks += ink(x + j, y + 1);
  int glyph = 0;
  for (uint32_t j = 0; j < 7; ++j) {
    if (ink(x + j, y)) glyph |= 1 << j;
    else if (!plain(x + j, y)) return -2;
  }
  for (uint32_t r = 2; r < cellHeight; ++r)
    for (uint32_t j = 0; j + 1 < cellWidth; ++j)
      if (!plain(x + j, y + r)) return -2;
  if (marks == 0) return glyph == 0 ? -1 : -2;
  return marks == 7 ? glyph : -2;
}

// `count` cells from (x, y) to the right, as text: a glyph's character, ' ' for no ink, '?'
// for anything else; trailing blanks dropped.
template <class Screen, class UnderFn>
std::string TextAt(Screen&& s, uint32_t x, uint32_t y, int count, uint8_t cellWidth,
                   uint8_t cellHeight, UnderFn under) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    int g = GlyphAt(s, x + uint32_t(i) * cellWidth, y, cellWidth, cellHeight, under);
    out += g >= 0 ? char(GlyphTable[size_t(g)]) : g == -1 ? ' ' : '?';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

inline uint8_t OverBackground(uint32_t x, uint32_t y) { return Background(x, y); }
inline uint8_t OverBlack(uint32_t, uint32_t) { return 0; }

// Entry row (1..25) of the left (column 1) or right (column 31) menu column.
template <class Screen>
std::string MenuText(Screen&& s, int row, int firstColumn) {
  return TextAt(s, ColumnX(firstColumn), EntryY(row), 30, kCellW, kCellH, OverBackground);
}
// Line a (1..25) of the article page on the screen.
template <class Screen>
std::string PageLine(Screen&& s, int line) {
  return TextAt(s, ColumnX(1), EntryY(line), 60, kCellW, kCellH, OverBackground);
}
// Line i (1..5) of the information panel.
template <class Screen>
std::string PanelLine(Screen&& s, int line) {
  return TextAt(s, 544, uint32_t(525 + (line - 1) * kCellH), 29, kCellW, kCellH, OverBlack);
}
// The title of `length` characters centred in the title band (BIG.FNT over colour 0).
template <class Screen>
std::string TitleText(Screen&& s, int length) {
  const uint32_t w = kBigW, product = w * uint32_t(length);
  // x0 = (500 - W L) / 2 + 100, halves away from zero; the first glyph stands at x0 + W.
  const uint32_t x0 = (500 - product + 1) / 2 + 100;
  return TextAt(s, x0 + w, 15, length, kBigW, kBigH, OverBlack);
}

// --- Reading the recorded sound back (one level per timer interrupt).

// The number of interrupts between two rising edges of the recorded tone, 0 when the levels
// do not change (silence) or change without a steady period.
inline int TonePeriod(const std::vector<uint8_t>& levels) {
  if (levels.empty()) return 0;
  const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
  if (*high - *low < 16) return 0;
  const int middle = (*low + *high) / 2;
  std::vector<size_t> rises;  // upward crossings of the middle level
  for (size_t i = 1; i < levels.size(); ++i)
    if (levels[i - 1] < middle && levels[i] >= middle) rises.push_back(i);
  if (rises.size() < 3) return 0;
  const size_t period = rises[1] - rises[0];
  for (size_t i = 2; i < rises.size(); ++i)
    if (rises[i] - rises[i - 1] != period) return 0;
  return int(period);
}

inline bool Silent(const std::vector<uint8_t>& levels) {
  for (uint8_t v : levels)
    if (v != levels.front()) return false;
  return !levels.empty();
}

}  // namespace reader::testing
